// SPDX-License-Identifier: GPL-3.0-or-later
// The median of a file's peaks without a sorted copy of them: a radix
// selection over the peaks' bit patterns, 16 bits a pass (two passes while
// the store holds floats, four once it holds doubles), each pass a count of
// the peaks that share the digits found so far into 65536 buckets.
#pragma once

#include <cstddef>
#include <optional>

#include "run/PeakStore.h"

namespace sondrel {

// The peak at position k (0-based) of the peaks sorted ascending, exactly
// (ties are the same bits, so any of them is it). Nothing when k is not a
// position of the store, or when the store holds a NaN or -0.0
// (AnyUnordered): there the answer depends on how the sort treats them.
std::optional<double> SelectByBits(const PeakStore& peaks, std::size_t k);

// The run's median: the element that std::nth_element puts at n / 2 of the
// peaks in trace order (the upper middle one for an even count, no
// averaging); NaN for no peaks.
double MedianPeak(const PeakStore& peaks);

} // namespace sondrel
