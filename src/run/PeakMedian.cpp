// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/PeakMedian.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace sondrel {

namespace {

constexpr int kDigitBits = 16;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

// IEEE bits as an unsigned key that orders as the values do: a positive
// value gets its sign bit set, a negative one all its bits flipped (the
// larger the magnitude, the smaller the key). -0.0 and 0.0 get neighbouring
// keys; NaN has none that means anything (the callers keep both out).
template <typename Bits> constexpr Bits kTop = Bits{1} << (std::numeric_limits<Bits>::digits - 1);
template <typename Bits> Bits OrderKey(Bits b) { return (b & kTop<Bits>) != 0 ? Bits(~b) : Bits(b | kTop<Bits>); }
template <typename Bits> Bits FromOrderKey(Bits k) { return (k & kTop<Bits>) != 0 ? Bits(k & ~kTop<Bits>) : Bits(~k); }

// The key at position k of the sorted keys of the store's peaks of type
// Value (float while narrow, double once wide), most significant digit
// first: each pass counts, among the peaks whose higher digits are those
// found so far, how many have each value of the next digit, and walks the
// counts to the bucket that holds position k.
template <typename Value> Value SelectKey(const PeakStore& peaks, std::size_t k) {
    using Bits = std::conditional_t<sizeof(Value) == 4, std::uint32_t, std::uint64_t>;
    constexpr int kBits = std::numeric_limits<Bits>::digits;
    if (peaks.size() < kBuckets) {
        // Fewer peaks than a pass has buckets (a short line): their keys,
        // copied and selected in the same order, cost less than clearing
        // the passes' 512 KiB of counts, which a batch of many small lines
        // pays once a line.
        std::vector<Bits> keys;
        keys.reserve(peaks.size());
        peaks.ForEachChunk([&](auto chunk) {
            if constexpr (std::is_same_v<typename decltype(chunk)::value_type, Value>) {
                for (const Value v : chunk) keys.push_back(OrderKey(std::bit_cast<Bits>(v)));
            }
        });
        if (keys.size() == peaks.size()) {
            const auto at = keys.begin() + static_cast<std::ptrdiff_t>(k);
            std::nth_element(keys.begin(), at, keys.end());
            return std::bit_cast<Value>(FromOrderKey(*at));
        }
    }
    std::vector<std::size_t> count(kBuckets);
    Bits prefix = 0;
    for (int shift = kBits - kDigitBits; shift >= 0; shift -= kDigitBits) {
        std::fill(count.begin(), count.end(), std::size_t{0});
        const Bits higher = shift + kDigitBits >= kBits ? Bits{0} : Bits(~Bits{0} << (shift + kDigitBits));
        peaks.ForEachChunk([&](auto chunk) {
            if constexpr (std::is_same_v<typename decltype(chunk)::value_type, Value>) {
                for (const Value v : chunk) {
                    const Bits key = OrderKey(std::bit_cast<Bits>(v));
                    if ((key & higher) == prefix) ++count[(key >> shift) & (kBuckets - 1)];
                }
            }
        });
        std::size_t digit = 0;
        while (k >= count[digit]) k -= count[digit++];
        prefix |= Bits(digit) << shift;
    }
    return std::bit_cast<Value>(FromOrderKey(prefix));
}

} // namespace

std::optional<double> SelectByBits(const PeakStore& peaks, std::size_t k) {
    if (k >= peaks.size() || peaks.AnyUnordered()) return std::nullopt;
    // A float converts to the same double it came from, and in order.
    return peaks.Wide() ? SelectKey<double>(peaks, k) : static_cast<double>(SelectKey<float>(peaks, k));
}

double MedianPeak(const PeakStore& peaks) {
    if (peaks.empty()) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t mid = peaks.size() / 2;
    if (const std::optional<double> median = SelectByBits(peaks, mid)) return *median;
    // A NaN among the peaks leaves the order undefined, and nth_element's
    // answer (with -0.0 and 0.0 both there, which of the two it is) to its
    // algorithm: that file gets the copy in trace order and nth_element, as
    // it always did. StoredScan gives neither (a NaN sample is passed over,
    // a magnitude has no sign), so a file of the cleaner never comes here.
    std::vector<double> sorted = peaks.ToVector();
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(mid), sorted.end());
    return sorted[mid];
}

} // namespace sondrel
