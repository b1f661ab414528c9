// SPDX-License-Identifier: GPL-3.0-or-later
// The median of the peaks of the traces around each trace of a line, for a
// threshold that follows the line's level instead of the whole file's. Trace
// i's window is traces [i - N/2, i + N/2] cut to the line: near the ends it
// holds only the traces that exist, fewer than N (and maybe an even count).
// Of a window of n peaks the median is the one at position n / 2 (0-based)
// of them in ascending order, the upper middle for an even n: the rule of the
// whole-file median (PeakMedian.h), so a window that is the whole line gives
// its median.
//
// The window is two heaps, the lower n / 2 peaks in a max-heap and the rest
// in a min-heap whose top is the median, each entry's place in its heap
// known so the trace leaving the window is taken out where it is. Sliding by
// a trace puts the peak coming in where the one leaving was and sifts it (or,
// when it belongs in the other heap, in that heap's top's place, the top
// moving to the leaving one's): O(log N) a trace, O(N) memory, all of it
// taken when made. The peaks are read from the store as the window reaches
// them, never copied.
//
// The order is total so the heaps never see an inconsistent comparison:
// values ascending, -0.0 and 0.0 equal, and NaN (any sign or payload) above
// +infinity. A NaN peak is a trace whose size is unknown; putting it at the
// top treats it like a spike, so a window with a few of them still has the
// median of its other peaks, and only a window that is mostly NaN has a NaN
// median. Peaks that are equal in this order are ranked by trace, so which
// one of them is the median (-0.0 or 0.0, which NaN) is fixed: the one a
// stable sort of the window in trace order puts at n / 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "run/PeakStore.h"

namespace sondrel {

class RunningMedian {
public:
    // `window` is N, odd and at least 5: callers check it. (Any other value
    // works as the window of traces within window / 2 of the centre.) The
    // store must outlive this and not change while it is read.
    RunningMedian(const PeakStore& peaks, std::size_t window);

    // The median of the window centred on the next trace: trace 0 on the
    // first call, then 1, 2, ...; peaks.size() calls in all. NaN after the
    // last trace (and at once for an empty line).
    double Next();

private:
    // A peak's place in the order above, and its trace to tell equal ones
    // apart.
    struct Entry {
        std::uint64_t key;
        std::size_t trace;
    };

    template <bool kLow> void Place(std::size_t i, Entry e);
    template <bool kLow> void SiftUp(std::size_t i, Entry e);
    template <bool kLow> void SiftDown(std::size_t i, Entry e);
    template <bool kLow> void Push(Entry e);
    template <bool kLow> Entry Erase(std::size_t i);
    template <bool kLow> void Resift(std::size_t i, Entry e);
    void Insert(std::size_t trace);
    void Remove(std::size_t trace);
    void Replace(std::size_t leaving, std::size_t coming);
    void Rebalance();

    const PeakStore* peaks;
    std::size_t half;               // N / 2
    std::size_t next = 0;           // the trace the next call is for
    std::size_t begin = 0, end = 0; // the traces in the heaps: [begin, end)
    std::vector<Entry> low;         // max-heap: the n / 2 smallest
    std::vector<Entry> high;        // min-heap: the rest, the median on top
    // Where each trace of the window is, by trace & mask: the window's
    // traces are consecutive and fewer than mask + 1, so no two share one.
    std::size_t mask;
    std::vector<std::size_t> at;
    std::vector<std::uint8_t> inLow;
};

} // namespace sondrel
