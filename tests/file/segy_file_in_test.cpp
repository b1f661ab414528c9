// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "file/SegyFileIn.h"
#include "helpers/OpenedFile.h"
#include "helpers/ReadBack.h"

namespace {

using fixture::Recipe;
using fixture::TempDir;

using Opened = fixture::OpenedFile;

// Reads every trace sequentially; the samples of each.
std::vector<std::vector<double>> ReadAll(CSegyFileIn& in) { return fixture::ReadAllTraces(in).samples; }

TEST(SegyFileIn, EveryFormatInBothByteOrders) {
    struct Case {
        int format;
        int bytes;
        std::vector<double> samples;
    } cases[] = {
        {kFormatIbmFloat, 4, {1.0, -100.0, -118.625, 0.0, 3.5e6, -0x1p-9}},
        {kFormatIeeeFloat, 4, {1.0, -100.0, 0.1f, 0.0, 3.5e6, -2.0e-3f}},
        {kFormatInt32, 4, {256.0, -1.0, 2147483647.0, -2147483648.0, 0.0, 7.0}},
        {kFormatInt16, 2, {-2.0, 32767.0, -32768.0, 0.0, 1.0, 300.0}},
        {kFormatInt8, 1, {-1.0, 127.0, -128.0, 0.0, 1.0, 5.0}},
    };
    for (const auto& c : cases) {
        for (bool big : {true, false}) {
            SCOPED_TRACE("format " + std::to_string(c.format) + (big ? " big" : " little"));
            Recipe s;
            s.format = c.format;
            s.bigEndian = big;
            s.traces = {c.samples, c.samples, c.samples};
            s.traces[1][0] = c.format == kFormatInt8 ? 9.0 : 99.0;
            Opened f(s);
            ASSERT_TRUE(f.ok) << f.in.LastError();
            EXPECT_TRUE(f.in.bOpen);
            EXPECT_EQ(f.in.bSwap, big); // the host is little-endian
            EXPECT_EQ(f.in.GetFormat(), c.format);
            EXPECT_EQ(f.in.sampleBytes, c.bytes);
            EXPECT_EQ(f.in.traceBytes, 240 + c.bytes * 6);
            EXPECT_EQ(f.in.nTraces, 3);
            EXPECT_TRUE(f.in.bConstantLength);
            EXPECT_EQ(f.in.currentTrace, 0);
            EXPECT_FALSE(f.in.bEOF);
            auto traces = ReadAll(f.in);
            ASSERT_EQ(traces.size(), 3u);
            EXPECT_EQ(traces[0], c.samples);
            EXPECT_EQ(traces[1][0], s.traces[1][0]);
            EXPECT_EQ(f.in.currentTrace, 3); // the fourth read changed nothing
            EXPECT_FALSE(f.in.bReadError);
        }
    }
}

// Raw bytes straight from the file, not through the fixture's encoder.
TEST(SegyFileIn, DecodesListedByteVectors) {
    struct Case {
        int format;
        bool big;
        std::vector<unsigned char> raw;
        double expect;
    } cases[] = {
        {kFormatInt8, true, {0xFF}, -1.0},
        {kFormatInt16, true, {0xFF, 0xFE}, -2.0},
        {kFormatInt32, true, {0x00, 0x00, 0x01, 0x00}, 256.0},
        {kFormatIbmFloat, true, {0x41, 0x10, 0x00, 0x00}, 1.0},
        {kFormatIbmFloat, true, {0xC2, 0x64, 0x00, 0x00}, -100.0},
        {kFormatIeeeFloat, true, {0x3F, 0x80, 0x00, 0x00}, 1.0},
        {kFormatIeeeFloat, false, {0x00, 0x00, 0x80, 0x3F}, 1.0},
    };
    for (const auto& c : cases) {
        Recipe s;
        s.format = c.format;
        s.bigEndian = c.big;
        s.traces = {{0.0}};
        std::string bytes = fixture::Build(s);
        bytes.replace(3840, c.raw.size(), reinterpret_cast<const char*>(c.raw.data()), c.raw.size());
        Opened f(bytes);
        ASSERT_TRUE(f.ok);
        auto t = ReadAll(f.in);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0][0], c.expect) << "format " << c.format;
    }
}

TEST(SegyFileIn, TextHeaderDetection) {
    struct Case {
        std::string text;
        bool ebcdicBytes;
        bool expectEbcdic;
        std::string expectStart;
    } cases[] = {
        {"C 1   LINE 7", true, true, "C 1   LINE 7"},                       // EBCDIC C3 40 F1 ... D3 C9 D5 C5
        {"C 1 ASCII \x90 HERE", false, false, "C 1 ASCII   HERE"},          // starts with C: not converted
        {"X\x81\x82\xC1", false, true, ".abA"},                             // no C: converted as EBCDIC
        {"C 1 LINE\r\nC 2 NEXT\r\n", false, false, "C 1 LINE  C 2 NEXT  "}, // line ends become spaces
        // A byte above 0x7F alone does not make a header EBCDIC: an ASCII one
        // with a UTF-8 degree sign (C2 B0) keeps its letters.
        {"LINE 7 AT 54\xC2\xB0N", false, false, "LINE 7 AT 54  N"},
        {"\xB0\xB0", false, false, "  "}, // as many EBCDIC as ASCII letters (none): not EBCDIC
    };
    for (const auto& c : cases) {
        Recipe s;
        s.text = c.text;
        s.ebcdicText = c.ebcdicBytes;
        s.traces = fixture::Ramp(2, 4);
        Opened f(s);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.in.bEBCDIC, c.expectEbcdic) << c.text;
        const std::string got(f.in.tapeHeader->TextHeader, c.expectStart.size());
        EXPECT_EQ(got, c.expectStart);
        for (char ch : std::string(f.in.tapeHeader->TextHeader, 3200)) {
            ASSERT_TRUE(ch >= 0x20 && ch <= 0x7E);
        }
        // Read again from the file, the header is taken as Open took it.
        const std::string atOpen(f.in.tapeHeader->TextHeader, 3200);
        f.in.GetTapeHeader();
        EXPECT_EQ(f.in.bEBCDIC, c.expectEbcdic) << c.text;
        EXPECT_EQ(std::string(f.in.tapeHeader->TextHeader, 3200), atOpen);
    }
}

TEST(SegyFileIn, FirstTraceOverridesCountAndInterval) {
    Recipe s;
    s.binarySamples = 1000;
    s.traces = fixture::Ramp(3, 2000);
    s.editBinary = [](SegyBinaryHeaderType& b) { b.ReelSampleInterval = 500; };
    Opened f(s);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.in.GetSamples(), 2000u);
    EXPECT_EQ(f.in.tapeHeader->BinaryHeader.ReelSampleCount, 2000);
    EXPECT_EQ(f.in.GetSampleInterval(), 1000);
    EXPECT_EQ(f.in.nTraces, 3);

    Recipe zero;
    zero.binarySamples = 4;
    zero.traces = fixture::Ramp(3, 4);
    zero.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
    Opened g(zero);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.in.GetSamples(), 4u);
    auto t = ReadAll(g.in); // a zero count takes the binary header's
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2], zero.traces[2]);
}

TEST(SegyFileIn, PartialTracesAtTheEndAreDropped) {
    Recipe s;
    s.traces = fixture::Ramp(10, 8);
    const std::string whole = fixture::Build(s);
    const int traceBytes = 240 + 8 * 4;
    struct Case {
        std::string bytes;
        size_t traces;
    } cases[] = {
        {whole + std::string(100, '\0'), 10},   // 100 stray bytes
        {whole + std::string(20, '\0'), 10},    // incomplete header
        {whole.substr(0, whole.size() - 4), 9}, // short samples in the last trace
        {whole.substr(0, 3600 + traceBytes * 3), 3},
    };
    for (const auto& c : cases) {
        Opened f(c.bytes);
        ASSERT_TRUE(f.ok);
        auto t = ReadAll(f.in);
        EXPECT_EQ(t.size(), c.traces);
        EXPECT_EQ(f.in.currentTrace, static_cast<int64_t>(c.traces));
        EXPECT_TRUE(f.in.bEOF);
        EXPECT_FALSE(f.in.bReadError);
    }
    Opened f(whole + std::string(100, '\0'));
    EXPECT_EQ(f.in.fileSize, 3600 + 10 * traceBytes + 100);
    EXPECT_EQ(f.in.nTraces, 10);
}

TEST(SegyFileIn, ConstantLengthCheck) {
    auto withLength = [](int traces, int odd, int oddLength) {
        Recipe s;
        s.traces = fixture::Ramp(traces, 8);
        if (odd >= 0) s.traces[static_cast<size_t>(odd)].resize(static_cast<size_t>(oddLength));
        return s;
    };
    struct Case {
        int traces, odd, oddLength;
        bool constant;
    } cases[] = {
        {200, -1, 0, true},  {200, 57, 12, false}, // inside the first 100
        {200, 150, 8, true},                       // same length: constant
        {1, -1, 0, true},                          // one whole trace
        {0, -1, 0, true},                          // no trace at all
    };
    for (const auto& c : cases) {
        Recipe s = withLength(c.traces, c.odd, c.oddLength);
        s.binarySamples = 8;
        Opened f(s);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.in.bConstantLength, c.constant) << c.traces << " " << c.odd;
        EXPECT_EQ(ReadAll(f.in).size(), static_cast<size_t>(c.traces)); // varying lengths read through
    }
}

TEST(SegyFileIn, PositionedReadsAndSkips) {
    Recipe s;
    s.traces = fixture::Ramp(10, 8);
    Opened f(s);
    ASSERT_TRUE(f.ok);
    CSegyTrace t(8);
    f.in.Read(t, 5);
    EXPECT_EQ(t.header->TraceSequenceFile, 6);
    EXPECT_EQ(f.in.currentTrace, 6);
    f.in.SkipToTrace(2);
    f.in.Read(t, -1);
    EXPECT_EQ(t.header->TraceSequenceFile, 3);
    f.in.ReadHeaderOnly(t, 25); // past the end: the last trace's header
    EXPECT_EQ(t.header->TraceSequenceFile, 10);
    EXPECT_EQ(f.in.currentTrace, 10);
    // Header after header: each read skips its trace's samples.
    f.in.Rewind();
    f.in.ReadHeaderOnly(t, -1);
    EXPECT_EQ(t.header->TraceSequenceFile, 1);
    f.in.ReadHeaderOnly(t, -1);
    EXPECT_EQ(t.header->TraceSequenceFile, 2);
    EXPECT_EQ(f.in.currentTrace, 2);
    f.in.Rewind();
    f.in.Read(t, -1);
    EXPECT_EQ(t.header->TraceSequenceFile, 1);

    // In a file of varying lengths every read is sequential.
    s.traces[3].resize(12);
    Opened g(s);
    ASSERT_FALSE(g.in.bConstantLength);
    g.in.Read(t, -1);
    g.in.Read(t, 7);
    EXPECT_EQ(t.header->TraceSequenceFile, 2);
    // Header after header, each trace passed over by its own length (the
    // fourth is longer than the others), and a zero count as the file's.
    s.traces[5].resize(3);
    s.editHeader = [](int k, SegyHeaderType& h) {
        if (k == 7) h.SampleCount = 0;
    };
    Opened v(s);
    ASSERT_FALSE(v.in.bConstantLength);
    for (int k = 1; k <= 10; ++k) {
        v.in.ReadHeaderOnly(t, -1);
        ASSERT_FALSE(v.in.bEOF) << k;
        EXPECT_EQ(t.header->TraceSequenceFile, k);
    }
    v.in.ReadHeaderOnly(t, -1);
    EXPECT_TRUE(v.in.bEOF);
    EXPECT_FALSE(v.in.bReadError);
}

TEST(SegyFileIn, HeaderRepairsAndTimes) {
    struct Case {
        int16_t interval;
        int16_t expect;
    } cases[] = {{-5, 1000}, {20000, 1000}, {10000, 10000}, {0, 1000}, {250, 250}};
    for (const auto& c : cases) {
        Recipe s;
        s.traces = fixture::Ramp(3, 1000);
        s.editHeader = [&](int k, SegyHeaderType& h) {
            if (k == 1) h.SampleInterval = c.interval;
            h.DelayRecordingTime = 250;
        };
        Opened f(s);
        ASSERT_TRUE(f.ok);
        CSegyTrace t(1000);
        f.in.Read(t, 1);
        EXPECT_EQ(t.header->SampleInterval, c.expect) << c.interval;
    }
    Recipe s;
    s.interval = 500;
    s.traces = fixture::Ramp(2, 1000);
    s.editHeader = [](int k, SegyHeaderType& h) { h.DelayRecordingTime = static_cast<int16_t>(250 + 100 * k); };
    Opened f(s);
    // Open's own check read the traces already; a fresh pass gives the same.
    ReadAll(f.in);
    EXPECT_DOUBLE_EQ(f.in.minStartTime, 0.25);
    EXPECT_DOUBLE_EQ(f.in.maxEndTime, 0.85);
}

TEST(SegyFileIn, RefusedFiles) {
    TempDir dir;
    Recipe s;
    s.traces = fixture::Ramp(2, 4);
    const std::string good = fixture::Build(s);
    struct Case {
        std::string name;
        std::string bytes; // empty name: not created
        std::string reason;
    } cases[] = {
        {"empty", "", "shorter than the 3600-byte"},
        {"short", good.substr(0, 3599), "shorter than the 3600-byte"},
        {"fmt4",
         [&] {
             Recipe t = s;
             t.format = 4;
             return fixture::Build(t);
         }(),
         "format code 4"},
        {"fmt0",
         [&] {
             Recipe t = s;
             t.format = 0;
             return fixture::Build(t);
         }(),
         "format code 0"},
    };
    for (const auto& c : cases) {
        fixture::WriteFile(dir / c.name, c.bytes);
        CSegyFileIn in;
        EXPECT_FALSE(in.Open((dir / c.name).c_str())) << c.name;
        EXPECT_FALSE(in.bOpen);
        EXPECT_TRUE(in.bEOF);
        EXPECT_NE(in.LastError().find(c.reason), std::string::npos) << in.LastError();
    }
    CSegyFileIn missing;
    EXPECT_FALSE(missing.Open((dir / "nothing-here").c_str()));
    EXPECT_FALSE(missing.bOpen);
    EXPECT_NE(missing.LastError().find("cannot be opened"), std::string::npos);
    CSegyFileIn directory;
    EXPECT_FALSE(directory.Open(dir.path().c_str()));
    EXPECT_FALSE(directory.bOpen);
}

// Every read loop ends, and a read that could not happen is told apart from
// the end of the data.
TEST(SegyFileIn, ReadsOnAStreamThatNeverOpenedEnd) {
    CSegyFileIn in;
    in.Open("/nonexistent/dir/file.sgy");
    CSegyTrace t(10);
    in.Rewind();
    in.Read(t, -1);
    EXPECT_TRUE(in.bEOF);
    EXPECT_TRUE(in.bReadError);
    in.Read(t, 3);
    EXPECT_TRUE(in.bEOF);
}

TEST(SegyFileIn, ErrorStateAfterShortSamplesDependsOnFormat) {
    for (int format : {kFormatInt32, kFormatIeeeFloat}) {
        Recipe s;
        s.format = format;
        s.traces = fixture::Ramp(3, 8);
        std::string bytes = fixture::Build(s);
        bytes.resize(bytes.size() - 2);
        Opened f(bytes);
        CSegyTrace t(8);
        f.in.Read(t, 2); // short samples
        EXPECT_TRUE(f.in.bEOF);
        f.in.Read(t, 0); // 32-bit: the error state holds, the seek does nothing
        EXPECT_EQ(f.in.bEOF, format == kFormatInt32);
        f.in.Rewind();
        f.in.Read(t, -1);
        EXPECT_FALSE(f.in.bEOF);
    }
}

// Headers that claim more than the file holds, or nothing at all.
TEST(SegyFileIn, HostileCounts) {
    Recipe s;
    s.traces = fixture::Ramp(3, 8);
    s.editHeader = [](int k, SegyHeaderType& h) {
        if (k == 2) h.SampleCount = 65535;
    };
    Opened f(s);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(ReadAll(f.in).size(), 2u);

    Recipe zero;
    zero.traces = {{}, {}, {}};
    Opened g(zero);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.in.traceBytes, 240);
    EXPECT_EQ(g.in.nTraces, 3);
    auto t = ReadAll(g.in);
    EXPECT_EQ(t.size(), 3u);
    EXPECT_TRUE(t[0].empty());

    Recipe big;
    big.binarySamples = 65535;
    big.traces = fixture::Ramp(1, 4);
    big.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
    Opened b(big);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.in.GetSamples(), 65535u);
    EXPECT_TRUE(ReadAll(b.in).empty());
}

TEST(SegyFileIn, SensibleHeaderValues) {
    struct Case {
        std::function<void(SegyHeaderType&)> edit;
        bool sensible;
    } cases[] = {
        {[](SegyHeaderType&) {}, true},
        {[](SegyHeaderType& h) { h.Year = 2021; }, false},
        {[](SegyHeaderType& h) { h.DayOfYear = 366; }, false},
        {[](SegyHeaderType& h) { h.SampleCount = 249; }, false},
        {[](SegyHeaderType& h) { h.SampleCount = 10001; }, false},
        {[](SegyHeaderType& h) { h.Hour = 24; }, true},
        {[](SegyHeaderType& h) { h.SampleInterval = 0; }, true},
        {[](SegyHeaderType& h) { h.SampleInterval = -1; }, false},
        {[](SegyHeaderType& h) { h.CoordinateUnits = 11; }, false},
        {[](SegyHeaderType& h) { h.DelayRecordingTime = 10001; }, false},
        {[](SegyHeaderType& h) { h.TimeBasisCode = 1000; }, false},
    };
    CSegyFileIn in;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SegyHeaderType h{};
        h.SampleCount = 1000;
        h.SampleInterval = 100;
        h.Year = 2005;
        cases[i].edit(h);
        CSegyTrace t(&h);
        EXPECT_EQ(in.sensibleHeaderValues(t), cases[i].sensible) << i;
    }
}

TEST(SegyFileIn, JumpInFileFindsTheNextPlausibleHeader) {
    Recipe s;
    s.traces = fixture::Ramp(4, 300);
    s.editHeader = [](int, SegyHeaderType& h) { h.Year = 2005; };
    Opened f(s);
    ASSERT_TRUE(f.ok);
    const int64_t second = f.in.TraceOffset(1);
    f.in.stream.Seek(second - 37);
    CSegyTrace t(300);
    f.in.jumpInFile(t);
    EXPECT_FALSE(f.in.bEOF);
    EXPECT_EQ(f.in.stream.Tell(), second + 240);
    EXPECT_EQ(t.header->TraceSequenceFile, 2);

    Recipe none;
    none.traces = fixture::Ramp(100, 300); // Year 0: nothing plausible
    Opened g(none);
    g.in.stream.Seek(3600);
    g.in.jumpInFile(t);
    EXPECT_TRUE(g.in.bEOF);
}

TEST(SegyFileIn, HeaderTextLinesAndSecondHeaderRead) {
    Recipe s;
    s.text = std::string(80, 'A') + "C02 SECOND";
    s.traces = fixture::Ramp(2, 4);
    Opened f(s);
    char text[80];
    std::memset(text, '#', sizeof text);
    f.in.GetHeaderText(1, text);
    EXPECT_EQ(std::string(text), std::string(79, 'A'));
    EXPECT_EQ(f.in.tapeHeader->TextHeader[79], '\0');
    std::memset(text, '#', sizeof text);
    f.in.GetHeaderText(0, text);
    f.in.GetHeaderText(41, text);
    EXPECT_EQ(text[0], '#');

    Recipe le;
    le.bigEndian = false;
    le.traces = fixture::Ramp(2, 4);
    Opened g(le);
    ASSERT_FALSE(g.in.bSwap);
    g.in.GetTapeHeader(); // a little-endian format 5 file stays in host order
    EXPECT_FALSE(g.in.bSwap);
    EXPECT_EQ(g.in.tapeHeader->BinaryHeader.FormatCode, kFormatIeeeFloat);
    EXPECT_EQ(g.in.stream.Tell(), 3600);

    // After the data ran out the header is read again from the file, not
    // processed a second time in memory.
    Recipe eb;
    eb.text = "C 1 CLIENT SONDREL";
    eb.ebcdicText = true;
    eb.traces = fixture::Ramp(2, 4);
    Opened e(eb);
    ASSERT_TRUE(e.ok);
    ReadAll(e.in);
    ASSERT_TRUE(e.in.bEOF);
    e.in.GetTapeHeader();
    EXPECT_TRUE(e.in.bSwap);
    EXPECT_EQ(e.in.tapeHeader->BinaryHeader.FormatCode, kFormatIeeeFloat);
    EXPECT_EQ(std::string(e.in.tapeHeader->TextHeader, 18), "C 1 CLIENT SONDREL");
}

// The file header read again after the data ran out: the byte order by the
// rule Open uses, for every accepted format in both byte orders, and the
// file rewound to its first trace, which reads as at the start.
TEST(SegyFileIn, GetTapeHeaderTakesTheByteOrderAsOpenDoes) {
    for (int format : {kFormatIbmFloat, kFormatInt32, kFormatInt16, kFormatIeeeFloat, kFormatInt8}) {
        for (bool big : {true, false}) {
            SCOPED_TRACE("format " + std::to_string(format) + (big ? " big" : " little"));
            Recipe s;
            s.format = format;
            s.bigEndian = big;
            s.traces = fixture::Ramp(3, 6);
            Opened f(s);
            ASSERT_TRUE(f.ok) << f.in.LastError();
            ReadAll(f.in);
            ASSERT_TRUE(f.in.bEOF);
            f.in.GetTapeHeader();
            EXPECT_FALSE(f.in.bEOF);
            EXPECT_EQ(f.in.bSwap, big); // the host is little-endian
            EXPECT_EQ(f.in.tapeHeader->BinaryHeader.FormatCode, format);
            EXPECT_EQ(f.in.tapeHeader->BinaryHeader.ReelSampleCount, 6);
            EXPECT_EQ(f.in.tapeHeader->BinaryHeader.LineNumber, 11);
            EXPECT_EQ(f.in.currentTrace, 0);
            auto again = ReadAll(f.in);
            ASSERT_EQ(again.size(), 3u);
            EXPECT_EQ(again[2], s.traces[2]);
        }
    }
}

// Positions past 2 GiB: a sparse file with real traces beyond the 32-bit range.
TEST(SegyFileIn, FilesOfTwoGigabytesAndMore) {
    TempDir dir;
    Recipe s;
    s.traces = fixture::Ramp(1, 2000);
    const std::string one = fixture::Build(s);
    const int64_t traceBytes = 240 + 2000 * 4;
    const int64_t total = (int64_t{1} << 31) / traceBytes + 300; // past 2^31 bytes
    const auto path = dir / "big.sgy";
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, one.data(), one.size(), 0), static_cast<ssize_t>(one.size()));
        // Traces total-3 .. total-1 are real, with their number in the sequence field.
        for (int64_t k = total - 3; k < total; ++k) {
            Recipe t = s;
            t.editHeader = [k](int, SegyHeaderType& h) { h.TraceSequenceFile = static_cast<int32_t>(k); };
            t.traces[0][0] = static_cast<double>(k % 1000);
            const std::string rec = fixture::Build(t).substr(3600);
            ASSERT_EQ(::pwrite(fd, rec.data(), rec.size(), 3600 + k * traceBytes), static_cast<ssize_t>(rec.size()));
        }
        ::close(fd);
    }
    CSegyFileIn in;
    ASSERT_TRUE(in.Open(path.c_str()));
    EXPECT_EQ(in.fileSize, 3600 + total * traceBytes);
    EXPECT_GT(in.fileSize, int64_t{1} << 31);
    EXPECT_EQ(in.nTraces, total);
    EXPECT_TRUE(in.bConstantLength); // the second-to-last trace was found
    CSegyTrace t(2000);
    const auto k = static_cast<int32_t>(total - 2);
    in.Read(t, k);
    ASSERT_FALSE(in.bEOF);
    EXPECT_EQ(t.header->TraceSequenceFile, k);
    EXPECT_EQ(t[0], static_cast<double>(k % 1000));
    in.Read(t, -1);
    EXPECT_EQ(t.header->TraceSequenceFile, k + 1);
    in.Read(t, -1);
    EXPECT_TRUE(in.bEOF);
    in.Rewind(); // the end of the data left the stream in its error state
    in.ReadHeaderOnly(t, k + 50);
    EXPECT_EQ(t.header->TraceSequenceFile, k + 1);
}

} // namespace
