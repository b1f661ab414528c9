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
// The line is cut into blocks of N traces, so that a window lies in two
// neighbouring blocks at most, the earlier and the later. Each block is
// sorted once, by a radix sort of its peaks' order keys (short blocks a
// batch of about a thousand traces at a time), and its traces linked in
// that order in a doubly linked list; then every trace is unlinked, the
// last trace first, each keeping its neighbours, so that
// relinking them in trace order (each one the exact undoing of an unlinking)
// puts each back where it was. That needs every trace of a block relinked
// before the first of them is unlinked again: a block of N traces is, since
// the window reaches a block's last trace before it leaves the block's
// first. A trace entering the window is relinked into its block's list, a
// trace leaving is unlinked from the earlier block's; when the window has
// left the earlier block, the later one takes its place and the next block
// is sorted. The median is a cut through the two lists: the first node of
// each at or after the median, and the count of the window's peaks before
// the cut; a trace in or out moves the count by one at most and the cut by
// a node at most. O(1) a trace besides the sort, which is a few passes over
// a block, a byte of its keys each: no comparisons, and the steps of the
// lists are taken without branches that depend on the peaks (on a line of
// noise they would go either way at random). O(N) memory (a thousand
// traces' at least), taken when made: two batches of blocks, never a copy
// of the line's peaks.
//
// The median is given back from its key where that is exact (no peak of
// the line is NaN or -0.0), otherwise read from the store.
//
// The order is total so the lists never see an inconsistent comparison:
// values ascending, -0.0 and 0.0 equal, and NaN (any sign or payload) above
// +infinity. A NaN peak is a trace whose size is unknown; putting it at the
// top treats it like a spike, so a window with a few of them still has the
// median of its other peaks, and only a window that is mostly NaN has a NaN
// median. Peaks that are equal in this order are ranked by trace, so which
// one of them is the median (-0.0 or 0.0, which NaN) is fixed: the one a
// stable sort of the window in trace order puts at n / 2. (The radix sort is
// stable, and of two equal peaks in different blocks the earlier block's
// comes first.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "run/PeakStore.h"

namespace sondrel {

class RunningMedian {
public:
    // `window` is N, odd and at least 5: callers check it. (Any other value
    // works as the window of traces within window / 2 of the centre.) The
    // store must outlive this and not change while it is read.
    RunningMedian(const PeakStore& peaks, std::size_t window);
    ~RunningMedian();
    RunningMedian(RunningMedian&&) noexcept;
    RunningMedian& operator=(RunningMedian&&) noexcept;

    // The median of the window centred on the next trace: trace 0 on the
    // first call, then 1, 2, ...; peaks.size() calls in all. NaN after the
    // last trace (and at once for an empty line).
    double Next();

private:
    // The lists and the cut, over keys of 32 bits while the store holds
    // floats (half the sort's passes, half the memory), else of 64.
    template <typename Key> class Window;
    std::unique_ptr<Window<std::uint32_t>> narrow;
    std::unique_ptr<Window<std::uint64_t>> wide;
};

} // namespace sondrel
