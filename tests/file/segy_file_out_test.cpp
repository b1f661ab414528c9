// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "support/SegyFixture.h"

namespace {

using fixture::TempDir;

// Each byte becomes two uppercase hex digits, high nibble first, so expected bytes read in file
// order: bytes 0x3F 0x80 give "3F80".
std::string Hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Writes one trace of the given samples in `format`; returns the file's bytes.
std::string WriteOne(int format, const std::vector<double>& samples, int headerCount = -1) {
    TempDir dir;
    CSegyFileOut out;
    // The format is put in the record before Open, because the record's FormatCode is what the
    // first Write goes by (see FormatComesFromTheRecordAtTheFirstWrite).
    out.tapeHeader->BinaryHeader.FormatCode = static_cast<int16_t>(format);
    EXPECT_TRUE(out.Open((dir / "o.sgy").c_str()));
    CSegyTrace t(static_cast<int>(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) t[static_cast<unsigned>(i)] = samples[i];
    // With the default of -1 the trace header keeps the count the trace was built with; any other
    // value overrides it, and that header count is what sets how many samples are written.
    if (headerCount >= 0) t.header->SampleCount = static_cast<uint16_t>(headerCount);
    out.Write(t);
    out.Close();
    // The write flag is checked only after Close, so a failure at any step from Open to Close
    // fails the case.
    EXPECT_FALSE(out.bWriteError) << out.LastError();
    return fixture::ReadFile(dir / "o.sgy");
}

// The expected size is 3200 text bytes + 400 binary bytes + 240 trace-header bytes + 4 samples × 4
// bytes = 3856. The offsets below are inside those blocks: 3200 is JobId, 3224 is the format code,
// and 3600 starts the trace header.
TEST(SegyFileOut, FreshFileIsBigEndianAndSized) {
    TempDir dir;
    CSegyFileOut out;
    EXPECT_EQ(out.GetSize(), -1); // never opened
    out.tapeHeader->BinaryHeader.FormatCode = kFormatIeeeFloat;
    out.tapeHeader->BinaryHeader.JobId = 0x01020304;
    ASSERT_TRUE(out.Open((dir / "o.sgy").c_str()));
    CSegyTrace t(4);
    for (unsigned i = 0; i < 4; ++i) t[i] = 1.0 + i;
    t.header->SourceX = 0x0A0B0C0D;
    t.header->Unassigned233[0] = 0x77;
    // The trace header and the record go out big-endian, yet after Write both must compare equal,
    // byte for byte, to what the caller set.
    const SegyHeaderType before = *t.header;
    out.Write(t);
    EXPECT_EQ(out.GetSize(), 3856);
    EXPECT_EQ(out.fileSize, 3856);
    EXPECT_EQ(out.nTraces, 1);
    EXPECT_EQ(0, std::memcmp(&before, t.header, sizeof before)); // caller's header restored
    EXPECT_EQ(out.tapeHeader->BinaryHeader.JobId, 0x01020304);   // record restored
    out.Close();
    const std::string f = fixture::ReadFile(dir / "o.sgy");
    ASSERT_EQ(f.size(), 3856u);
    EXPECT_EQ(Hex(f.substr(3200, 4)), "01020304");
    EXPECT_EQ(Hex(f.substr(3224, 2)), "0005");
    EXPECT_EQ(Hex(f.substr(3600 + 72, 4)), "0A0B0C0D");
    EXPECT_EQ(Hex(f.substr(3600 + 114, 2)), "0004");
    EXPECT_EQ(static_cast<unsigned char>(f[3600 + 232]), 0x77);
    // Samples start at 3600 + 240 = 3840; IEEE 1.0 and 2.0 are 3F800000 and 40000000.
    EXPECT_EQ(Hex(f.substr(3840, 8)), "3F80000040000000");
}

// As the expected bytes show: IBM 1.0 is exponent 0x41 with fraction 0x100000, and infinity and
// 1e300 both become the largest IBM value. Int32 truncates toward zero (2.9 gives 2, -2.9 gives
// -2), saturates ±1e10, and writes NaN as 0. Int16 truncates 40000.7 to 40000 and stores its low
// 16 bits 9C40. Int8 clamps 300 to 7F and -300 to 80.
TEST(SegyFileOut, EncodingsByFormat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int format;
        std::vector<double> in;
        std::string hex;
    } cases[] = {
        {kFormatIbmFloat,
         {1.0, 0.0, -100.0, 0.1},
         "41100000"
         "00000000"
         "C2640000"
         "40199999"},
        {kFormatIbmFloat, {inf, 1e300}, "7FFFFFFF7FFFFFFF"},
        {kFormatIeeeFloat, {1.0, -2.0}, "3F800000C0000000"},
        {kFormatInt32,
         {2.9, -2.9, 1e10, -1e10, nan, -inf},
         "00000002"
         "FFFFFFFE"
         "7FFFFFFF"
         "80000000"
         "00000000"
         "80000000"},
        {kFormatInt16,
         {40000.7, -1.5, 32768.0, -2.0},
         "9C40"
         "FFFF"
         "8000"
         "FFFE"},
        {kFormatInt8,
         {-1.9, 300.0, -300.0, nan, 5.0},
         "FF"
         "7F"
         "80"
         "00"
         "05"},
    };
    for (const auto& c : cases) {
        const std::string f = WriteOne(c.format, c.in);
        // substr(3840) skips the 3600 file-header bytes and the 240-byte trace header, leaving
        // only the encoded samples.
        EXPECT_EQ(Hex(f.substr(3840)), c.hex) << "format " << c.format;
    }
}

TEST(SegyFileOut, HeaderCountDecidesTheSamplesWritten) {
    // A header count of 6 on a 4-sample trace writes six samples, the last two as zeros; a count
    // of 4 on a 6-sample trace writes only the first four.
    EXPECT_EQ(Hex(WriteOne(kFormatInt16, {1, 2, 3, 4}, 6).substr(3840)), "000100020003000400000000");
    EXPECT_EQ(Hex(WriteOne(kFormatInt16, {1, 2, 3, 4, 5, 6}, 4).substr(3840)), "0001000200030004");
}

// Long traces go through the vector path in blocks; the result must be the
// same as encoding word by word, and read back to what was written.
TEST(SegyFileOut, RoundTripThroughTheReaderForEveryFormat) {
    // The samples (i × 37) % 200 − 100 lie in −100..99 and are whole numbers, so every format
    // holds them exactly. Times k + 1 = 3 they reach −300..297, past Int8's range, which is why
    // the expectation below clamps for that format.
    for (int format : {kFormatIbmFloat, kFormatIeeeFloat, kFormatInt32, kFormatInt16, kFormatInt8}) {
        TempDir dir;
        std::vector<double> samples(1000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<double>((static_cast<int>(i) * 37) % 200 - 100);
        // Sample 130 would be 4810 % 200 − 100 = −90; it is set to zero so a zero is among the
        // samples.
        samples[130] = 0.0;
        {
            CSegyFileOut out;
            out.tapeHeader->BinaryHeader.FormatCode = static_cast<int16_t>(format);
            out.tapeHeader->BinaryHeader.ReelSampleCount = 1000;
            out.tapeHeader->BinaryHeader.ReelSampleInterval = 250;
            ASSERT_TRUE(out.Open((dir / "o.sgy").c_str()));
            CSegyTrace t(1000);
            t.header->SampleInterval = 250;
            for (int k = 0; k < 3; ++k) {
                for (unsigned i = 0; i < 1000; ++i) t[i] = samples[i] * (k + 1);
                t.header->TraceSequenceFile = k + 1;
                out.Write(t);
            }
            out.Close();
            ASSERT_FALSE(out.bWriteError);
        }
        CSegyFileIn in;
        ASSERT_TRUE(in.Open((dir / "o.sgy").c_str()));
        EXPECT_TRUE(in.bSwap);
        EXPECT_EQ(in.nTraces, 3);
        CSegyTrace t(1000);
        for (int k = 0; k < 3; ++k) {
            in.Read(t, -1);
            ASSERT_FALSE(in.bEOF);
            EXPECT_EQ(t.header->TraceSequenceFile, k + 1);
            for (unsigned i = 0; i < 1000; ++i) {
                double expect = samples[i] * (k + 1);
                if (format == kFormatInt8) expect = std::max(-128.0, std::min(127.0, expect));
                ASSERT_EQ(t[i], expect) << "format " << format << " trace " << k << " sample " << i;
            }
        }
    }
}

TEST(SegyFileOut, FormatComesFromTheRecordAtTheFirstWrite) {
    TempDir dir;
    CSegyFileOut out;
    out.tapeHeader->BinaryHeader.FormatCode = kFormatIbmFloat;
    // SetFormat alone does not reach the record. At the first Write the record's IBM code is
    // taken, so 1.0 is written as 41100000.
    out.SetFormat(kFormatInt16); // base members only: the record wins
    ASSERT_TRUE(out.Open((dir / "o.sgy").c_str()));
    CSegyTrace t(2);
    t[0] = 1.0;
    t[1] = 0.0; // new sample arrays are not cleared
    out.Write(t);
    out.Close();
    EXPECT_EQ(out.GetFormat(), kFormatIbmFloat);
    EXPECT_EQ(Hex(fixture::ReadFile(dir / "o.sgy").substr(3840)), "4110000000000000");
}

// One table of bytes per sample for every format code; 4 for an unknown one.
TEST(SegyFileOut, SetFormatTakesTheBytesPerSampleFromTheTable) {
    CSegyFileOut out;
    // Each pair is {format code, bytes per sample}: code 3 takes 2 bytes, code 8 takes 1, and
    // codes 4 and 0 fall to 4.
    const std::pair<int, int> cases[] = {{1, 4}, {2, 4}, {3, 2}, {5, 4}, {8, 1}, {4, 4}, {0, 4}};
    for (const auto& [code, bytes] : cases) {
        out.SetFormat(code);
        EXPECT_EQ(out.sampleBytes, bytes) << code;
        EXPECT_EQ(out.GetFormat(), code);
    }
}

TEST(SegyFileOut, SetHeaderText) {
    CSegyFileOut out;
    // Line n is written at (n − 1) × 80 as 'C', a two-digit n, then the text; the rest of the 80
    // bytes are zero.
    out.SetHeaderText("LINE 7", 2);
    const std::string line(out.tapeHeader->TextHeader + 80, 80);
    EXPECT_EQ(line, std::string("C02LINE 7") + std::string(71, '\0'));
    // 100 characters are cut to the 77 that fit after "C40".
    out.SetHeaderText(std::string(100, 'x').c_str(), 40);
    EXPECT_EQ(std::string(out.tapeHeader->TextHeader + 39 * 80, 80), "C40" + std::string(77, 'x'));
    const SegyTapeHeaderType before = *out.tapeHeader;
    // Line numbers 0 and 41 are outside 1..40 and leave the record unchanged.
    out.SetHeaderText("NO", 0);
    out.SetHeaderText("NO", 41);
    EXPECT_EQ(0, std::memcmp(&before, out.tapeHeader, sizeof before));
}

TEST(SegyFileOut, FailuresAreReportedNotSilent) {
    TempDir dir;
    // Open succeeds with these codes, but Write refuses them: the error is set, the trace is still
    // counted, and nothing is written, not even the 3600 header bytes.
    for (int code : {0, 4, 13, 14, 17, -1}) { // codes no SEG-Y revision assigns
        CSegyFileOut out;
        out.tapeHeader->BinaryHeader.FormatCode = static_cast<int16_t>(code);
        ASSERT_TRUE(out.Open((dir / "refused.sgy").c_str()));
        CSegyTrace t(4);
        out.Write(t);
        out.Close();
        EXPECT_TRUE(out.bWriteError);
        EXPECT_NE(out.LastError().find("cannot be written"), std::string::npos);
        EXPECT_EQ(out.nTraces, 1);
        EXPECT_EQ(fixture::ReadFile(dir / "refused.sgy").size(), 0u);
    }
    CSegyFileOut missing;
    // When Open fails it sets the write flag. A later Write writes nothing but still counts its
    // trace, and the size stays at the unopened −1.
    EXPECT_FALSE(missing.Open((dir / "no/such/dir/o.sgy").c_str()));
    EXPECT_TRUE(missing.bWriteError);
    CSegyTrace t(4);
    missing.Write(t); // writes nothing, still counts
    EXPECT_EQ(missing.nTraces, 1);
    EXPECT_EQ(missing.fileSize, -1);

    CSegyFileOut full;
    full.tapeHeader->BinaryHeader.FormatCode = kFormatIbmFloat;
    // On /dev/full every write fails with ENOSPC. Forty IBM traces of 60000 samples are 40 × (240
    // + 240000) bytes, about 9.6 MB, and the system's text for the error must reach LastError.
    ASSERT_TRUE(full.Open("/dev/full"));
    CSegyTrace big(60000);
    for (int k = 0; k < 40; ++k) full.Write(big);
    full.Close();
    EXPECT_TRUE(full.bWriteError);
    EXPECT_NE(full.LastError().find("No space"), std::string::npos) << full.LastError();
}

TEST(SegyFileOut, BorrowedRecordIsNotReleased) {
    TempDir dir;
    auto in = std::make_unique<CSegyFileIn>();
    in->tapeHeader->BinaryHeader.FormatCode = kFormatInt16;
    {
        CSegyFileOut out;
        // The output uses the input's record without owning it. When the output is destroyed at
        // the end of this scope it must leave the record alive for the input.
        out.tapeHeader = in->tapeHeader;
        ASSERT_TRUE(out.Open((dir / "o.sgy").c_str()));
        CSegyTrace t(2);
        out.Write(t);
        out.Close();
        EXPECT_EQ(out.GetFormat(), kFormatInt16);
    } // the output goes first; ASan would report a double release here or below
    EXPECT_EQ(in->tapeHeader->BinaryHeader.FormatCode, kFormatInt16);
}

} // namespace
