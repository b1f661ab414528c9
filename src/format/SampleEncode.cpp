#include "format/SampleEncode.h"

#include <cmath>
#include <cstring>

#include "format/IbmFloatKernels.h"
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
    default: break;
    }
}

} // namespace segy
