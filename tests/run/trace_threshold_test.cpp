// SPDX-License-Identifier: GPL-3.0-or-later
// One trace's running-median threshold, as the window's readout shows it:
// the same median, bit for bit, as the run's RunningMedian gives that trace
// (the readout must not show a threshold the run did not use), and no
// threshold where the window's median is 0 or NaN; where the peaks are not
// held, the same threshold from the window's peaks read again from the file,
// however the pointer moves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "run/PeakStore.h"
#include "run/RunningMedian.h"
#include "run/TraceFacts.h"
#include "run/TraceThreshold.h"
#include "support/SegyFixture.h"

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

// A line whose peaks the window no longer holds: each trace's threshold
// from its window's peaks read again through the file equals the one from
// the whole line's peaks, as the pointer sweeps forward, back, jumps far and
// comes near the line's ends; a window too wide to read at once gives none.
TEST(TraceThreshold, AWindowReadAgainGivesTheHeldThreshold) {
    std::mt19937 rng(5);
    std::lognormal_distribution<double> level(2.0, 1.0);
    fixture::Recipe s;
    std::vector<double> peaks;
    for (int k = 0; k < 900; ++k) {
        // Some peaks alike, some zero, a few spikes.
        double p = k % 13 == 0 ? 8.0 : k % 29 == 0 ? 0.0 : static_cast<float>(level(rng));
        if (k % 97 == 5) p = 1.0e5;
        peaks.push_back(p);
        s.traces.push_back({p / 4, -p, 0.0, p / 2});
    }
    fixture::TempDir dir;
    fixture::WriteFile(dir / "line.sgy", fixture::Build(s));
    const std::shared_ptr<const PeakStore> held = PeakStore::Of(peaks);

    std::vector<std::size_t> path;
    for (std::size_t k = 0; k < 120; ++k) path.push_back(k);                   // forward from the start
    for (std::size_t k = 400; k > 300; --k) path.push_back(k);                 // back
    for (std::size_t k : {899u, 0u, 450u, 880u, 20u, 898u}) path.push_back(k); // far jumps, the ends
    for (const std::size_t window : {5u, 51u, 301u}) {
        SCOPED_TRACE(window);
        CleaningOptions options;
        options.runningMedian = window;
        options.thresholdFactor = 3.0;
        TraceFactsReader reader;
        ASSERT_TRUE(reader.Open((dir / "line.sgy").string())) << reader.Error();
        WindowThreshold readAgain;
        for (const std::size_t k : path) {
            const std::optional<double> got = readAgain.At(reader, k, peaks.size(), options);
            ASSERT_TRUE(got.has_value()) << "trace " << k;
            const double want = ThresholdAround(*held, k, options);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(want)) << "trace " << k;
        }
        EXPECT_FALSE(readAgain.At(reader, peaks.size(), peaks.size(), options).has_value()); // past the line
    }
    CleaningOptions wide;
    wide.runningMedian = 2 * WindowThreshold::kMostReads + 1;
    WindowThreshold readAgain;
    fixture::Recipe longer;
    longer.traces.assign(WindowThreshold::kMostReads + 10, std::vector<double>{1.0, 2.0});
    fixture::WriteFile(dir / "long.sgy", fixture::Build(longer));
    TraceFactsReader longReader;
    ASSERT_TRUE(longReader.Open((dir / "long.sgy").string()));
    EXPECT_FALSE(readAgain.At(longReader, WindowThreshold::kMostReads + 5, longer.traces.size(), wide).has_value());
}

} // namespace
