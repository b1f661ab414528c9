// SPDX-License-Identifier: GPL-3.0-or-later
// The one decision the run makes, in one place: a trace is zeroed when its
// peak is strictly greater than factor x the median it is judged by (the
// whole file's, or its own window's). A peak equal to the threshold stays;
// an unordered comparison (a NaN peak or median) leaves the trace as it is;
// a median of 0 (more than half the peaks it is taken from are 0: a dead
// line, or a dead stretch around the trace) zeroes nothing, since every
// live trace would be above it.
#pragma once

namespace sondrel {

inline bool ZeroesTrace(double peak, double median, double factor) { return median != 0.0 && peak > median * factor; }

} // namespace sondrel
