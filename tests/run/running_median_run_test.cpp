// SPDX-License-Identifier: GPL-3.0-or-later
// A threshold that follows the line: on lines whose level moves (a gain
// ramp, shot gathers whose level falls with offset) a running median zeroes
// exactly the spike traces, where the whole file's median cuts real
// arrivals; on a steady line it zeroes what the whole-file median zeroes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "helpers/ReadBack.h"
#include "helpers/RecordingFrontEnd.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

// A line: each trace's peak, and its field record (bytes 9-12).
struct Line {
    std::vector<double> peaks;
    std::vector<int32_t> fieldRecords;
    std::set<long> spikes; // 1-based positions
};

// Level along the line times a little jitter, with spikes of 1000 x the
// local level at the positions given.
Line Shaped(std::size_t n, const std::function<double(std::size_t)>& level, const std::set<long>& spikes,
            const std::function<int32_t(std::size_t)>& record, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(0.8, 1.25);
    Line l;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = level(i) * jitter(rng);
        l.peaks.push_back(spikes.contains(static_cast<long>(i) + 1) ? v * 1000.0 : v);
        l.fieldRecords.push_back(record(i));
    }
    l.spikes = spikes;
    return l;
}

// The positions a run zeroed in the one file it cleaned.
std::set<long> Zeroed(const TempDir& dir, const Line& line, std::size_t window, double factor = 100.0) {
    Recipe s;
    s.format = kFormatIeeeFloat;
    for (double p : line.peaks) s.traces.push_back({p / 4, -p / 2, 0.0, p});
    s.editHeader = [&](int k, SegyHeaderType& h) { h.FieldRecord = line.fieldRecords[static_cast<size_t>(k)]; };
    fixture::WriteFile(dir / "line.sgy", fixture::Build(s));
    RecordingFrontEnd ui;
    ui.navFix = false;
    ui.chosen = {(dir / "line.sgy").string()};
    CleaningOptions options;
    options.thresholdFactor = factor;
    options.runningMedian = window;
    EXPECT_TRUE(ui.Run(options, dir.path().string()));
    EXPECT_EQ(ui.cleaned.size(), 1u);
    std::set<long> zeroed;
    if (ui.cleaned.empty()) return zeroed;
    for (const ZeroedTrace& z : ui.cleaned[0].zeroedTraces) zeroed.insert(z.position);
    // The output holds exactly those traces zeroed.
    const fixture::TracesRead out = fixture::ReadAllTraces(dir / "line_cln.sgy");
    EXPECT_EQ(out.samples.size(), line.peaks.size());
    for (size_t k = 0; k < out.samples.size(); ++k) {
        const bool allZero = out.samples[k] == std::vector<double>(4, 0.0);
        EXPECT_EQ(allZero, zeroed.contains(static_cast<long>(k) + 1) || line.peaks[k] == 0.0) << k;
    }
    return zeroed;
}

} // namespace

TEST(RunningMedianRun, OnLinesWhoseLevelMovesExactlyTheSpikesGo) {
    struct Case {
        const char* what;
        Line line;
        std::size_t window;
    } cases[] = {
        // The gain rises 10^5 along 3000 traces.
        {"a gain ramp",
         Shaped(
             3000, [](std::size_t i) { return std::pow(10.0, 5.0 * static_cast<double>(i) / 3000.0); },
             {7, 400, 401, 1500, 2999, 3000}, [](std::size_t) { return 1; }),
         51},
        // 20 shots of 48 channels, the far traces 10^4.5 below the near ones.
        // (A spike on a gather's very last trace, beside the next gather's
        // near traces, can be the median of its own window: more than half
        // of that window is either far traces below it or near traces above.)
        {"shot gathers whose level falls with offset",
         Shaped(
             960, [](std::size_t i) { return std::pow(10.0, 4.5 * (1.0 - static_cast<double>(i % 48) / 47.0)); },
             {1, 2, 50, 97, 300, 333, 475, 700, 701, 959}, [](std::size_t i) { return static_cast<int32_t>(i / 48); }),
         15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir whole, running;
        const std::set<long> byWhole = Zeroed(whole, c.line, 0);
        EXPECT_EQ(Zeroed(running, c.line, c.window), c.line.spikes);
        // The whole file's median cut real arrivals there besides the spikes.
        EXPECT_GT(byWhole.size(), c.line.spikes.size() + 20);
    }
}

TEST(RunningMedianRun, OnASteadyLineTheSameTracesAsTheWholeFileMedian) {
    const Line steady = Shaped(
        2000, [](std::size_t) { return 300.0; }, {3, 250, 252, 1999}, [](std::size_t i) { return int32_t(i); });
    for (std::size_t window : {5, 7, 51, 1001}) {
        SCOPED_TRACE(window);
        TempDir a, b;
        EXPECT_EQ(Zeroed(a, steady, window), Zeroed(b, steady, 0));
    }
}

// Beside a dead stretch the window's median is 0: those traces are not
// zeroed, as on a dead line; the spikes elsewhere still go.
TEST(RunningMedianRun, BesideADeadStretchNothingIsZeroed) {
    Line line = Shaped(
        300, [](std::size_t) { return 50.0; }, {20, 280}, [](std::size_t) { return 1; });
    for (std::size_t i = 100; i < 160; ++i) line.peaks[i] = 0.0;
    line.peaks[130] = 1e6; // a spike in the middle of the dead stretch: its window's median is 0
    line.peaks[101] = 7.0; // a live trace beside it, in a dead window
    TempDir dir;
    EXPECT_EQ(Zeroed(dir, line, 11), (std::set<long>{20, 280}));
}

// Each zeroed trace's row gives its own median and threshold; the summary
// keeps the whole file's and says the rule.
TEST(RunningMedianRun, EveryZeroedTraceCarriesItsOwnThreshold) {
    const Line ramp = Shaped(
        500, [](std::size_t i) { return 10.0 + static_cast<double>(i); }, {100, 400}, [](std::size_t) { return 1; });
    TempDir dir;
    Recipe s;
    s.format = kFormatIeeeFloat;
    for (double p : ramp.peaks) s.traces.push_back({p / 4, -p / 2, 0.0, p});
    fixture::WriteFile(dir / "r.sgy", fixture::Build(s));
    RecordingFrontEnd ui;
    ui.chosen = {(dir / "r.sgy").string()};
    CleaningOptions options;
    options.thresholdFactor = 3.0;
    options.runningMedian = 21;
    ASSERT_TRUE(ui.Run(options, dir.path().string()));
    ASSERT_EQ(ui.cleaned.size(), 1u);
    const CleanedFileSummary& sum = ui.cleaned[0];
    EXPECT_EQ(sum.runningMedian, 21u);
    ASSERT_EQ(sum.zeroedTraces.size(), 2u);
    for (const ZeroedTrace& z : sum.zeroedTraces) {
        // The median of the 21 peaks around it, brute force.
        std::vector<double> window;
        const long i = z.position - 1;
        for (long k = std::max(0L, i - 10); k <= std::min(499L, i + 10); ++k)
            window.push_back(static_cast<float>(ramp.peaks[size_t(k)])); // as stored
        std::sort(window.begin(), window.end());
        EXPECT_EQ(z.median, window[window.size() / 2]) << z.position;
        EXPECT_EQ(z.threshold, 3.0 * z.median) << z.position;
    }
    EXPECT_NE(sum.zeroedTraces[0].threshold, sum.zeroedTraces[1].threshold);
    // The chart's threshold follows the line: a curve, no single value.
    EXPECT_TRUE(std::isnan(sum.chart.threshold));
    ASSERT_EQ(sum.chart.thresholdCurve.size(), 500u);
    EXPECT_LT(sum.chart.thresholdCurve.front().high, sum.chart.thresholdCurve.back().low);
    EXPECT_EQ(sum.chart.zeroed.size(), 2u);
}
