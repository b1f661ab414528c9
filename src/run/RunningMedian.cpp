// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunningMedian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sondrel {

namespace {

// A peak's place in the order as an unsigned key: the IEEE bits turned so
// that they order as the values do (a positive value gets its sign bit set,
// a negative one all its bits flipped), -0.0 taken as 0.0, and every NaN
// above +infinity. No peak's key is 0 (only a NaN's bits would turn into it)
// nor the largest: those are the lists' ends. Of a store of floats, the
// float's bits (floats order as their doubles do), in 32 bits.
template <typename Key> constexpr Key kTailKey = std::numeric_limits<Key>::max();

template <typename Key, typename Value> Key OrderKey(Value value) {
    using Float = std::conditional_t<sizeof(Key) == 4, float, double>;
    const auto v = static_cast<Float>(value);
    const auto b = std::bit_cast<Key>(v == Float(0) ? Float(0) : v);
    constexpr Key kSign = Key{1} << (8 * sizeof(Key) - 1);
    const Key k = (b & kSign) != 0 ? Key(~b) : Key(b | kSign);
    return std::isnan(v) ? kTailKey<Key> - 1 : k;
}

// The value whose key is k, for a key that is no NaN's: the value of every
// trace with that key when no peak is -0.0 (whose key is 0.0's).
template <typename Key> double ValueOf(Key k) {
    using Float = std::conditional_t<sizeof(Key) == 4, float, double>;
    constexpr Key kSign = Key{1} << (8 * sizeof(Key) - 1);
    return static_cast<double>(std::bit_cast<Float>((k & kSign) != 0 ? Key(k & ~kSign) : Key(~k)));
}

// a when c, else b, without a branch: the steps of the lists go either way
// at random on a line of noise, and a mispredicted branch costs more than
// both ways.
template <typename T> T Pick(bool c, T a, T b) { return b ^ ((a ^ b) & (T{0} - T{c})); }

} // namespace

template <typename Key> class RunningMedian::Window {
public:
    Window(const PeakStore& store, std::size_t window)
        : peaks(&store), half(window / 2), unordered(store.AnyUnordered()) {
        // A window holds at most 2 * half + 1 traces: blocks that long hold
        // every window in two at most, and no longer, so that all of a
        // block's traces are in before the first of them goes out.
        blockTraces = std::min(half * 2 + 1, store.size());
        if (blockTraces >= std::numeric_limits<Node>::max() - 1) {
            throw std::length_error("a running median over more than 4 billion traces");
        }
        // Short blocks are sorted a batch at a time, so that the sort's
        // passes cost for about kBatchTraces traces each.
        batchBlocks = std::max<std::size_t>(1, kBatchTraces / std::max<std::size_t>(blockTraces, 1));
        blocks.resize(2 * batchBlocks);
        items.resize(batchBlocks * blockTraces);
        itemsOut.resize(items.size());
        blockOf.resize(items.size());
        for (std::size_t i = 0; i < blockOf.size(); ++i) blockOf[i] = static_cast<Node>(i / blockTraces);
        filled.resize(batchBlocks);
        PrepareBatch(0);
        if (batchBlocks == 1) PrepareBatch(1);
        early = &blocks[Slot(0)];
        late = &blocks[Slot(1)];
        cut = {early->Tail(), late->Tail(), 0};
    }

    double Next() {
        const std::size_t n = peaks->size();
        if (next >= n) return std::numeric_limits<double>::quiet_NaN();
        const std::size_t i = next++;
        const std::size_t wantEnd = std::min(n, i + half + 1);
        const std::size_t wantBegin = i > half ? i - half : 0;
        Cut c = cut;
        for (; end < wantEnd; ++end) Insert(end, c);
        for (; begin < wantBegin; ++begin) Remove(begin, c);
        Settle(c);
        cut = c;
        const Link& e = early->links[c.early];
        const Link& l = late->links[c.late];
        const bool fromEarly = e.key <= l.key;
        // The value from its key, unless a NaN (whose payload the key
        // drops) or a -0.0 (whose key is 0.0's) may be the median: then as
        // stored.
        if (!unordered) return ValueOf(fromEarly ? e.key : l.key);
        return (*peaks)[fromEarly ? early->first + e.trace : late->first + l.trace];
    }

private:
    static constexpr std::size_t kBatchTraces = 1024;
    using Node = std::uint32_t;
    // A node of a block's list: its trace's key and trace (from the block's
    // first), and its neighbours, kept when it is unlinked.
    struct Link {
        Key key;
        Node next, prev, trace;
    };
    struct Item {
        Key key;
        Node trace; // from the batch's first
    };
    // Node 0 is the head, nodes 1 to count the block's traces in ascending
    // order, node count + 1 the tail. The head's key is 0, below every
    // peak's, and the tail's the largest, above every peak's: comparing the
    // keys of nodes needs no test for either end. The head is its own
    // previous node and the tail its own next, so that a step past either
    // reads a node.
    struct Block {
        std::size_t first = 0;
        Node count = 0;
        std::vector<Link> links;
        std::vector<Node> node; // by trace from `first`: its node
        Node Tail() const { return count + 1; }
    };

    // Where block g (traces [g * blockTraces, (g + 1) * blockTraces)) is
    // held: batches take turns in the two halves of `blocks`, so that the
    // window's earlier block stays while the next batch is sorted.
    std::size_t Slot(std::size_t g) const { return (g / batchBlocks % 2) * batchBlocks + g % batchBlocks; }
    void PrepareBatch(std::size_t batch);
    void Sort(std::size_t count);

    // The cut through the two lists: the first node of each at or after
    // the median (the tail when there is none), and how many of the
    // window's peaks are before it. The median is the lesser of the two.
    // Next() works on a copy of its own, which no write to a list can
    // change, so that it stays in registers.
    struct Cut {
        Node early, late;
        std::size_t before;
    };

    // The trace after the window's last comes in: relinked into its
    // block's list, before the cut or after it.
    void Insert(std::size_t trace, Cut& c) {
        if (trace >= late->first) {
            Link* const l = late->links.data();
            const Node y = late->node[trace - late->first];
            l[l[y].prev].next = y;
            l[l[y].next].prev = y;
            // Before the cut when also below the earlier list's first node
            // after it (of equal keys, the earlier block's trace is first).
            const bool within = y < c.late;
            const bool below = early->links[c.early].key > l[y].key;
            c.before += within & below;
            c.late = Pick(within & !below, y, c.late);
        } else {
            Link* const e = early->links.data();
            const Node y = early->node[trace - early->first];
            e[e[y].prev].next = y;
            e[e[y].next].prev = y;
            const bool within = y < c.early;
            const bool below = e[y].key <= late->links[c.late].key;
            c.before += within & below;
            c.early = Pick(within & !below, y, c.early);
        }
    }

    // The window's first trace goes out, from the earlier block; when that
    // leaves the block empty, the later one becomes the earlier, and the
    // one after it the later (its batch sorted when it is a batch's first).
    void Remove(std::size_t trace, Cut& c) {
        Link* const e = early->links.data();
        const Node x = early->node[trace - early->first];
        const Node after = e[x].next, prior = e[x].prev;
        c.before -= x < c.early;
        c.early = Pick(x == c.early, after, c.early);
        e[prior].next = after;
        e[after].prev = prior;
        if (trace + 1 == early->first + early->count) {
            const std::size_t g = (late->first / blockTraces) + 1; // the block after the later one
            if (g % batchBlocks == 0) PrepareBatch(g / batchBlocks);
            early = late;
            late = &blocks[Slot(g)];
            c.early = c.late;
            c.late = late->Tail();
        }
    }

    // The cut moved to n / 2 of the window's peaks before it: by one node
    // on a step of the window along the line, taken whichever way it goes;
    // by more only where the window grows or shrinks at the line's ends.
    void Settle(Cut& c) const {
        const std::size_t want = (end - begin) / 2;
        const Link* const e = early->links.data();
        const Link* const l = late->links.data();
        do {
            const bool up = c.before < want;
            const bool down = c.before > want;
            // Forward, the lesser of the lists' first nodes after the cut
            // goes before it; back, the greater of their last nodes before
            // it goes after it.
            const bool forwardEarly = e[c.early].key <= l[c.late].key;
            const Node priorEarly = e[c.early].prev, priorLate = l[c.late].prev;
            const bool backLate = e[priorEarly].key <= l[priorLate].key;
            const Node upEarly = Pick(forwardEarly, e[c.early].next, c.early);
            const Node upLate = Pick(forwardEarly, c.late, l[c.late].next);
            const Node downEarly = Pick(backLate, c.early, priorEarly);
            const Node downLate = Pick(backLate, priorLate, c.late);
            c.early = Pick(up, upEarly, Pick(down, downEarly, c.early));
            c.late = Pick(up, upLate, Pick(down, downLate, c.late));
            c.before = c.before + up - down;
        } while (c.before != want);
    }

    const PeakStore* peaks;
    std::size_t half;               // N / 2
    bool unordered;                 // a peak is NaN or -0.0
    std::size_t blockTraces;        // traces a block (the last one may hold fewer)
    std::size_t batchBlocks;        // blocks sorted together
    std::size_t next = 0;           // the trace the next call is for
    std::size_t begin = 0, end = 0; // the window: [begin, end)
    std::vector<Block> blocks;
    Block* early = nullptr; // the block of the window's first trace
    Block* late = nullptr;  // the block after it
    Cut cut{};
    std::vector<Item> items, itemsOut; // the sort's two buffers
    std::vector<Node> blockOf;         // by trace from a batch's first: its block in the batch
    std::vector<Node> filled;          // by block of a batch: its nodes so far
};

// The blocks of a batch, each sorted and linked, then every trace unlinked
// from the last to the first. One sort for the batch: its traces by key,
// dealt out to their blocks in that order.
template <typename Key> void RunningMedian::Window<Key>::PrepareBatch(std::size_t batch) {
    const std::size_t n = peaks->size();
    const std::size_t first = batch * batchBlocks * blockTraces;
    const std::size_t count = first < n ? std::min(items.size(), n - first) : 0;
    Node i = 0;
    peaks->ForEachChunk(first, first + count, [&](auto chunk) {
        for (const auto v : chunk) {
            items[i] = {OrderKey<Key>(v), i};
            ++i;
        }
    });
    Sort(count);
    Block* const own = &blocks[Slot(batch * batchBlocks)];
    for (std::size_t b = 0; b < batchBlocks; ++b) {
        Block& block = own[b];
        const std::size_t from = b * blockTraces;
        block.first = first + from;
        block.count = static_cast<Node>(from < count ? std::min(blockTraces, count - from) : 0);
        block.links.resize(block.count + 2);
        block.node.resize(block.count);
        filled[b] = 0;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const Item item = items[k];
        const Node b = blockOf[item.trace];
        Block& block = own[b];
        const Node p = ++filled[b];
        const auto t = static_cast<Node>(item.trace - b * blockTraces);
        block.links[p] = {item.key, p + 1, p - 1, t};
        block.node[t] = p;
    }
    for (std::size_t b = 0; b < batchBlocks; ++b) {
        Block& block = own[b];
        Link* const links = block.links.data();
        const Node last = block.count;
        links[0] = {0, 1, 0, 0};
        links[last + 1] = {kTailKey<Key>, last + 1, last, 0};
        for (Node t = last; t-- > 0;) {
            const Node x = block.node[t];
            links[links[x].prev].next = links[x].next;
            links[links[x].next].prev = links[x].prev;
        }
    }
}

// A stable least-significant-digit radix sort of items[0, count) by key, a
// byte a pass; a byte that every key shares is skipped (a line's peaks
// mostly share their exponent).
template <typename Key> void RunningMedian::Window<Key>::Sort(std::size_t count) {
    if (count < 2) return;
    constexpr int kBytes = sizeof(Key);
    std::array<std::array<Node, 256>, kBytes> counts{};
    for (std::size_t i = 0; i < count; ++i) {
        const Key k = items[i].key;
        for (int d = 0; d < kBytes; ++d) ++counts[d][(k >> (8 * d)) & 0xff];
    }
    for (int d = 0; d < kBytes; ++d) {
        std::array<Node, 256>& c = counts[d];
        if (c[(items[0].key >> (8 * d)) & 0xff] == count) continue;
        Node sum = 0;
        for (Node& v : c) sum += std::exchange(v, sum);
        for (std::size_t i = 0; i < count; ++i) {
            const Item item = items[i];
            itemsOut[c[(item.key >> (8 * d)) & 0xff]++] = item;
        }
        items.swap(itemsOut);
    }
}

RunningMedian::RunningMedian(const PeakStore& peaks, std::size_t window) {
    if (peaks.Wide()) {
        wide = std::make_unique<Window<std::uint64_t>>(peaks, window);
    } else {
        narrow = std::make_unique<Window<std::uint32_t>>(peaks, window);
    }
}

RunningMedian::~RunningMedian() = default;
RunningMedian::RunningMedian(RunningMedian&&) noexcept = default;
RunningMedian& RunningMedian::operator=(RunningMedian&&) noexcept = default;

double RunningMedian::Next() {
    if (narrow) return narrow->Next();
    if (wide) return wide->Next();
    return std::numeric_limits<double>::quiet_NaN(); // moved from
}

} // namespace sondrel
