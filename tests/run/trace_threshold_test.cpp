// SPDX-License-Identifier: GPL-3.0-or-later
// One trace's running-median threshold, as the window's readout shows it:
// the same median, bit for bit, as the run's RunningMedian gives that trace
// (the readout must not show a threshold the run did not use), and no
// threshold where the window's median is 0 or NaN.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "run/PeakStore.h"
#include "run/RunningMedian.h"
#include "run/TraceThreshold.h"

using namespace sondrel;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TraceThreshold, EachTracesMedianIsTheRunningMediansBitForBit) {
    std::mt19937 rng(7);
    std::lognormal_distribution<double> level(3.0, 1.0);
    std::vector<double> noise(700);
    for (double& p : noise) p = level(rng);
    // A gather's rising gain, and the peaks whose order is not <'s: NaN,
    // -0.0 beside 0.0, ties, infinity.
    std::vector<double> gather;
    for (int k = 0; k < 300; ++k) gather.push_back((k % 60) * 10.0 + (k % 7));
    const std::vector<double> odd = {0.0, -0.0, nan, 5.0, 5.0, inf, -0.0, 0.0, nan, nan, 3.0, 5.0, 0.0, 1.0};
    const struct {
        const char* name;
        std::vector<double> peaks;
        std::size_t window;
    } cases[] = {
        {"noise, 51", noise, 51}, {"noise, 5", noise, 5},           {"gather, 51", gather, 51}, {"order, 5", odd, 5},
        {"order, 7", odd, 7},     {"line shorter than N", odd, 51}, {"one trace", {4.0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeakStore store;
        for (double p : c.peaks) store.Append(p, true);
        RunningMedian running(store, c.window);
        for (std::size_t i = 0; i < store.size(); ++i) {
            const double want = running.Next();
            const double got = MedianAround(store, i, c.window);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << "trace " << i;
        }
        EXPECT_TRUE(std::isnan(MedianAround(store, store.size(), c.window))); // past the line
    }
}

TEST(TraceThreshold, TheThresholdIsTheMedianTimesTheFactorOrNone) {
    PeakStore store;
    for (double p : {0.0, 0.0, 0.0, 9.0, 2.0, 3.0, 4.0, 5.0, 6.0}) store.Append(p, true);
    CleaningOptions options;
    options.runningMedian = 5;
    options.thresholdFactor = 10.0;
    // Trace 0's window is traces 0-2: all 0, nothing can be cut there.
    EXPECT_TRUE(std::isnan(ThresholdAround(store, 0, options)));
    // Trace 6's window is traces 4-8 (2, 3, 4, 5, 6): median 4.
    EXPECT_EQ(ThresholdAround(store, 6, options), 40.0);
}

} // namespace
