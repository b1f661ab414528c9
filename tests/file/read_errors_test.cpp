// SPDX-License-Identifier: GPL-3.0-or-later
// How an input file reports a read that could not happen, call by call: bEOF
// set at the end of the data and on any failure, bReadError telling an I/O
// error, a failed seek or a closed stream from the end of the file, and
// LastError() saying which. The faults are real: a stream that is closed, a
// file cut short after it was opened, and EIO put on the file's reads or
// seeks by strace.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "file/InjectedFault.h"
#include "file/SegyFileIn.h"
#include "helpers/AddressSpace.h"
#include "helpers/OpenedFile.h"

namespace {

using fixture::Recipe;
using Opened = fixture::OpenedFile;

constexpr int kSamples = 1000;
constexpr int64_t kTraceBytes = 240 + 4 * kSamples;
// More traces than the stream buffers at once (1 MiB), so that reads after
// Open go to the file, and a scan refills the buffer part way through.
const int kTraces = static_cast<int>(SegyStream::kBufferBytes / kTraceBytes) + 40;
constexpr int kEarlyPeakTrace = 3; // within the first MiB: +500
constexpr int kLateTrace = 280;    // beyond it: -9000, and the longest delay
constexpr double kEarlyPeak = 500.0;
constexpr double kLatePeak = 9000.0;

// Big-endian, EBCDIC text: a file header processed twice in memory would show
// (its text translated again, its binary header reversed again).
Recipe Longer() {
    Recipe s;
    s.text = "C 1 CLIENT SONDREL LINE 7";
    s.ebcdicText = true;
    s.traces = fixture::Ramp(kTraces, kSamples);
    s.traces[kEarlyPeakTrace][10] = kEarlyPeak;
    s.traces[kLateTrace][7] = -kLatePeak;
    s.editHeader = [](int k, SegyHeaderType& h) {
        h.DelayRecordingTime = k == kLateTrace ? 77 : 10;
        h.Year = 2006;
        h.DayOfYear = static_cast<int16_t>(1 + k % 300);
    };
    return s;
}

std::string HeaderBytes(const CSegyFileIn& in) {
    return std::string(reinterpret_cast<const char*>(in.tapeHeader), sizeof(SegyTapeHeaderType));
}

bool Says(const CSegyFileIn& in, const std::string& words) { return in.LastError().find(words) != std::string::npos; }

struct Call {
    const char* what;
    std::function<void(CSegyFileIn&, CSegyTrace&)> run;
};

const Call kReads[] = {
    {"Read the next trace", [](CSegyFileIn& in, CSegyTrace& t) { in.Read(t, -1); }},
    {"Read trace 2", [](CSegyFileIn& in, CSegyTrace& t) { in.Read(t, 2); }},
    {"ReadStored", [](CSegyFileIn& in, CSegyTrace& t) { in.ReadStored(t); }},
    {"ReadHeaderOnly, the next", [](CSegyFileIn& in, CSegyTrace& t) { in.ReadHeaderOnly(t, -1); }},
    {"ReadHeaderOnly, trace 2", [](CSegyFileIn& in, CSegyTrace& t) { in.ReadHeaderOnly(t, 2); }},
    {"SkipToTrace", [](CSegyFileIn& in, CSegyTrace&) { in.SkipToTrace(2); }},
    {"Rewind", [](CSegyFileIn& in, CSegyTrace&) { in.Rewind(); }},
    {"jumpInFile", [](CSegyFileIn& in, CSegyTrace& t) { in.jumpInFile(t); }},
    {"GetTapeHeader", [](CSegyFileIn& in, CSegyTrace&) { in.GetTapeHeader(); }},
    {"PreScan", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(); }},
    {"PreScan, filtered", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(false); }},
    {"PreScan, percentile", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(false, 0.9); }},
    {"PreScan, counted", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(10); }},
    {"GetMaxValue", [](CSegyFileIn& in, CSegyTrace&) { in.GetMaxValue(); }},
};

// Every call that reads or positions, on a file whose stream was closed
// after it opened: the data ends as a read error, and the file header and
// statistics are not taken from nothing.
TEST(ReadErrors, EveryCallOnAClosedStreamIsAReadError) {
    Recipe s;
    s.text = "C 1 CLIENT SONDREL";
    s.ebcdicText = true;
    s.traces = fixture::Ramp(4, 8);
    for (const Call& c : kReads) {
        SCOPED_TRACE(c.what);
        Opened f(s);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        const std::string header = HeaderBytes(f.in);
        ASSERT_TRUE(f.in.bSwap);
        f.in.Close();
        CSegyTrace t(8);
        c.run(f.in, t);
        EXPECT_TRUE(f.in.bEOF);
        EXPECT_TRUE(f.in.bReadError);
        EXPECT_TRUE(Says(f.in, "not open")) << f.in.LastError();
        EXPECT_FALSE(f.in.bStatisticsValid);
        EXPECT_EQ(f.in.maxValue, 0.0);
        EXPECT_EQ(HeaderBytes(f.in), header) << "the file header in memory changed";
        EXPECT_TRUE(f.in.bSwap);
        EXPECT_EQ(f.in.tapeHeader->BinaryHeader.FormatCode, kFormatIeeeFloat);
    }
}

// A file cut short after it was opened: the end of the file, no read error.
TEST(ReadErrors, AFileCutShortEndsTheDataWithoutAnError) {
    const std::string bytes = fixture::Build(Longer());
    const int64_t tenAndAHalf = 3600 + 10 * kTraceBytes + kTraceBytes / 2; // trace 10's header is whole
    struct Case {
        const char* what;
        int64_t cutAt;
        std::function<void(CSegyFileIn&, CSegyTrace&)> run;
        std::function<void(CSegyFileIn&, const CSegyTrace&)> check;
    } cases[] = {
        {"a header-only read past the cut", tenAndAHalf,
         [](CSegyFileIn& in, CSegyTrace& t) { in.ReadHeaderOnly(t, 20); },
         [](CSegyFileIn& in, const CSegyTrace&) {
             EXPECT_TRUE(in.bEOF);
             EXPECT_EQ(in.currentTrace, 20); // where the read was asked for; nothing read there
         }},
        {"header-only reads up to the cut", tenAndAHalf,
         [](CSegyFileIn& in, CSegyTrace& t) {
             in.ReadHeaderOnly(t, 9);
             in.ReadHeaderOnly(t, -1); // trace 10: its header is whole, its samples cut
             EXPECT_FALSE(in.bEOF);
             EXPECT_EQ(t.header->TraceSequenceFile, 11);
             in.ReadHeaderOnly(t, -1);
         },
         [](CSegyFileIn& in, const CSegyTrace&) {
             EXPECT_TRUE(in.bEOF);
             EXPECT_EQ(in.currentTrace, 11); // the read that met the end counts no trace
         }},
        {"the file header read again from a file cut inside it", 2000,
         [](CSegyFileIn& in, CSegyTrace&) { in.GetTapeHeader(); },
         [](CSegyFileIn& in, const CSegyTrace&) {
             EXPECT_TRUE(in.bEOF);
             EXPECT_TRUE(in.bSwap);
             EXPECT_TRUE(in.bEBCDIC);
             EXPECT_EQ(in.tapeHeader->BinaryHeader.FormatCode, kFormatIeeeFloat);
             EXPECT_EQ(std::string(in.tapeHeader->TextHeader, 25), "C 1 CLIENT SONDREL LINE 7");
         }},
        // The statistics of the traces before the end are whole statistics.
        {"a pre-scan up to the cut", tenAndAHalf, [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(); },
         [](CSegyFileIn& in, const CSegyTrace&) {
             EXPECT_TRUE(in.bStatisticsValid);
             EXPECT_EQ(in.nTraces, 10);
             EXPECT_EQ(in.maxValue, kEarlyPeak);
             EXPECT_FALSE(in.bEOF); // left after the last whole trace
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opened f(bytes);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        const std::string header = HeaderBytes(f.in);
        std::filesystem::resize_file(f.dir / "f.sgy", static_cast<uintmax_t>(c.cutAt));
        CSegyTrace t(kSamples);
        c.run(f.in, t);
        EXPECT_FALSE(f.in.bReadError) << f.in.LastError();
        c.check(f.in, t);
        if (c.cutAt < 3600) {
            EXPECT_EQ(HeaderBytes(f.in), header) << "the file header in memory changed";
        }
    }
}

// EIO from the system on the file's reads or seeks, after it opened.
TEST(ReadErrors, InjectedIoErrorsAreReadErrors) {
    const std::string bytes = fixture::Build(Longer());
    struct Case {
        const char* what;
        const char* call; // the system call that fails
        std::function<void(CSegyFileIn&, CSegyTrace&)> run;
        const char* says;
    } cases[] = {
        {"Read", "read", [](CSegyFileIn& in, CSegyTrace& t) { in.Read(t, 5); }, "read error: Input/output error"},
        {"ReadHeaderOnly, the read", "read", [](CSegyFileIn& in, CSegyTrace& t) { in.ReadHeaderOnly(t, 5); },
         "read error: Input/output error"},
        {"ReadHeaderOnly, the seek", "lseek", [](CSegyFileIn& in, CSegyTrace& t) { in.ReadHeaderOnly(t, 5); },
         "seek failed: Input/output error"},
        {"SkipToTrace", "lseek", [](CSegyFileIn& in, CSegyTrace&) { in.SkipToTrace(5); },
         "seek failed: Input/output error"},
        {"GetTapeHeader, the read", "read", [](CSegyFileIn& in, CSegyTrace&) { in.GetTapeHeader(); },
         "read error: Input/output error"},
        {"GetTapeHeader, the seek", "lseek", [](CSegyFileIn& in, CSegyTrace&) { in.GetTapeHeader(); },
         "seek failed: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opened f(bytes);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        const std::string header = HeaderBytes(f.in);
        CSegyTrace t(kSamples);
        {
            fixture::InjectedFault fault(f.dir / "f.sgy", c.call);
            if (!fault.Active()) GTEST_SKIP() << fault.Why();
            c.run(f.in, t);
        }
        EXPECT_TRUE(f.in.bEOF);
        EXPECT_TRUE(f.in.bReadError);
        EXPECT_TRUE(Says(f.in, c.says)) << f.in.LastError();
        EXPECT_EQ(HeaderBytes(f.in), header) << "the file header in memory changed";
        // The file reads again once the system does.
        f.in.Rewind();
        f.in.Read(t, 5);
        EXPECT_FALSE(f.in.bEOF);
        EXPECT_EQ(t.header->TraceSequenceFile, 6);
    }
}

// Open refuses a file whose size or header the system will not give.
TEST(ReadErrors, OpenRefusesAFileItCannotRead) {
    const Recipe s = Longer();
    struct Case {
        const char* call;
        const char* says;
    } cases[] = {
        {"read", "cannot read the file header: Input/output error"},
        {"lseek", "cannot be read: Input/output error"}, // the seek to the end that measures the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        fixture::TempDir dir;
        fixture::WriteFile(dir / "f.sgy", fixture::Build(s));
        CSegyFileIn in;
        bool ok = true;
        {
            fixture::InjectedFault fault(dir / "f.sgy", c.call);
            if (!fault.Active()) GTEST_SKIP() << fault.Why();
            ok = in.Open((dir / "f.sgy").c_str());
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(in.bOpen);
        EXPECT_TRUE(in.bEOF);
        EXPECT_EQ(in.LastError(), c.says);
    }
}

// The check of the traces' lengths (which Open runs) meeting a seek the
// system refuses: the file is not taken for one of varying trace lengths,
// and the failure is reported, after the rewind that ends the check.
TEST(ReadErrors, ALengthCheckThatCannotSeekSettlesNothing) {
    Opened f(Longer());
    ASSERT_TRUE(f.ok) << f.in.LastError();
    ASSERT_TRUE(f.in.bConstantLength);
    {
        // The first 100 traces come from one read of the first MiB; the
        // second-to-last trace lies beyond it, and the seek to it fails.
        fixture::InjectedFault fault(f.dir / "f.sgy", "lseek");
        if (!fault.Active()) GTEST_SKIP() << fault.Why();
        f.in.CheckIfConstantLengthTrace();
    }
    EXPECT_TRUE(f.in.bConstantLength);
    EXPECT_TRUE(f.in.bEOF);
    EXPECT_TRUE(f.in.bReadError);
    EXPECT_EQ(f.in.LastError(), "seek failed: Input/output error");
    f.in.CheckIfConstantLengthTrace(); // and it settles the question once the file reads
    EXPECT_TRUE(f.in.bConstantLength);
    EXPECT_FALSE(f.in.bEOF);
    EXPECT_FALSE(f.in.bReadError);
}

// A pre-scan that a read error ends part way gives no statistics: not valid,
// the figures at their starting values (not those of the traces before the
// error), the trace count and time stamps as they were, and the error kept.
// Once the file reads again, a rewound scan gives the whole figures.
TEST(ReadErrors, APreScanEndedByAnIoErrorGivesNoStatistics) {
    const std::string bytes = fixture::Build(Longer());
    const Call scans[] = {
        {"PreScan", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(); }},
        {"PreScan, filtered", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(false); }},
        {"PreScan, percentile", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(false, 1.0); }},
        {"PreScan, counted", [](CSegyFileIn& in, CSegyTrace&) { in.PreScan(1000); }},
        {"GetMaxValue", [](CSegyFileIn& in, CSegyTrace&) { in.GetMaxValue(); }},
    };
    for (const Call& c : scans) {
        SCOPED_TRACE(c.what);
        Opened f(bytes);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        CSegyTrace t(kSamples);
        f.in.Read(t, -1); // the stream now holds the first MiB; the scan reads on from trace 1
        ASSERT_FALSE(f.in.bEOF);
        f.in.firstTraceStamp = -1.0;
        f.in.lastTraceStamp = -2.0;
        {
            fixture::InjectedFault fault(f.dir / "f.sgy", "read");
            if (!fault.Active()) GTEST_SKIP() << fault.Why();
            c.run(f.in, t);
            EXPECT_FALSE(f.in.bStatisticsValid);
            EXPECT_TRUE(f.in.bEOF);
            EXPECT_TRUE(f.in.bReadError);
            EXPECT_TRUE(Says(f.in, "read error: Input/output error")) << f.in.LastError();
            EXPECT_EQ(f.in.maxValue, 0.0) << "a figure of the traces before the error";
            EXPECT_EQ(f.in.minDelay, 1000000.0);
            EXPECT_EQ(f.in.maxDelay, 0.0);
            EXPECT_EQ(f.in.minDerivative, 99999999999.0);
            EXPECT_EQ(f.in.minLat, 1e38);
            EXPECT_EQ(f.in.maxLon, -1e38);
            EXPECT_EQ(f.in.nTraces, kTraces);
            EXPECT_EQ(f.in.firstTraceStamp, -1.0);
            EXPECT_EQ(f.in.lastTraceStamp, -2.0);
            // The getters, finding no statistics, read nothing past the error.
            EXPECT_EQ(f.in.GetMaxValue(), 0.0);
            EXPECT_EQ(f.in.getMaxLat(), -1e38);
            EXPECT_FALSE(f.in.bStatisticsValid);
            EXPECT_TRUE(f.in.bReadError);
        }
        f.in.Rewind();
        c.run(f.in, t);
        EXPECT_TRUE(f.in.bStatisticsValid);
        EXPECT_FALSE(f.in.bReadError) << f.in.LastError();
        EXPECT_DOUBLE_EQ(f.in.maxValue, kLatePeak);
        EXPECT_EQ(f.in.maxDelay, 77.0);
        EXPECT_EQ(f.in.nTraces, kTraces);
    }
}

// The pre-filter's FFT needs plans of the trace's length (65535 points: 512
// KiB). Under a limit on the address space that leaves no room for them,
// GSL refuses; the reader must not hand the trace on unfiltered as if it
// were filtered: the data ends there as a read error that names it.
TEST(ReadErrors, APreFilterThatCannotRunEndsTheDataAsAReadError) {
    if (const std::string why = fixture::WhyNoAddressLimit(); !why.empty()) GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Recipe r;
    r.traces = fixture::Ramp(2, 65535);
    fixture::TempDir dir;
    const std::string path = (dir / "long.sgy").string();
    fixture::WriteFile(path, fixture::Build(r));
    // The threadsafe style runs the test again in the child, up to here,
    // with a folder of its own: the child removes it, as it leaves by _Exit.
    auto leave = [&dir](int code) {
        std::error_code ec;
        std::filesystem::remove_all(dir.path(), ec);
        std::_Exit(code);
    };
    EXPECT_EXIT(
        {
            CSegyFileIn in;
            CSegyTrace t(65535);
            if (!in.Open(path.c_str())) leave(3);
            in.SetPreFilter(10, 100, 5); // Hz, at 1 ms
            {
                const fixture::AddressLimit limit(uint64_t{256} << 10);
                if (!limit.Ok()) leave(2);
                in.Read(t, -1);
            }
            const bool reported =
                in.bEOF && in.bReadError && in.LastError().rfind("the pre-filter's FFT failed: ", 0) == 0;
            std::fputs(in.LastError().c_str(), stderr);
            leave(reported ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
