// SPDX-License-Identifier: GPL-3.0-or-later
// One trace's threshold under a running median, for a readout that points at
// a single trace: the median of the peaks of the traces within window / 2 of
// it (cut to the line), as RunningMedian gives it for that trace, without
// running the median along the whole line. O(window log window) a look.
#pragma once

#include <cstddef>

#include "run/CleaningOptions.h"
#include "run/PeakStore.h"

namespace sondrel {

// The running median of `window` traces centred on `trace` (from 0): the
// peak at position n / 2 of the window's n peaks in ascending order, NaN
// above +infinity and -0.0 equal to 0.0, equal peaks ranked by trace. NaN
// for a trace past the line.
double MedianAround(const PeakStore& peaks, std::size_t trace, std::size_t window);

// The threshold the run compares `trace`'s peak with under `options`'s
// running median (options.runningMedian traces): its window's median times
// the factor; NaN where no trace can be cut (the median 0 or NaN).
double ThresholdAround(const PeakStore& peaks, std::size_t trace, const CleaningOptions& options);

} // namespace sondrel
