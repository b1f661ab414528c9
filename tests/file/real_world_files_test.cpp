// SPDX-License-Identifier: GPL-3.0-or-later
// Files as they come off ships and out of modern software: little-endian
// revision 1 trace headers, extended text blocks, trace headers whose sample
// counts do not frame the file, and how text is told from binary data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "helpers/OpenedFile.h"
#include "helpers/ReadBack.h"

namespace {

using fixture::Recipe;
using fixture::TempDir;
using Opened = fixture::OpenedFile;

using Traces = fixture::TracesRead;

Traces ReadAll(CSegyFileIn& in) { return fixture::ReadAllTraces(in); }

// Big-endian integer of `width` bytes at a 0-based offset of a file's bytes.
int64_t BigEndianAt(const std::string& f, size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(f[at + static_cast<size_t>(i)]);
    if (width == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

// Every revision 1 field of trace k, a distinct value each, some negative.
void SetRev1Fields(int k, SegyHeaderType& h) {
    h.CdpX = 201 + k;
    h.CdpY = -6543210 - k;
    h.Inline = 1;
    h.Crossline = 100 + k;
    h.ShotPoint = 7001 + k;
    h.ShotPointScalar = -100;
    h.TraceValueUnit = 6;
    h.TransductionMantissa = -123456;
    h.TransductionExponent = -3;
    h.TransductionUnit = 9;
    h.DeviceId = 0x1234;
    h.TimeScalar = -10;
    h.SourceType = 4;
    h.SourceEnergyDirectionMantissa.Set(0x01020304 + k);
    h.SourceEnergyDirectionExponent = 2;
    h.SourceMeasurementMantissa = -98765;
    h.SourceMeasurementExponent = -1;
    h.SourceMeasurementUnit = 3;
    std::memcpy(h.Unassigned233, "SEG00000", 8);
}

// Bytes 181-232 by position and width, with the value SetRev1Fields gives trace 0.
struct FieldAt {
    int firstByte;
    int width;
    int64_t value;
} const kRev1Fields[] = {
    {181, 4, 201}, {185, 4, -6543210},   {189, 4, 1},  {193, 4, 100},    {197, 4, 7001},   {201, 2, -100},
    {203, 2, 6},   {205, 4, -123456},    {209, 2, -3}, {211, 2, 9},      {213, 2, 0x1234}, {215, 2, -10},
    {217, 2, 4},   {219, 4, 0x01020304}, {223, 2, 2},  {225, 4, -98765}, {229, 2, -1},     {231, 2, 3},
};

TEST(RealWorldFiles, Rev1TraceHeaderFieldsOfEitherByteOrderComeOutBigEndian) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian input" : "little-endian input");
        Recipe s;
        s.bigEndian = big;
        s.traces = fixture::Ramp(3, 5);
        s.editHeader = SetRev1Fields;
        Opened f(s);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        const Traces in = ReadAll(f.in);
        ASSERT_EQ(in.headers.size(), 3u);
        EXPECT_EQ(in.headers[2].CdpX, 203);
        EXPECT_EQ(in.headers[2].Crossline, 102);
        EXPECT_EQ(in.headers[2].SourceEnergyDirectionMantissa.Get(), 0x01020306);
        EXPECT_EQ(in.headers[0].SourceMeasurementMantissa, -98765);

        // Written out: big-endian at every field's own width, 233-240 as stored.
        CSegyFileOut out;
        out.tapeHeader->BinaryHeader.FormatCode = kFormatIeeeFloat;
        ASSERT_TRUE(out.Open((f.dir / "out.sgy").c_str()));
        CSegyTrace t(5);
        *t.header = in.headers[0];
        out.Write(t);
        out.Close();
        const std::string bytes = fixture::ReadFile(f.dir / "out.sgy");
        for (const FieldAt& field : kRev1Fields) {
            EXPECT_EQ(BigEndianAt(bytes, 3600 + static_cast<size_t>(field.firstByte) - 1, field.width), field.value)
                << "trace header byte " << field.firstByte;
        }
        EXPECT_EQ(bytes.substr(3600 + 232, 8), "SEG00000");
    }
}

// What the extended text block count (bytes 3505-3506) is taken to mean.
TEST(RealWorldFiles, ExtendedTextBlocks) {
    const std::string text = "C01 EXTENDED TEXT BLOCK";
    const std::string stanza = "C02 (( seg: EndText ))"; // case and spaces do not matter
    std::string binary(3200, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + 11);
    struct Case {
        const char* what;
        uint16_t revision;
        int16_t count;
        std::vector<std::string> blocks;
        int traces;          // whole traces of 6 IEEE samples in the file, after the blocks
        int64_t dataOffset;  // where the traces are read from; -1: refused
        std::string refusal; // part of the reason
    } cases[] = {
        {"rev 1, two text blocks", 0x0100, 2, {text, text}, 5, 3600 + 6400, ""},
        {"rev 0, the blocks read as text", 0, 1, {text}, 5, 3600 + 3200, ""},
        {"rev 0, EBCDIC text", 0, 1, {fixture::Ebcdic(text)}, 5, 3600 + 3200, ""},
        {"rev 0, binary block that only the trace length explains", 0, 1, {binary}, 5, 3600 + 3200, ""},
        {"rev 0, a count that nothing bears out", 0, 3, {}, 40, 3600, ""},
        {"rev 0, a count beyond the file", 0, 30000, {}, 5, 3600, ""},
        {"-1: up to the ASCII stanza", 0x0100, -1, {text, stanza}, 5, 3600 + 6400, ""},
        {"-1: up to the EBCDIC stanza", 0, -1, {fixture::Ebcdic("C01 ((SEG: ENDTEXT))")}, 5, 3600 + 3200, ""},
        {"-1 in a rev 0 file without a stanza", 0, -1, {}, 5, 3600, ""},
        {"-1 in a rev 1 file without a stanza", 0x0100, -1, {text}, 5, -1, "((SEG: EndText))"},
        {"rev 1 counting more blocks than the file holds",
         0x0100,
         300,
         {text},
         2,
         -1,
         "counts 300 extended text blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recipe s;
        s.traces = fixture::Ramp(c.traces, 6);
        s.extendedBlocks = c.blocks;
        const uint16_t revision = c.revision;
        const int16_t count = c.count;
        s.editBinary = [revision, count](SegyBinaryHeaderType& b) {
            b.RevisionNumber = revision;
            b.ExtendedTextHeaders = count;
        };
        Opened f(s);
        if (c.dataOffset < 0) {
            EXPECT_FALSE(f.ok);
            EXPECT_NE(f.in.LastError().find(c.refusal), std::string::npos) << f.in.LastError();
            continue;
        }
        ASSERT_TRUE(f.ok) << f.in.LastError();
        EXPECT_EQ(f.in.dataOffset, c.dataOffset);
        const size_t kept = static_cast<size_t>(c.dataOffset - 3600);
        ASSERT_EQ(f.in.extendedText.size(), kept);
        EXPECT_EQ(std::string(f.in.extendedText.data(), kept), fixture::Build(s).substr(3600, kept)) << "as stored";
        if (kept == 0) continue; // the blocks, if any, are read as traces, as in any rev 0 file
        EXPECT_EQ(f.in.nTraces, c.traces);
        EXPECT_TRUE(f.in.bConstantLength);
        const Traces t = ReadAll(f.in);
        ASSERT_EQ(t.samples.size(), static_cast<size_t>(c.traces));
        EXPECT_EQ(t.samples[3], s.traces[3]);
        EXPECT_EQ(t.headers[4].TraceSequenceFile, 5);
        // Positioned reads and a header reading after a rewind honour the offset too.
        CSegyTrace one(6);
        f.in.Rewind();
        f.in.Read(one, 2);
        EXPECT_EQ(one.header->TraceSequenceFile, 3);
        f.in.GetTapeHeader();
        f.in.Read(one, -1);
        EXPECT_EQ(one.header->TraceSequenceFile, 1);
    }
}

TEST(RealWorldFiles, ExtendedTextBlocksAreWrittenAfterTheBinaryHeader) {
    TempDir dir;
    CSegyFileOut out;
    out.tapeHeader->BinaryHeader.FormatCode = kFormatInt16;
    out.tapeHeader->BinaryHeader.ExtendedTextHeaders = 1;
    out.extendedText.assign(3200, 'x');
    ASSERT_TRUE(out.Open((dir / "o.sgy").c_str()));
    CSegyTrace t(2);
    out.Write(t);
    out.Close();
    const std::string f = fixture::ReadFile(dir / "o.sgy");
    ASSERT_EQ(f.size(), 3600u + 3200u + 240u + 4u);
    EXPECT_EQ(f.substr(3600, 3200), std::string(3200, 'x'));
    EXPECT_EQ(BigEndianAt(f, 3504, 2), 1);
}

// A walk by the traces' own counts that does not end at the end of the
// file; the one count that tiles the data frames it.
TEST(RealWorldFiles, ConstantFramingWhenTheTraceHeadersDoNotExplainTheFile) {
    using Framing = CSegyFileIn::Framing;
    struct Case {
        const char* what;
        uint16_t binary;                    // the binary header's count as stored
        std::vector<uint16_t> headerCounts; // per trace; the file holds 7 traces of 5 samples
        Framing expect;
    } cases[] = {
        // The cropped survey: every header keeps the uncropped length.
        {"every header says 462, the binary header 5", 5, std::vector<uint16_t>(7, 462), Framing::BinaryHeaderCount},
        {"one bad count mid-line", 5, {5, 5, 5, 9, 5, 5, 5}, Framing::BinaryHeaderCount},
        {"the binary header wrong, the first trace right", 9, {5, 5, 5, 5, 5, 12, 5}, Framing::FirstTraceCount},
        {"no count tiles the data", 9, {8, 5, 5, 5, 5, 5, 5}, Framing::TraceHeaders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recipe s;
        s.format = kFormatInt16;
        s.traces = fixture::Ramp(7, 5);
        s.binarySamples = c.binary;
        const std::vector<uint16_t> counts = c.headerCounts;
        s.editHeader = [counts](int k, SegyHeaderType& h) { h.SampleCount = counts[static_cast<size_t>(k)]; };
        Opened f(s);
        ASSERT_TRUE(f.ok) << f.in.LastError();
        EXPECT_EQ(f.in.FrameByConstantCount(), c.expect);
        if (c.expect == Framing::TraceHeaders) {
            EXPECT_EQ(f.in.framedSamples, 0);
            continue;
        }
        EXPECT_EQ(f.in.framedSamples, 5);
        EXPECT_EQ(f.in.GetSamples(), 5u);
        EXPECT_EQ(f.in.tapeHeader->BinaryHeader.ReelSampleCount, 5);
        EXPECT_EQ(f.in.nTraces, 7);
        const Traces t = ReadAll(f.in);
        ASSERT_EQ(t.samples.size(), 7u);
        for (size_t k = 0; k < 7; ++k) {
            EXPECT_EQ(t.samples[k], s.traces[k]) << k;
            EXPECT_EQ(t.headers[k].SampleCount, 5) << "the header carries the count read";
            EXPECT_EQ(t.headers[k].TraceSequenceFile, static_cast<int>(k) + 1);
        }
        int64_t wrong = 0;
        for (uint16_t n : counts) wrong += n != 5;
        EXPECT_EQ(f.in.repairedSampleCounts, wrong);
        CSegyTrace one(5);
        f.in.Rewind();
        f.in.Read(one, 6);
        EXPECT_EQ(one.header->TraceSequenceFile, 7);
    }
}

// Revision 2 writes its number as two bytes, major then minor, in either byte
// order; revision 1 as a 16-bit word. A revision 2 file's trace header
// extensions are read with it.
TEST(RealWorldFiles, RevisionTwoTraceHeaderExtensionsAreRead) {
    for (int rev2 : {20, 21}) {
        for (bool big : {true, false}) {
            Recipe s;
            s.bigEndian = big;
            s.rev2 = rev2;
            s.extensions = 1;
            s.traces = fixture::Ramp(3, 4);
            Opened f(s);
            ASSERT_TRUE(f.ok) << (big ? "big " : "little ") << f.in.LastError();
            EXPECT_EQ(f.in.RevisionMajor(), 2);
            EXPECT_EQ(f.in.RevisionMinor(), rev2 == 20 ? 0 : 1);
            EXPECT_EQ(f.in.traceExtensions, 1);
            const auto back = fixture::ReadAllTraces(f.in);
            ASSERT_EQ(back.samples.size(), 3u);
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(back.samples[k], s.traces[k]);
            EXPECT_EQ(f.in.extension1.SourceX, 123456.75 + 2); // the last trace's Extension 1, host order
            EXPECT_EQ(f.in.extension1.TraceSequenceLine, 5000000002LL);
        }
    }
    Recipe rev1;
    rev1.bigEndian = false;
    rev1.traces = fixture::Ramp(3, 4);
    rev1.editBinary = [](SegyBinaryHeaderType& b) { b.RevisionNumber = 0x0100; }; // stored 00 01
    Opened g(rev1);
    EXPECT_EQ(g.in.RevisionMajor(), 1);
    EXPECT_EQ(g.in.RevisionMinor(), 0);
}

} // namespace
