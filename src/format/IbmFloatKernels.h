// SPDX-License-Identifier: GPL-3.0-or-later
// Word-level kernels of the IBM <-> IEEE conversions, shared by the array
// conversions and the fused sample decoders and encoders of the files.
//
// Each conversion has an exact step-by-step form for one word and a
// branch-free form for eight words at a time (the compiler's vector
// extensions: two SSE2 registers, or one AVX2 register in AVX2 clones) that
// covers the common case, values well inside the IEEE normal range, and flags
// the lanes it does not cover. Where it is used the fast form gives the same
// bits as the exact one.
#pragma once

#include <cstdint>

namespace segy::kernels {

constexpr int kBlock = 64; // words per block of the fast passes

// IBM word -> IEEE word, step by step: normalise the fraction, then range.
inline uint32_t IbmToIeeeExact(uint32_t w) {
    const uint32_t s = w & 0x80000000u;
    const int32_t e = static_cast<int32_t>((w >> 24) & 0x7fu);
    uint32_t F = w << 8;
    if (F == 0) return s;
    int32_t E = 4 * e - 130;
    while ((F & 0x80000000u) == 0) {
        --E;
        F <<= 1;
    }
    if (E <= 0) {
        // Underflow: subnormal result or zero, shifted-out bits are lost.
        F = (E < -24) ? 0u : (F >> -E);
        E = 0;
    } else if (E >= 255) {
        // Overflow: the largest exponent, the fraction's top bit still set.
        E = 254;
    } else {
        F <<= 1; // drop the leading 1 that IEEE leaves implicit
    }
    return s | (static_cast<uint32_t>(E) << 23) | (F >> 9);
}

// IEEE word -> IBM word, step by step.
inline uint32_t IeeeToIbmExact(uint32_t w) {
    const uint32_t s = w & 0x80000000u;
    const int32_t x = static_cast<int32_t>((w >> 23) & 0xffu);
    uint32_t F = w << 9;
    if (x == 255) return s | 0x7fffffffu; // infinity or NaN
    if (x > 0) {
        F = (F >> 1) | 0x80000000u;
    } else if (F == 0) {
        return s;
    }
    const int32_t xp = x + 130;
    F >>= static_cast<uint32_t>(-xp) & 3u;
    int32_t e = (xp + 3) / 4;
    while (F < 0x10000000u) { // only for subnormal input
        --e;
        F <<= 4;
    }
    return s | (static_cast<uint32_t>(e) << 24) | (F >> 8);
}

using V8u = uint32_t __attribute__((vector_size(32)));
using V8i = int32_t __attribute__((vector_size(32)));
using V8f = float __attribute__((vector_size(32)));
using V8d = double __attribute__((vector_size(64)));
using V32b = uint8_t __attribute__((vector_size(32)));

// Reverses the bytes of each 32-bit lane (big-endian words <-> host order).
// __builtin_shufflevector is known to both g++ (12 and later) and clang.
[[gnu::always_inline]] inline void Bswap32(V8u& w) {
    const V32b b = reinterpret_cast<V32b>(w);
    w = reinterpret_cast<V8u>(__builtin_shufflevector(b, b, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19,
                                                      18, 17, 16, 23, 22, 21, 20, 27, 26, 25, 24, 31, 30, 29, 28));
}

// Fast IBM -> IEEE. With IBM exponent e in 39..96 every non-zero fraction f
// (1 <= f < 2^24) gives a normal IEEE value f * 2^(4e - 280): the fraction
// converts to float exactly and the power of two is added to its exponent
// field. `bad` collects the lanes outside that case.
[[gnu::always_inline]] inline void IbmToIeeeFast(const V8u& w, V8u& out, V8u& bad) {
    const V8u e = (w >> 24) & 0x7fu;
    const V8i f = reinterpret_cast<V8i>(w & 0x00ffffffu);
    const V8u fbits = reinterpret_cast<V8u>(__builtin_convertvector(f, V8f));
    const V8u r = fbits + ((e * 4u - 280u) << 23);
    const V8u nonzero = reinterpret_cast<V8u>(f != 0);
    bad |= nonzero & reinterpret_cast<V8u>(e - 39u > 57u);
    out = (r & nonzero) | (w & 0x80000000u);
}

// Fast IEEE -> IBM. For a normal IEEE value (biased exponent x in 1..254) the
// 24-bit significand with its leading 1 is shifted right by (-(x + 130)) mod 4
// and the IBM exponent is (x + 133) / 4.
[[gnu::always_inline]] inline void IeeeToIbmFast(const V8u& w, V8u& out, V8u& bad) {
    const V8u x = (w >> 23) & 0xffu;
    V8u m = (w & 0x007fffffu) | 0x00800000u;
    const V8u shift = (0u - (x + 130u)) & 3u;
    // Two masked steps instead of a variable shift, which SSE2 lacks.
    const V8u by1 = reinterpret_cast<V8u>((shift & 1u) != 0);
    m = (m & ~by1) | ((m >> 1) & by1);
    const V8u by2 = reinterpret_cast<V8u>((shift & 2u) != 0);
    m = (m & ~by2) | ((m >> 2) & by2);
    const V8u e = (x + 133u) >> 2;
    // Signed zeros (muted and zeroed traces are full of them) stay on this
    // path; subnormals, infinities and NaNs do not.
    const V8u zero = reinterpret_cast<V8u>((w & 0x7fffffffu) == 0);
    bad |= reinterpret_cast<V8u>(x - 1u > 253u) & ~zero;
    out = (w & 0x80000000u) | (((e << 24) | m) & ~zero);
}

// The step every block kernel shares: `fast(bad)` runs the branch-free pass
// over one block of kBlock words and collects in `bad` the lanes outside its
// case; when any lane is, `exact(i)` redoes every word i of the block by the
// exact algorithm, so the block's result is always the exact one.
template <class Fast, class Exact> [[gnu::always_inline]] inline void FastBlockOrExact(Fast&& fast, Exact&& exact) {
    V8u bad = {};
    fast(bad);
    uint32_t any = 0;
    for (int l = 0; l < 8; ++l) any |= bad[l];
    if (any == 0) return;
    for (int i = 0; i < kBlock; ++i) exact(i);
}

} // namespace segy::kernels
