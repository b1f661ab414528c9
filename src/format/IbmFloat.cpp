// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/IbmFloat.h"

#include <cstring>

#include "format/IbmFloatKernels.h"

// Both conversions are the innermost loop of reading and writing format-1
// files. They work through the array in blocks of 64 words: the branch-free
// pass handles the block, and a block holding any word outside its case is
// done again word by word by the exact algorithm.

namespace {

using namespace segy::kernels;

template <void (*Fast)(const V8u&, V8u&, V8u&), uint32_t (*Exact)(uint32_t)>
[[gnu::always_inline]] inline void ConvertBlocks(void* to, const void* from, int len) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    V8u dst[kBlock / 8];
    int start = 0;
    for (; start + kBlock <= len; start += kBlock) {
        // Results go to a local block and are stored only once the whole
        // block is done, so the source is intact for the exact pass and
        // in-place conversion is safe.
        const unsigned char* block = in + 4 * static_cast<size_t>(start);
        FastBlockOrExact(
            [&](V8u& bad) {
                for (int v = 0; v < kBlock / 8; ++v) {
                    V8u w;
                    std::memcpy(&w, block + sizeof(V8u) * v, sizeof w);
                    Fast(w, dst[v], bad);
                }
            },
            [&](int i) {
                uint32_t w;
                std::memcpy(&w, block + 4 * i, 4);
                w = Exact(w);
                std::memcpy(reinterpret_cast<unsigned char*>(dst) + 4 * i, &w, 4);
            });
        std::memcpy(out + 4 * static_cast<size_t>(start), dst, sizeof dst);
    }
    for (; start < len; ++start) {
        uint32_t w;
        std::memcpy(&w, in + 4 * static_cast<size_t>(start), 4);
        w = Exact(w);
        std::memcpy(out + 4 * static_cast<size_t>(start), &w, 4);
    }
}

__attribute__((target_clones("avx2", "default"))) void IbmToIeeeArray(void* to, const void* from, int len) {
    ConvertBlocks<IbmToIeeeFast, IbmToIeeeExact>(to, from, len);
}

__attribute__((target_clones("avx2", "default"))) void IeeeToIbmArray(void* to, const void* from, int len) {
    ConvertBlocks<IeeeToIbmFast, IeeeToIbmExact>(to, from, len);
}

} // namespace

void ibm2ieee(void* to, void* from, int len) {
    if (len > 0) IbmToIeeeArray(to, from, len);
}

void ieee2ibm(void* to, void* from, int len) {
    if (len > 0) IeeeToIbmArray(to, from, len);
}
