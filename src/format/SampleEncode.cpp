// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/SampleEncode.h"

#include <cmath>
#include <cstring>

#include "format/IbmFloatKernels.h"
#include "format/SampleWords.h"
#include "format/SegyLayout.h"
#include "format/Truncate.h"

namespace {

using namespace segy::kernels;

inline uint32_t FloatBits(double v) {
    const float f = static_cast<float>(v); // round to nearest; beyond the float range: infinity
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// One block of kBlock samples through the vector path; a block with an IEEE
// word outside the fast case is redone exactly.
template <bool kSwap, bool kIbm>
[[gnu::always_inline]] inline void EncodeFloat32Block(const double* in, unsigned char* out) {
    V8u block[kBlock / 8];
    auto fast = [&](V8u& bad) {
        for (int v = 0; v < kBlock / 8; ++v) {
            V8d d;
            std::memcpy(&d, in + 8 * v, sizeof d);
            const V8u w = reinterpret_cast<V8u>(__builtin_convertvector(d, V8f));
            if (kIbm) {
                IeeeToIbmFast(w, block[v], bad);
            } else {
                block[v] = w;
            }
        }
    };
    if (kIbm) {
        FastBlockOrExact(fast, [&](int i) {
            const uint32_t w = IeeeToIbmExact(FloatBits(in[i]));
            std::memcpy(reinterpret_cast<unsigned char*>(block) + 4 * i, &w, 4);
        });
    } else {
        V8u none = {};
        fast(none);
    }
    if (kSwap) {
        for (int v = 0; v < kBlock / 8; ++v) Bswap32(block[v]);
    }
    std::memcpy(out, block, sizeof block);
}

template <bool kSwap, bool kIbm>
[[gnu::always_inline]] inline void EncodeFloat32(const double* in, uint32_t have, uint32_t n, unsigned char* out) {
    const uint32_t m = have < n ? have : n;
    uint32_t start = 0;
    for (; start + kBlock <= m; start += kBlock) EncodeFloat32Block<kSwap, kIbm>(in + start, out + 4 * size_t{start});
    // The rest (the last partial block, and zeros where the header claims
    // more samples than the trace holds) through the same path, padded.
    while (start < n) {
        double values[kBlock] = {};
        const uint32_t count = n - start < kBlock ? n - start : kBlock;
        if (start < m) std::memcpy(values, in + start, sizeof(double) * (m - start < count ? m - start : count));
        unsigned char encoded[4 * kBlock];
        EncodeFloat32Block<kSwap, kIbm>(values, encoded);
        std::memcpy(out + 4 * size_t{start}, encoded, 4 * size_t{count});
        start += count;
    }
}

// 32- and 16-bit integers (Word, the stored width unsigned): truncated
// toward zero into the 32-bit range, of which a 16-bit sample keeps the low
// bits, so values beyond its range wrap (40000.7 gives -25536).
template <typename Word>
[[gnu::always_inline]] inline void EncodeInt(const double* in, uint32_t have, uint32_t n, bool swap,
                                             unsigned char* out) {
    for (uint32_t i = 0; i < n; ++i) {
        auto w = static_cast<Word>(segy::SaturatingTruncInt32(i < have ? in[i] : 0.0));
        if (swap) w = sizeof w == 4 ? static_cast<Word>(__builtin_bswap32(w)) : static_cast<Word>(__builtin_bswap16(w));
        std::memcpy(out + sizeof w * i, &w, sizeof w);
    }
}

// The revision 2 integers: `narrow` gives the value (saturated at the
// format's ends, NaN as 0) as Word, the stored width.
template <typename Word, typename Narrow>
[[gnu::always_inline]] inline void EncodeSaturated(const double* in, uint32_t have, uint32_t n, bool swap,
                                                   unsigned char* out, Narrow narrow) {
    for (uint32_t i = 0; i < n; ++i) segy::detail::StoreWord<Word>(out, i, narrow(i < have ? in[i] : 0.0), swap);
}

// Truncated toward zero into [lo, hi] (both within the 32-bit range), NaN as 0.
inline int32_t Clamped32(double v, int32_t lo, int32_t hi) {
    const int32_t t = segy::SaturatingTruncInt32(v);
    return t < lo ? lo : (t > hi ? hi : t);
}

template <bool kSigned>
[[gnu::always_inline]] inline void EncodeInt24(const double* in, uint32_t have, uint32_t n, bool swap,
                                               unsigned char* out) {
    for (uint32_t i = 0; i < n; ++i) {
        const double v = i < have ? in[i] : 0.0;
        const int32_t t = kSigned ? Clamped32(v, -(1 << 23), (1 << 23) - 1) : Clamped32(v, 0, (1 << 24) - 1);
        segy::detail::StoreWord24(out, i, static_cast<uint32_t>(t), swap);
    }
}

} // namespace

namespace segy {

__attribute__((target_clones("avx2", "default"))) void EncodeSamples(int format, const double* in, uint32_t have,
                                                                     uint32_t n, bool swap, void* outp) {
    auto* out = static_cast<unsigned char*>(outp);
    switch (format) {
    case kFormatIbmFloat:
        swap ? EncodeFloat32<true, true>(in, have, n, out) : EncodeFloat32<false, true>(in, have, n, out);
        break;
    case kFormatIeeeFloat:
        swap ? EncodeFloat32<true, false>(in, have, n, out) : EncodeFloat32<false, false>(in, have, n, out);
        break;
    case kFormatInt32: EncodeInt<uint32_t>(in, have, n, swap, out); break;
    case kFormatInt16: EncodeInt<uint16_t>(in, have, n, swap, out); break;
    case kFormatInt8:
        for (uint32_t i = 0; i < n; ++i) {
            int32_t v = SaturatingTruncInt32(i < have ? in[i] : 0.0);
            v = v > 127 ? 127 : (v < -128 ? -128 : v);
            out[i] = static_cast<unsigned char>(static_cast<int8_t>(v));
        }
        break;
    case kFormatIeeeDouble:
        EncodeSaturated<uint64_t>(in, have, n, swap, out, [](double v) {
            uint64_t w;
            std::memcpy(&w, &v, 8);
            return detail::QuietedDouble(w);
        });
        break;
    case kFormatInt24: EncodeInt24<true>(in, have, n, swap, out); break;
    case kFormatUInt24: EncodeInt24<false>(in, have, n, swap, out); break;
    case kFormatInt64: EncodeSaturated<int64_t>(in, have, n, swap, out, SaturatingTruncInt64); break;
    case kFormatUInt64: EncodeSaturated<uint64_t>(in, have, n, swap, out, SaturatingTruncUInt64); break;
    case kFormatUInt32:
        EncodeSaturated<uint32_t>(in, have, n, swap, out, [](double v) {
            constexpr int64_t kLargest = 0xffffffff;
            const int64_t t = SaturatingTruncInt64(v);
            return static_cast<uint32_t>(t < 0 ? 0 : (t > kLargest ? kLargest : t));
        });
        break;
    case kFormatUInt16:
        EncodeSaturated<uint16_t>(in, have, n, swap, out,
                                  [](double v) { return static_cast<uint16_t>(Clamped32(v, 0, 0xffff)); });
        break;
    case kFormatUInt8:
        EncodeSaturated<uint8_t>(in, have, n, false, out,
                                 [](double v) { return static_cast<uint8_t>(Clamped32(v, 0, 0xff)); });
        break;
    default: break;
    }
}

} // namespace segy
