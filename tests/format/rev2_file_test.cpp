// SPDX-License-Identifier: GPL-3.0-or-later
// A revision 2 file as the shared fixture writes it, field by field and
// independently of the library, read back through the library's revision 2
// reversals and sample decoder: the two agree on every field's place and
// width, in both byte orders and both minor revisions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/ByteOrder.h"
#include "format/SampleDecode.h"
#include "format/SegyLayout.h"
#include "support/SegyFixture.h"

namespace {

// Each combination builds its own file, so a failure is reported with the format, minor revision
// and byte order under test.
TEST(Rev2File, FixtureFileReadsBackThroughTheRev2Reversals) {
    for (int format : {kFormatInt24, kFormatUInt64, kFormatIeeeDouble, kFormatUInt16}) {
        for (int minor : {0, 1}) {
            for (bool big : {true, false}) {
                SCOPED_TRACE("format " + std::to_string(format) + " rev 2." + std::to_string(minor) +
                             (big ? " big-endian" : " little-endian"));
                fixture::Recipe s;
                s.format = format;
                s.bigEndian = big;
                s.traces = {{1, 2, 3, 250, 5}, {6, 7, 8, 9, 10}};
                // The value 20 or 21 picks minor revision 0 or 1, which the binary header checks
                // and the layout choice below depend on.
                s.rev2 = minor == 0 ? 20 : 21;
                s.extensions = 2;
                s.editBinary = [](SegyBinaryHeaderType& b) {
                    b.ExtendedSampleCount = 5;
                    b.ExtendedSampleInterval = 1000.0;
                    b.TraceCount = 2;
                };
                s.editExtension1 = [](int, SegyHeaderExtension1Type& e) { e.SampleCount = 5; };
                const std::string file = fixture::Build(s);
                const size_t width = static_cast<size_t>(SegyRev2SampleBytes(format));
                // Each trace holds its 240-byte header, the two 240-byte extensions asked for
                // above, then five samples; for the 24-bit format that is 720 + 15 = 735 bytes.
                const size_t traceBytes = 240 * 3 + 5 * width;
                // The 3200-byte text header and the 400-byte binary header come before the two
                // traces.
                ASSERT_EQ(file.size(), 3600 + 2 * traceBytes);
                // Words need reversing only when the file's order differs from the host's, such as
                // a big-endian file on a little-endian host.
                const bool swap = big == segy::kHostLittleEndian;

                SegyBinaryHeaderType bin;
                std::memcpy(&bin, file.data() + 3200, 400);
                // The stored order is read before any reversal, so it is taken from the header
                // bytes as written.
                EXPECT_EQ(segy::StoredByteOrder(bin), big ? segy::StoredOrder::Big : segy::StoredOrder::Little);
                EXPECT_EQ(bin.MajorRevision(), 2);
                EXPECT_EQ(bin.MinorRevision(), minor);
                const segy::BinaryLayout layout = minor == 0 ? segy::BinaryLayout::Rev20 : segy::BinaryLayout::Rev21;
                // The layout tells the reversal which fields each minor revision places where, so
                // the wrong layout would misplace the fields checked below.
                if (swap) segy::SwapBinaryHeader(bin, layout);
                EXPECT_EQ(bin.FormatCode, format);
                EXPECT_EQ(bin.ReelSampleCount, 5);
                EXPECT_EQ(bin.ExtendedSampleCount, 5);
                EXPECT_EQ(bin.ExtendedSampleInterval, 1000.0);
                EXPECT_EQ(bin.ByteOrderConstant, 16909060u);
                // Revision 2.0 gives this count through an accessor and 2.1 through a field, so
                // the check follows the minor revision.
                EXPECT_EQ(minor == 0 ? bin.AdditionalTraceHeaders20() : bin.AdditionalTraceHeaders, 2u);
                EXPECT_EQ(bin.TraceCount, 2u);
                EXPECT_EQ(bin.MajorRevision(), 2); // the reversal leaves the revision bytes as they are

                for (int k = 0; k < 2; ++k) {
                    // Trace k starts after the 3600 header bytes and k whole traces.
                    const char* trace = file.data() + 3600 + traceBytes * static_cast<size_t>(k);
                    SegyHeaderType h;
                    std::memcpy(&h, trace, 240);
                    if (swap) segy::SwapTraceHeader(h);
                    EXPECT_EQ(h.TraceSequenceFile, k + 1);
                    EXPECT_EQ(h.SampleCount, 5);
                    // A byte comparison, so reversal must leave these eight bytes untouched.
                    EXPECT_EQ(0, std::memcmp(h.Unassigned233, "SEG00000", 8));
                    SegyHeaderExtension1Type e;
                    std::memcpy(&e, trace + 240, 240);
                    if (swap) segy::SwapTraceHeaderExtension1(e);
                    // A value above 2^32 checks that the field is read at its full 64-bit width.
                    EXPECT_EQ(e.TraceSequenceLine, 5000000000LL + k);
                    EXPECT_EQ(e.SampleCount, 5u);
                    EXPECT_EQ(e.AdditionalTraceHeaders, 2);
                    EXPECT_EQ(e.SampleInterval, 1000.0);
                    EXPECT_DOUBLE_EQ(e.SourceX, 123456.75 + k);
                    EXPECT_DOUBLE_EQ(e.SourceY, -765432.25 - k);
                    EXPECT_EQ(0, std::memcmp(e.Name, "SEG00001", 8));
                    // No reversal is applied to the second extension, so the library's bytes must
                    // match the fixture's exactly.
                    EXPECT_EQ(std::string(trace + 480, 240), fixture::OtherExtension(k, 2)); // as stored
                    std::vector<double> samples(5);
                    // Samples start after the three 240-byte headers, at offset 720.
                    segy::DecodeSamples(format, trace + 720, 5, swap, samples.data(), 5);
                    EXPECT_EQ(samples, s.traces[static_cast<size_t>(k)]);
                }
            }
        }
    }
}

// Exact stored words, beyond what a double holds.
TEST(Rev2File, FixtureWritesStoredWordsAsGiven) {
    fixture::Recipe s;
    s.format = kFormatInt64;
    s.traces = {{0, 0}};
    s.rev2 = 20;
    // 2^53 + 1 has no exact double and the second word is the most negative 64-bit integer, so
    // these can only come through as raw words.
    s.storedWord = [](int, size_t i) { return i == 0 ? 0x0020000000000001u : 0x8000000000000000u; };
    const std::string file = fixture::Build(s);
    // One 240-byte trace header with no extensions, then two 8-byte samples.
    ASSERT_EQ(file.size(), 3600u + 240 + 16);
    // The expected bytes put each word's most significant byte first.
    EXPECT_EQ(file.substr(3840), std::string("\x00\x20\x00\x00\x00\x00\x00\x01\x80\x00\x00\x00\x00\x00\x00\x00", 16));
}

} // namespace
