// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TraceThreshold.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sondrel {

double MedianAround(const PeakStore& peaks, std::size_t trace, std::size_t window) {
    if (trace >= peaks.size()) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t half = window / 2;
    const std::size_t first = trace > half ? trace - half : 0;
    const std::size_t end = std::min(peaks.size(), trace + half + 1);
    std::vector<std::size_t> order;
    order.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) order.push_back(i);
    // NaN above everything; -0.0 and 0.0 compare equal under <, as they must.
    auto below = [&](std::size_t a, std::size_t b) {
        const double x = peaks[a], y = peaks[b];
        if (std::isnan(x)) return false;
        if (std::isnan(y)) return true;
        return x < y;
    };
    std::stable_sort(order.begin(), order.end(), below);
    return peaks[order[order.size() / 2]];
}

double ThresholdAround(const PeakStore& peaks, std::size_t trace, const CleaningOptions& options) {
    const double median = MedianAround(peaks, trace, options.runningMedian);
    if (median == 0.0 || std::isnan(median)) return std::numeric_limits<double>::quiet_NaN();
    return median * options.thresholdFactor;
}

} // namespace sondrel
