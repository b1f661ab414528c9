// SPDX-License-Identifier: GPL-3.0-or-later
// The first pass's per-trace figures held at the narrowest exact width, and
// the median selected from them without a sorted copy: every peak reads back
// bit for bit, and the median is the element std::nth_element gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "helpers/RecordingFrontEnd.h"
#include "run/Cleaning.h"
#include "run/PeakMedian.h"
#include "run/PeakSeries.h"
#include "run/PeakStore.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double FromBits(std::uint64_t b) { return std::bit_cast<double>(b); }
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

PeakStore StoreOf(const std::vector<double>& peaks) {
    PeakStore s;
    for (const double p : peaks) s.Append(p, true);
    return s;
}

// What the run took as its median before the store: a copy of the peaks in
// trace order and nth_element at n / 2.
double NthElementMedian(std::vector<double> peaks) {
    const std::size_t mid = peaks.size() / 2;
    std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(mid), peaks.end());
    return peaks[mid];
}

TEST(PeakStore, EveryPeakReadsBackBitForBitAtTheNarrowestWidth) {
    struct Case {
        const char* what;
        double peak;
        bool wide; // a float does not give it back
    } cases[] = {
        {"zero", 0.0, false},
        {"negative zero", -0.0, false},
        {"an IEEE single's largest", FLT_MAX, false},
        {"a float denormal", std::numeric_limits<float>::denorm_min(), false},
        {"2^24, a 16-bit or 24-bit integer's kind", 16777216.0, false},
        {"2^31, |-2^31| of format 2", 2147483648.0, false},
        {"infinity (an IBM word beyond an IEEE single)", inf, false},
        {"a quiet NaN", nan, false},
        {"a negative NaN", -nan, false},
        {"2^24 + 1, a 32-bit integer's own", 16777217.0, true},
        {"2^31 - 1, format 2's largest", 2147483647.0, true},
        {"0.1, a double's own digits", 0.1, true},
        {"beyond float range", 1e300, true},
        {"a double denormal", std::numeric_limits<double>::denorm_min(), true},
        {"a NaN payload a float drops", FromBits(0x7ff8000000000001u), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeakStore s;
        s.Append(1.5, true);
        s.Append(c.peak, false);
        s.Append(3.0, true);
        EXPECT_EQ(s.Wide(), c.wide);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(Bits(s[0]), Bits(1.5));
        EXPECT_EQ(Bits(s[1]), Bits(c.peak));
        EXPECT_EQ(Bits(s[2]), Bits(3.0));
        EXPECT_TRUE(s.Verbatim(0));
        EXPECT_FALSE(s.Verbatim(1));
        EXPECT_TRUE(s.Verbatim(2));
        EXPECT_EQ(s.AnyUnordered(), std::isnan(c.peak) || (c.peak == 0.0 && std::signbit(c.peak)));
    }
}

// Widening in the middle of a line of several chunks: every peak before and
// after it, and every flag, as put in.
TEST(PeakStore, WideningMidLineKeepsEveryPeakAndFlag) {
    const std::size_t n = 3 * PeakStore::kChunk + 123;
    const std::size_t widenAt = PeakStore::kChunk + 7;
    std::vector<double> peaks(n);
    std::vector<bool> flags(n);
    PeakStore s;
    for (std::size_t i = 0; i < n; ++i) {
        peaks[i] = i == widenAt ? 2147483647.0 : static_cast<double>(i % 977) * 0.25;
        flags[i] = (i * 7919) % 3 == 0;
        s.Append(peaks[i], flags[i]);
        ASSERT_EQ(s.Wide(), i >= widenAt) << i;
    }
    ASSERT_EQ(s.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(Bits(s[i]), Bits(peaks[i])) << i;
        ASSERT_EQ(s.Verbatim(i), flags[i]) << i;
    }
    EXPECT_EQ(s.ToVector(), peaks);
    std::size_t seen = 0;
    s.ForEachChunk([&](auto chunk) {
        for (const auto v : chunk) ASSERT_EQ(static_cast<double>(v), peaks[seen++]);
    });
    EXPECT_EQ(seen, n);
    // A range of traces, within a chunk, across chunk ends, and past the end.
    const std::size_t k = PeakStore::kChunk;
    const std::pair<std::size_t, std::size_t> ranges[] = {
        {0, 0}, {5, 9}, {k - 3, k + 2}, {k - 1, 3 * k + 1}, {n - 2, n + 10}};
    for (const auto& [from, to] : ranges) {
        std::size_t at = from;
        s.ForEachChunk(from, to, [&](auto chunk) {
            for (const auto v : chunk) ASSERT_EQ(Bits(static_cast<double>(v)), Bits(peaks[at++])) << from;
        });
        EXPECT_EQ(at, std::min(to, n)) << from;
    }

    s.Clear();
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.Wide());
    s.Append(0.5, true);
    EXPECT_EQ(s[0], 0.5);
}

// What the run holds for a long line: about 4 bytes a trace while the peaks
// fit floats, about 8 once they do not; never peaks for twice the line (the
// flags, a bit a trace, may have room for twice as many).
TEST(PeakStore, HoldsAboutFourBytesATraceWhileNarrow) {
    const std::size_t n = 40 * PeakStore::kChunk;
    PeakStore s;
    for (std::size_t i = 0; i < n; ++i) s.Append(static_cast<double>(i % 30000), true);
    EXPECT_LE(s.Bytes(), n * 4 + n / 4 + PeakStore::kChunk * 4 + 4096);
    EXPECT_GE(s.Bytes(), n * 4);
    s.Append(16777217.0, true);
    EXPECT_LE(s.Bytes(), n * 8 + n / 4 + PeakStore::kChunk * 8 + 4096);
}

// The chart's series read from the store is the one made from the doubles,
// for a long line (cut to columns, across chunks, widened midway) and a
// short one, with zeros, NaN and infinity among the peaks.
TEST(PeakStore, ChartSeriesFromTheStoreIsTheSeriesOfItsPeaks) {
    std::mt19937_64 rng(7);
    for (const std::size_t n : {std::size_t{9}, 2 * PeakStore::kChunk + 501}) {
        std::vector<double> peaks(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto r = rng() % 1000;
            peaks[i] = r == 0 ? 0.0 : r == 1 ? nan : r == 2 ? inf : r < 20 ? 5e6 : static_cast<double>(r);
        }
        peaks[n / 2] = 0.1; // doubles from here on
        const PeakStore s = StoreOf(peaks);
        ASSERT_TRUE(s.Wide());
        for (const double threshold : {nan, 1000.0 * 100}) {
            EXPECT_EQ(MakePeakSeries(s, threshold).Serialize(), MakePeakSeries(peaks, threshold).Serialize())
                << n << " traces, threshold " << threshold;
        }
    }
}

// Sets where the order is tricky; each must give nth_element's element.
std::vector<std::vector<double>> TrickySets() {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double ftiny = std::numeric_limits<float>::denorm_min();
    return {
        {7},
        {4, 1},
        {1, 4},
        {4, 1, 3, 2},
        {5, 5, 5, 5, 5},
        {2, 2, 1, 1, 3, 3, 2},
        {0, 0, 0, 1, 2},
        {0, 0, 0, 0, 0, 0, 9e9, 9e9, 9e9},
        {0, 0},
        {1, inf, 2, inf},
        {inf, inf, inf},
        {tiny, 2 * tiny, 0, tiny, 3 * tiny},
        {ftiny, 0, ftiny, 2 * ftiny},
        {16777217.0, 16777216.0, 16777218.0},
        {0.1, 0.2, 0.30000000000000004, 0.3},
        {2147483647.0, 2147483648.0, 1.0, 2147483646.0},
        {1e300, 1e-300, 1.0, DBL_MAX, FLT_MAX},
        {3.0, 1.0, 2.0, 1.0000000000000002},
        {-1.0, 2.0, -3.0, 0.5, 0.0},
        {-inf, -1e300, -tiny, tiny},
    };
}

TEST(PeakMedian, SelectionGivesNthElementsMedianOnTrickySets) {
    for (const std::vector<double>& set : TrickySets()) {
        SCOPED_TRACE(::testing::PrintToString(set));
        const PeakStore s = StoreOf(set);
        ASSERT_FALSE(s.AnyUnordered());
        EXPECT_EQ(Bits(MedianPeak(s)), Bits(NthElementMedian(set)));
        std::vector<double> sorted = set;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < set.size(); ++k) {
            const std::optional<double> v = SelectByBits(s, k);
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(Bits(*v), Bits(sorted[k])) << "k = " << k;
        }
        EXPECT_FALSE(SelectByBits(s, set.size()).has_value());
    }
}

// A line of more peaks than a counting pass has buckets (65536) is selected
// by those passes, a shorter one from a copy of its keys: both give the
// element of the sorted peaks, on the same tricky sets, repeated to a long
// line.
TEST(PeakMedian, LongLinesGiveTheSameElementAsShortOnes) {
    for (const std::vector<double>& set : TrickySets()) {
        SCOPED_TRACE(::testing::PrintToString(set));
        std::vector<double> line;
        while (line.size() <= 65536) line.insert(line.end(), set.begin(), set.end());
        const PeakStore s = StoreOf(line);
        EXPECT_EQ(Bits(MedianPeak(s)), Bits(NthElementMedian(line)));
        std::vector<double> sorted = line;
        std::sort(sorted.begin(), sorted.end());
        for (const std::size_t k : {std::size_t{0}, line.size() / 3, line.size() / 2, line.size() - 1}) {
            const std::optional<double> v = SelectByBits(s, k);
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(Bits(*v), Bits(sorted[k])) << "k = " << k;
        }
    }
}

// Where nth_element's answer is not defined by the values alone (a NaN, or
// -0.0 beside 0.0), the selection declines and the median is nth_element's
// own on the peaks in trace order.
TEST(PeakMedian, UnorderedPeaksGetNthElementItself) {
    const std::vector<std::vector<double>> sets = {
        {nan, 1, 2}, {1, nan, nan, nan, 2}, {3, 1, nan, 2}, {-nan, 5, 0}, {-0.0, 0.0, -0.0, 1.0}, {0.0, -0.0, 2.0},
        {-0.0},
    };
    for (const std::vector<double>& set : sets) {
        SCOPED_TRACE(::testing::PrintToString(set));
        const PeakStore s = StoreOf(set);
        EXPECT_TRUE(s.AnyUnordered());
        EXPECT_FALSE(SelectByBits(s, set.size() / 2).has_value());
        EXPECT_EQ(Bits(MedianPeak(s)), Bits(NthElementMedian(set)));
    }
    EXPECT_TRUE(std::isnan(MedianPeak(PeakStore())));
}

TEST(PeakMedian, RandomLinesGiveNthElementsMedian) {
    std::mt19937_64 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = round < 250 ? 1 + rng() % 300 : 1 + rng() % (3 * PeakStore::kChunk);
        std::vector<double> peaks(n);
        const int kind = round % 5;
        for (double& p : peaks) {
            switch (kind) {
            case 0: p = static_cast<double>(rng() % 8); break; // many ties, zeros
            case 1:
                p = static_cast<double>(static_cast<float>(std::ldexp(double(rng() % 1000), int(rng() % 200) - 100)));
                break;                                                              // floats over a wide range
            case 2: p = static_cast<double>(rng() % 4294967296u); break;            // 32-bit magnitudes: doubles
            case 3: p = FromBits(rng() & 0x7fefffffffffffffu); break;               // any finite non-negative double
            default: p = rng() % 3 == 0 ? 0.0 : static_cast<double>(rng() % 65536); // dead majority at times
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " peaks");
        const PeakStore s = StoreOf(peaks);
        ASSERT_EQ(Bits(MedianPeak(s)), Bits(NthElementMedian(peaks)));
        const std::size_t k = rng() % n;
        std::vector<double> sorted = peaks;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
        ASSERT_EQ(Bits(*SelectByBits(s, k)), Bits(sorted[k]));
    }
}

// A format 2 line of 32-bit magnitudes only a double holds: the run's
// median, threshold and zeroing are those of the exact peaks, and its
// chart gets them exactly.
TEST(PeakMedian, ThirtyTwoBitLineKeepsItsExactPeaks) {
    const std::vector<double> peaks = {2147483647, 16777217, 16777219, 16777221, 1677722300, 16777223, 16777225};
    fixture::Recipe r;
    r.format = kFormatInt32;
    for (const double p : peaks) r.traces.push_back({p, -1, 0, 3});
    fixture::TempDir dir;
    fixture::WriteFile(dir / "in.sgy", fixture::Build(r));
    RecordingFrontEnd ui;
    ui.chosen = {(dir / "in.sgy").string()};
    {
        WorkingDirectory cd(dir.path());
        ASSERT_TRUE(ui.Run());
    }
    ASSERT_EQ(ui.cleaned.size(), 1u);
    EXPECT_EQ(ui.chart, peaks);
    // Floats would have made the median 16777224. The peak equal to the
    // threshold stays; the one above it goes.
    EXPECT_EQ(ui.cleaned[0].medianPeak, 16777223.0);
    EXPECT_EQ(ui.cleaned[0].threshold, 1677722300.0);
    EXPECT_EQ(ui.cleaned[0].tracesZeroed, 1);
    ASSERT_EQ(ui.cleaned[0].zeroedTraces.size(), 1u);
    EXPECT_EQ(ui.cleaned[0].zeroedTraces[0].position, 1);
}

} // namespace
