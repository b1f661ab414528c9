// SPDX-License-Identifier: GPL-3.0-or-later
// What a run with other settings would zero in a line whose peaks are held,
// without reading or writing the file: the count, the threshold and the
// chart the run would give, by the rule the run's second pass zeroes by
// (strictly above factor x median; a median of 0 zeroes nothing). A window
// redraws it as the user changes the factor or the median; the file is
// cleaned only when asked to.
#pragma once

#include <cstddef>
#include <limits>

#include "run/CleaningOptions.h"
#include "run/PeakSeries.h"
#include "run/PeakStore.h"

namespace sondrel {

struct EditPreview {
    long traces = 0;
    long zeroed = 0;
    // The whole file's median and factor x it, as a run reports them under
    // either rule; under the whole-file rule the threshold is NaN when the
    // median is 0 (nothing can be cut).
    double median = std::numeric_limits<double>::quiet_NaN();
    double threshold = std::numeric_limits<double>::quiet_NaN();
    bool deadMajority = false; // the whole file's median is 0
    PeakSeries chart;          // the chart the run would draw
};

// The preview of `options`' factor and median rule (the other options do
// not change which traces go). O(n log N) for a running median of N, O(n)
// for the whole file's; the peaks are read where they are held.
EditPreview PreviewEdit(const PeakStore& peaks, const CleaningOptions& options);

} // namespace sondrel
