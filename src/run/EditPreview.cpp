// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/EditPreview.h"

#include <optional>

#include "run/PeakMedian.h"
#include "run/RunningMedian.h"
#include "run/ZeroRule.h"

namespace sondrel {

// Reads only the held peaks and options, so a window can call it again on every change of factor
// or median without touching the file.
EditPreview PreviewEdit(const PeakStore& peaks, const CleaningOptions& options) {
    EditPreview p;
    const std::size_t n = peaks.size();
    p.traces = static_cast<long>(n);
    if (n == 0) return p;
    p.median = MedianPeak(peaks);
    p.deadMajority = p.median == 0.0;
    const double factor = options.thresholdFactor;
    p.threshold = p.median * factor;
    // A runningMedian of 0 picks the whole-file rule, where every trace is tested against the
    // single median found above.
    if (options.runningMedian == 0) {
        if (p.deadMajority) {
            // With the whole-file median at 0 nothing is zeroed, so the count stays 0 and the
            // chart gets a NaN threshold.
            p.threshold = std::numeric_limits<double>::quiet_NaN();
        } else {
            for (std::size_t i = 0; i < n; ++i) p.zeroed += ZeroesTrace(peaks[i], p.median, factor) ? 1 : 0;
        }
        p.chart = MakePeakSeries(peaks, p.threshold);
        return p;
    }
    // Each trace's own window, as the second pass meets it.
    RunningMedian running(peaks, options.runningMedian);
    PeakSeriesBuilder chart(n, true);
    for (std::size_t i = 0; i < n; ++i) {
        const double peak = peaks[i];
        // Next yields trace i's window median, so it must be called exactly once per trace, in
        // trace order.
        const double median = running.Next();
        const bool zero = ZeroesTrace(peak, median, factor);
        // A window whose median is 0 zeroes nothing; its chart threshold is drawn as 0 rather than
        // NaN.
        chart.Add(i, peak, median != 0.0 ? median * factor : 0.0, zero);
        p.zeroed += zero ? 1 : 0;
    }
    p.chart = chart.Done();
    return p;
}

} // namespace sondrel
