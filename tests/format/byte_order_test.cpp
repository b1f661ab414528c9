#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "format/ByteOrder.h"

namespace {

template <class T> std::array<unsigned char, sizeof(T)> Bytes(const T& v) {
    std::array<unsigned char, sizeof(T)> b;
    std::memcpy(b.data(), &v, sizeof(T));
    return b;
}

template <class T> T RandomRecord(unsigned seed) {
    T r;
    std::mt19937 rng(seed);
    auto* b = reinterpret_cast<unsigned char*>(&r);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(rng());
    return r;
}

TEST(Swap, ScalarsReverseExactly) {
    EXPECT_EQ(segy::ByteSwap(int16_t(-2)), int16_t(0xFEFF)); // FF FE -> FE FF, no sign spread
    EXPECT_EQ(segy::ByteSwap(uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(segy::ByteSwap(int32_t(0x01020304)), 0x04030201);
    EXPECT_EQ(segy::ByteSwap(uint32_t(0xA1B2C3D4u)), 0xD4C3B2A1u);
}

TEST(Swap, WordsInPlaceAndNonPositiveCounts) {
    int16_t s[] = {1, -2};
    segy::SwapWords16(s, 2);
    EXPECT_EQ(s[0], 0x0100);
    EXPECT_EQ(s[1], int16_t(0xFEFF));
    float f[] = {1.0f};
    segy::SwapWords32(f, 1);
    EXPECT_EQ(Bytes(f[0]), (std::array<unsigned char, 4>{0x3F, 0x80, 0, 0}));
    int32_t i[] = {7};
    segy::SwapWords32(i, -1);
    segy::SwapWords32(i, 0);
    EXPECT_EQ(i[0], 7);
}

TEST(SwapHeader, FieldsAtTheirWidthsAndUntouchedRanges) {
    SegyHeaderType h = RandomRecord<SegyHeaderType>(1);
    const SegyHeaderType before = h;
    segy::SwapTraceHeader(h);
    EXPECT_EQ(h.TraceSequenceLine, segy::ByteSwap(before.TraceSequenceLine));
    EXPECT_EQ(h.TraceIdCode, segy::ByteSwap(before.TraceIdCode));
    EXPECT_EQ(h.CoordinateScalar, segy::ByteSwap(before.CoordinateScalar));
    EXPECT_EQ(h.SourceX, segy::ByteSwap(before.SourceX));
    EXPECT_EQ(h.GroupY, segy::ByteSwap(before.GroupY));
    EXPECT_EQ(h.SampleCount, segy::ByteSwap(before.SampleCount));
    EXPECT_EQ(h.OverTravel, segy::ByteSwap(before.OverTravel));
    EXPECT_EQ(h.CdpX, segy::ByteSwap(before.CdpX));
    EXPECT_EQ(h.Crossline, segy::ByteSwap(before.Crossline));
    EXPECT_EQ(h.ShotPointScalar, segy::ByteSwap(before.ShotPointScalar));
    EXPECT_EQ(h.SourceEnergyDirectionMantissa.Get(), segy::ByteSwap(before.SourceEnergyDirectionMantissa.Get()));
    EXPECT_EQ(h.SourceMeasurementUnit, segy::ByteSwap(before.SourceMeasurementUnit));
    EXPECT_EQ(0, std::memcmp(h.Unassigned233, before.Unassigned233, 8));
    segy::SwapTraceHeader(h);
    EXPECT_EQ(0, std::memcmp(&h, &before, sizeof h));
}

// Byte-level check of the whole map: every byte of the trace header goes to
// the mirrored position of its field.
TEST(SwapHeader, WholeMapByByte) {
    // widths of consecutive runs: (count, width)
    const int runs[][2] = {{7, 4}, {4, 2}, {8, 4}, {2, 2}, {4, 4}, {46, 2}, {5, 4}, {2, 2},
                           {1, 4}, {5, 2}, {1, 4}, {1, 2}, {1, 4}, {2, 2},  {8, 1}};
    SegyHeaderType h;
    auto* b = reinterpret_cast<unsigned char*>(&h);
    for (int i = 0; i < 240; ++i) b[i] = static_cast<unsigned char>(i);
    segy::SwapTraceHeader(h);
    int pos = 0;
    for (const auto& r : runs) {
        for (int k = 0; k < r[0]; ++k) {
            for (int j = 0; j < r[1]; ++j) ASSERT_EQ(b[pos + j], pos + r[1] - 1 - j) << pos;
            pos += r[1];
        }
    }
    EXPECT_EQ(pos, 240);
}

TEST(SwapFileHeader, ThreeWordsThen16BitTail) {
    SegyBinaryHeaderType h = RandomRecord<SegyBinaryHeaderType>(2);
    uint32_t tail = 0x11223344u;
    std::memcpy(h.BinaryUnassigned, &tail, 4);
    const SegyBinaryHeaderType before = h;
    segy::SwapBinaryHeader(h);
    EXPECT_EQ(h.JobId, segy::ByteSwap(before.JobId));
    EXPECT_EQ(h.ReelNumber, segy::ByteSwap(before.ReelNumber));
    EXPECT_EQ(h.FormatCode, segy::ByteSwap(before.FormatCode));
    EXPECT_EQ(h.VibratoryPolarity, segy::ByteSwap(before.VibratoryPolarity));
    uint32_t got;
    std::memcpy(&got, h.BinaryUnassigned, 4);
    EXPECT_EQ(got, 0x22114433u); // each half exchanged, not all four bytes reversed
    segy::SwapBinaryHeader(h);
    EXPECT_EQ(0, std::memcmp(&h, &before, sizeof h));
}

} // namespace
