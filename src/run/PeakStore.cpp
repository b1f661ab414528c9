// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/PeakStore.h"

#include <cmath>

namespace sondrel {

// Each peak goes through Append, so the store widens from the first peak that a float cannot hold.
std::shared_ptr<const PeakStore> PeakStore::Of(const std::vector<double>& peaks) {
    auto store = std::make_shared<PeakStore>();
    for (const double p : peaks) store->Append(p, true);
    return store;
}

void PeakStore::AppendAny(double peak, bool isVerbatim) {
    // Widening comes first, so that this peak goes into the double chunks.
    if (!wide && !FloatHolds(peak)) Widen();
    // c == size means k == 0: the last chunk is full (or there is none yet) and a new one is made,
    // uninitialised, since only positions below count are ever read.
    const std::size_t c = count >> kChunkBits, k = count & (kChunk - 1);
    if (wide) {
        if (c == doubles.size()) doubles.push_back(std::make_unique_for_overwrite<double[]>(kChunk));
        doubles[c][k] = peak;
    } else {
        if (c == floats.size()) floats.push_back(std::make_unique_for_overwrite<float[]>(kChunk));
        floats[c][k] = static_cast<float>(peak);
    }
    verbatim.push_back(isVerbatim);
    // Once set, this flag stays set until Clear.
    unordered = unordered || std::isnan(peak) || (peak == 0.0 && std::signbit(peak));
    ++count;
}

void PeakStore::Widen() {
    // Chunk by chunk, each float chunk let go as soon as it is copied.
    doubles.reserve(floats.size() + 1);
    for (std::size_t c = 0; c < floats.size(); ++c) {
        auto& chunk = floats[c];
        auto d = std::make_unique_for_overwrite<double[]>(kChunk);
        // With count = 70000, chunk 1 holds 70000 - 65536 = 4464 peaks.
        const std::size_t filled = std::min(kChunk, count - c * kChunk); // the rest was never written
        for (std::size_t k = 0; k < filled; ++k) d[k] = static_cast<double>(chunk[k]);
        doubles.push_back(std::move(d));
        chunk.reset();
    }
    floats.clear();
    floats.shrink_to_fit();
    wide = true;
}

void PeakStore::Clear() { *this = PeakStore(); }

std::vector<double> PeakStore::ToVector() const {
    std::vector<double> out;
    out.reserve(count);
    ForEachChunk([&](auto chunk) {
        for (const auto v : chunk) out.push_back(static_cast<double>(v));
    });
    return out;
}

std::size_t PeakStore::Bytes() const {
    // Every chunk counts at its full size, and the flags at one bit each.
    return sizeof(PeakStore) + floats.capacity() * sizeof(floats[0]) + doubles.capacity() * sizeof(doubles[0]) +
           floats.size() * kChunk * sizeof(float) + doubles.size() * kChunk * sizeof(double) + verbatim.capacity() / 8;
}

} // namespace sondrel
