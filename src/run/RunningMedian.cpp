// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunningMedian.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace sondrel {

namespace {

// The peak's place in the order as an unsigned key: the IEEE bits turned so
// that they order as the values do (a positive value gets its sign bit set,
// a negative one all its bits flipped), -0.0 taken as 0.0, and every NaN the
// largest key, above +infinity's.
std::uint64_t OrderKey(double v) {
    if (std::isnan(v)) return std::numeric_limits<std::uint64_t>::max();
    const auto b = std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    return (b & kSign) != 0 ? ~b : b | kSign;
}

} // namespace

RunningMedian::RunningMedian(const PeakStore& store, std::size_t window) : peaks(&store), half(window / 2) {
    // The most traces a window holds: N, or the line when it is shorter.
    const std::size_t most = std::min(std::min(half, store.size()) * 2 + 1, store.size());
    mask = std::bit_ceil(most + 1) - 1;
    at.resize(mask + 1);
    inLow.resize(mask + 1);
    low.reserve(most / 2);
    high.reserve(most - most / 2);
}

namespace {

template <typename Entry> bool Less(const Entry& a, const Entry& b) {
    return a.key < b.key || (a.key == b.key && a.trace < b.trace);
}

// a goes nearer the top of the heap than b: the larger in the low heap, the
// smaller in the high one.
template <bool kLow, typename Entry> bool Above(const Entry& a, const Entry& b) {
    return kLow ? Less(b, a) : Less(a, b);
}

} // namespace

template <bool kLow> void RunningMedian::Place(std::size_t i, Entry e) {
    (kLow ? low : high)[i] = e;
    at[e.trace & mask] = i;
    inLow[e.trace & mask] = kLow;
}

template <bool kLow> void RunningMedian::SiftUp(std::size_t i, Entry e) {
    const std::vector<Entry>& heap = kLow ? low : high;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!Above<kLow>(e, heap[parent])) break;
        Place<kLow>(i, heap[parent]);
        i = parent;
    }
    Place<kLow>(i, e);
}

template <bool kLow> void RunningMedian::SiftDown(std::size_t i, Entry e) {
    const std::vector<Entry>& heap = kLow ? low : high;
    const std::size_t n = heap.size();
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && Above<kLow>(heap[child + 1], heap[child])) ++child;
        if (!Above<kLow>(heap[child], e)) break;
        Place<kLow>(i, heap[child]);
        i = child;
    }
    Place<kLow>(i, e);
}

// e put at i, where it may belong higher or lower.
template <bool kLow> void RunningMedian::Resift(std::size_t i, Entry e) {
    const std::vector<Entry>& heap = kLow ? low : high;
    if (i > 0 && Above<kLow>(e, heap[(i - 1) / 2])) {
        SiftUp<kLow>(i, e);
    } else {
        SiftDown<kLow>(i, e);
    }
}

template <bool kLow> void RunningMedian::Push(Entry e) {
    (kLow ? low : high).push_back(e);
    SiftUp<kLow>((kLow ? low : high).size() - 1, e);
}

template <bool kLow> RunningMedian::Entry RunningMedian::Erase(std::size_t i) {
    std::vector<Entry>& heap = kLow ? low : high;
    const Entry gone = heap[i];
    const Entry last = heap.back();
    heap.pop_back();
    if (i < heap.size()) Resift<kLow>(i, last);
    return gone;
}

// After a trace came or went: the low heap back to n / 2 entries. One came
// or went, so one entry at most crosses.
void RunningMedian::Rebalance() {
    const std::size_t n = end - begin;
    if (low.size() > n / 2) {
        Push<false>(Erase<true>(0));
    } else if (high.size() > n - n / 2) {
        Push<true>(Erase<false>(0));
    }
}

void RunningMedian::Insert(std::size_t trace) {
    const Entry e{OrderKey((*peaks)[trace]), trace};
    if (!high.empty() && Less(e, high[0])) {
        Push<true>(e);
    } else {
        Push<false>(e);
    }
    ++end;
    Rebalance();
}

void RunningMedian::Remove(std::size_t trace) {
    const std::size_t slot = trace & mask;
    if (inLow[slot] != 0) {
        Erase<true>(at[slot]);
    } else {
        Erase<false>(at[slot]);
    }
    ++begin;
    Rebalance();
}

// The window slid by one: both heaps keep their sizes. The coming peak takes
// the leaving one's place when it belongs in that heap; when it belongs in
// the other, it takes that heap's top's place instead, and the top (the
// nearest peak to this heap's side) takes the leaving one's.
void RunningMedian::Replace(std::size_t leaving, std::size_t coming) {
    const std::size_t slot = leaving & mask, i = at[slot];
    const Entry e{OrderKey((*peaks)[coming]), coming};
    if (inLow[slot] != 0) {
        if (Less(high[0], e)) {
            const Entry top = high[0];
            SiftDown<false>(0, e);
            SiftUp<true>(i, top);
        } else {
            Resift<true>(i, e);
        }
    } else {
        if (!low.empty() && Less(e, low[0])) {
            const Entry top = low[0];
            SiftDown<true>(0, e);
            SiftUp<false>(i, top);
        } else {
            Resift<false>(i, e);
        }
    }
    ++begin;
    ++end;
}

double RunningMedian::Next() {
    const std::size_t n = peaks->size();
    if (next >= n) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t i = next++;
    const std::size_t wantEnd = std::min(n, i + half + 1);
    const std::size_t wantBegin = i > half ? i - half : 0;
    while (end < wantEnd) {
        if (begin < wantBegin) {
            Replace(begin, end);
        } else {
            Insert(end);
        }
    }
    while (begin < wantBegin) Remove(begin);
    return (*peaks)[high[0].trace];
}

} // namespace sondrel
