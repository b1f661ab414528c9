// SPDX-License-Identifier: GPL-3.0-or-later
// One trace's threshold under a running median, for a readout that points at
// a single trace: the median of the peaks of the traces within window / 2 of
// it (cut to the line), as RunningMedian gives it for that trace, without
// running the median along the whole line. O(window log window) a look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

class TraceFactsReader;

// The same threshold where the line's peaks are not held (a file cleaned
// earlier in a session): the peaks of the trace's window read again through
// a TraceFactsReader, each as the run measures it, and kept between looks,
// so that a pointer moving along the line reads only the traces new to the
// window.
class WindowThreshold {
public:
    // The most traces read for one look: a wide window far from the last
    // look is not read on a window's thread.
    static constexpr std::size_t kMostReads = 4096;

    // The threshold of `trace` (from 0) in a line of `traces` traces under
    // `options` (NaN where no trace can be cut), read through `reader`, open
    // on the line's file. Nothing when the look would read more than
    // kMostReads traces or a read fails.
    std::optional<double> At(TraceFactsReader& reader, std::size_t trace, std::size_t traces,
                             const CleaningOptions& options);

private:
    std::string path;          // the file `peaks` came from
    std::size_t first = 0;     // the trace of peaks[0]
    std::vector<double> peaks; // a run of the line's peaks
};

} // namespace sondrel
