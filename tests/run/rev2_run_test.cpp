// SPDX-License-Identifier: GPL-3.0-or-later
// SEG-Y revision 2.0 and 2.1 inputs cleaned: every output is compared byte
// for byte with the same file as the fixture writes it big-endian (its own
// writer, not the cleaner's), the spike trace's samples zeroed.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "helpers/RecordingFrontEnd.h"
#include "run/Cleaning.h"
#include "run/QcReport.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

using fixture::Recipe;
using fixture::TempDir;

RecordingFrontEnd Clean(const TempDir& dir, const std::string& path) {
    RecordingFrontEnd ui;
    ui.chosen = {path};
    ui.navFix = false;
    WorkingDirectory cd(dir.path());
    EXPECT_TRUE(ui.Run());
    return ui;
}

uint64_t BigEndianAt(const std::string& bytes, size_t firstByte, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[firstByte - 1 + i]);
    return v;
}

// Five traces of 6 samples, trace 3 a spike far above the others' peaks.
Recipe SpikeLine(int rev2, bool big, int format) {
    Recipe s;
    s.rev2 = rev2;
    s.bigEndian = big;
    s.format = format;
    s.traces = fixture::Ramp(5, 6);
    s.traces[2][4] = 1e6;
    return s;
}

TEST(Rev2Cleaning, OutputIsTheBigEndianFileWithTheSpikeZeroed) {
    struct Case {
        const char* what;
        int rev2;
        int format;
        int extensions;
        bool extendedText;
        bool preTrace;
        int trailer;
        bool extendedCount;
    } cases[] = {
        {"2.1 plain IBM", 21, kFormatIbmFloat, 0, false, false, 0, false},
        {"2.0 plain IEEE", 20, kFormatIeeeFloat, 0, false, false, 0, false},
        {"2.1 one extension", 21, kFormatIeeeFloat, 1, false, false, 0, false},
        {"2.0 one extension", 20, kFormatIbmFloat, 1, false, false, 0, false},
        {"2.1 two extensions", 21, kFormatIbmFloat, 2, false, false, 0, false},
        {"2.1 everything", 21, kFormatIeeeFloat, 1, true, true, 2, false},
        {"2.0 everything", 20, kFormatIbmFloat, 1, true, true, 1, false},
        {"2.1 extended count only", 21, kFormatIeeeFloat, 1, false, false, 1, true},
        {"2.1 int16 trailer", 21, kFormatInt16, 0, false, true, 3, false},
    };
    for (const auto& c : cases) {
        for (bool big : {true, false}) {
            if (c.extensions > 1 && !big) continue; // refused: see the file layer's tests
            SCOPED_TRACE(std::string(c.what) + (big ? " big-endian" : " little-endian"));
            Recipe s = SpikeLine(c.rev2, big, c.format);
            if (c.format == kFormatInt16) s.traces[2][4] = 30000;
            s.extensions = c.extensions;
            if (c.extendedText) {
                s.extendedBlocks = {"C EXTENDED TEXT"};
                s.editBinary = [](SegyBinaryHeaderType& b) { b.ExtendedTextHeaders = 1; };
            }
            if (c.preTrace) s.preTrace = std::string(100, 'P') + std::string(28, '\x07');
            for (int t = 0; t < c.trailer; ++t) s.trailer.push_back("((SEG: TRAILER " + std::to_string(t) + "))");
            if (c.extendedCount) {
                s.binarySamples = 0;
                s.editBinary = [](SegyBinaryHeaderType& b) {
                    b.ReelSampleCount = 0;
                    b.FieldSampleCount = 0;
                    b.ExtendedSampleCount = 6;
                };
                s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
            }
            TempDir dir;
            fixture::WriteFile(dir / "r2.sgy", fixture::Build(s));
            RecordingFrontEnd ui = Clean(dir, (dir / "r2.sgy").string());
            ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
            ASSERT_EQ(ui.cleaned.size(), 1u);
            EXPECT_EQ(ui.cleaned[0].tracesRead, 5);
            EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);
            // The report's Extension 1 coordinates of the zeroed trace (the third).
            ASSERT_EQ(ui.cleaned[0].zeroedTraces.size(), 1u);
            const ZeroedTrace& z = ui.cleaned[0].zeroedTraces[0];
            EXPECT_EQ(z.hasExtension1, c.extensions > 0);
            if (c.extensions > 0) {
                EXPECT_EQ(z.sourceXExt1, 123456.75 + 2);
                EXPECT_EQ(z.sourceYExt1, -765432.25 - 2);
            }

            Recipe expect = s;
            expect.bigEndian = true;
            expect.traces[2].assign(6, 0.0);
            if (c.extendedCount) {
                // The count the binary header gives is what the reader takes
                // and what the output states in 3221-3222 and 115-116;
                // not a repair.
                expect.editBinary = [](SegyBinaryHeaderType& b) {
                    b.ReelSampleCount = 6;
                    b.FieldSampleCount = 0;
                    b.ExtendedSampleCount = 6;
                };
                expect.editHeader = nullptr;
                for (const FileNote& n : ui.cleaned[0].notes) EXPECT_NE(n.kind, FileNoteKind::HeaderRepairs) << n.text;
            }
            const std::string want = fixture::Build(expect);
            const std::string got = fixture::ReadFile(dir / "r2_cln.sgy");
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                if (got[i] != want[i]) {
                    ADD_FAILURE() << "first difference at byte " << i + 1;
                    break;
                }
            }
            // The revision 2 fields big-endian in the output, read here by position.
            EXPECT_EQ(BigEndianAt(got, 3297, 4), 16909060u);
            EXPECT_EQ(static_cast<unsigned char>(got[3500]), 2);
            EXPECT_EQ(static_cast<unsigned char>(got[3501]), c.rev2 == 20 ? 0 : 1);
            EXPECT_EQ(c.rev2 == 20 ? BigEndianAt(got, 3507, 4) : BigEndianAt(got, 3507, 2),
                      static_cast<uint64_t>(c.extensions));
            EXPECT_EQ(BigEndianAt(got, 3529, 4), static_cast<uint64_t>(c.trailer));
        }
    }
}

// A last trace cut short is dropped; a trace count that was set states the
// traces written.
TEST(Rev2Cleaning, TraceCountStatesTheTracesWritten) {
    for (bool big : {true, false}) {
        for (uint64_t stated : {uint64_t{5}, uint64_t{0}}) {
            Recipe s = SpikeLine(21, big, kFormatIeeeFloat);
            s.extensions = 1;
            s.editBinary = [stated](SegyBinaryHeaderType& b) { b.TraceCount = stated; };
            std::string bytes = fixture::Build(s);
            bytes.resize(bytes.size() - 10); // the fifth trace loses its last bytes
            TempDir dir;
            fixture::WriteFile(dir / "cut.sgy", bytes);
            RecordingFrontEnd ui = Clean(dir, (dir / "cut.sgy").string());
            ASSERT_EQ(ui.cleaned.size(), 1u);
            EXPECT_EQ(ui.cleaned[0].tracesRead, 4);
            const std::string got = fixture::ReadFile(dir / "cut_cln.sgy");
            EXPECT_EQ(got.size(), 3600u + 4 * (480 + 24));
            EXPECT_EQ(BigEndianAt(got, 3513, 8), stated == 0 ? 0u : 4u);
        }
    }
}

// Every revision 2 sample format, both byte orders, with Extension 1: the
// output is the file as the fixture writes it big-endian with the spike
// zeroed. The fixture encodes samples itself, not through Sondrel's codecs,
// so the comparison byte by byte decodes the output independently. The
// 64-bit integer formats carry words a double cannot hold (beyond 2^53) in
// a kept trace: they come out exactly as stored.
TEST(Rev2Cleaning, EveryRevision2FormatComesOutInItsOwnFormat) {
    struct Case {
        int format;
        double base;  // added to the ramp (-25..24), to stay in an unsigned format's range
        double spike; // far above the others' peaks, inside the format's range
    } cases[] = {
        {kFormatIeeeDouble, 0, 1e300}, {kFormatInt24, 0, 8000000}, {kFormatInt64, 0, 4e18},
        {kFormatUInt32, 30, 4e9},      {kFormatUInt16, 30, 60000}, {kFormatUInt64, 30, 1.8e19},
        {kFormatUInt24, 30, 16000000}, {kFormatUInt8, 30, 250},
    };
    for (const Case& c : cases) {
        for (bool big : {true, false}) {
            SCOPED_TRACE("format " + std::to_string(c.format) + (big ? " big-endian" : " little-endian"));
            Recipe s = SpikeLine(21, big, c.format);
            s.extensions = 1;
            for (auto& t : s.traces) {
                // 8 bits leave room for a spike 100 times the median only
                // above peaks of 2.
                for (double& v : t) v = c.format == kFormatUInt8 ? std::fmod(std::fabs(v), 3.0) : v + c.base;
            }
            s.traces[2][4] = c.spike;
            // The 64-bit integer formats: the first word of every trace but
            // the spike's is beyond 2^53 (odd, so no double holds it), and
            // the kept traces must keep it.
            const bool wide = c.format == kFormatInt64 || c.format == kFormatUInt64;
            auto word = [&](int k, size_t i) -> uint64_t {
                if (k != 2 && i == 0) return 0x0020000000000001u + 2u * static_cast<uint64_t>(k);
                const double v = s.traces[static_cast<size_t>(k)][i];
                return c.format == kFormatUInt64 ? static_cast<uint64_t>(v)
                                                 : static_cast<uint64_t>(static_cast<int64_t>(v));
            };
            if (wide) s.storedWord = word;
            TempDir dir;
            fixture::WriteFile(dir / "r2.sgy", fixture::Build(s));
            RecordingFrontEnd ui = Clean(dir, (dir / "r2.sgy").string());
            ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
            ASSERT_EQ(ui.cleaned.size(), 1u);
            EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);

            Recipe expect = s;
            expect.bigEndian = true;
            expect.traces[2].assign(6, 0.0);
            if (wide) {
                expect.storedWord = [&](int k, size_t i) { return k == 2 ? uint64_t{0} : word(k, i); };
            }
            const std::string want = fixture::Build(expect);
            const std::string got = fixture::ReadFile(dir / "r2_cln.sgy");
            ASSERT_EQ(got.size(), want.size());
            size_t first = 0;
            while (first < want.size() && got[first] == want[first]) ++first;
            EXPECT_EQ(first, want.size()) << "first difference at byte " << first + 1;
            EXPECT_EQ(BigEndianAt(got, 3225, 2), static_cast<uint64_t>(c.format));
        }
    }
}

// Bytes 3513-3520 are a revision 2 file's trace count; in a revision 0 or
// 1 file they are unassigned, and a last trace cut short leaves them as
// stored, in either byte order.
TEST(Rev2Cleaning, ARevisionOneFileKeepsBytes3513To3520) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Recipe s = SpikeLine(0, big, kFormatIbmFloat);
        s.editBinary = [](SegyBinaryHeaderType& b) { b.TraceCount = 0x0102030405060708u; };
        std::string bytes = fixture::Build(s);
        const std::string stored = bytes.substr(3512, 8);
        bytes.resize(bytes.size() - 10); // the last trace cut short
        TempDir dir;
        fixture::WriteFile(dir / "r1.sgy", bytes);
        RecordingFrontEnd ui = Clean(dir, (dir / "r1.sgy").string());
        ASSERT_EQ(ui.cleaned.size(), 1u);
        EXPECT_EQ(ui.cleaned[0].tracesRead, 4);
        const std::string got = fixture::ReadFile(dir / "r1_cln.sgy");
        // Reversed as 16-bit words like the rest of a revision 0/1 header.
        std::string want = stored;
        if (!big) {
            for (size_t k = 0; k < 8; k += 2) std::swap(want[k], want[k + 1]);
        }
        EXPECT_EQ(got.substr(3512, 8), want);
    }
}

// A little-endian writer that stored the revision as revision 1's 16-bit
// word (0x0200: bytes 00 02) wrote a revision 2.0 file: it is read as one,
// and the output says so as revision 2 does (02 00), not as a header that a
// big-endian 16-bit word would turn into revision 2 of revision 1's widths.
TEST(Rev2Cleaning, ARevisionWordWrittenLittleEndianIsRevision2) {
    Recipe s = SpikeLine(20, false, kFormatIeeeFloat);
    std::string bytes = fixture::Build(s);
    bytes[3500] = 0;
    bytes[3501] = 2;
    TempDir dir;
    fixture::WriteFile(dir / "w.sgy", bytes);
    RecordingFrontEnd ui = Clean(dir, (dir / "w.sgy").string());
    ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
    Recipe expect = s;
    expect.bigEndian = true;
    expect.traces[2].assign(6, 0.0);
    EXPECT_EQ(fixture::ReadFile(dir / "w_cln.sgy"), fixture::Build(expect));
}

// Traces of more than 65535 samples, cleaned, in every sample format: the
// output is the file as the fixture writes it big-endian (its own encoder,
// not the cleaner's), the spike trace zeroed, and every count as
// stored (bytes 3221-3222 and 115-116 cannot hold it; 3269-3272 and
// Extension 1's 137-140 do).
TEST(Rev2Cleaning, TracesOfMoreThan65535Samples) {
    constexpr uint32_t kLong = 70001;
    struct Case {
        int format;
        int extensions;
        uint16_t headerCount;
        double spike; // above 100 times the median peak (1), inside the format's range
    } cases[] = {
        {kFormatIbmFloat, 1, kLong & 0xFFFF, 1e6},
        {kFormatInt32, 0, 0, 1e6},
        {kFormatInt16, 1, 0, 30000},
        {kFormatIeeeFloat, 0, 0, 1e6},
        {kFormatIeeeDouble, 0, kLong & 0xFFFF, 1e6},
        {kFormatInt24, 1, 0, 1e6},
        {kFormatInt8, 0, kLong & 0xFFFF, 120},
        {kFormatInt64, 1, 0, 1e6},
        {kFormatUInt32, 0, 0, 1e6},
        {kFormatUInt16, 1, kLong & 0xFFFF, 60000},
        {kFormatUInt64, 0, 0, 1e6},
        {kFormatUInt24, 1, 0, 1e6},
        {kFormatUInt8, 1, 0, 250},
    };
    for (const Case& c : cases) {
        for (bool big : {true, false}) {
            SCOPED_TRACE("format " + std::to_string(c.format) + (big ? ", big-endian" : ", little-endian"));
            Recipe s;
            s.rev2 = 21;
            s.bigEndian = big;
            s.format = c.format;
            s.extensions = c.extensions;
            s.traces.assign(5, std::vector<double>(kLong));
            for (size_t k = 0; k < 5; ++k) {
                for (uint32_t i = 0; i < kLong; ++i) s.traces[k][i] = static_cast<double>((i + k) % 2);
            }
            s.traces[2][kLong - 2] = c.spike; // near the end of the trace
            s.extendedBlocks = {"C EXTENDED TEXT"};
            s.trailer = {"((SEG: TRAILER))"};
            s.editBinary = [&](SegyBinaryHeaderType& b) {
                b.ReelSampleCount = c.headerCount;
                b.FieldSampleCount = c.headerCount;
                b.ExtendedSampleCount = static_cast<int32_t>(kLong);
                b.ExtendedTextHeaders = 1;
            };
            s.editHeader = [&](int, SegyHeaderType& h) { h.SampleCount = c.headerCount; };
            TempDir dir;
            fixture::WriteFile(dir / "long.sgy", fixture::Build(s));
            RecordingFrontEnd ui = Clean(dir, (dir / "long.sgy").string());
            ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
            ASSERT_EQ(ui.cleaned.size(), 1u);
            EXPECT_EQ(ui.cleaned[0].tracesRead, 5);
            EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);
            for (const FileNote& n : ui.cleaned[0].notes) EXPECT_NE(n.kind, FileNoteKind::HeaderRepairs) << n.text;

            Recipe expect = s;
            expect.bigEndian = true;
            expect.traces[2].assign(kLong, 0.0);
            const std::string want = fixture::Build(expect);
            const std::string got = fixture::ReadFile(dir / "long_cln.sgy");
            ASSERT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want);
            EXPECT_EQ(BigEndianAt(got, 3269, 4), kLong);
        }
    }
}

} // namespace

namespace {

// A trace laid out as the reader does not support, met past the traces that
// opening looks at, fails the file for what it is (not cleanable, with the
// reader's reason), not as a read error; nothing is left under its name.
TEST(Rev2Cleaning, AnUnsupportedTraceFarIntoTheFileFailsItAsItIs) {
    TempDir dir;
    Recipe s;
    s.rev2 = 21;
    s.extensions = 1;
    s.traces = fixture::Ramp(300, 4);
    s.editExtension1 = [](int k, SegyHeaderExtension1Type& e) {
        if (k == 150) e.AdditionalTraceHeaders = 2;
    };
    fixture::WriteFile(dir / "late.sgy", fixture::Build(s));
    RecordingFrontEnd ui = Clean(dir, (dir / "late.sgy").string());
    ASSERT_EQ(ui.failures.size(), 1u);
    EXPECT_EQ(ui.failureKinds[0], FailureKind::NotCleanable);
    EXPECT_NE(ui.failures[0].second.find("trace 151 has 2 additional trace headers"), std::string::npos)
        << ui.failures[0].second;
    EXPECT_FALSE(std::filesystem::exists(dir / "late_cln.sgy"));
}

} // namespace

namespace {

// Twenty-one traces of 6 samples with Extension 1, the third a spike.
Recipe TwentyOne(int rev2, bool big) {
    Recipe s;
    s.rev2 = rev2;
    s.bigEndian = big;
    s.format = kFormatIeeeFloat;
    s.extensions = 1;
    s.traces = fixture::Ramp(21, 6);
    s.traces[2][4] = 1e6;
    return s;
}

std::string CountWarnings(const CleanedFileSummary& sum) {
    std::string all;
    for (const FileNote& n : sum.notes) {
        if (n.kind == FileNoteKind::CountsDisagree) all += n.text + "\n";
    }
    return all;
}

// The output, byte for byte, is `expect` as the fixture writes it
// big-endian with the third trace zeroed.
void ExpectOutput(const std::filesystem::path& got, Recipe expect) {
    expect.bigEndian = true;
    expect.traces[2].assign(expect.traces[2].size(), 0.0);
    const std::string want = fixture::Build(expect);
    const std::string bytes = fixture::ReadFile(got);
    ASSERT_EQ(bytes.size(), want.size());
    size_t first = 0;
    while (first < want.size() && bytes[first] == want[first]) ++first;
    EXPECT_EQ(first, want.size()) << "first difference at byte " << first + 1;
}

// A revision 2 file framed from every count it gives, which disagree: the
// traces' own counts and the file's length first, then the trace count, then
// the trailer count. Every trace is cleaned (none taken as trailer), the
// stanzas and any bytes after them are kept as stored, a warning names the
// count that was wrong, and the output states the counts that are right.
TEST(Rev2Cleaning, CountsThatDisagreeAreFramedByTheTracesAndTheFile) {
    struct Case {
        const char* what;
        int stanzas;            // present after the last trace
        int32_t trailerCount;   // bytes 3529-3532 as stored
        uint64_t traceCount;    // bytes 3513-3520 as stored
        std::string after;      // bytes after the last stanza
        bool fixedLength;       // every trace 6 samples, else lengths vary
        const char* warning;    // part of the warning, empty: none
        uint64_t outTraceCount; // what the output states
    } cases[] = {
        {"trailer count 5, 2 stanzas, trace count 21", 2, 5, 21, "", true,
         "data trailer count (bytes 3529-3532) is 5, but 2 stanza records", 21},
        {"trailer count 5, 2 stanzas, no trace count", 2, 5, 0, "", true,
         "data trailer count (bytes 3529-3532) is 5, but 2 stanza records", 0},
        {"trailer count 5, 2 stanzas, lengths vary", 2, 5, 0, "", false,
         "data trailer count (bytes 3529-3532) is 5, but 2 stanza records", 0},
        {"trailer count 2, no stanza", 0, 2, 21, "", true, "data trailer count (bytes 3529-3532) is 2, but 0", 21},
        {"trailer count 0, 2 stanzas", 2, 0, 0, "", true,
         "data trailer count (bytes 3529-3532) is 0, but 2 stanza records", 0},
        {"bytes after the stanzas", 2, 2, 0, std::string(100, 'Z'), true,
         "100 bytes follow the data trailer's 2 stanza records", 0},
        {"bytes after the stanzas, trace count", 1, 1, 21, std::string(3300, '\x01'), true,
         "100 bytes follow the data trailer's 2 stanza records", 21},
        {"trace count larger than the traces", 0, 0, 30, "", true,
         "trace count (bytes 3513-3520) is 30, but the file holds 21 traces", 21},
        {"trace count smaller than the traces", 1, 1, 20, "", false,
         "trace count (bytes 3513-3520) is 20, but the file holds 21 traces", 21},
        {"every count right", 2, 2, 21, "", true, "", 21},
    };
    for (const Case& c : cases) {
        for (int rev2 : {20, 21}) {
            for (bool big : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + ", rev " + std::to_string(rev2) + (big ? ", big" : ", little"));
                Recipe s = TwentyOne(rev2, big);
                if (!c.fixedLength) {
                    for (size_t k = 0; k < s.traces.size(); ++k) s.traces[k].resize(4 + k % 5, 3.0);
                    s.editBinary = [](SegyBinaryHeaderType& b) { b.FixedLengthFlag = 0; };
                }
                for (int t = 0; t < c.stanzas; ++t) s.trailer.push_back("((SEG: Trailer " + std::to_string(t) + "))");
                s.afterTrailer = c.after;
                Recipe stored = s;
                const auto plain = s.editBinary;
                stored.editBinary = [&c, plain](SegyBinaryHeaderType& b) {
                    if (plain) plain(b);
                    b.TrailerStanzas = c.trailerCount;
                    b.TraceCount = c.traceCount;
                };
                TempDir dir;
                fixture::WriteFile(dir / "c.sgy", fixture::Build(stored));
                RecordingFrontEnd ui = Clean(dir, (dir / "c.sgy").string());
                ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
                ASSERT_EQ(ui.cleaned.size(), 1u);
                EXPECT_EQ(ui.cleaned[0].tracesRead, 21);
                EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);
                const std::string warnings = CountWarnings(ui.cleaned[0]);
                if (*c.warning == '\0') {
                    EXPECT_EQ(warnings, "");
                } else {
                    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
                }
                // The stanzas (the bytes after them too) as stored; the
                // whole records among them counted.
                Recipe expect = s;
                const int records = c.stanzas + static_cast<int>(c.after.size() / 3200);
                expect.editBinary = [plain, records, &c](SegyBinaryHeaderType& b) {
                    if (plain) plain(b);
                    b.TrailerStanzas = records;
                    b.TraceCount = c.outTraceCount;
                };
                ExpectOutput(dir / "c_cln.sgy", expect);
            }
        }
    }
}

// Traces whose lengths vary (fixed-length flag 0), with Extension 1, each
// framed by its own count: bytes 115-116, or Extension 1's 137-140 alone
// (115-116 then 0, kept so), or both; and traces that carry fewer
// additional headers than the most the binary header allows (each its own
// count in Extension 1, bytes 157-158).
TEST(Rev2Cleaning, TracesFramedEachByItsOwnCounts) {
    struct Case {
        const char* what;
        bool countInExtension; // 137-140 gives the count
        bool countInHeader;    // 115-116 gives it
        int extensions;        // the most a trace carries
        bool varyExtensions;   // every fourth trace carries 1, the others 2
        bool fixedLength;
    } cases[] = {
        {"lengths vary, 115-116", false, true, 1, false, false},
        {"lengths vary, 137-140 alone", true, false, 1, false, false},
        {"lengths vary, both", true, true, 1, false, false},
        {"one length, 137-140 alone", true, false, 1, false, true},
        {"additional headers vary", false, true, 2, true, true},
        {"additional headers and lengths vary", true, false, 2, true, false},
    };
    for (const Case& c : cases) {
        for (int rev2 : {20, 21}) {
            for (bool big : {true, false}) {
                if (c.extensions > 1 && !big) continue; // refused: a second header's layout is the writer's
                SCOPED_TRACE(std::string(c.what) + ", rev " + std::to_string(rev2) + (big ? ", big" : ", little"));
                Recipe s = TwentyOne(rev2, big);
                s.extensions = c.extensions;
                // The last trace (the 21st) carries 1, so that it ends right
                // before the trailer with fewer headers than the most.
                if (c.varyExtensions) s.extensionsOf = [](int k) { return k % 4 == 0 ? 1 : 2; };
                if (!c.fixedLength) {
                    for (size_t k = 0; k < s.traces.size(); ++k) s.traces[k].resize(4 + (k * 3) % 7, 2.0);
                    s.editBinary = [](SegyBinaryHeaderType& b) { b.FixedLengthFlag = 0; };
                }
                s.trailer = {"((SEG: Trailer))"};
                const Recipe lengths = s;
                if (c.countInExtension) {
                    s.editExtension1 = [lengths](int k, SegyHeaderExtension1Type& e) {
                        e.SampleCount = static_cast<uint32_t>(lengths.traces[static_cast<size_t>(k)].size());
                    };
                }
                if (!c.countInHeader) s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
                TempDir dir;
                fixture::WriteFile(dir / "v.sgy", fixture::Build(s));
                RecordingFrontEnd ui = Clean(dir, (dir / "v.sgy").string());
                ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
                ASSERT_EQ(ui.cleaned.size(), 1u);
                EXPECT_EQ(ui.cleaned[0].tracesRead, 21);
                EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);
                EXPECT_EQ(CountWarnings(ui.cleaned[0]), "");
                for (const FileNote& n : ui.cleaned[0].notes) EXPECT_NE(n.kind, FileNoteKind::HeaderRepairs) << n.text;
                ExpectOutput(dir / "v_cln.sgy", s);
            }
        }
    }
}

// A first trace offset of 0 with bytes of the writer's own before the first
// trace: the traces are found where the binary header's count frames the
// file, the bytes before them kept, and the output's offset states where its
// first trace begins.
TEST(Rev2Cleaning, AFirstTraceOffsetOf0WithBytesBeforeTheTraces) {
    for (int rev2 : {20, 21}) {
        for (bool big : {true, false}) {
            for (int stanzas : {0, 1}) {
                SCOPED_TRACE("rev " + std::to_string(rev2) + (big ? ", big" : ", little") + ", stanzas " +
                             std::to_string(stanzas));
                Recipe s = TwentyOne(rev2, big);
                s.preTrace = std::string(100, '\x11') + std::string(28, '\xFF');
                if (stanzas > 0) s.trailer = {"((SEG: Trailer))"};
                Recipe stored = s;
                stored.editBinary = [](SegyBinaryHeaderType& b) { b.FirstTraceOffset = 0; };
                TempDir dir;
                fixture::WriteFile(dir / "o.sgy", fixture::Build(stored));
                RecordingFrontEnd ui = Clean(dir, (dir / "o.sgy").string());
                ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
                ASSERT_EQ(ui.cleaned.size(), 1u);
                EXPECT_EQ(ui.cleaned[0].tracesRead, 21);
                EXPECT_NE(CountWarnings(ui.cleaned[0])
                              .find("first trace offset (bytes 3521-3528) is 0, but the "
                                    "traces begin at byte 3729"),
                          std::string::npos)
                    << CountWarnings(ui.cleaned[0]);
                ExpectOutput(dir / "o_cln.sgy", s);
            }
        }
    }
}

// A trace header whose interval (bytes 117-118) is 0 beside an extended
// interval (3273-3280) that 16 bits cannot hold is left so, and no repair
// is counted where none was written.
TEST(Rev2Cleaning, NoRepairCountedWhereNoneIsWritten) {
    for (bool big : {true, false}) {
        Recipe s = TwentyOne(21, big);
        s.interval = 0;
        s.editBinary = [](SegyBinaryHeaderType& b) { b.ExtendedSampleInterval = 50000.0; };
        TempDir dir;
        fixture::WriteFile(dir / "i.sgy", fixture::Build(s));
        RecordingFrontEnd ui = Clean(dir, (dir / "i.sgy").string());
        ASSERT_EQ(ui.cleaned.size(), 1u);
        for (const FileNote& n : ui.cleaned[0].notes) EXPECT_NE(n.kind, FileNoteKind::HeaderRepairs) << n.text;
        ExpectOutput(dir / "i_cln.sgy", s);
    }
}

} // namespace

namespace {

// A kept trace is its stored words, byte order apart, in every format: IEEE
// signalling NaNs keep their payloads (single and double), IBM words that a
// round trip through IEEE would change (unnormalised, a zero fraction under
// an exponent, a tiny one) stay as stored, in a revision 1 and a revision 2
// file of either byte order.
TEST(Rev2Cleaning, KeptTracesAreTheirStoredWords) {
    struct Case {
        int format;
        std::vector<uint64_t> special; // stored words put into every kept trace
    } cases[] = {
        {kFormatIeeeFloat, {0x7F800001u, 0xFFA00005u, 0x7FC01234u, 0x80000000u}},
        {kFormatIeeeDouble, {0x7FF0000000000001u, 0xFFF4000000000ABCu, 0x7FF8000000001234u}},
        {kFormatIbmFloat, {0x40012345u, 0x41000000u, 0x00000001u, 0xC0000042u}},
    };
    for (const Case& c : cases) {
        for (int rev2 : {0, 21}) {
            for (bool big : {true, false}) {
                SCOPED_TRACE("format " + std::to_string(c.format) + ", rev " + std::to_string(rev2) +
                             (big ? ", big" : ", little"));
                Recipe s = SpikeLine(rev2, big, c.format);
                const Recipe values = s;
                // The word of a plain value as the fixture's encoder writes it.
                auto plain = [&](double v) -> uint64_t {
                    fixture::Bytes b(false);
                    fixture::PutSample(b, c.format, v);
                    uint64_t w = 0;
                    std::memcpy(&w, b.out.data(), b.out.size());
                    return w;
                };
                auto word = [values, plain, &c](int k, size_t i) -> uint64_t {
                    if (k != 2 && i < c.special.size()) return c.special[i];
                    return plain(values.traces[static_cast<size_t>(k)][i]);
                };
                s.storedWord = word;
                TempDir dir;
                fixture::WriteFile(dir / "w.sgy", fixture::Build(s));
                RecordingFrontEnd ui = Clean(dir, (dir / "w.sgy").string());
                ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
                ASSERT_EQ(ui.cleaned.size(), 1u);
                EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);
                Recipe expect = s;
                expect.bigEndian = true;
                expect.storedWord = [word](int k, size_t i) { return k == 2 ? uint64_t{0} : word(k, i); };
                const std::string want = fixture::Build(expect);
                const std::string got = fixture::ReadFile(dir / "w_cln.sgy");
                ASSERT_EQ(got.size(), want.size());
                size_t first = 0;
                while (first < want.size() && got[first] == want[first]) ++first;
                EXPECT_EQ(first, want.size()) << "first difference at byte " << first + 1;
            }
        }
    }
}

} // namespace

namespace {

// Integer samples compared exactly: a trace is zeroed when d x peak > n x
// median for the factor n/d as typed, in 128-bit integers. A peak equal to
// the threshold stays at every magnitude (a median near 2^55 in 64-bit
// samples, whose doubles round both ways; a factor, 4.35, whose double
// times the median falls short of 435, and 0.29), one above it goes; and the report's
// median is the exact integer. Each row: the traces' peaks (the other
// samples 0), the factor as typed, the traces zeroed (0-based).
TEST(Rev2Cleaning, IntegerSamplesAreComparedExactly) {
    constexpr uint64_t kM = (uint64_t{1} << 55) + 3; // no double holds it
    struct Case {
        const char* what;
        int format;
        std::vector<uint64_t> peaks;
        const char* factor;
        std::vector<long> zeroed; // 1-based positions
        uint64_t median;
    } cases[] = {
        {"64-bit, median near 2^55",
         kFormatInt64,
         {kM - 8, kM - 4, kM, kM, kM + 4, 100 * kM, 100 * kM + 1},
         "100",
         {7},
         kM},
        {"unsigned 64-bit, median near 2^55",
         kFormatUInt64,
         {kM - 8, kM - 4, kM, kM, kM + 4, 100 * kM, 100 * kM + 1},
         "100",
         {7},
         kM},
        {"unsigned 64-bit, peaks to 2^64 - 1",
         kFormatUInt64,
         {kM, kM, kM, kM, ~uint64_t{0}, ~uint64_t{0}, 1},
         "511",
         {5, 6},
         kM},
        {"32-bit, factor 4.35", kFormatInt32, {100, 100, 100, 435, 436, 7, 9}, "4.35", {5}, 100},
        {"16-bit, factor 4.35", kFormatInt16, {100, 100, 100, 435, 436, 7, 9}, "4.35", {5}, 100},
        {"24-bit, factor 0.29", kFormatInt24, {100, 100, 100, 29, 30, 100, 1}, "0.29", {1, 2, 3, 5, 6}, 100},
    };
    for (const Case& c : cases) {
        for (bool big : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", big" : ", little"));
            Recipe s;
            s.rev2 = 21;
            s.bigEndian = big;
            s.format = c.format;
            s.traces.assign(c.peaks.size(), std::vector<double>(4, 0.0));
            const std::vector<uint64_t> peaks = c.peaks;
            const bool negative = c.format == kFormatInt64 || c.format == kFormatInt32;
            // The peak as the trace's second sample, negative in every other
            // trace of a signed format (|-x| is its magnitude).
            auto word = [peaks, negative](int k, size_t i) -> uint64_t {
                if (i != 1) return 0;
                const uint64_t p = peaks[static_cast<size_t>(k)];
                return negative && k % 2 == 1 ? 0 - p : p;
            };
            s.storedWord = word;
            TempDir dir;
            fixture::WriteFile(dir / "x.sgy", fixture::Build(s));
            RecordingFrontEnd ui;
            ui.chosen = {(dir / "x.sgy").string()};
            ui.navFix = false;
            CleaningOptions options;
            options.thresholdFactor = std::stod(c.factor);
            options.thresholdExact = *ParseExactFactor(c.factor);
            {
                WorkingDirectory cd(dir.path());
                ASSERT_TRUE(ui.Run(options));
            }
            ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
            ASSERT_EQ(ui.cleaned.size(), 1u);
            const CleanedFileSummary& sum = ui.cleaned[0];
            std::vector<long> zeroed;
            for (const ZeroedTrace& z : sum.zeroedTraces) {
                zeroed.push_back(z.position);
                EXPECT_TRUE(z.exact);
                EXPECT_EQ(z.exactMedian, c.median);
                EXPECT_EQ(z.exactPeak, peaks[static_cast<size_t>(z.position - 1)]);
            }
            EXPECT_EQ(zeroed, c.zeroed);
            ASSERT_TRUE(sum.exactMedian.has_value());
            EXPECT_EQ(*sum.exactMedian, c.median);
            // The QC report's rows carry the peak and the median as integers.
            {
                PlanRequest request;
                request.inputs = ui.chosen;
                request.report = (dir / "qc.csv").string();
                const RunPlan plan = MakePlan(request);
                ASSERT_TRUE(plan.report.has_value());
                QcReport report(*plan.report);
                report.Add(ui.chosen[0], sum);
                ASSERT_TRUE(report.Commit()) << report.Error();
                const std::string csv = fixture::ReadFile(dir / "qc.csv");
                std::string figures(1, ',');
                figures.append(std::to_string(peaks[static_cast<size_t>(c.zeroed[0] - 1)]));
                figures.push_back(',');
                figures.append(std::to_string(c.median));
                figures.push_back(',');
                EXPECT_NE(csv.find(figures), std::string::npos) << csv;
            }
            Recipe expect = s;
            expect.bigEndian = true;
            const std::vector<long> gone = c.zeroed;
            expect.storedWord = [word, gone](int k, size_t i) {
                return std::find(gone.begin(), gone.end(), k + 1) != gone.end() ? uint64_t{0} : word(k, i);
            };
            EXPECT_TRUE(fixture::ReadFile(dir / "x_cln.sgy") == fixture::Build(expect));
        }
    }
}

// The factor as typed, exactly; and the factor a run compares with.
TEST(ExactFactor, ParsedAsTypedAndTakenWhereItIsTheDouble) {
    struct Parse {
        const char* text;
        std::optional<ExactFactor> want;
    } parses[] = {
        {"100", ExactFactor{100, 1}},  {"1.1", ExactFactor{11, 10}}, {"4.35", ExactFactor{87, 20}},
        {"2.5e1", ExactFactor{25, 1}}, {"25E-1", ExactFactor{5, 2}}, {".5", ExactFactor{1, 2}},
        {"0.3", ExactFactor{3, 10}},   {"0", std::nullopt},          {"-1", std::nullopt},
        {"1e30", std::nullopt},        {"abc", std::nullopt},        {"1.2.3", std::nullopt},
        {"1e", std::nullopt},          {"", std::nullopt},
    };
    for (const Parse& p : parses) EXPECT_EQ(ParseExactFactor(p.text), p.want) << p.text;
    // Typed and agreeing with the double: the typed fraction. Not given, or
    // not the double's (a front end changed the double alone): the double's
    // own value, m x 2^e.
    EXPECT_EQ(ExactFactorFor(4.35, ExactFactor{87, 20}), (ExactFactor{87, 20}));
    EXPECT_EQ(ExactFactorFor(100.0, ExactFactor{}), (ExactFactor{100, 1}));
    EXPECT_EQ(ExactFactorFor(2.5, ExactFactor{87, 20}), (ExactFactor{5, 2}));
    EXPECT_EQ(ExactFactorFor(0.1, ExactFactor{}), (ExactFactor{3602879701896397, uint64_t{1} << 55}));
    EXPECT_EQ(ExactFactorFor(1e300, ExactFactor{}), std::nullopt);
    // |INT64_MIN| times 100 needs more than 64 bits.
    EXPECT_TRUE(ExactlyAbove(uint64_t{1} << 63, uint64_t{1} << 56, ExactFactor{100, 1}));
    EXPECT_FALSE(ExactlyAbove(100 * ((uint64_t{1} << 55) + 3), (uint64_t{1} << 55) + 3, ExactFactor{100, 1}));
}

} // namespace

namespace {

// Traces longer than the stream's 1 MiB buffer (which a trace read whole
// through it may hold), cleaned: read as stored through the mapped file,
// measured, and written in pieces (a zeroed trace as zero pieces, a kept
// one copied or reversed piece by piece); the output is the file as the
// fixture writes it big-endian, the spike trace zeroed. Memory is the
// benchmark's to measure (bench/long_traces.sh).
TEST(Rev2Cleaning, TracesLongerThanTheBuffer) {
    struct Case {
        int format;
        uint32_t samples;
        int extensions; // with Extension 1, its count (137-140) states the length
        int rev2;
    } cases[] = {
        {kFormatIeeeFloat, 300001, 0, 21},
        {kFormatIeeeFloat, 300001, 1, 20},
        {kFormatIeeeDouble, 200000, 1, 21},
        {kFormatInt24, 400003, 0, 20},
    };
    for (const Case& c : cases) {
        for (bool big : {true, false}) {
            SCOPED_TRACE("format " + std::to_string(c.format) + ", " + std::to_string(c.samples) + " samples, rev " +
                         std::to_string(c.rev2) + (big ? ", big" : ", little"));
            Recipe s;
            s.rev2 = c.rev2;
            s.bigEndian = big;
            s.format = c.format;
            s.extensions = c.extensions;
            s.traces.assign(4, std::vector<double>(c.samples));
            for (size_t k = 0; k < 4; ++k) {
                for (uint32_t i = 0; i < c.samples; ++i) s.traces[k][i] = static_cast<double>((i * 7 + k) % 5) - 2;
            }
            s.traces[2][c.samples - 3] = 1e6; // in the last piece
            s.trailer = {"((SEG: Trailer))"};
            s.editBinary = [&c](SegyBinaryHeaderType& b) {
                b.ExtendedSampleCount = static_cast<int32_t>(c.samples);
                b.ReelSampleCount = 0;
                b.FieldSampleCount = 0;
            };
            TempDir dir;
            fixture::WriteFile(dir / "long.sgy", fixture::Build(s));
            RecordingFrontEnd ui = Clean(dir, (dir / "long.sgy").string());
            ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
            ASSERT_EQ(ui.cleaned.size(), 1u);
            EXPECT_EQ(ui.cleaned[0].tracesRead, 4);
            EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);
            EXPECT_EQ(ui.cleaned[0].medianPeak, 2.0);
            Recipe expect = s;
            expect.bigEndian = true;
            expect.traces[2].assign(c.samples, 0.0);
            EXPECT_TRUE(fixture::ReadFile(dir / "long_cln.sgy") == fixture::Build(expect));
        }
    }
}

} // namespace
