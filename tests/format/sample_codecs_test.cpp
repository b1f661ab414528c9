// SPDX-License-Identifier: GPL-3.0-or-later
// The sample decoder and encoder of the revision 2 formats on words written
// out byte by byte: what each stored word means (a 24-bit word's byte order,
// the sign of each width, 64-bit words beyond 2^53, NaNs of doubles), and
// where the encoder saturates each format (NaN as 0, unsigned formats at 0
// and their largest value).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "format/SampleDecode.h"
#include "format/SampleEncode.h"
#include "format/SegyLayout.h"

namespace {

constexpr bool kLittleHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// "80 00 01" -> {0x80, 0x00, 0x01}
std::vector<unsigned char> Hex(const std::string& text) {
    std::vector<unsigned char> b;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == ' ') continue;
        b.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
        ++i;
    }
    return b;
}

uint64_t Bits(double d) {
    uint64_t w;
    std::memcpy(&w, &d, 8);
    return w;
}

// The big-endian bytes of the low `width` bytes of w.
std::vector<unsigned char> BigEndian(uint64_t w, int width) {
    std::vector<unsigned char> b(static_cast<size_t>(width));
    for (int j = 0; j < width; ++j) b[static_cast<size_t>(width - 1 - j)] = static_cast<unsigned char>(w >> (8 * j));
    return b;
}

// One stored sample per row, big-endian as written here; each is also read
// little-endian (its bytes reversed). Doubles are compared bit for bit.
TEST(SampleDecode, Rev2WordsAsStored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int format;
        const char* big; // the stored bytes of a big-endian file
        double want;
        uint64_t wantBits; // for NaNs: the exact bits wanted
    } rows[] = {
        {kFormatInt24, "00 01 02", 258.0, 0},
        {kFormatInt24, "12 34 56", 0x123456, 0},
        {kFormatInt24, "7F FF FF", 8388607.0, 0},
        {kFormatInt24, "80 00 00", -8388608.0, 0},
        {kFormatInt24, "FF FF FF", -1.0, 0},
        {kFormatInt24, "FF FF FE", -2.0, 0},
        {kFormatUInt24, "FF FF FF", 16777215.0, 0},
        {kFormatUInt24, "80 00 00", 8388608.0, 0},
        {kFormatUInt24, "00 00 01", 1.0, 0},
        {kFormatUInt8, "FF", 255.0, 0},
        {kFormatUInt8, "80", 128.0, 0},
        {kFormatUInt16, "FF FF", 65535.0, 0},
        {kFormatUInt16, "80 01", 32769.0, 0},
        {kFormatUInt32, "FF FF FF FF", 4294967295.0, 0},
        {kFormatUInt32, "80 00 00 00", 2147483648.0, 0},
        {kFormatInt64, "80 00 00 00 00 00 00 00", -0x1p63, 0},
        {kFormatInt64, "FF FF FF FF FF FF FF FF", -1.0, 0},
        {kFormatInt64, "00 20 00 00 00 00 00 00", 0x1p53, 0},
        {kFormatInt64, "00 20 00 00 00 00 00 01", 0x1p53, 0},     // 2^53 + 1: a tie, to even
        {kFormatInt64, "00 20 00 00 00 00 00 03", 0x1p53 + 4, 0}, // 2^53 + 3: a tie, to even
        {kFormatInt64, "7F FF FF FF FF FF FF FF", 0x1p63, 0},
        {kFormatInt64, "FF DF FF FF FF FF FF FF", -0x1p53, 0},     // -(2^53 + 1): a tie, to even
        {kFormatInt64, "FF E0 00 00 00 00 00 01", -0x1p53 + 1, 0}, // -(2^53 - 1): exact
        {kFormatUInt64, "FF FF FF FF FF FF FF FF", 0x1p64, 0},
        {kFormatUInt64, "80 00 00 00 00 00 00 00", 0x1p63, 0},
        {kFormatUInt64, "00 00 00 00 00 00 01 00", 256.0, 0},
        {kFormatIeeeDouble, "3F F8 00 00 00 00 00 00", 1.5, 0},
        {kFormatIeeeDouble, "C0 9E DC CC CC CC CC CD", -1975.2, 0},
        {kFormatIeeeDouble, "7F F0 00 00 00 00 00 00", std::numeric_limits<double>::infinity(), 0},
        {kFormatIeeeDouble, "00 00 00 00 00 00 00 01", 0x1p-1074, 0},
        // NaNs: a quiet one as it is, a signalling one with its quiet bit set
        // and its payload kept.
        {kFormatIeeeDouble, "7F F8 00 00 00 00 00 2A", nan, 0x7FF800000000002Au},
        {kFormatIeeeDouble, "7F F0 00 00 00 00 00 01", nan, 0x7FF8000000000001u},
        {kFormatIeeeDouble, "FF F4 00 00 00 00 00 00", nan, 0xFFFC000000000000u},
    };
    for (const auto& r : rows) {
        for (bool bigEndianFile : {true, false}) {
            SCOPED_TRACE("format " + std::to_string(r.format) + " " + r.big +
                         (bigEndianFile ? " big-endian" : " little-endian"));
            std::vector<unsigned char> raw = Hex(r.big);
            ASSERT_EQ(raw.size(), static_cast<size_t>(SegyRev2SampleBytes(r.format)));
            if (!bigEndianFile) std::reverse(raw.begin(), raw.end());
            const bool swap = bigEndianFile == kLittleHost;
            double got = 0.0;
            segy::DecodeSamples(r.format, raw.data(), 1, swap, &got, 1);
            if (std::isnan(r.want)) {
                EXPECT_EQ(Bits(got), r.wantBits);
            } else {
                EXPECT_EQ(Bits(got), Bits(r.want)) << got;
            }
        }
    }
    // -0.0 keeps its sign.
    const unsigned char negativeZero[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    double got = 1.0;
    segy::DecodeSamples(kFormatIeeeDouble, negativeZero, 1, kLittleHost, &got, 1);
    EXPECT_EQ(Bits(got), 0x8000000000000000u);
}

// Each row: a value, and the stored word (host order, the format's width)
// the encoder writes for it, checked as the big-endian and the
// little-endian file's bytes.
TEST(SampleEncode, Rev2FormatsSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int format;
        double in;
        uint64_t want;
    } rows[] = {
        // 24-bit two's complement: -2^23 .. 2^23 - 1
        {kFormatInt24, 1.9, 1},
        {kFormatInt24, -1.9, 0xFFFFFF},
        {kFormatInt24, 8388607.0, 0x7FFFFF},
        {kFormatInt24, 8388608.0, 0x7FFFFF},
        {kFormatInt24, 1e300, 0x7FFFFF},
        {kFormatInt24, inf, 0x7FFFFF},
        {kFormatInt24, -8388608.0, 0x800000},
        {kFormatInt24, -8388609.0, 0x800000},
        {kFormatInt24, -inf, 0x800000},
        {kFormatInt24, nan, 0},
        // 24-bit unsigned: 0 .. 2^24 - 1
        {kFormatUInt24, 16777215.9, 0xFFFFFF},
        {kFormatUInt24, 16777216.0, 0xFFFFFF},
        {kFormatUInt24, 8388608.0, 0x800000},
        {kFormatUInt24, -0.9, 0},
        {kFormatUInt24, -1.0, 0},
        {kFormatUInt24, -inf, 0},
        {kFormatUInt24, nan, 0},
        // 8-bit unsigned
        {kFormatUInt8, 255.9, 255},
        {kFormatUInt8, 256.0, 255},
        {kFormatUInt8, 128.0, 128},
        {kFormatUInt8, -300.0, 0},
        {kFormatUInt8, inf, 255},
        {kFormatUInt8, nan, 0},
        // 16-bit unsigned
        {kFormatUInt16, 65535.5, 0xFFFF},
        {kFormatUInt16, 65536.0, 0xFFFF},
        {kFormatUInt16, 40000.7, 40000}, // where format 3 would wrap
        {kFormatUInt16, -1.0, 0},
        {kFormatUInt16, nan, 0},
        // 32-bit unsigned: beyond the signed 32-bit range
        {kFormatUInt32, 2147483648.0, 0x80000000},
        {kFormatUInt32, 4294967295.0, 0xFFFFFFFF},
        {kFormatUInt32, 4294967296.0, 0xFFFFFFFF},
        {kFormatUInt32, 1e20, 0xFFFFFFFF},
        {kFormatUInt32, -1.0, 0},
        {kFormatUInt32, -1e20, 0},
        {kFormatUInt32, nan, 0},
        // 64-bit two's complement: 2^63 - 1 is no double; from 2^63 up, saturated
        {kFormatInt64, 0x1p63, 0x7FFFFFFFFFFFFFFF},
        {kFormatInt64, 0x1p63 - 1024, 0x7FFFFFFFFFFFFC00},
        {kFormatInt64, inf, 0x7FFFFFFFFFFFFFFF},
        {kFormatInt64, -0x1p63, 0x8000000000000000},
        {kFormatInt64, -1e300, 0x8000000000000000},
        {kFormatInt64, 0x1p53 + 2, 0x0020000000000002},
        {kFormatInt64, -2.5, 0xFFFFFFFFFFFFFFFE},
        {kFormatInt64, nan, 0},
        // 64-bit unsigned
        {kFormatUInt64, 0x1p64, 0xFFFFFFFFFFFFFFFF},
        {kFormatUInt64, 0x1p64 - 2048, 0xFFFFFFFFFFFFF800},
        {kFormatUInt64, 0x1p63, 0x8000000000000000},
        {kFormatUInt64, inf, 0xFFFFFFFFFFFFFFFF},
        {kFormatUInt64, 0.99, 0},
        {kFormatUInt64, -1.0, 0},
        {kFormatUInt64, -inf, 0},
        {kFormatUInt64, nan, 0},
        // doubles: the bits themselves
        {kFormatIeeeDouble, -1975.2, Bits(-1975.2)},
        {kFormatIeeeDouble, -0.0, 0x8000000000000000},
        {kFormatIeeeDouble, inf, 0x7FF0000000000000},
        {kFormatIeeeDouble, 0x1p-1074, 1},
    };
    for (const auto& r : rows) {
        const int width = SegyRev2SampleBytes(r.format);
        for (bool bigEndianFile : {true, false}) {
            SCOPED_TRACE("format " + std::to_string(r.format) + " value " + std::to_string(r.in) +
                         (bigEndianFile ? " big-endian" : " little-endian"));
            std::vector<unsigned char> want = BigEndian(r.want, width);
            if (!bigEndianFile) std::reverse(want.begin(), want.end());
            // The value first, then a zero beyond `have`.
            std::vector<unsigned char> out(2 * static_cast<size_t>(width) + 1, 0xEE);
            segy::EncodeSamples(r.format, &r.in, 1, 2, bigEndianFile == kLittleHost, out.data());
            EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + width), want);
            EXPECT_EQ(std::vector<unsigned char>(out.begin() + width, out.end() - 1),
                      std::vector<unsigned char>(static_cast<size_t>(width), 0));
            EXPECT_EQ(out.back(), 0xEE); // nothing written past n samples
        }
    }
}

// NaNs written as doubles: a quiet one as it is, a signalling one quiet (as
// the decoder gives it), so that the plain round trip of format 6 behaves as
// that of format 5.
TEST(SampleEncode, DoubleNaNsComeOutQuiet) {
    const struct {
        uint64_t in, want;
    } rows[] = {
        {0x7FF800000000002Au, 0x7FF800000000002Au},
        {0xFFF8000000000000u, 0xFFF8000000000000u},
        {0x7FF0000000000001u, 0x7FF8000000000001u},
        {0xFFF4000000000000u, 0xFFFC000000000000u},
    };
    for (const auto& r : rows) {
        double in;
        std::memcpy(&in, &r.in, 8);
        uint64_t out = 0;
        segy::EncodeSamples(kFormatIeeeDouble, &in, 1, 1, false, &out);
        EXPECT_EQ(out, r.want) << std::hex << r.in;
    }
}

} // namespace
