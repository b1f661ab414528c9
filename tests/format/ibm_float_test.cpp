// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "format/IbmFloat.h"

namespace {

uint32_t ToIeee(uint32_t ibm) {
    uint32_t out = 0;
    ibm2ieee(&out, &ibm, 1);
    return out;
}

uint32_t ToIbm(uint32_t ieee) {
    uint32_t out = 0;
    ieee2ibm(&out, &ieee, 1);
    return out;
}

// Independent decoding of an IBM word in double precision (exact: 24-bit
// fraction times a power of two inside double's range).
double IbmValue(uint32_t w) {
    const double f = static_cast<double>(w & 0x00ffffffu);
    const int e = static_cast<int>((w >> 24) & 0x7f);
    const double v = std::ldexp(f, 4 * (e - 64) - 24);
    return (w & 0x80000000u) ? -v : v;
}

struct Vector {
    uint32_t in;
    uint32_t out;
};

TEST(IbmToIeee, ListedVectors) {
    const Vector cases[] = {
        {0x41100000, 0x3F800000},                           // 1.0
        {0xC276A000, 0xC2ED4000},                           // -118.625
        {0x42640000, 0x42C80000},                           // 100.0
        {0x80000000, 0x80000000},                           // negative zero
        {0x41000000, 0x00000000},                           // zero fraction with an exponent
        {0x21100000, 0x00200000},                           // subnormal, exact
        {0x20FFFFFF, 0x001FFFFF},                           // subnormal, low bit lost
        {0x1B100000, 0x00000000},                           // below the subnormal range
        {0x7FFFFFFF, 0x7F7FFFFF},                           // overflow keeps the sign, exponent 254
        {0xFFFFFFFF, 0xFF7FFFFF}, {0x61100000, 0x7F400000}, // exactly 2^128
        {0x40100000, 0x3D800000},                           // unnormalised fraction 1/16 * 16^0
        {0x00000001, 0x00000000},
    };
    for (const auto& c : cases) EXPECT_EQ(ToIeee(c.in), c.out) << std::hex << c.in;
}

TEST(IeeeToIbm, ListedVectors) {
    const Vector cases[] = {
        {0x3F800000, 0x41100000},                           // 1.0
        {0xC0000000, 0xC1200000},                           // -2.0
        {0x40400000, 0x41300000},                           // 3.0
        {0x80000000, 0x80000000},                           // negative zero
        {0x00000000, 0x00000000}, {0x7F800000, 0x7FFFFFFF}, // +infinity
        {0xFF800000, 0xFFFFFFFF},                           // -infinity
        {0x7FC00000, 0x7FFFFFFF},                           // NaN
        {0x00000001, 0x1B800000},                           // smallest subnormal
        {0x3DCCCCCD, 0x40199999},                           // 0.1 truncates
    };
    for (const auto& c : cases) EXPECT_EQ(ToIbm(c.in), c.out) << std::hex << c.in;
}

// Every IBM word whose value is an IEEE normal converts exactly; the
// normalised ones also come back bit for bit.
TEST(IbmToIeee, NormalRangeExactAndRoundTrips) {
    std::mt19937 rng(7);
    std::vector<uint32_t> words;
    for (uint32_t e = 0; e < 128; ++e) {
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t base = (s << 31) | (e << 24);
            for (uint32_t f : {0x000001u, 0x0FFFFFu, 0x100000u, 0x7FFFFFu, 0x800000u, 0xFFFFFFu})
                words.push_back(base | f);
            for (int k = 0; k < 300; ++k) words.push_back(base | (rng() & 0x00FFFFFFu));
        }
    }
    std::vector<uint32_t> out(words.size());
    ibm2ieee(out.data(), words.data(), static_cast<int>(words.size()));
    size_t normals = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const double v = IbmValue(words[i]);
        const double a = std::fabs(v);
        if (a < 0x1p-126 || a >= 0x1p128) continue;
        ++normals;
        ASSERT_EQ(static_cast<double>(std::bit_cast<float>(out[i])), v) << std::hex << words[i];
        if ((words[i] & 0x00F00000u) != 0) {
            ASSERT_EQ(ToIbm(out[i]), words[i]) << std::hex << words[i];
        }
    }
    EXPECT_GT(normals, 30000u);
}

// ieee2ibm truncates onto the IBM grid: the result is normalised, has the
// input's sign and lies within one IBM step below the input's magnitude.
TEST(IeeeToIbm, TruncatesOntoTheIbmGrid) {
    std::mt19937 rng(11);
    for (int k = 0; k < 200000; ++k) {
        uint32_t w = rng();
        const uint32_t x = (w >> 23) & 0xff;
        if (x == 0 || x == 255) continue;
        const double v = std::bit_cast<float>(w);
        const uint32_t ibm = ToIbm(w);
        ASSERT_NE(ibm & 0x00F00000u, 0u);
        ASSERT_EQ(ibm & 0x80000000u, w & 0x80000000u);
        const double got = std::fabs(IbmValue(ibm));
        const int e = static_cast<int>((ibm >> 24) & 0x7f);
        const double step = std::ldexp(1.0, 4 * (e - 64) - 24);
        ASSERT_LE(got, std::fabs(v));
        ASSERT_LT(std::fabs(v) - got, step);
    }
}

// The block conversion gives the same words whether a block takes the fast
// path or falls back, and whether it converts in place or not.
TEST(IbmToIeee, MixedBlocksInPlaceMatchWordByWord) {
    std::mt19937 rng(3);
    std::vector<uint32_t> words(1000);
    for (auto& w : words) w = 0x40000000u | (rng() & 0x80FFFFFFu);
    words[70] = 0x7FFFFFFF; // forces the exact path for one block
    words[500] = 0x21100000;
    std::vector<uint32_t> single(words.size());
    for (size_t i = 0; i < words.size(); ++i) single[i] = ToIeee(words[i]);
    std::vector<uint32_t> inPlace = words;
    ibm2ieee(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()));
    EXPECT_EQ(inPlace, single);
    EXPECT_EQ(single[70], 0x7F7FFFFFu);

    std::vector<uint32_t> back = single;
    back[3] = 0x00000000; // signed zeros stay on the fast path
    back[4] = 0x80000000;
    back[900] = 0x00000001; // a subnormal sends its block to the exact path
    ieee2ibm(back.data(), back.data(), static_cast<int>(back.size()));
    single[3] = 0x00000000;
    single[4] = 0x80000000;
    single[900] = 0x00000001;
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], ToIbm(single[i]));
}

TEST(IbmFloat, NonPositiveCountDoesNothing) {
    uint32_t a = 0x41100000, b = 0xDEADBEEF;
    ibm2ieee(&b, &a, 0);
    ieee2ibm(&b, &a, -3);
    EXPECT_EQ(b, 0xDEADBEEFu);
}

} // namespace
