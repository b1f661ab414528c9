// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

// Runs of every length around the eight bytes reversed at a time: each word
// mirrored in place, and the byte after the run untouched.
TEST(Swap, RunsOfEveryLengthStayInsideTheirWords) {
    for (const int width : {2, 4}) {
        for (int n = 1; n <= 11; ++n) {
            unsigned char b[64];
            for (int i = 0; i < 64; ++i) b[i] = static_cast<unsigned char>(i);
            if (width == 2) {
                segy::SwapWords16(b + 1, n); // unaligned on purpose
            } else {
                segy::SwapWords32(b + 1, n);
            }
            EXPECT_EQ(b[0], 0);
            for (int k = 0; k < n; ++k) {
                for (int j = 0; j < width; ++j) {
                    const int at = 1 + k * width + j;
                    ASSERT_EQ(b[at], 1 + k * width + width - 1 - j) << "width " << width << ", " << n << " words";
                }
            }
            EXPECT_EQ(b[1 + n * width], 1 + n * width) << "width " << width << ", " << n << " words";
        }
    }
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
    // Bytes 3261-3264: revision 2's extended traces per ensemble, a 32-bit
    // field, but 16-bit words to the revision 0/1 reversal.
    uint32_t tail = 0x11223344u;
    std::memcpy(&h.ExtendedTracesPerEnsemble, &tail, 4);
    const SegyBinaryHeaderType before = h;
    segy::SwapBinaryHeader(h);
    EXPECT_EQ(h.JobId, segy::ByteSwap(before.JobId));
    EXPECT_EQ(h.ReelNumber, segy::ByteSwap(before.ReelNumber));
    EXPECT_EQ(h.FormatCode, segy::ByteSwap(before.FormatCode));
    EXPECT_EQ(h.VibratoryPolarity, segy::ByteSwap(before.VibratoryPolarity));
    uint32_t got;
    std::memcpy(&got, &h.ExtendedTracesPerEnsemble, 4);
    EXPECT_EQ(got, 0x22114433u); // each half exchanged, not all four bytes reversed
    segy::SwapBinaryHeader(h);
    EXPECT_EQ(0, std::memcmp(&h, &before, sizeof h));
}

} // namespace

namespace {

// A record filled with i % 251 at byte i: the bytes of any field (8 at most)
// all differ, so a reversal at the wrong width or place moves one of them.
template <class T> T CountingRecord() {
    T r;
    auto* b = reinterpret_cast<unsigned char*>(&r);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(i % 251);
    return r;
}

// Runs of consecutive fields, {count, width}; width 1 is left as stored.
using Runs = std::vector<std::pair<int, int>>;

// Every byte of `after` where the runs put it: the mirror of its place in its
// field of `before`.
void ExpectReversedByRuns(const unsigned char* before, const unsigned char* after, size_t size, const Runs& runs) {
    size_t pos = 0;
    for (auto [count, width] : runs) {
        for (int k = 0; k < count; ++k) {
            for (int j = 0; j < width; ++j) {
                ASSERT_EQ(after[pos + j], before[pos + width - 1 - j]) << "byte " << pos + j + 1;
            }
            pos += static_cast<size_t>(width);
        }
    }
    EXPECT_EQ(pos, size);
}

TEST(SwapFileHeader, EveryLayoutByteByByteAndBack) {
    const struct {
        segy::BinaryLayout layout;
        const char* name;
        Runs runs; // from byte 3201
    } layouts[] = {
        // Revision 0 and 1: three 32-bit words, then 16-bit words to the end.
        {segy::BinaryLayout::Rev1, "rev 1", {{3, 4}, {194, 2}}},
        // 3201-3212, 3213-3260, 3261-3272, 3273-3288 (doubles), 3289-3300,
        // 3301-3500, 3501 and 3502, 3503-3506, 3507-3510, 3511-3512,
        // 3513-3528 (64-bit), 3529-3532, 3533-3600.
        {segy::BinaryLayout::Rev20,
         "rev 2.0",
         {{3, 4}, {24, 2}, {3, 4}, {2, 8}, {3, 4}, {200, 1}, {2, 1}, {2, 2}, {1, 4}, {1, 2}, {2, 8}, {1, 4}, {68, 1}}},
        {segy::BinaryLayout::Rev21,
         "rev 2.1",
         {{3, 4}, {24, 2}, {3, 4}, {2, 8}, {3, 4}, {200, 1}, {2, 1}, {2, 2}, {2, 2}, {1, 2}, {2, 8}, {1, 4}, {68, 1}}},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const auto before = CountingRecord<SegyBinaryHeaderType>();
        SegyBinaryHeaderType h = before;
        segy::SwapBinaryHeader(h, l.layout);
        ExpectReversedByRuns(before.Bytes(), h.Bytes(), sizeof h, l.runs);
        segy::SwapBinaryHeader(h, l.layout);
        EXPECT_EQ(0, std::memcmp(&h, &before, sizeof h));
    }
    // The layout-less form is the revision 0/1 one, byte for byte.
    SegyBinaryHeaderType a = RandomRecord<SegyBinaryHeaderType>(3), b = a;
    segy::SwapBinaryHeader(a);
    segy::SwapBinaryHeader(b, segy::BinaryLayout::Rev1);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

// The stored bytes of v, most significant first.
std::vector<unsigned char> BigEndian(uint64_t v, int width) {
    std::vector<unsigned char> b(static_cast<size_t>(width));
    for (int j = 0; j < width; ++j) b[static_cast<size_t>(width - 1 - j)] = static_cast<unsigned char>(v >> (8 * j));
    return b;
}

uint64_t DoubleBits(double d) {
    uint64_t w;
    std::memcpy(&w, &d, 8);
    return w;
}

// Each named revision 2 field, both ways: a big-endian file's bytes read
// into the field's host value, and the host value written back as the file's
// bytes. Doubles by their bit patterns.
TEST(SwapFileHeader, Rev2FieldsReadAndWrittenAtTheirWidths) {
    using H = SegyBinaryHeaderType;
    const struct Field {
        const char* name;
        int pos, width;
        uint64_t value;
        uint64_t (*get)(const H&);
        bool rev20; // bytes 3507-3510 differ: only under that layout
        bool rev21;
    } fields[] = {
        {"job", 3201, 4, 0x01020304, [](const H& h) -> uint64_t { return static_cast<uint32_t>(h.JobId); }, 1, 1},
        {"format", 3225, 2, 6, [](const H& h) -> uint64_t { return static_cast<uint16_t>(h.FormatCode); }, 1, 1},
        {"ext traces", 3261, 4, 100000,
         [](const H& h) -> uint64_t { return static_cast<uint32_t>(h.ExtendedTracesPerEnsemble); }, 1, 1},
        {"ext aux traces", 3265, 4, 0xFFFFFFFE,
         [](const H& h) -> uint64_t { return static_cast<uint32_t>(h.ExtendedAuxTracesPerEnsemble); }, 1, 1},
        {"ext samples", 3269, 4, 70000,
         [](const H& h) -> uint64_t { return static_cast<uint32_t>(h.ExtendedSampleCount); }, 1, 1},
        {"ext interval", 3273, 8, DoubleBits(312.5),
         [](const H& h) -> uint64_t { return DoubleBits(h.ExtendedSampleInterval); }, 1, 1},
        {"ext field interval", 3281, 8, DoubleBits(-0.125),
         [](const H& h) -> uint64_t { return DoubleBits(h.ExtendedFieldSampleInterval); }, 1, 1},
        {"ext field samples", 3289, 4, 0x00ABCDEF,
         [](const H& h) -> uint64_t { return static_cast<uint32_t>(h.ExtendedFieldSampleCount); }, 1, 1},
        {"ext fold", 3293, 4, 0x7FFFFFFF,
         [](const H& h) -> uint64_t { return static_cast<uint32_t>(h.ExtendedEnsembleFold); }, 1, 1},
        {"byte order constant", 3297, 4, 16909060, [](const H& h) -> uint64_t { return h.ByteOrderConstant; }, 1, 1},
        {"fixed length", 3503, 2, 1, [](const H& h) -> uint64_t { return static_cast<uint16_t>(h.FixedLengthFlag); }, 1,
         1},
        {"ext text", 3505, 2, 0xFFFF,
         [](const H& h) -> uint64_t { return static_cast<uint16_t>(h.ExtendedTextHeaders); }, 1, 1},
        {"extensions (2.0)", 3507, 4, 0x00010002, [](const H& h) -> uint64_t { return h.AdditionalTraceHeaders20(); },
         1, 0},
        {"extensions (2.1)", 3507, 2, 0x0102, [](const H& h) -> uint64_t { return h.AdditionalTraceHeaders; }, 0, 1},
        {"survey type", 3509, 2, 0x0304, [](const H& h) -> uint64_t { return static_cast<uint16_t>(h.SurveyType); }, 0,
         1},
        {"time basis", 3511, 2, 4, [](const H& h) -> uint64_t { return static_cast<uint16_t>(h.TimeBasisCode); }, 1, 1},
        {"trace count", 3513, 8, 0x0123456789ABCDEFull, [](const H& h) -> uint64_t { return h.TraceCount; }, 1, 1},
        {"first trace", 3521, 8, 0xFEDCBA9876543210ull, [](const H& h) -> uint64_t { return h.FirstTraceOffset; }, 1,
         1},
        {"trailers", 3529, 4, 0xFFFFFFFF,
         [](const H& h) -> uint64_t { return static_cast<uint32_t>(h.TrailerStanzas); }, 1, 1},
    };
    for (segy::BinaryLayout layout : {segy::BinaryLayout::Rev20, segy::BinaryLayout::Rev21}) {
        for (const Field& f : fields) {
            if (!(layout == segy::BinaryLayout::Rev20 ? f.rev20 : f.rev21)) continue;
            SCOPED_TRACE(std::string(f.name) + (layout == segy::BinaryLayout::Rev20 ? " rev 2.0" : " rev 2.1"));
            const std::vector<unsigned char> stored = BigEndian(f.value, f.width);
            // Read: the file's bytes, reversed, give the value.
            SegyBinaryHeaderType h = RandomRecord<SegyBinaryHeaderType>(5);
            std::memcpy(h.Bytes() + (f.pos - 3201), stored.data(), stored.size());
            segy::SwapBinaryHeader(h, layout);
            EXPECT_EQ(f.get(h), f.value);
            // Write: the value, reversed, gives the file's bytes.
            segy::SwapBinaryHeader(h, layout);
            EXPECT_EQ(0, std::memcmp(h.Bytes() + (f.pos - 3201), stored.data(), stored.size()));
        }
    }
}

// Revision bytes 3501-3502 are read as stored, in any byte order; a big-endian
// revision 1 word (0x0100, stored 01 00) reads as major 1, minor 0 too.
TEST(SwapFileHeader, RevisionBytesStayWhereTheyAre) {
    for (segy::BinaryLayout layout : {segy::BinaryLayout::Rev20, segy::BinaryLayout::Rev21}) {
        SegyBinaryHeaderType h = RandomRecord<SegyBinaryHeaderType>(6);
        h.SetRevision(2, 1);
        EXPECT_EQ(h.Bytes()[300], 2);
        EXPECT_EQ(h.Bytes()[301], 1);
        segy::SwapBinaryHeader(h, layout);
        EXPECT_EQ(h.MajorRevision(), 2);
        EXPECT_EQ(h.MinorRevision(), 1);
    }
    SegyBinaryHeaderType rev1{};
    const unsigned char word[] = {0x01, 0x00};
    std::memcpy(&rev1.RevisionNumber, word, 2);
    EXPECT_EQ(rev1.MajorRevision(), 1);
    EXPECT_EQ(rev1.MinorRevision(), 0);
    rev1.SetAdditionalTraceHeaders20(0x01020304u);
    EXPECT_EQ(rev1.AdditionalTraceHeaders20(), 0x01020304u);
}

TEST(StoredByteOrder, TheConstantsFourBytes) {
    const struct {
        unsigned char bytes[4];
        segy::StoredOrder want;
    } cases[] = {
        {{1, 2, 3, 4}, segy::StoredOrder::Big},     {{4, 3, 2, 1}, segy::StoredOrder::Little},
        {{0, 0, 0, 0}, segy::StoredOrder::Unknown}, // before revision 2
        {{2, 1, 4, 3}, segy::StoredOrder::Unknown}, // reversed as 16-bit words: neither order
        {{3, 4, 1, 2}, segy::StoredOrder::Unknown}, {{1, 2, 3, 5}, segy::StoredOrder::Unknown},
        {{4, 3, 2, 0}, segy::StoredOrder::Unknown}, {{0xFF, 0xFF, 0xFF, 0xFF}, segy::StoredOrder::Unknown},
    };
    for (const auto& c : cases) {
        // The bytes on either side must not matter.
        for (unsigned seed : {1u, 2u}) {
            SegyBinaryHeaderType h = RandomRecord<SegyBinaryHeaderType>(seed);
            std::memcpy(h.Bytes() + (3297 - 3201), c.bytes, 4);
            EXPECT_EQ(segy::StoredByteOrder(h), c.want)
                << int{c.bytes[0]} << int{c.bytes[1]} << int{c.bytes[2]} << int{c.bytes[3]};
        }
    }
    // Written by the field in host order, the constant names the host's order.
    SegyBinaryHeaderType h{};
    h.ByteOrderConstant = 16909060;
    EXPECT_EQ(segy::StoredByteOrder(h), segy::kHostLittleEndian ? segy::StoredOrder::Little : segy::StoredOrder::Big);
}

TEST(SwapHeaderExtension1, ByteByByteAndBack) {
    // 1-32 four 64-bit, 33-136 thirteen doubles, 137-144 two 32-bit, 145-152 a
    // double, 153-156 32-bit, 157-160 two 16-bit, 161-176 two doubles,
    // 177-232 unassigned, 233-240 the name.
    const Runs runs = {{4, 8}, {13, 8}, {2, 4}, {1, 8}, {1, 4}, {2, 2}, {2, 8}, {56, 1}, {8, 1}};
    const auto before = CountingRecord<SegyHeaderExtension1Type>();
    SegyHeaderExtension1Type h = before;
    segy::SwapTraceHeaderExtension1(h);
    ExpectReversedByRuns(reinterpret_cast<const unsigned char*>(&before), reinterpret_cast<const unsigned char*>(&h),
                         sizeof h, runs);
    segy::SwapTraceHeaderExtension1(h);
    EXPECT_EQ(0, std::memcmp(&h, &before, sizeof h));
}

// A big-endian extension 1 made byte by byte: the fields the file layer and
// the report read come out at their positions, and go back as they came.
TEST(SwapHeaderExtension1, BigEndianFieldsAtTheirPositions) {
    unsigned char stored[240] = {};
    auto put = [&](int pos, uint64_t v, int width) {
        const auto b = BigEndian(v, width);
        std::memcpy(stored + pos - 1, b.data(), b.size());
    };
    put(1, 0x0000000100000002ull, 8);  // trace sequence in the line
    put(25, 0xFFFFFFFFFFFFFFFEull, 8); // ensemble -2
    put(49, DoubleBits(-12.5), 8);     // source elevation
    put(97, DoubleBits(524288.25), 8); // source X
    put(105, DoubleBits(-1.5e6), 8);   // source Y
    put(137, 100000, 4);               // sample count
    put(141, 999999999, 4);            // nanoseconds
    put(145, DoubleBits(0.25), 8);     // sample interval
    put(157, 3, 2);                    // extensions after the trace header
    put(159, 1, 2);                    // last trace
    put(169, DoubleBits(6.0e6), 8);    // CDP Y
    std::memcpy(stored + 232, "SEG00001", 8);
    stored[200] = 0x5A; // unassigned, kept

    SegyHeaderExtension1Type h;
    std::memcpy(&h, stored, 240);
    segy::SwapTraceHeaderExtension1(h);
    EXPECT_EQ(h.TraceSequenceLine, 0x0000000100000002ll);
    EXPECT_EQ(h.Ensemble, -2);
    EXPECT_EQ(h.SourceElevation, -12.5);
    EXPECT_EQ(h.SourceX, 524288.25);
    EXPECT_EQ(h.SourceY, -1.5e6);
    EXPECT_EQ(h.SampleCount, 100000u);
    EXPECT_EQ(h.Nanoseconds, 999999999);
    EXPECT_EQ(h.SampleInterval, 0.25);
    EXPECT_EQ(h.AdditionalTraceHeaders, 3);
    EXPECT_EQ(h.LastTraceFlag, 1);
    EXPECT_EQ(h.CdpY, 6.0e6);
    EXPECT_EQ(h.CdpX, 0.0);
    EXPECT_EQ(0, std::memcmp(h.Name, "SEG00001", 8));
    EXPECT_EQ(h.Unassigned177[200 - 176], 0x5A);
    segy::SwapTraceHeaderExtension1(h);
    EXPECT_EQ(0, std::memcmp(&h, stored, 240));
}

// Revision 2 names the trace header "SEG00000" in bytes 233-240: characters,
// which the trace header reversal leaves as they are.
TEST(SwapHeader, Rev2NameStaysAsStored) {
    SegyHeaderType h = RandomRecord<SegyHeaderType>(9);
    std::memcpy(h.Unassigned233, "SEG00000", 8);
    segy::SwapTraceHeader(h);
    EXPECT_EQ(0, std::memcmp(h.Unassigned233, "SEG00000", 8));
}

} // namespace
