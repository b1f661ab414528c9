// SPDX-License-Identifier: GPL-3.0-or-later
// The running median of a line's peaks: at every trace, the peak a stable
// sort of its window (cut at the ends of the line) puts at n / 2, with NaN
// above +infinity and -0.0 equal to 0.0, bit for bit; and the whole-file
// median where the window is the whole line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "run/PeakMedian.h"
#include "run/PeakStore.h"
#include "run/RunningMedian.h"

using namespace sondrel;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

PeakStore StoreOf(const std::vector<double>& peaks) {
    PeakStore s;
    for (const double p : peaks) s.Append(p, true);
    return s;
}

// The order written out on its own: NaN above everything, the rest as <
// compares them (so -0.0 and 0.0 are equal).
bool OrderLess(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Each trace's window copied, sorted stably (equal peaks stay in trace
// order) and read at n / 2.
std::vector<double> BruteForce(const std::vector<double>& peaks, std::size_t window) {
    const std::size_t half = window / 2;
    std::vector<double> out;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const std::size_t first = i > half ? i - half : 0;
        const std::size_t last = std::min(peaks.size() - 1, i + half);
        std::vector<double> w(peaks.begin() + static_cast<std::ptrdiff_t>(first),
                              peaks.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        std::stable_sort(w.begin(), w.end(), OrderLess);
        out.push_back(w[w.size() / 2]);
    }
    return out;
}

std::vector<double> Running(const PeakStore& store, std::size_t window) {
    RunningMedian m(store, window);
    std::vector<double> out;
    for (std::size_t i = 0; i < store.size(); ++i) out.push_back(m.Next());
    return out;
}

// Each trace's median against the brute force's, bit for bit.
void ExpectSameBits(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(Bits(got[i]), Bits(want[i])) << "trace " << i << ": " << got[i] << " for " << want[i];
    }
}

// Lines of the kinds the cleaner meets, and the ones that test the order.
enum class Kind { Level, FewValues, DeadStretches, Unordered };

std::vector<double> Line(Kind kind, std::size_t n, std::mt19937_64& rng) {
    std::normal_distribution<double> level(1000.0, 40.0);
    std::vector<double> peaks(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = rng() % 100;
        double p = static_cast<float>(level(rng)); // a float holds it: the store stays narrow
        switch (kind) {
        case Kind::Level: p = r < 3 ? static_cast<float>(p * 50) : p; break;
        case Kind::FewValues: p = static_cast<double>(r % 4); break;
        case Kind::DeadStretches: p = (i / 7) % 3 == 0 ? 0.0 : r < 5 ? inf : p; break;
        case Kind::Unordered: {
            const double odd[] = {nan, -nan, -0.0, 0.0, inf};
            p = r < 25 ? odd[r % 5] : r < 30 ? 1000.0 : p;
            break;
        }
        }
        peaks[i] = p;
    }
    return peaks;
}

TEST(RunningMedian, MatchesTheBruteForceAtEveryTraceOfRandomLines) {
    const Kind kinds[] = {Kind::Level, Kind::FewValues, Kind::DeadStretches, Kind::Unordered};
    for (const std::size_t window : {5u, 7u, 51u, 1001u}) {
        const std::size_t lengths[] = {0, 1, 2, 4, 5, 6, window - 1, window, window + 1, 1000};
        for (const std::uint64_t seed : {1u, 2u, 3u}) {
            for (const Kind kind : kinds) {
                for (const std::size_t n : lengths) {
                    for (const bool wide : {false, true}) {
                        SCOPED_TRACE("N " + std::to_string(window) + ", seed " + std::to_string(seed) + ", kind " +
                                     std::to_string(static_cast<int>(kind)) + ", " + std::to_string(n) + " traces, " +
                                     (wide ? "wide" : "narrow"));
                        std::mt19937_64 rng(seed * 1000 + n);
                        std::vector<double> peaks = Line(kind, n, rng);
                        // Doubles from a trace in the middle: a peak a float does not hold.
                        if (wide && n > 0) peaks[n / 2] = seed == 1 ? 1e300 : seed == 2 ? 0.1 : 16777217.0;
                        const PeakStore store = StoreOf(peaks);
                        ASSERT_EQ(store.Wide(), wide && n > 0);
                        ExpectSameBits(Running(store, window), BruteForce(peaks, window));
                    }
                }
            }
        }
    }
}

// Past the first chunk of the store, widened midway.
TEST(RunningMedian, MatchesTheBruteForceAcrossTheStoresChunks) {
    std::mt19937_64 rng(11);
    for (const bool wide : {false, true}) {
        std::vector<double> peaks = Line(Kind::Level, PeakStore::kChunk + 300, rng);
        if (wide) peaks[PeakStore::kChunk - 10] = 0.1;
        const PeakStore store = StoreOf(peaks);
        ASSERT_EQ(store.Wide(), wide);
        ExpectSameBits(Running(store, 51), BruteForce(peaks, 51));
    }
}

// Lines long enough that the window passes through many sorted blocks, of
// short windows (blocks sorted several at a time) and of one long enough to
// be sorted alone, with every kind of line.
TEST(RunningMedian, MatchesTheBruteForceOverManyBlocks) {
    for (const std::size_t window : {5u, 51u, 201u, 513u}) {
        for (const Kind kind : {Kind::Level, Kind::FewValues, Kind::DeadStretches, Kind::Unordered}) {
            for (const bool wide : {false, true}) {
                SCOPED_TRACE("N " + std::to_string(window) + ", kind " + std::to_string(static_cast<int>(kind)) +
                             (wide ? ", wide" : ", narrow"));
                std::mt19937_64 rng(window);
                std::vector<double> peaks = Line(kind, 3300, rng);
                if (wide) peaks[1700] = 0.1;
                ExpectSameBits(Running(StoreOf(peaks), window), BruteForce(peaks, window));
            }
        }
    }
}

// Medians worked out by hand, so the rule itself (the window cut at the
// ends, the upper middle of an even count, NaN above infinity) is checked
// apart from the brute force.
TEST(RunningMedian, GivesTheMediansWorkedOutByHand) {
    struct Case {
        const char* what;
        std::vector<double> peaks;
        std::size_t window;
        std::vector<double> medians;
    } cases[] = {
        // Windows of 3, 4, 5, 5, 5, 4, 3 traces.
        {"cut at both ends", {5, 1, 4, 2, 3, 9, 0}, 5, {4, 4, 3, 3, 3, 3, 3}},
        {"a spike passes through", {1, 1, 1, 1, 100, 1, 1, 1, 1}, 5, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // The even windows at the ends give their upper middle.
        {"rising", {1, 2, 3, 4, 5, 6, 7, 8}, 5, {2, 3, 3, 4, 5, 6, 7, 7}},
        {"falling", {8, 7, 6, 5, 4, 3, 2, 1}, 5, {7, 7, 6, 5, 4, 3, 3, 2}},
        {"NaN above infinity", {nan, nan, inf, 1}, 5, {nan, nan, nan, inf}},
        {"a line shorter than the window: its median at every trace", {3, nan, 1, 2}, 7, {3, 3, 3, 3}},
        {"dead traces", {0, 0, 0, 7, 8, 9, 0, 0, 0}, 5, {0, 0, 0, 7, 7, 7, 0, 0, 0}},
        // Below zero the order keys are the bits turned over: held as floats,
        // and as doubles (-0.1 is no float).
        {"negative", {-3, -1, -inf, -2, 5, -0.5, -4}, 5, {-3, -2, -2, -1, -2, -0.5, -0.5}},
        {"negative, held as doubles", {-0.1, -1e300, 2, -3, 1}, 5, {-0.1, -0.1, -0.1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameBits(Running(StoreOf(c.peaks), c.window), c.medians);
    }
}

// Where the window is the whole line, the median is the whole file's.
TEST(RunningMedian, AWindowOfTheWholeLineGivesTheWholeFileMedian) {
    std::mt19937_64 rng(5);
    for (const std::size_t n : {1u, 2u, 3u, 26u}) {
        for (const Kind kind : {Kind::Level, Kind::FewValues, Kind::DeadStretches}) {
            const PeakStore store = StoreOf(Line(kind, n, rng));
            const double whole = MedianPeak(store);
            RunningMedian m(store, 51);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(Bits(m.Next()), Bits(whole)) << n << " traces, trace " << i;
        }
    }
}

// -0.0 and 0.0 are one value, ranked by trace: the window's median is the
// sign of the trace a stable sort puts there.
TEST(RunningMedian, EqualZerosOfEitherSignAreRankedByTrace) {
    const PeakStore store = StoreOf({-0.0, 0.0, -0.0, 0.0, 0.0});
    // Windows [0, 2], [0, 3], [0, 4], [1, 4], [2, 4]: the ones at position n / 2.
    ExpectSameBits(Running(store, 5), {0.0, -0.0, -0.0, 0.0, 0.0});
}

TEST(RunningMedian, GivesNaNPastTheLastTrace) {
    const PeakStore empty;
    RunningMedian none(empty, 5);
    EXPECT_TRUE(std::isnan(none.Next()));

    const PeakStore two = StoreOf({2, 1});
    RunningMedian m(two, 5);
    EXPECT_EQ(m.Next(), 2);
    EXPECT_EQ(m.Next(), 2);
    EXPECT_TRUE(std::isnan(m.Next()));
    EXPECT_TRUE(std::isnan(m.Next()));
}

} // namespace
