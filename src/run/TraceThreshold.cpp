// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TraceThreshold.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "run/TraceFacts.h"

namespace sondrel {

// Equal peaks keep trace order through the stable sort of indices; with an even count, element n /
// 2 is the upper of the two middle peaks. For example, window 5 at trace 1 of a 10-trace line
// takes traces 0..3, and the median is the third smallest.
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

// Takes the same window as MedianAround, so the factor scales exactly the median the run would
// use.
double ThresholdAround(const PeakStore& peaks, std::size_t trace, const CleaningOptions& options) {
    const double median = MedianAround(peaks, trace, options.runningMedian);
    if (median == 0.0 || std::isnan(median)) return std::numeric_limits<double>::quiet_NaN();
    return median * options.thresholdFactor;
}

std::optional<double> WindowThreshold::At(TraceFactsReader& reader, std::size_t trace, std::size_t traces,
                                          const CleaningOptions& options) {
    if (trace >= traces) return std::nullopt;
    // These edges match MedianAround's, cut to the line.
    const std::size_t half = options.runningMedian / 2;
    const std::size_t from = trace > half ? trace - half : 0;
    const std::size_t end = std::min(traces, trace + half + 1);
    // What is kept of [from, end), and what must be read.
    if (reader.Path() != path) {
        path = reader.Path();
        // Peaks from another file are dropped; with none kept, keptEnd never passes keptFrom, so
        // nothing counts as overlap.
        peaks.clear();
    }
    const std::size_t keptFrom = std::max(from, first);
    const std::size_t keptEnd = std::min(end, first + peaks.size());
    const bool overlap = keptFrom < keptEnd;
    // With peaks kept for traces 10..14 and a new window of 12..16, traces 12..14 are reused and
    // only 15 and 16 are read: 2 reads.
    const std::size_t reads = overlap ? (keptFrom - from) + (end - keptEnd) : end - from;
    // Refused before any read, so the kept peaks still serve the next look.
    if (reads > kMostReads) return std::nullopt;
    std::vector<double> window;
    window.reserve(end - from);
    TraceFacts facts;
    auto read = [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i) {
            if (!reader.Read(static_cast<int64_t>(i), facts)) return false;
            window.push_back(facts.peak);
        }
        return true;
    };
    bool ok;
    // Reads before the kept run, then the kept run, then reads after it, so the window stays in
    // trace order.
    if (overlap) {
        ok = read(from, keptFrom);
        if (ok)
            window.insert(window.end(), peaks.begin() + static_cast<std::ptrdiff_t>(keptFrom - first),
                          peaks.begin() + static_cast<std::ptrdiff_t>(keptEnd - first));
        ok = ok && read(keptEnd, end);
    } else {
        ok = read(from, end);
    }
    if (!ok) {
        // The kept run may no longer match `first`, so it is dropped and the next look reads its
        // whole window.
        peaks.clear();
        return std::nullopt;
    }
    first = from;
    peaks = std::move(window);
    // The window's peaks alone: cut to them, the window around `trace` is
    // the one the run took, cut to the line.
    const std::shared_ptr<const PeakStore> store = PeakStore::Of(peaks);
    // The store holds exactly [from, end), and at position trace - from the same window size spans
    // all of it.
    return ThresholdAround(*store, trace - from, options);
}

} // namespace sondrel
