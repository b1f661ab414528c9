// SPDX-License-Identifier: GPL-3.0-or-later
// The peaks chart's data: where a file's per-trace peaks sit on the
// logarithmic amplitude axis, and how a million of them are cut down to what
// a chart a few hundred pixels wide can show without losing a spike.
#pragma once

#include <span>
#include <vector>

#include "run/PeakSeries.h"

namespace sondrel {

struct ChartPoint {
    double x; // trace index
    double y; // value as drawn, always inside the axis range
};

// The decades the amplitude axis spans, 10^lowDecade to 10^highDecade, with a
// label every labelStep decades.
//
// A peak of 0 (and anything else that is not positive) has no place on a log
// axis: such traces are drawn on the bottom edge, and the axis then starts one
// decade below the smallest positive peak so that they stand apart from every
// real value. An infinite peak is drawn on the top edge, one decade above the
// largest finite peak. The span stays within what a double can hold.
struct LogAxisSpan {
    int lowDecade = 0;
    int highDecade = 1;
    int labelStep = 1;

    double Min() const;
    double Max() const;
    // The value drawn for a peak: positive finite peaks clamped to the span,
    // +infinity on the top edge, zero, negative and NaN on the bottom edge.
    double Place(double peak) const;
};

LogAxisSpan LogSpanFor(std::span<const double> peaks, int maxLabels = 8);
// The same for a series kept without its peaks: from its extremes, and its
// threshold (or the curve of a threshold that follows the line) when it has
// one (the axis spans it, so the user sees how far the peaks stay below it).
LogAxisSpan LogSpanFor(const PeakSeries& series, int maxLabels = 8);

// All peaks when there are at most two per column; otherwise, for each of
// `columns` equal runs of traces, the smallest and the largest (in trace
// order, once if they are the same trace). Drawn as one line, that covers
// exactly the pixels the full series would, so isolated spikes and dropouts
// stay visible.
std::vector<ChartPoint> ReducePeaks(std::span<const double> peaks, int columns, const LogAxisSpan& span);

// The same cut from a series' line (points in trace order over `traces`
// traces): every point when there are at most two per column; otherwise the
// lowest and highest as placed of the points in each of `columns` equal runs
// of traces. Cut from a line of PeakSeries::kColumns columns, a chart
// narrower than that looks as if it had been cut from every peak.
std::vector<ChartPoint> ReduceLine(std::span<const PeakPoint> line, long traces, int columns, const LogAxisSpan& span);

} // namespace sondrel
