/*
 * Checks the byte reversal used for SEG-Y records: CSegyTrace::Swap reverses every byte of a
 * scalar, SwapN does so across an array, SwapHeader swaps each trace-header field at its own
 * width, and segy::SwapBinaryHeader does the same for the file header. Each header test then swaps
 * a second time and requires the record back byte for byte, so a swap must be its own inverse.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "segy/format/ByteOrder.h"
#include "trace/SegyTrace.h"

namespace {

// Copies the value's bytes out, so a swapped float can be compared as bytes rather than read back
// as a float.
template <class T> std::array<unsigned char, sizeof(T)> Bytes(const T& v) {
    std::array<unsigned char, sizeof(T)> b;
    std::memcpy(b.data(), &v, sizeof(T));
    return b;
}

// Fills the whole record with the low byte of each draw from a seeded generator, so every run gets
// the same arbitrary header.
template <class T> T RandomRecord(unsigned seed) {
    T r;
    std::mt19937 rng(seed);
    auto* b = reinterpret_cast<unsigned char*>(&r);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(rng());
    return r;
}

TEST(Swap, ScalarsReverseExactly) {
    EXPECT_EQ(CSegyTrace::Swap(int16_t(-2)), int16_t(0xFEFF)); // FF FE -> FE FF, no sign spread
    EXPECT_EQ(CSegyTrace::Swap(uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(CSegyTrace::Swap(int32_t(0x01020304)), 0x04030201);
    EXPECT_EQ(CSegyTrace::Swap(uint32_t(0xA1B2C3D4u)), 0xD4C3B2A1u);
}

// A count of zero or below must leave the array unchanged, as the last check on i shows.
TEST(Swap, ArraysAndNonPositiveCounts) {
    int16_t s[] = {1, -2};
    CSegyTrace::SwapN(s, 2);
    EXPECT_EQ(s[0], 0x0100);
    EXPECT_EQ(s[1], int16_t(0xFEFF));
    float f[] = {1.0f};
    CSegyTrace::SwapN(f, 1);
    EXPECT_EQ(Bytes(f[0]), (std::array<unsigned char, 4>{0x3F, 0x80, 0, 0}));
    int32_t i[] = {7};
    CSegyTrace::SwapN(i, -1);
    CSegyTrace::SwapN(i, 0);
    EXPECT_EQ(i[0], 7);
}

// Samples fields of each width; the eight Unassigned233 bytes must stay in place, because one-byte
// fields have no order to reverse.
TEST(SwapHeader, FieldsAtTheirWidthsAndUntouchedRanges) {
    SegyHeaderType h = RandomRecord<SegyHeaderType>(1);
    const SegyHeaderType before = h;
    CSegyTrace t(&h);
    t.SwapHeader();
    EXPECT_EQ(h.TraceSequenceLine, CSegyTrace::Swap(before.TraceSequenceLine));
    EXPECT_EQ(h.TraceIdCode, CSegyTrace::Swap(before.TraceIdCode));
    EXPECT_EQ(h.CoordinateScalar, CSegyTrace::Swap(before.CoordinateScalar));
    EXPECT_EQ(h.SourceX, CSegyTrace::Swap(before.SourceX));
    EXPECT_EQ(h.GroupY, CSegyTrace::Swap(before.GroupY));
    EXPECT_EQ(h.SampleCount, CSegyTrace::Swap(before.SampleCount));
    EXPECT_EQ(h.OverTravel, CSegyTrace::Swap(before.OverTravel));
    EXPECT_EQ(h.CdpX, CSegyTrace::Swap(before.CdpX));
    EXPECT_EQ(h.Crossline, CSegyTrace::Swap(before.Crossline));
    EXPECT_EQ(h.ShotPointScalar, CSegyTrace::Swap(before.ShotPointScalar));
    EXPECT_EQ(h.SourceEnergyDirectionMantissa.Get(), CSegyTrace::Swap(before.SourceEnergyDirectionMantissa.Get()));
    EXPECT_EQ(h.SourceMeasurementUnit, CSegyTrace::Swap(before.SourceMeasurementUnit));
    EXPECT_EQ(0, std::memcmp(h.Unassigned233, before.Unassigned233, 8));
    t.SwapHeader();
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
    // Byte i holds the value i, so a field of width w starting at pos must read pos+w-1 down to
    // pos afterwards; the first field, for example, becomes 3, 2, 1, 0.
    for (int i = 0; i < 240; ++i) b[i] = static_cast<unsigned char>(i);
    CSegyTrace(&h).SwapHeader();
    int pos = 0;
    for (const auto& r : runs) {
        for (int k = 0; k < r[0]; ++k) {
            for (int j = 0; j < r[1]; ++j) ASSERT_EQ(b[pos + j], pos + r[1] - 1 - j) << pos;
            pos += r[1];
        }
    }
    // The runs' counts times widths add up to 240, so the map covers every byte of the trace
    // header exactly once.
    EXPECT_EQ(pos, 240);
}

TEST(SwapFileHeader, ThreeWordsThen16BitTail) {
    SegyBinaryHeaderType h = RandomRecord<SegyBinaryHeaderType>(2);
    // A known tail value lets its 16-bit handling be checked apart from the random bytes around
    // it.
    uint32_t tail = 0x11223344u;
    std::memcpy(h.BinaryUnassigned, &tail, 4);
    const SegyBinaryHeaderType before = h;
    segy::SwapBinaryHeader(h);
    EXPECT_EQ(h.JobId, CSegyTrace::Swap(before.JobId));
    EXPECT_EQ(h.ReelNumber, CSegyTrace::Swap(before.ReelNumber));
    EXPECT_EQ(h.FormatCode, CSegyTrace::Swap(before.FormatCode));
    EXPECT_EQ(h.VibratoryPolarity, CSegyTrace::Swap(before.VibratoryPolarity));
    uint32_t got;
    std::memcpy(&got, h.BinaryUnassigned, 4);
    EXPECT_EQ(got, 0x22114433u); // each half exchanged, not all four bytes reversed
    segy::SwapBinaryHeader(h);
    EXPECT_EQ(0, std::memcmp(&h, &before, sizeof h));
}

} // namespace
