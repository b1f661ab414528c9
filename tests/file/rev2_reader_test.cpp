// SPDX-License-Identifier: GPL-3.0-or-later
// Revision 2.0 and 2.1 files as the reader takes them: the byte order from
// the integer constant, the binary header field by field, the extended
// sample count and interval, additional trace headers, the first trace
// offset and the data trailer, and the files it refuses with their reasons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "helpers/OpenedFile.h"
#include "helpers/ReadBack.h"
#include "support/SegyFixture.h"

namespace {

using fixture::Recipe;
using Opened = fixture::OpenedFile;

TEST(Rev2Reader, ByteOrderFromTheConstantThenTheFormatCode) {
    struct Case {
        const char* what;
        unsigned char constant[4];
        unsigned char format[2]; // bytes 3225-3226 as stored
        bool swapped;            // on this (little-endian) host
    } cases[] = {
        {"big-endian constant", {1, 2, 3, 4}, {0, 1}, true},
        {"little-endian constant", {4, 3, 2, 1}, {1, 0}, false},
        // The constant decides over a format code that says otherwise.
        {"little-endian constant, big-endian-looking code", {4, 3, 2, 1}, {0, 3}, false},
        {"big-endian constant, little-endian-looking code", {1, 2, 3, 4}, {3, 0}, true},
        // No constant: the code, 1 to 16, read in host order.
        {"no constant, little-endian code 9", {0, 0, 0, 0}, {9, 0}, false},
        {"no constant, little-endian code 16", {0, 0, 0, 0}, {16, 0}, false},
        {"no constant, big-endian code 16", {0, 0, 0, 0}, {0, 16}, true},
        {"no constant, big-endian code 1", {0, 0, 0, 0}, {0, 1}, true},
        {"a constant mangled", {1, 2, 4, 3}, {5, 0}, false},
    };
    static_assert(segy::kHostLittleEndian);
    for (const auto& c : cases) {
        SegyBinaryHeaderType stored{};
        std::memcpy(stored.Bytes() + (3297 - 3201), c.constant, 4);
        std::memcpy(stored.Bytes() + (3225 - 3201), c.format, 2);
        EXPECT_EQ(CSegyFile::StoredSwapped(stored), c.swapped) << c.what;
    }
}

// A little-endian file in a revision 2 format code is taken as little-endian
// with or without the constant: the code it names is 9, not 2304.
TEST(Rev2Reader, LittleEndianRev2FormatCodeIsNotTakenForBigEndian) {
    for (bool constant : {true, false}) {
        Recipe s;
        s.rev2 = 21;
        s.bigEndian = false;
        s.byteOrderConstant = constant;
        s.format = kFormatInt64;
        s.traces = {{0, 0}};
        Opened f(s);
        EXPECT_FALSE(f.in.bSwap);
        EXPECT_EQ(f.in.format, kFormatInt64);
    }
}

TEST(Rev2Reader, BinaryHeaderFieldsAtTheirWidthsInBothOrders) {
    for (int rev2 : {20, 21}) {
        for (bool big : {true, false}) {
            SCOPED_TRACE(std::to_string(rev2) + (big ? " big" : " little"));
            Recipe s;
            s.rev2 = rev2;
            s.bigEndian = big;
            s.traces = fixture::Ramp(2, 3);
            s.editBinary = [rev2](SegyBinaryHeaderType& b) {
                b.ExtendedTracesPerEnsemble = 70000;
                b.ExtendedFieldSampleInterval = 0.125;
                b.ExtendedEnsembleFold = -3;
                b.TimeBasisCode = 4;
                b.TraceCount = 2;
                if (rev2 == 21) b.SurveyType = 0x0203;
            };
            Opened f(s);
            ASSERT_TRUE(f.ok) << f.in.LastError();
            const SegyBinaryHeaderType& b = f.in.tapeHeader->BinaryHeader;
            EXPECT_EQ(b.ExtendedTracesPerEnsemble, 70000);
            EXPECT_EQ(b.ExtendedFieldSampleInterval, 0.125);
            EXPECT_EQ(b.ExtendedEnsembleFold, -3);
            EXPECT_EQ(b.ByteOrderConstant, 16909060u);
            EXPECT_EQ(b.TimeBasisCode, 4);
            EXPECT_EQ(b.TraceCount, 2u);
            EXPECT_EQ(b.FormatCode, kFormatIeeeFloat);
            EXPECT_EQ(f.in.RevisionMajor(), 2);
            EXPECT_EQ(f.in.RevisionMinor(), rev2 == 20 ? 0 : 1);
            if (rev2 == 21) {
                EXPECT_EQ(b.SurveyType, 0x0203);
            }
            EXPECT_EQ(fixture::ReadAllTraces(f.in).samples.size(), 2u);
        }
    }
}

TEST(Rev2Reader, ExtendedCountAndIntervalOverrideOnlyInRev2) {
    struct Case {
        int rev2;
        uint16_t count16;
        int32_t extendedCount;
        double extendedInterval;
        uint32_t samples;
        int16_t interval;
    } cases[] = {
        {21, 0, 5, 0.0, 5, 1000},  // the count only in the extended field
        {21, 5, 0, 0.0, 5, 1000},  // extended fields 0: the 16-bit ones
        {20, 9, 5, 250.0, 5, 250}, // both overridden
        {21, 5, 5, 62.5, 5, 63},   // a fraction of a microsecond, rounded
        {0, 5, 9, 250.0, 5, 1000}, // revision 1: bytes 3269-3280 unassigned
    };
    for (const auto& c : cases) {
        for (bool big : {true, false}) {
            Recipe s;
            s.rev2 = c.rev2;
            s.bigEndian = big;
            s.traces = fixture::Ramp(3, 5);
            s.editHeader = [](int, SegyHeaderType& h) {
                h.SampleCount = 0;
                h.SampleInterval = 0;
            };
            s.editBinary = [&c](SegyBinaryHeaderType& b) {
                b.ReelSampleCount = c.count16;
                if (c.rev2 != 0) {
                    b.ExtendedSampleCount = c.extendedCount;
                    b.ExtendedSampleInterval = c.extendedInterval;
                } else { // as revision 0/1 words, the bytes of some other writer's
                    b.ExtendedSampleCount = c.extendedCount;
                }
            };
            Opened f(s);
            ASSERT_TRUE(f.ok) << f.in.LastError();
            EXPECT_EQ(f.in.GetSamples(), c.samples) << c.rev2;
            EXPECT_EQ(f.in.GetSampleInterval(), c.interval) << c.rev2;
            const auto back = fixture::ReadAllTraces(f.in);
            ASSERT_EQ(back.samples.size(), 3u);
            EXPECT_EQ(back.samples[2], s.traces[2]);
            // A 16-bit count of 0 beside an extended count is no fault.
            EXPECT_EQ(f.in.repairedSampleCounts, c.rev2 != 0 && c.extendedCount != 0 ? 0 : 3);
        }
    }
}

TEST(Rev2Reader, FirstTraceOffsetAndTrailerFrameTheTraces) {
    for (bool big : {true, false}) {
        Recipe s;
        s.rev2 = 21;
        s.bigEndian = big;
        s.extensions = 1;
        s.traces = fixture::Ramp(4, 3);
        s.extendedBlocks = {"C EXT"};
        s.editBinary = [](SegyBinaryHeaderType& b) { b.ExtendedTextHeaders = 1; };
        s.preTrace = std::string(77, '\x5A');
        // A trailer of a whole trace's length that would read as a fifth trace.
        s.trailer = {std::string(3200, '\0')};
        Opened f(s);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        EXPECT_EQ(f.in.dataOffset, 3600 + 3200 + 77);
        EXPECT_EQ(f.in.preTraceBytes.size(), 77u);
        EXPECT_EQ(f.in.trailerBytes, 3200);
        EXPECT_EQ(f.in.nTraces, 4);
        const auto back = fixture::ReadAllTraces(f.in);
        ASSERT_EQ(back.samples.size(), 4u);
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(back.samples[k], s.traces[k]);
        // Positioned reads and header-only reads step over the extensions.
        CSegyTrace t(3);
        f.in.Rewind();
        f.in.ReadHeaderOnly(t, 3);
        EXPECT_EQ(t.header->TraceSequenceFile, 4);
        f.in.Rewind();
        f.in.ReadHeaderOnly(t, -1);
        f.in.ReadHeaderOnly(t, -1);
        EXPECT_EQ(t.header->TraceSequenceFile, 2);
        f.in.Rewind();
        f.in.Read(t, 2);
        EXPECT_EQ(t.header->TraceSequenceFile, 3);
        EXPECT_EQ(f.in.extension1.SourceY, -765432.25 - 2);
    }
}

// A trace whose header claims more samples than stand before the trailer is
// cut short by it, as by the end of a file: not delivered, so that no
// trailer byte is ever read as a sample.
TEST(Rev2Reader, ATraceThatRunsIntoTheTrailerIsNotDelivered) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Recipe s;
        s.rev2 = 21;
        s.bigEndian = big;
        s.extensions = 1;
        s.traces = fixture::Ramp(4, 3);
        s.trailer = {std::string(3200, '\x7F')};
        s.editHeader = [](int k, SegyHeaderType& h) {
            if (k == 3) h.SampleCount = 4; // one sample more than the trace holds
        };
        s.editBinary = [](SegyBinaryHeaderType& b) { b.FixedLengthFlag = 0; };
        Opened f(s);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        const auto back = fixture::ReadAllTraces(f.in);
        EXPECT_FALSE(f.in.bReadError);
        ASSERT_EQ(back.samples.size(), 3u);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(back.samples[k], s.traces[k]);
    }
}

// Where 2.0's 32-bit reading and 2.1's 16-bit one of bytes 3507-3510 differ,
// the one that frames the file counts the extensions.
TEST(Rev2Reader, ExtensionCountReadTheWayThatFramesTheFile) {
    struct Case {
        int rev2;      // what bytes 3501-3502 say
        int writtenAs; // how bytes 3507-3510 hold the count
    } cases[] = {{21, 20}, {20, 21}, {21, 21}, {20, 20}};
    for (const auto& c : cases) {
        for (bool big : {true, false}) {
            Recipe s;
            s.rev2 = c.writtenAs;
            s.bigEndian = big;
            s.extensions = 1;
            s.traces = fixture::Ramp(3, 4);
            const int says = c.rev2;
            s.editBinary = [says](SegyBinaryHeaderType& b) { b.SetRevision(2, says == 20 ? 0 : 1); };
            if (c.writtenAs == 21) {
                const auto plain = s.editBinary;
                s.editBinary = [plain](SegyBinaryHeaderType& b) {
                    plain(b);
                    b.SurveyType = 2; // so that the 32-bit reading is not the 16-bit one
                };
            }
            Opened f(s);
            ASSERT_TRUE(f.ok) << f.in.LastError();
            EXPECT_EQ(f.in.traceExtensions, 1) << c.rev2 << " as " << c.writtenAs << (big ? " big" : " little");
            EXPECT_EQ(fixture::ReadAllTraces(f.in).samples.size(), 3u);
        }
    }
}

TEST(Rev2Reader, Refusals) {
    struct Case {
        const char* what;
        bool big;
        std::function<void(Recipe&)> edit;
        std::string reason;
    } cases[] = {
        {"more additional headers than the most", true,
         [](Recipe& s) {
             s.extensions = 1;
             s.editExtension1 = [](int k, SegyHeaderExtension1Type& e) {
                 if (k == 1) e.AdditionalTraceHeaders = 2;
             };
         },
         "trace 2 has 2 additional trace headers (its Trace Header Extension 1, bytes 157-158), more than the 1 a "
         "trace may carry (binary header bytes 3507-3510)"},
        {"two extensions, little-endian", false, [](Recipe& s) { s.extensions = 2; },
         "a little-endian file with 2 additional trace headers a trace: the second one (\"SEG00002\") has a layout "
         "Sondrel cannot know, so it cannot be put in big-endian order"},
        {"trailer of unknown length", true,
         [](Recipe& s) { s.editBinary = [](SegyBinaryHeaderType& b) { b.TrailerStanzas = -1; }; },
         "the binary header's data trailer count (bytes 3529-3532) is -1, an unknown number of stanzas: where the "
         "traces end cannot be told"},
        {"negative trailer", false,
         [](Recipe& s) { s.editBinary = [](SegyBinaryHeaderType& b) { b.TrailerStanzas = -7; }; },
         "the binary header's data trailer count (bytes 3529-3532) is -7, not a count: where the traces end cannot "
         "be told"},
        {"first trace offset inside the file header", false,
         [](Recipe& s) { s.editBinary = [](SegyBinaryHeaderType& b) { b.FirstTraceOffset = 3000; }; },
         "the binary header's first trace offset (bytes 3521-3528) is 3000, outside bytes 3600 to 4368 of the file"},
        {"negative extended sample count", true,
         [](Recipe& s) { s.editBinary = [](SegyBinaryHeaderType& b) { b.ExtendedSampleCount = -70000; }; },
         "the binary header's extended sample count (bytes 3269-3272) is -70000, less than 0"},
        // More samples than any array holds: refused, not allocated.
        {"extended count no trace can hold", true,
         [](Recipe& s) {
             s.editBinary = [](SegyBinaryHeaderType& b) {
                 b.ReelSampleCount = 0;
                 b.ExtendedSampleCount = 660338306;
             };
             s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
         },
         "traces of 660338306 samples (2641353224 bytes) are not supported: a trace may hold at most 1048576 "
         "bytes of samples"},
        // 200000 doubles: 1.6 MB of samples a trace.
        {"traces longer than a trace may be", false,
         [](Recipe& s) {
             s.format = kFormatIeeeDouble;
             s.editBinary = [](SegyBinaryHeaderType& b) {
                 b.ReelSampleCount = 0;
                 b.ExtendedSampleCount = 200000;
             };
             s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
         },
         "traces of 200000 samples (1600000 bytes) are not supported: a trace may hold at most 1048576 bytes of "
         "samples"},
    };
    for (const auto& c : cases) {
        Recipe s;
        s.rev2 = 21;
        s.bigEndian = c.big;
        s.traces = fixture::Ramp(3, 4);
        c.edit(s);
        Opened f(s);
        EXPECT_FALSE(f.ok) << c.what;
        EXPECT_EQ(f.in.LastError(), c.reason) << c.what;
    }
}

// Traces of more than 65535 samples: the count stands in the binary
// header's extended count (3269-3272) and, with additional headers, in each
// trace's Extension 1 (137-140); bytes 3221-3222 and 115-116 hold 0 or the
// count's low 16 bits. Each trace is read whole, in every byte order and
// sample width, and no count is taken for a repair.
TEST(Rev2Reader, TracesOfMoreThan65535Samples) {
    constexpr uint32_t kLong = 70001; // low 16 bits 4465
    struct Case {
        const char* what;
        int format;
        int extensions;
        uint16_t headerCount; // bytes 115-116 and 3221-3222 as stored
    } cases[] = {
        {"IEEE, counts 0", kFormatIeeeFloat, 0, 0},
        {"IEEE, low 16 bits", kFormatIeeeFloat, 0, kLong & 0xFFFF},
        {"8-bit unsigned, Extension 1", kFormatUInt8, 1, 0},
        {"doubles, Extension 1, low 16 bits", kFormatIeeeDouble, 1, kLong & 0xFFFF},
        {"int16, 2.0 layout", kFormatInt16, 1, 0},
    };
    for (const Case& c : cases) {
        for (bool big : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", big-endian" : ", little-endian"));
            Recipe s;
            s.rev2 = c.format == kFormatInt16 ? 20 : 21;
            s.bigEndian = big;
            s.format = c.format;
            s.extensions = c.extensions;
            s.traces.assign(3, std::vector<double>(kLong));
            for (size_t k = 0; k < 3; ++k) {
                for (uint32_t i = 0; i < kLong; ++i) s.traces[k][i] = static_cast<double>((i * 7 + k * 3) % 101);
            }
            s.traces[1][kLong - 1] = 200; // the last sample of the middle trace
            s.editBinary = [&](SegyBinaryHeaderType& b) {
                b.ReelSampleCount = c.headerCount;
                b.FieldSampleCount = c.headerCount;
                b.ExtendedSampleCount = static_cast<int32_t>(kLong);
            };
            s.editHeader = [&](int, SegyHeaderType& h) { h.SampleCount = c.headerCount; };
            Opened f(s);
            ASSERT_TRUE(f.ok) << f.in.LastError();
            EXPECT_EQ(f.in.GetSamples(), kLong);
            EXPECT_TRUE(f.in.bConstantLength);
            EXPECT_EQ(f.in.nTraces, 3);
            const fixture::TracesRead r = fixture::ReadAllTraces(f.in);
            ASSERT_EQ(r.size(), 3u);
            for (size_t k = 0; k < 3; ++k) {
                ASSERT_EQ(r.samples[k].size(), kLong);
                EXPECT_EQ(r.samples[k], s.traces[k]) << "trace " << k + 1;
                // The 16 bits stay as stored: they cannot hold the count.
                EXPECT_EQ(r.headers[k].SampleCount, c.headerCount);
            }
            EXPECT_EQ(f.in.repairedSampleCounts, 0);

            // As stored, trace by trace, with its count.
            f.in.Rewind();
            CSegyTrace t(static_cast<int>(f.in.GetSamples()));
            int traces = 0;
            while (f.in.ReadStored(t) != nullptr) {
                EXPECT_EQ(f.in.traceSamples, kLong);
                ++traces;
            }
            EXPECT_FALSE(f.in.bReadError) << f.in.LastError();
            EXPECT_EQ(traces, 3);
        }
    }
}

// A trace whose own Extension 1 count (137-140) is more than a trace may hold
// is a read error that names it; opening reads the first traces, so the
// file is refused there.
TEST(Rev2Reader, ATraceLongerThanATraceMayBeIsRefused) {
    Recipe s;
    s.rev2 = 21;
    s.bigEndian = false;
    s.format = kFormatIeeeFloat;
    s.extensions = 1;
    s.traces = fixture::Ramp(3, 70001);
    s.editBinary = [](SegyBinaryHeaderType& b) {
        b.ReelSampleCount = 0;
        b.ExtendedSampleCount = 70001;
    };
    s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
    s.editExtension1 = [](int k, SegyHeaderExtension1Type& e) {
        if (k == 1) e.SampleCount = 5000000;
    };
    Opened f(s);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.in.LastError(), "cannot read the traces: trace 2 holds 5000000 samples (20000000 bytes): a trace "
                                "may hold at most 1048576 bytes of samples");
}

} // namespace

namespace {

// A count that Extension 1 alone gives (bytes 137-140, 115-116 at 0) frames
// each trace, whatever the binary header says; a trace read as doubles
// states it in its header, as stored reads leave 115-116 as the file holds
// them (0).
TEST(Rev2Reader, ACountInExtension1AloneFramesEachTrace) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Recipe s;
        s.rev2 = 21;
        s.bigEndian = big;
        s.extensions = 1;
        s.traces = {{1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10}};
        s.editBinary = [](SegyBinaryHeaderType& b) { b.FixedLengthFlag = 0; };
        s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
        const Recipe lengths = s;
        s.editExtension1 = [lengths](int k, SegyHeaderExtension1Type& e) {
            e.SampleCount = static_cast<uint32_t>(lengths.traces[static_cast<size_t>(k)].size());
        };
        Opened f(s);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        CSegyTrace t(0);
        for (const auto& want : s.traces) {
            f.in.Read(t, -1);
            ASSERT_FALSE(f.in.bEOF) << f.in.LastError();
            EXPECT_EQ(t.header->SampleCount, want.size());
            EXPECT_EQ(std::vector<double>(t.data.get(), t.data.get() + t.nSamples), want);
        }
        f.in.Read(t, -1);
        EXPECT_TRUE(f.in.bEOF);
        EXPECT_FALSE(f.in.bReadError);
        EXPECT_EQ(f.in.repairedSampleCounts, 0);
        f.in.Rewind();
        ASSERT_NE(f.in.ReadStored(t), nullptr);
        EXPECT_EQ(t.header->SampleCount, 0);
        EXPECT_EQ(f.in.traceSamples, 3u);
    }
}

} // namespace
