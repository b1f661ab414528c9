// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/SampleDecode.h"

#include <cstring>

#include "format/IbmFloatKernels.h"
#include "format/SampleWords.h"
#include "format/SegyLayout.h"

namespace {

using namespace segy::kernels;
using segy::detail::LoadWord;
using segy::detail::LoadWord24;

// One block of kBlock 32-bit float words (IBM or IEEE) through the vector
// path; a block with an IBM word outside the fast case is redone exactly.
template <bool kSwap, bool kIbm>
[[gnu::always_inline]] inline void DecodeFloat32Block(const unsigned char* raw, double* out) {
    auto fast = [&](V8u& bad) {
        for (int v = 0; v < kBlock / 8; ++v) {
            V8u w;
            std::memcpy(&w, raw + 32 * v, sizeof w);
            if (kSwap) Bswap32(w);
            V8u r = w;
            if (kIbm) IbmToIeeeFast(w, r, bad);
            const V8d d = __builtin_convertvector(reinterpret_cast<V8f>(r), V8d);
            std::memcpy(out + 8 * v, &d, sizeof d);
        }
    };
    if (!kIbm) {
        V8u none = {};
        fast(none);
        return;
    }
    FastBlockOrExact(fast, [&](int i) {
        uint32_t w;
        std::memcpy(&w, raw + 4 * i, 4);
        if (kSwap) w = __builtin_bswap32(w);
        const uint32_t f = IbmToIeeeExact(w);
        float x;
        std::memcpy(&x, &f, 4);
        out[i] = x;
    });
}

template <bool kSwap, bool kIbm>
[[gnu::always_inline]] inline void DecodeFloat32(const unsigned char* raw, double* out, uint32_t m) {
    uint32_t start = 0;
    for (; start + kBlock <= m; start += kBlock) DecodeFloat32Block<kSwap, kIbm>(raw + 4 * start, out + start);
    if (start == m) return;
    // The last partial block goes through the same path, zero-padded.
    unsigned char tail[4 * kBlock] = {};
    double decoded[kBlock];
    std::memcpy(tail, raw + 4 * start, 4 * (m - start));
    DecodeFloat32Block<kSwap, kIbm>(tail, decoded);
    std::memcpy(out + start, decoded, sizeof(double) * (m - start));
}

// 32- and 16-bit two's complement integers: Word is the stored width
// unsigned, Int the same width signed.
template <typename Word, typename Int, bool kSwap>
[[gnu::always_inline]] inline void DecodeInt(const unsigned char* raw, double* out, uint32_t m) {
    for (uint32_t i = 0; i < m; ++i) {
        Word w;
        std::memcpy(&w, raw + sizeof w * i, sizeof w);
        if (kSwap)
            w = sizeof w == 4 ? static_cast<Word>(__builtin_bswap32(w)) : static_cast<Word>(__builtin_bswap16(w));
        out[i] = static_cast<double>(static_cast<Int>(w));
    }
}

// The revision 2 integers of 8, 16, 32 and 64 bits, Int signed or unsigned.
// Every value of up to 32 bits is a double exactly; a 64-bit value beyond
// 2^53 becomes the nearest double (ties to even).
template <typename Int, bool kSwap>
[[gnu::always_inline]] inline void DecodeWide(const unsigned char* raw, double* out, uint32_t m) {
    for (uint32_t i = 0; i < m; ++i) out[i] = static_cast<double>(LoadWord<Int>(raw, i, kSwap));
}

// 24-bit integers, two's complement (format 7) or unsigned (15).
template <bool kSigned, bool kSwap>
[[gnu::always_inline]] inline void DecodeInt24(const unsigned char* raw, double* out, uint32_t m) {
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t u = LoadWord24(raw, i, kSwap);
        out[i] = kSigned ? static_cast<double>(segy::detail::SignExtend24(u)) : static_cast<double>(u);
    }
}

// IEEE doubles: the word itself, a signalling NaN made quiet.
template <bool kSwap>
[[gnu::always_inline]] inline void DecodeDouble(const unsigned char* raw, double* out, uint32_t m) {
    for (uint32_t i = 0; i < m; ++i) {
        const uint64_t w = segy::detail::QuietedDouble(LoadWord<uint64_t>(raw, i, kSwap));
        std::memcpy(out + i, &w, 8);
    }
}

template <typename Int>
[[gnu::always_inline]] inline void DecodeWide(const unsigned char* raw, double* out, uint32_t m, bool swap) {
    swap ? DecodeWide<Int, true>(raw, out, m) : DecodeWide<Int, false>(raw, out, m);
}

} // namespace

namespace segy {

__attribute__((target_clones("avx2", "default"))) void DecodeSamples(int format, const void* rawp, uint32_t c,
                                                                     bool swap, double* out, uint32_t m) {
    const auto* raw = static_cast<const unsigned char*>(rawp);
    if (m > c) m = c;
    switch (format) {
    case kFormatIbmFloat:
        swap ? DecodeFloat32<true, true>(raw, out, m) : DecodeFloat32<false, true>(raw, out, m);
        break;
    case kFormatIeeeFloat:
        swap ? DecodeFloat32<true, false>(raw, out, m) : DecodeFloat32<false, false>(raw, out, m);
        break;
    case kFormatInt32:
        swap ? DecodeInt<uint32_t, int32_t, true>(raw, out, m) : DecodeInt<uint32_t, int32_t, false>(raw, out, m);
        break;
    case kFormatInt16:
        swap ? DecodeInt<uint16_t, int16_t, true>(raw, out, m) : DecodeInt<uint16_t, int16_t, false>(raw, out, m);
        break;
    case kFormatInt8:
        for (uint32_t i = 0; i < m; ++i) out[i] = static_cast<double>(static_cast<int8_t>(raw[i]));
        break;
    case kFormatIeeeDouble: swap ? DecodeDouble<true>(raw, out, m) : DecodeDouble<false>(raw, out, m); break;
    case kFormatInt24: swap ? DecodeInt24<true, true>(raw, out, m) : DecodeInt24<true, false>(raw, out, m); break;
    case kFormatUInt24: swap ? DecodeInt24<false, true>(raw, out, m) : DecodeInt24<false, false>(raw, out, m); break;
    case kFormatInt64: DecodeWide<int64_t>(raw, out, m, swap); break;
    case kFormatUInt32: DecodeWide<uint32_t>(raw, out, m, swap); break;
    case kFormatUInt16: DecodeWide<uint16_t>(raw, out, m, swap); break;
    case kFormatUInt64: DecodeWide<uint64_t>(raw, out, m, swap); break;
    case kFormatUInt8: DecodeWide<uint8_t>(raw, out, m, false); break;
    default: break;
    }
}

} // namespace segy
