// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartReduction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace sondrel {

namespace {

// 10^-323 is the smallest power of ten a double holds (as a subnormal);
// 10^308 the largest.
constexpr int lowestDecade = -323;
constexpr int highestDecade = 308;

} // namespace

// With the default span (decades 0 and 1) Min is 1 and Max is 10; at lowestDecade the result is a
// subnormal rather than zero.
double LogAxisSpan::Min() const { return std::pow(10.0, lowDecade); }

double LogAxisSpan::Max() const { return std::pow(10.0, highDecade); }

namespace {

// The order of the tests matters: NaN fails every comparison, so the first test sends it and
// -infinity to the bottom edge, and only +infinity reaches the second.
double PlaceBetween(double peak, double min, double max) {
    if (!(peak > 0.0)) return min; // zero, negative, NaN
    if (std::isinf(peak)) return max;
    return std::clamp(peak, min, max);
}

// The smallest and largest of value(begin) .. value(end - 1) and where they
// stand (the first of equal values kept); end > begin.
struct Extremes {
    std::size_t iMin, iMax;
    double vMin, vMax;
};
template <class Value> Extremes ColumnExtremes(std::size_t begin, std::size_t end, Value value) {
    // The first value starts as both extremes, and the comparisons are strict, so a later equal
    // value never replaces an earlier one; reading value(begin) is why end must exceed begin.
    Extremes e{begin, begin, value(begin), 0.0};
    e.vMax = e.vMin;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double v = value(i);
        if (v < e.vMin) {
            e.vMin = v;
            e.iMin = i;
        } else if (v > e.vMax) {
            e.vMax = v;
            e.iMax = i;
        }
    }
    return e;
}

} // namespace

double LogAxisSpan::Place(double peak) const { return PlaceBetween(peak, Min(), Max()); }

namespace {

// The span for positive finite values from `smallest` to `largest` (largest
// 0: none), with room for values off the bottom (0, negative, NaN) or the
// top (infinity).
LogAxisSpan SpanBetween(double smallest, double largest, bool offBottom, bool offTop, int maxLabels) {
    LogAxisSpan span;
    if (largest > 0.0) {
        // E.g. smallest 320 and largest 2.07e5 give decades 2 to 6; peaks all at 100 give 2 and 2,
        // widened to 2..3 so the axis always spans a decade.
        span.lowDecade = static_cast<int>(std::floor(std::log10(smallest)));
        span.highDecade = static_cast<int>(std::ceil(std::log10(largest)));
        if (span.highDecade == span.lowDecade) ++span.highDecade;
    }
    // With no positive finite value the default 10^0..10^1 already puts every non-positive peak on
    // the bottom edge, so it is not lowered.
    if (offBottom && largest > 0.0) --span.lowDecade;
    if (offTop) ++span.highDecade;

    // lowDecade is capped at highestDecade - 1 first, so the second clamp's bounds are ordered and
    // at least one decade remains.
    span.lowDecade = std::clamp(span.lowDecade, lowestDecade, highestDecade - 1);
    span.highDecade = std::clamp(span.highDecade, span.lowDecade + 1, highestDecade);

    const int decades = span.highDecade - span.lowDecade;
    const int labels = std::max(1, maxLabels);
    // A ceiling division: 10 decades with 8 labels give a step of 2; a maxLabels of 0 or less
    // counts as 1.
    span.labelStep = std::max(1, (decades + labels - 1) / labels);
    return span;
}

} // namespace

LogAxisSpan LogSpanFor(std::span<const double> peaks, int maxLabels) {
    // smallest starts at infinity and largest at 0, so with no positive finite peak SpanBetween
    // starts from the default decades 0 and 1.
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    bool offBottom = false;
    bool offTop = false;
    for (double v : peaks) {
        if (!(v > 0.0)) {
            offBottom = true;
        } else if (std::isinf(v)) {
            offTop = true;
        } else {
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    }
    return SpanBetween(smallest, largest, offBottom, offTop, maxLabels);
}

LogAxisSpan LogSpanFor(const PeakSeries& s, int maxLabels) {
    double smallest = s.smallestPositive;
    double largest = s.largestFinite;
    // Finite positive ends of each threshold span, and below the flat threshold, widen the
    // extremes so the dashed threshold falls inside the axis.
    for (const PeakSeries::ThresholdSpan& t : s.thresholdCurve) {
        if (std::isfinite(t.low) && t.low > 0.0) smallest = std::min(smallest, t.low);
        if (std::isfinite(t.high) && t.high > 0.0) largest = std::max(largest, t.high);
    }
    if (std::isfinite(s.threshold) && s.threshold > 0.0) {
        smallest = std::min(smallest, s.threshold);
        largest = std::max(largest, s.threshold);
    }
    return SpanBetween(smallest, largest, s.anyNotPositive, s.anyInfinite, maxLabels);
}

std::vector<ChartPoint> ReduceLine(std::span<const PeakPoint> line, long traces, int columns, const LogAxisSpan& span) {
    const std::size_t cols = static_cast<std::size_t>(std::max(1, columns));
    const double min = span.Min();
    const double max = span.Max();
    std::vector<ChartPoint> points;
    // Columns here are runs of trace numbers, not of points, since a line's points may skip
    // traces.
    if (line.size() <= 2 * cols) {
        points.reserve(line.size());
        for (const PeakPoint& p : line) points.push_back({p.trace, PlaceBetween(p.peak, min, max)});
        return points;
    }
    points.reserve(2 * cols);
    const std::uint64_t n = static_cast<std::uint64_t>(std::max(traces, 1L));
    std::size_t i = 0;
    for (std::size_t c = 0; c < cols && i < line.size(); ++c) {
        // The column's traces end before the first trace of the next one.
        const double end = static_cast<double>((std::uint64_t(c) + 1) * n / cols);
        // i stays where it is, so this point is tried against the next column's end.
        if (line[i].trace >= end) continue; // no point in this column
        std::size_t stop = i + 1;
        while (stop < line.size() && line[stop].trace < end) ++stop;
        const auto [iMin, iMax, vMin, vMax] =
            ColumnExtremes(i, stop, [&](std::size_t k) { return PlaceBetween(line[k].peak, min, max); });
        i = stop;
        // The two extremes go out in trace order so the line passes through them as they occur;
        // only one goes out when both are the same point.
        const std::size_t first = std::min(iMin, iMax), second = std::max(iMin, iMax);
        points.push_back({line[first].trace, first == iMin ? vMin : vMax});
        if (second != first) points.push_back({line[second].trace, second == iMin ? vMin : vMax});
    }
    // Points past the last column's end (a line longer than `traces` says)
    // are drawn as they are rather than lost.
    for (; i < line.size(); ++i) points.push_back({line[i].trace, PlaceBetween(line[i].peak, min, max)});
    return points;
}

// Here a peak's index in the span is its trace number.
std::vector<ChartPoint> ReducePeaks(std::span<const double> peaks, int columns, const LogAxisSpan& span) {
    const std::size_t n = peaks.size();
    const std::size_t cols = static_cast<std::size_t>(std::max(1, columns));
    const double min = span.Min();
    const double max = span.Max();
    std::vector<ChartPoint> points;

    if (n <= 2 * cols) {
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            points.push_back({static_cast<double>(i), PlaceBetween(peaks[i], min, max)});
        return points;
    }

    points.reserve(2 * cols);
    for (std::size_t c = 0; c < cols; ++c) {
        // 64-bit products: n * cols stays far below 2^64 for any file.
        const std::size_t begin = static_cast<std::size_t>(std::uint64_t(c) * n / cols);
        const std::size_t end = static_cast<std::size_t>(std::uint64_t(c + 1) * n / cols);
        const auto [iMin, iMax, vMin, vMax] =
            ColumnExtremes(begin, end, [&](std::size_t k) { return PlaceBetween(peaks[k], min, max); });
        // The same ordering as ReduceLine: one point when the smallest and largest are one peak,
        // otherwise the earlier of the two first.
        if (iMin == iMax) {
            points.push_back({static_cast<double>(iMin), vMin});
        } else if (iMin < iMax) {
            points.push_back({static_cast<double>(iMin), vMin});
            points.push_back({static_cast<double>(iMax), vMax});
        } else {
            points.push_back({static_cast<double>(iMax), vMax});
            points.push_back({static_cast<double>(iMin), vMin});
        }
    }
    return points;
}

} // namespace sondrel
