#include "format/StoredSamples.h"

#include <cstring>
#include <type_traits>

#include "format/IbmFloatKernels.h"
#include "format/SegyLayout.h"

namespace {

using namespace segy::kernels;

constexpr uint32_t kMagnitude = 0x7fffffffu;
constexpr uint32_t kInfinityBits = 0x7f800000u; // IEEE single: larger magnitudes are NaN
constexpr uint32_t kQuietBit = 0x00400000u;     // IEEE single: set in a quiet NaN

inline uint32_t Word32(const unsigned char* raw, uint32_t i, bool swap) {
    uint32_t w;
    std::memcpy(&w, raw + 4 * size_t{i}, 4);
    return swap ? __builtin_bswap32(w) : w;
}

inline void PutWord32(unsigned char* out, uint32_t i, uint32_t w, bool swap) {
    if (swap) w = __builtin_bswap32(w);
    std::memcpy(out + 4 * size_t{i}, &w, 4);
}

inline double FromFloatBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// --- the word-by-word reference ---

// An IBM word whose round trip IBM -> IEEE single -> IBM gives it back: a
// zero of either sign with a zero exponent, or a normalised fraction (first
// hex digit non-zero) with an exponent of 39..96, whose value is an IEEE
// normal number (2^-104 .. 2^127), exact in 24 bits.
inline bool IbmVerbatim(uint32_t w) {
    const uint32_t e = (w >> 24) & 0x7fu;
    return (w & kMagnitude) == 0 || ((w & 0x00f00000u) != 0 && e - 39u <= 57u);
}

// IEEE single -> double -> single gives every word back but a signalling NaN,
// which the conversions quiet (x86: the quiet bit is set, the payload kept).
inline bool IeeeVerbatim(uint32_t w) { return (w & kMagnitude) <= kInfinityBits || (w & kQuietBit) != 0; }

// The output word of a stored word (both in host order), as the decoder and
// the encoder of the plain path make it.
inline uint32_t IbmOutput(uint32_t w) { return IeeeToIbmExact(IbmToIeeeExact(w)); }
inline uint32_t IeeeOutput(uint32_t w) { return IeeeVerbatim(w) ? w : w | kQuietBit; }

// Magnitude of a decoded sample as IEEE single bits; 0 for a NaN, which the
// peak passes over. Non-negative floats order as their bit patterns.
inline uint32_t IbmMagnitude(uint32_t w) { return IbmToIeeeExact(w) & kMagnitude; }
inline uint32_t IeeeMagnitude(uint32_t w) {
    const uint32_t a = w & kMagnitude;
    return a <= kInfinityBits ? a : 0u;
}

segy::StoredFigures ScanScalar(int format, const unsigned char* raw, uint32_t c, bool swap) {
    segy::StoredFigures r;
    double peak = 0.0;
    auto take = [&](double a) { peak = a > peak ? a : peak; };
    for (uint32_t i = 0; i < c; ++i) {
        switch (format) {
        case kFormatIbmFloat: {
            const uint32_t w = Word32(raw, i, swap);
            take(FromFloatBits(IbmMagnitude(w)));
            r.verbatim = r.verbatim && IbmVerbatim(w);
            break;
        }
        case kFormatIeeeFloat: {
            const uint32_t w = Word32(raw, i, swap);
            take(FromFloatBits(IeeeMagnitude(w)));
            r.verbatim = r.verbatim && IeeeVerbatim(w);
            break;
        }
        case kFormatInt32: {
            const auto v = static_cast<int32_t>(Word32(raw, i, swap));
            take(v < 0 ? -static_cast<double>(v) : static_cast<double>(v));
            break;
        }
        case kFormatInt16: {
            uint16_t w;
            std::memcpy(&w, raw + 2 * size_t{i}, 2);
            if (swap) w = __builtin_bswap16(w);
            const auto v = static_cast<int16_t>(w);
            take(v < 0 ? -static_cast<double>(v) : static_cast<double>(v));
            break;
        }
        case kFormatInt8: {
            const auto v = static_cast<int8_t>(raw[i]);
            take(v < 0 ? -static_cast<double>(v) : static_cast<double>(v));
            break;
        }
        default: break;
        }
    }
    r.peak = peak;
    return r;
}

void EncodeScalar(int format, const unsigned char* raw, uint32_t c, bool inSwap, bool outSwap, unsigned char* out) {
    for (uint32_t i = 0; i < c; ++i) {
        switch (format) {
        case kFormatIbmFloat: PutWord32(out, i, IbmOutput(Word32(raw, i, inSwap)), outSwap); break;
        case kFormatIeeeFloat: PutWord32(out, i, IeeeOutput(Word32(raw, i, inSwap)), outSwap); break;
        case kFormatInt32: PutWord32(out, i, Word32(raw, i, inSwap), outSwap); break;
        case kFormatInt16:
            if (inSwap != outSwap) {
                out[2 * size_t{i}] = raw[2 * size_t{i} + 1];
                out[2 * size_t{i} + 1] = raw[2 * size_t{i}];
            } else {
                std::memcpy(out + 2 * size_t{i}, raw + 2 * size_t{i}, 2);
            }
            break;
        case kFormatInt8: out[i] = raw[i]; break;
        default: break;
        }
    }
}

// --- the vector path: blocks of kBlock 32-bit words ---

inline uint32_t MaxLane(const V8u& v) {
    uint32_t m = 0;
    for (int l = 0; l < 8; ++l) m = v[l] > m ? v[l] : m;
    return m;
}

inline bool AnyLane(const V8u& v) {
    uint32_t any = 0;
    for (int l = 0; l < 8; ++l) any |= v[l];
    return any != 0;
}

// Eight words: their magnitudes into `top`, and into `odd` the lanes that
// are not verbatim. For IEEE words the magnitude is the word without its
// sign (non-negative floats order as their bit patterns), 0 for a NaN. For
// IBM words it is also the word without its sign: normalised IBM words order
// as their bit patterns too, and IBM -> IEEE keeps that order (never
// decreasing) up to exponent 96. Lanes that break the order (an
// unnormalised fraction; a zero fraction under a non-zero exponent) go into
// `unordered`, and the caller then takes the peak word by word.
template <bool kSwap, bool kIbm, bool kVerbatim>
[[gnu::always_inline]] inline void ScanEight(const unsigned char* raw, V8u& top, V8u& unordered, V8u& odd) {
    V8u w;
    std::memcpy(&w, raw, sizeof w);
    if (kSwap) Bswap32(w);
    V8u a = w & kMagnitude;
    if (kIbm) {
        const V8u zero = reinterpret_cast<V8u>(a == 0);
        const V8u normalised = reinterpret_cast<V8u>((w & 0x00f00000u) != 0);
        if (kVerbatim) { // a verbatim word keeps the order: `odd` stands for both
            const V8u inRange = reinterpret_cast<V8u>(((w >> 24) & 0x7fu) - 39u <= 57u);
            odd |= ~(zero | (normalised & inRange));
        } else {
            unordered |= ~(zero | normalised);
        }
    } else {
        const V8u nan = reinterpret_cast<V8u>(a > kInfinityBits);
        a &= ~nan;
        if (kVerbatim) odd |= nan & reinterpret_cast<V8u>((w & kQuietBit) == 0);
    }
    top = a > top ? a : top;
}

// A whole trace: one pass of vectors, the partial block word by word.
template <bool kSwap, bool kIbm, bool kVerbatim>
[[gnu::always_inline]] inline segy::StoredFigures ScanFloat32(const unsigned char* raw, uint32_t c) {
    V8u top0 = {}, top1 = {}, unordered = {}, odd = {};
    uint32_t i = 0;
    for (; i + 16 <= c; i += 16) { // two accumulators, so the max chains overlap
        __builtin_prefetch(raw + 4 * size_t{i} + 8192);
        ScanEight<kSwap, kIbm, kVerbatim>(raw + 4 * size_t{i}, top0, unordered, odd);
        ScanEight<kSwap, kIbm, kVerbatim>(raw + 4 * size_t{i} + 32, top1, unordered, odd);
    }
    top0 = top1 > top0 ? top1 : top0;
    uint32_t top = MaxLane(top0);
    bool verbatim = !(kVerbatim && AnyLane(odd));
    if (kIbm) {
        // The largest IBM word stands for the largest magnitude only when
        // every word keeps the order and it converts without overflow.
        if (AnyLane(kVerbatim ? odd : unordered) || ((top >> 24) & 0x7fu) > 96u) {
            top = 0;
            for (uint32_t k = 0; k < i; ++k) {
                const uint32_t a = IbmMagnitude(Word32(raw, k, kSwap));
                top = a > top ? a : top;
            }
        } else {
            top = IbmMagnitude(top);
        }
    }
    for (; i < c; ++i) {
        const uint32_t w = Word32(raw, i, kSwap);
        const uint32_t a = kIbm ? IbmMagnitude(w) : IeeeMagnitude(w);
        top = a > top ? a : top;
        if (kVerbatim) verbatim = verbatim && (kIbm ? IbmVerbatim(w) : IeeeVerbatim(w));
    }
    return {FromFloatBits(top), verbatim};
}

// One block of kBlock words for the encoder: whether every word is verbatim.
template <bool kSwap, bool kIbm> [[gnu::always_inline]] inline bool BlockVerbatim(const unsigned char* raw) {
    V8u top = {}, unordered = {}, odd = {};
    for (int v = 0; v < kBlock / 8; ++v) ScanEight<kSwap, kIbm, true>(raw + 32 * v, top, unordered, odd);
    return !AnyLane(odd);
}

template <typename Int> [[gnu::always_inline]] inline double PeakInt(const unsigned char* raw, uint32_t c, bool swap) {
    // Magnitudes as unsigned numbers of the same width: |-2^31| = 2^31 fits.
    using Unsigned = std::make_unsigned_t<Int>;
    Unsigned top = 0;
    for (uint32_t i = 0; i < c; ++i) {
        Unsigned w;
        std::memcpy(&w, raw + sizeof(Int) * size_t{i}, sizeof w);
        if constexpr (sizeof(Int) == 4) w = swap ? __builtin_bswap32(w) : w;
        if constexpr (sizeof(Int) == 2) w = swap ? __builtin_bswap16(w) : w;
        const Unsigned a = static_cast<Int>(w) < 0 ? static_cast<Unsigned>(0u - w) : w;
        top = a > top ? a : top;
    }
    return static_cast<double>(top);
}

template <bool kVerbatim>
[[gnu::always_inline]] inline segy::StoredFigures ScanVector(int format, const unsigned char* raw, uint32_t c,
                                                             bool swap) {
    switch (format) {
    case kFormatIbmFloat:
        return swap ? ScanFloat32<true, true, kVerbatim>(raw, c) : ScanFloat32<false, true, kVerbatim>(raw, c);
    case kFormatIeeeFloat:
        return swap ? ScanFloat32<true, false, kVerbatim>(raw, c) : ScanFloat32<false, false, kVerbatim>(raw, c);
    case kFormatInt32: return {PeakInt<int32_t>(raw, c, swap), true};
    case kFormatInt16: return {PeakInt<int16_t>(raw, c, swap), true};
    case kFormatInt8: return {PeakInt<int8_t>(raw, c, false), true};
    default: return {};
    }
}

__attribute__((target_clones("avx2", "default"))) segy::StoredFigures
ScanWithVerbatim(int format, const unsigned char* raw, uint32_t c, bool swap) {
    return ScanVector<true>(format, raw, c, swap);
}

__attribute__((target_clones("avx2", "default"))) double PeakOnly(int format, const unsigned char* raw, uint32_t c,
                                                                  bool swap) {
    return ScanVector<false>(format, raw, c, swap).peak;
}

// Verbatim blocks are copied (or byte-reversed); any other block is done word
// by word.
template <bool kIbm>
[[gnu::always_inline]] inline void EncodeFloat32(const unsigned char* raw, uint32_t c, bool inSwap, bool outSwap,
                                                 unsigned char* out) {
    const bool reverse = inSwap != outSwap;
    uint32_t start = 0;
    for (; start + kBlock <= c; start += kBlock) {
        const unsigned char* block = raw + 4 * size_t{start};
        unsigned char* dst = out + 4 * size_t{start};
        if (inSwap ? BlockVerbatim<true, kIbm>(block) : BlockVerbatim<false, kIbm>(block)) {
            if (!reverse) {
                std::memcpy(dst, block, 4 * kBlock);
            } else {
                for (int v = 0; v < kBlock / 8; ++v) {
                    V8u w;
                    std::memcpy(&w, block + 32 * v, sizeof w);
                    Bswap32(w);
                    std::memcpy(dst + 32 * v, &w, sizeof w);
                }
            }
            continue;
        }
        for (uint32_t i = 0; i < static_cast<uint32_t>(kBlock); ++i) {
            const uint32_t w = Word32(block, i, inSwap);
            PutWord32(dst, i, kIbm ? IbmOutput(w) : IeeeOutput(w), outSwap);
        }
    }
    for (; start < c; ++start) {
        const uint32_t w = Word32(raw, start, inSwap);
        PutWord32(out, start, kIbm ? IbmOutput(w) : IeeeOutput(w), outSwap);
    }
}

__attribute__((target_clones("avx2", "default"))) void EncodeVector(int format, const unsigned char* raw, uint32_t c,
                                                                    bool inSwap, bool outSwap, unsigned char* out) {
    const bool reverse = inSwap != outSwap;
    switch (format) {
    case kFormatIbmFloat: EncodeFloat32<true>(raw, c, inSwap, outSwap, out); break;
    case kFormatIeeeFloat: EncodeFloat32<false>(raw, c, inSwap, outSwap, out); break;
    case kFormatInt32:
        if (!reverse) {
            std::memcpy(out, raw, 4 * size_t{c});
        } else {
            for (uint32_t i = 0; i < c; ++i) PutWord32(out, i, Word32(raw, i, false), true);
        }
        break;
    case kFormatInt16:
        if (!reverse) {
            std::memcpy(out, raw, 2 * size_t{c});
        } else {
            for (uint32_t i = 0; i < c; ++i) {
                uint16_t w;
                std::memcpy(&w, raw + 2 * size_t{i}, 2);
                w = __builtin_bswap16(w);
                std::memcpy(out + 2 * size_t{i}, &w, 2);
            }
        }
        break;
    case kFormatInt8: std::memcpy(out, raw, c); break;
    default: break;
    }
}

} // namespace

namespace segy {

StoredFigures StoredScan(int format, const void* raw, uint32_t c, bool swap, StoredPath path) {
    const auto* p = static_cast<const unsigned char*>(raw);
    return path == StoredPath::Scalar ? ScanScalar(format, p, c, swap) : ScanWithVerbatim(format, p, c, swap);
}

double StoredPeak(int format, const void* raw, uint32_t c, bool swap, StoredPath path) {
    const auto* p = static_cast<const unsigned char*>(raw);
    return path == StoredPath::Scalar ? ScanScalar(format, p, c, swap).peak : PeakOnly(format, p, c, swap);
}

void EncodeStored(int format, const void* raw, uint32_t c, bool inSwap, bool outSwap, void* out, StoredPath path) {
    if (c == 0) return; // and `raw` may be null
    const auto* p = static_cast<const unsigned char*>(raw);
    auto* o = static_cast<unsigned char*>(out);
    if (path == StoredPath::Scalar) {
        EncodeScalar(format, p, c, inSwap, outSwap, o);
    } else {
        EncodeVector(format, p, c, inSwap, outSwap, o);
    }
}

} // namespace segy
