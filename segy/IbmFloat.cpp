#include "segy/IbmFloat.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Both conversions are the innermost loop of reading and writing format-1
// files. Each works through the array in blocks: a branch-free pass that the
// compiler vectorises handles the common case (values well inside the IEEE
// normal range), and a block holding any word outside that case is done again
// word by word by the exact step-by-step algorithm. The fast pass gives the
// same bits as the exact one wherever it is used.

namespace {

constexpr int kBlock = 64;

// IBM word -> IEEE word, step by step: normalise the fraction, then range.
uint32_t IbmToIeeeExact(uint32_t w) {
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
uint32_t IeeeToIbmExact(uint32_t w) {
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

// The fast passes work on eight words at a time with the compiler's vector
// extensions (two SSE2 registers, or one AVX2 register in the AVX2 clone).
using V8u = uint32_t __attribute__((vector_size(32)));
using V8i = int32_t __attribute__((vector_size(32)));
using V8f = float __attribute__((vector_size(32)));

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
    bad |= reinterpret_cast<V8u>(x - 1u > 253u);
    out = (w & 0x80000000u) | (e << 24) | m;
}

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
        V8u bad = {};
        for (int v = 0; v < kBlock / 8; ++v) {
            V8u w;
            std::memcpy(&w, block + sizeof(V8u) * v, sizeof w);
            Fast(w, dst[v], bad);
        }
        uint32_t any = 0;
        for (int l = 0; l < 8; ++l) any |= bad[l];
        if (any) {
            auto* res = reinterpret_cast<uint32_t*>(dst);
            for (int i = 0; i < kBlock; ++i) {
                uint32_t w;
                std::memcpy(&w, block + 4 * i, 4);
                res[i] = Exact(w);
            }
        }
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
