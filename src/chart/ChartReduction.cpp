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

double LogAxisSpan::Min() const { return std::pow(10.0, lowDecade); }

double LogAxisSpan::Max() const { return std::pow(10.0, highDecade); }

namespace {

double PlaceBetween(double peak, double min, double max) {
    if (!(peak > 0.0)) return min; // zero, negative, NaN
    if (std::isinf(peak)) return max;
    return std::clamp(peak, min, max);
}

} // namespace

double LogAxisSpan::Place(double peak) const { return PlaceBetween(peak, Min(), Max()); }

LogAxisSpan LogSpanFor(std::span<const double> peaks, int maxLabels) {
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

    LogAxisSpan span;
    if (largest > 0.0) {
        span.lowDecade = static_cast<int>(std::floor(std::log10(smallest)));
        span.highDecade = static_cast<int>(std::ceil(std::log10(largest)));
        if (span.highDecade == span.lowDecade) ++span.highDecade;
    }
    if (offBottom && largest > 0.0) --span.lowDecade;
    if (offTop) ++span.highDecade;

    span.lowDecade = std::clamp(span.lowDecade, lowestDecade, highestDecade - 1);
    span.highDecade = std::clamp(span.highDecade, span.lowDecade + 1, highestDecade);

    const int decades = span.highDecade - span.lowDecade;
    const int labels = std::max(1, maxLabels);
    span.labelStep = std::max(1, (decades + labels - 1) / labels);
    return span;
}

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
        std::size_t iMin = begin, iMax = begin;
        double vMin = PlaceBetween(peaks[begin], min, max);
        double vMax = vMin;
        for (std::size_t i = begin + 1; i < end; ++i) {
            const double v = PlaceBetween(peaks[i], min, max);
            if (v < vMin) {
                vMin = v;
                iMin = i;
            } else if (v > vMax) {
                vMax = v;
                iMax = i;
            }
        }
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
