// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chart/ChartReduction.h"

namespace {

using sondrel::ChartPoint;
using sondrel::LogAxisSpan;
using sondrel::LogSpanFor;
using sondrel::MakePeakSeries;
using sondrel::PeakSeries;
using sondrel::ReduceLine;
using sondrel::ReducePeaks;

// Infinite and NaN peaks are fed to LogSpanFor and Place to check that they get room on the axis
// or are clamped onto it.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One expected axis: a label for SCOPED_TRACE, the input peaks, and the lowDecade, highDecade and
// labelStep that LogSpanFor must give for them.
struct SpanCase {
    const char* what;
    std::vector<double> peaks;
    int low, high, step;
};

// As the cases expect, the span runs from the smallest positive peak's decade rounded down to the
// largest's rounded up, with at least one decade. For {300, 5e4, 7e2} that is 10^2..10^5; a zero
// lowers the bottom by one decade and an infinity raises the top by one.
TEST(LogSpan, DecadesAroundThePeaksWithRoomForZerosAndInfinities) {
    const std::vector<SpanCase> cases = {
        {"empty file", {}, 0, 1, 1},
        {"all zero", {0, 0, 0}, 0, 1, 1},
        {"one value on a decade", {100}, 2, 3, 1},
        {"within one decade", {3, 4, 5}, 0, 1, 1},
        {"several decades", {300, 5e4, 7e2}, 2, 5, 1},
        {"zeros go a decade below", {300, 0, 5e4}, 1, 5, 1},
        {"smallest on a decade, with zero", {1, 0, 10}, -1, 1, 1},
        {"infinity goes a decade above", {300, inf, 5e4}, 2, 6, 1},
        {"only zeros and infinities", {0, inf}, 0, 2, 1},
        {"NaN and negatives count as zero", {nan, -5, 20, 30}, 0, 2, 1},
        {"fractions", {0.002, 0.09}, -3, -1, 1},
        {"subnormal peak stays representable", {5e-324, 1}, -323, 0, 41},
        {"largest doubles", {1e300, 1.7e308}, 300, 308, 1},
        {"twenty decades: a label every third", {1e-10, 1e10}, -10, 10, 3},
    };
    // Besides the table's numbers, each span must be usable on a log axis: a positive minimum, a
    // finite maximum, and at most eight label steps. For twenty decades with step 3 that is 20/3 =
    // 6; for the subnormal case it is 323/41 = 7.
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LogAxisSpan s = LogSpanFor(c.peaks);
        EXPECT_EQ(s.lowDecade, c.low);
        EXPECT_EQ(s.highDecade, c.high);
        EXPECT_EQ(s.labelStep, c.step);
        EXPECT_GT(s.Min(), 0.0);
        EXPECT_TRUE(std::isfinite(s.Max()));
        EXPECT_LT(s.Min(), s.Max());
        EXPECT_LE((s.highDecade - s.lowDecade) / s.labelStep, 8);
    }
}

TEST(LogSpan, PlacesEveryPeakInsideTheAxis) {
    const LogAxisSpan s = LogSpanFor(std::vector<double>{300, 0, 5e4, inf}); // 10^1 .. 10^6
    // Zero, negatives and NaN all land on Min(), here 10^1; infinity lands on Max().
    EXPECT_EQ(s.Place(0.0), 10.0);
    EXPECT_EQ(s.Place(-3.0), 10.0);
    EXPECT_EQ(s.Place(nan), 10.0);
    EXPECT_EQ(s.Place(inf), 1e6);
    EXPECT_EQ(s.Place(300.0), 300.0);
    EXPECT_EQ(s.Place(2.0), 10.0); // below the span: on the bottom edge
    EXPECT_EQ(s.Place(1e9), 1e6);  // above it: on the top edge
}

// A reference for ReducePeaks. It splits n peaks into columns at c*n/columns, keeps the first
// index of each column's lowest and highest placed value, and emits them in index order.
std::vector<ChartPoint> BruteForceColumns(const std::vector<double>& peaks, int columns, const LogAxisSpan& span) {
    std::vector<ChartPoint> out;
    const std::size_t n = peaks.size();
    for (int c = 0; c < columns; ++c) {
        const std::size_t b = std::size_t(c) * n / columns, e = std::size_t(c + 1) * n / columns;
        std::size_t lo = b, hi = b;
        for (std::size_t i = b; i < e; ++i) {
            if (span.Place(peaks[i]) < span.Place(peaks[lo])) lo = i;
            if (span.Place(peaks[i]) > span.Place(peaks[hi])) hi = i;
        }
        for (std::size_t i : {std::min(lo, hi), std::max(lo, hi)}) {
            // When lo equals hi, both loop entries are the same index, and the second one is
            // dropped here.
            if (!out.empty() && out.back().x == double(i)) continue;
            out.push_back({double(i), span.Place(peaks[i])});
        }
    }
    return out;
}

// Six peaks in three columns are two per column, so nothing is reduced. With ten columns there are
// more columns than peaks, and every point must still come back once, in order.
TEST(ReducePeaks, KeepsEveryPointWhileTwoFitInAColumn) {
    const std::vector<double> peaks = {5, 1, 0, 9, inf, 2};
    const LogAxisSpan span = LogSpanFor(peaks);
    for (int columns : {3, 10}) {
        const auto points = ReducePeaks(peaks, columns, span);
        ASSERT_EQ(points.size(), peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            EXPECT_EQ(points[i].x, double(i));
            EXPECT_EQ(points[i].y, span.Place(peaks[i]));
        }
    }
}

TEST(ReducePeaks, EachColumnKeepsItsExtremesInTraceOrder) {
    // A fixed seed keeps the random traces the same on each run.
    std::mt19937 rng(7);
    std::lognormal_distribution<double> amplitude(3.0, 1.0);
    for (std::size_t n : {601u, 1000u, 12345u}) {
        for (int columns : {1, 7, 300}) {
            SCOPED_TRACE(testing::Message() << n << " peaks, " << columns << " columns");
            std::vector<double> peaks(n);
            for (double& p : peaks) p = amplitude(rng);
            // A zero and an infinity widen the span by a decade each and make Place clamp at both
            // edges.
            peaks[n / 3] = 0.0;
            peaks[n / 2] = inf;
            const LogAxisSpan span = LogSpanFor(peaks);
            const auto points = ReducePeaks(peaks, columns, span);
            const auto expected = BruteForceColumns(peaks, columns, span);
            ASSERT_EQ(points.size(), expected.size());
            for (std::size_t i = 0; i < points.size(); ++i) {
                EXPECT_EQ(points[i].x, expected[i].x) << i;
                EXPECT_EQ(points[i].y, expected[i].y) << i;
            }
            // At most two points a column, the column's low and its high.
            EXPECT_LE(points.size(), std::size_t(2 * columns));
            EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                                       [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
        }
    }
}

// A million peaks cycle through 50..146. There is one spike, and one dropout to zero that Place
// puts on the bottom edge.
TEST(ReducePeaks, AMillionTracesKeepTheirSpikeAndDropout) {
    const std::size_t n = 1'000'000;
    std::vector<double> peaks(n, 50.0);
    for (std::size_t i = 0; i < n; ++i) peaks[i] += double(i % 97); // 50 .. 146
    const std::size_t spike = 654'321, dropout = 123'457;
    peaks[spike] = 2.5e7;
    peaks[dropout] = 0.0;
    const LogAxisSpan span = LogSpanFor(peaks);
    ASSERT_EQ(span.lowDecade, 0); // 50 -> 10^1, one lower for the zero
    // The spike at 2.5e7 lies between 10^7 and 10^8, so the top decade rounds up to 8.
    ASSERT_EQ(span.highDecade, 8);

    const auto points = ReducePeaks(peaks, 640, span);
    EXPECT_LE(points.size(), 1280u);
    const auto top = std::max_element(points.begin(), points.end(),
                                      [](const ChartPoint& a, const ChartPoint& b) { return a.y < b.y; });
    EXPECT_EQ(top->x, double(spike));
    EXPECT_EQ(top->y, 2.5e7);
    const auto bottom = std::min_element(points.begin(), points.end(),
                                         [](const ChartPoint& a, const ChartPoint& b) { return a.y < b.y; });
    EXPECT_EQ(bottom->x, double(dropout));
    // The dropout sits at Min(), 10^0.
    EXPECT_EQ(bottom->y, 1.0);
    EXPECT_EQ(points.front().x, 0.0);
    // The first point comes from the first column. The last point falls in the final column, about
    // n/640 traces from the end.
    EXPECT_GE(points.back().x, double(n - n / 640));
}

// A series keeps no peaks, only their extremes: its axis spans what the
// peaks' own would, and its threshold too.
TEST(LogSpan, ASeriesSpansWhatItsPeaksAndThresholdSpan) {
    // These are the same peaks and expectations as in the first LogSpan test. With a NaN
    // threshold, the series must give exactly what the raw peaks give.
    const std::vector<SpanCase> cases = {
        {"empty file", {}, 0, 1, 1},
        {"zeros go a decade below", {300, 0, 5e4}, 1, 5, 1},
        {"infinity goes a decade above", {300, inf, 5e4}, 2, 6, 1},
        {"NaN and negatives count as zero", {nan, -5, 20, 30}, 0, 2, 1},
        {"twenty decades: a label every third", {1e-10, 1e10}, -10, 10, 3},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LogAxisSpan s = LogSpanFor(MakePeakSeries(c.peaks, nan));
        EXPECT_EQ(s.lowDecade, c.low);
        EXPECT_EQ(s.highDecade, c.high);
        EXPECT_EQ(s.labelStep, c.step);
    }
    // The threshold widens the span as one more peak would; a spike above it
    // (a mark, not in the line) still counts.
    PeakSeries s = MakePeakSeries(std::vector<double>{3, 4, 5, 2e6}, 400);
    // Peaks 3..5 set the bottom at 10^0. The spike at 2e6, although above the threshold of 400,
    // still sets the top at 10^7.
    EXPECT_EQ(LogSpanFor(s).lowDecade, 0);
    EXPECT_EQ(LogSpanFor(s).highDecade, 7);
    s = MakePeakSeries(std::vector<double>{3, 4, 5}, 4e3);
    // With no spike, the threshold 4e3 alone lifts the top from 10^1 to 10^4.
    EXPECT_EQ(LogSpanFor(s).highDecade, 4);
    s.threshold = nan;
    // A NaN threshold adds nothing, so only 3..5 count, and the top falls back to 10^1.
    EXPECT_EQ(LogSpanFor(s).highDecade, 1);
}

// A series short enough to keep every peak cuts to exactly what the peaks
// themselves cut to.
TEST(ReduceLine, AWholeLineCutsAsItsPeaksDo) {
    std::mt19937 rng(9);
    std::lognormal_distribution<double> amplitude(3.0, 1.0);
    std::vector<double> peaks(3001);
    for (double& p : peaks) p = amplitude(rng);
    peaks[100] = 0.0;
    peaks[2000] = inf;
    // With a NaN threshold no peak is dropped, which the next assertion checks: the line has one
    // entry for each peak.
    const PeakSeries series = MakePeakSeries(peaks, nan);
    ASSERT_EQ(series.line.size(), peaks.size());
    const LogAxisSpan span = LogSpanFor(peaks);
    // The column counts range from one to nearly the number of peaks, so the whole-line reduction
    // is compared with ReducePeaks at many widths.
    for (int columns : {1, 7, 300, 1500, 2000}) {
        SCOPED_TRACE(columns);
        const auto fromLine = ReduceLine(series.line, series.traces, columns, span);
        const auto fromPeaks = ReducePeaks(peaks, columns, span);
        ASSERT_EQ(fromLine.size(), fromPeaks.size());
        for (std::size_t i = 0; i < fromLine.size(); ++i) {
            EXPECT_EQ(fromLine[i].x, fromPeaks[i].x) << i;
            EXPECT_EQ(fromLine[i].y, fromPeaks[i].y) << i;
        }
    }
}

// Kept at its fixed columns, a million-trace line cut again for a chart of
// any width keeps its spike and its dropout where they are, at most two
// points a column; traces above the threshold are not in it at all.
TEST(ReduceLine, AStoredLineKeepsItsExtremesAtEveryWidth) {
    const std::size_t n = 1'000'000;
    std::vector<double> peaks(n, 50.0);
    for (std::size_t i = 0; i < n; ++i) peaks[i] += double(i % 97);
    // The spike at 2.5e4 stays under the threshold of 1e5 and so stays in the line. The peak at
    // cut, 9e6, is above it and is left out of the line.
    const std::size_t spike = 654'321, dropout = 123'457, cut = 400'000;
    peaks[spike] = 2.5e4;
    peaks[dropout] = 0.0;
    peaks[cut] = 9e6; // zeroed
    const PeakSeries series = MakePeakSeries(peaks, 1e5);
    // The span comes from the series, so the threshold and the cut trace count toward it.
    const LogAxisSpan span = LogSpanFor(series);
    for (int columns : {200, 640, 1500, 2048, 4000}) {
        SCOPED_TRACE(columns);
        const auto points = ReduceLine(series.line, series.traces, columns, span);
        EXPECT_LE(points.size(), std::size_t(2 * columns));
        // There must be at least one point a column, or the whole line when it is shorter than the
        // column count.
        EXPECT_GE(points.size(), std::min<std::size_t>(series.line.size(), std::size_t(columns)));
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                                   [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
        const auto top = std::max_element(points.begin(), points.end(),
                                          [](const ChartPoint& a, const ChartPoint& b) { return a.y < b.y; });
        EXPECT_EQ(top->x, double(spike));
        EXPECT_EQ(top->y, 2.5e4);
        const auto bottom = std::min_element(points.begin(), points.end(),
                                             [](const ChartPoint& a, const ChartPoint& b) { return a.y < b.y; });
        EXPECT_EQ(bottom->x, double(dropout));
        // The dropout is placed on the bottom edge of this span, Min().
        EXPECT_EQ(bottom->y, span.Min());
        // The trace above the threshold never appears as a point at any width.
        for (const ChartPoint& p : points) EXPECT_NE(p.x, double(cut));
    }
}

} // namespace
