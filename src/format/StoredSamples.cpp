// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/StoredSamples.h"

#include <cstring>
#include <type_traits>

#include "format/IbmFloatKernels.h"
#include "format/SampleWords.h"
#include "format/SegyLayout.h"

namespace {

using namespace segy::kernels;
using namespace segy::detail;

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

// IEEE doubles (format 6) as singles above: every word comes back but a
// signalling NaN, which the decoder quiets; the magnitude is the word without
// its sign, 0 for a NaN.
inline bool DoubleVerbatim(uint64_t w) {
    return (w & kDoubleMagnitude) <= kDoubleInfinity || (w & kDoubleQuietBit) != 0;
}
inline uint64_t DoubleMagnitude(uint64_t w) {
    const uint64_t a = w & kDoubleMagnitude;
    return a <= kDoubleInfinity ? a : 0u;
}
inline double FromDoubleBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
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
        case kFormatIeeeDouble: {
            const uint64_t w = LoadWord<uint64_t>(raw, i, swap);
            take(FromDoubleBits(DoubleMagnitude(w)));
            r.verbatim = r.verbatim && DoubleVerbatim(w);
            break;
        }
        case kFormatInt24: {
            const double v = SignExtend24(LoadWord24(raw, i, swap));
            take(v < 0 ? -v : v);
            break;
        }
        case kFormatInt64: {
            // The nearest double, as the decoder gives it, then its magnitude.
            const auto v = static_cast<double>(LoadWord<int64_t>(raw, i, swap));
            take(v < 0 ? -v : v);
            break;
        }
        case kFormatUInt24: take(LoadWord24(raw, i, swap)); break;
        case kFormatUInt32: take(LoadWord<uint32_t>(raw, i, swap)); break;
        case kFormatUInt16: take(LoadWord<uint16_t>(raw, i, swap)); break;
        case kFormatUInt64: take(static_cast<double>(LoadWord<uint64_t>(raw, i, swap))); break;
        case kFormatUInt8: take(raw[i]); break;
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
        case kFormatIeeeDouble:
            StoreWord<uint64_t>(out, i, QuietedDouble(LoadWord<uint64_t>(raw, i, inSwap)), outSwap);
            break;
        // Every integer word is its own output: no double on the way, so a
        // 64-bit word beyond 2^53 stays exact.
        case kFormatInt24:
        case kFormatUInt24: StoreWord24(out, i, LoadWord24(raw, i, inSwap), outSwap); break;
        case kFormatInt64:
        case kFormatUInt64: StoreWord<uint64_t>(out, i, LoadWord<uint64_t>(raw, i, inSwap), outSwap); break;
        case kFormatUInt32: StoreWord<uint32_t>(out, i, LoadWord<uint32_t>(raw, i, inSwap), outSwap); break;
        case kFormatUInt16: StoreWord<uint16_t>(out, i, LoadWord<uint16_t>(raw, i, inSwap), outSwap); break;
        case kFormatUInt8: out[i] = raw[i]; break;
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
    if (i + 8 <= c) { // a last vector: a short trace may be little more
        ScanEight<kSwap, kIbm, kVerbatim>(raw + 4 * size_t{i}, top1, unordered, odd);
        i += 8;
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

// --- the vector path for the revision 2 formats: 32-byte vectors of lanes
// of the stored width ---

using V4q = uint64_t __attribute__((vector_size(32)));
using V4qs = int64_t __attribute__((vector_size(32)));

// The bytes of each lane of the width of E reversed, in place (E of 2, 4 or 8
// bytes). Vectors go by reference: by value, a 32-byte vector would be passed
// differently in the AVX2 and the plain clones.
template <typename E, typename V> [[gnu::always_inline]] inline void ReverseLanes(V& v) {
    const V32b b = reinterpret_cast<V32b>(v);
    if constexpr (sizeof(E) == 2) {
        v = reinterpret_cast<V>(__builtin_shufflevector(b, b, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 17,
                                                        16, 19, 18, 21, 20, 23, 22, 25, 24, 27, 26, 29, 28, 31, 30));
    } else if constexpr (sizeof(E) == 4) {
        V8u w = reinterpret_cast<V8u>(v);
        Bswap32(w);
        v = reinterpret_cast<V>(w);
    } else {
        static_assert(sizeof(E) == 8);
        v = reinterpret_cast<V>(__builtin_shufflevector(b, b, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 23,
                                                        22, 21, 20, 19, 18, 17, 16, 31, 30, 29, 28, 27, 26, 25, 24));
    }
}

// Unsigned words of 8, 16, 32 or 64 bits (formats 16, 11, 10, 12): the peak
// is the largest word, found as an integer and converted once (for 64 bits,
// to the nearest double; rounding never reverses an order, so that is the
// largest of the decoded samples).
template <typename E, bool kSwap>
[[gnu::always_inline]] inline double PeakUnsigned(const unsigned char* raw, uint32_t c) {
    typedef E V __attribute__((vector_size(32)));
    constexpr uint32_t kLanes = 32 / sizeof(E);
    V top0 = {}, top1 = {};
    uint32_t i = 0;
    for (; i + 2 * kLanes <= c; i += 2 * kLanes) { // two accumulators, so the max chains overlap
        V a, b;
        std::memcpy(&a, raw + sizeof(E) * size_t{i}, 32);
        std::memcpy(&b, raw + sizeof(E) * size_t{i} + 32, 32);
        if constexpr (kSwap && sizeof(E) > 1) {
            ReverseLanes<E>(a);
            ReverseLanes<E>(b);
        }
        top0 = a > top0 ? a : top0;
        top1 = b > top1 ? b : top1;
    }
    top0 = top1 > top0 ? top1 : top0;
    E top = 0;
    for (uint32_t l = 0; l < kLanes; ++l) top = top0[l] > top ? top0[l] : top;
    for (; i < c; ++i) {
        const E w = LoadWord<E>(raw, i, kSwap);
        top = w > top ? w : top;
    }
    return static_cast<double>(top);
}

// 64-bit two's complement words (format 9): the largest magnitude as an
// unsigned 64-bit integer, where |-2^63| = 2^63 fits, converted once to the
// nearest double (2^63 exactly for -2^63). The decoder rounds each word to
// the nearest double, symmetrically about zero and never reversing an order,
// so this is the largest magnitude of the decoded samples too.
template <bool kSwap> [[gnu::always_inline]] inline void MagnitudesInt64(const unsigned char* p, V4q& top) {
    V4q w;
    std::memcpy(&w, p, 32);
    if (kSwap) ReverseLanes<uint64_t>(w);
    const V4q negative = reinterpret_cast<V4q>(reinterpret_cast<V4qs>(w) < 0);
    const V4q a = (w ^ negative) - negative; // two's complement magnitude, unsigned
    top = a > top ? a : top;
}

template <bool kSwap> [[gnu::always_inline]] inline double PeakInt64(const unsigned char* raw, uint32_t c) {
    V4q top0 = {}, top1 = {};
    uint32_t i = 0;
    for (; i + 8 <= c; i += 8) {
        MagnitudesInt64<kSwap>(raw + 8 * size_t{i}, top0);
        MagnitudesInt64<kSwap>(raw + 8 * size_t{i} + 32, top1);
    }
    top0 = top1 > top0 ? top1 : top0;
    uint64_t top = 0;
    for (int l = 0; l < 4; ++l) top = top0[l] > top ? top0[l] : top;
    for (; i < c; ++i) {
        const uint64_t w = LoadWord<uint64_t>(raw, i, kSwap);
        const uint64_t a = static_cast<int64_t>(w) < 0 ? 0u - w : w;
        top = a > top ? a : top;
    }
    return static_cast<double>(top);
}

// 24-bit words (formats 7 and 15), eight at a time: a 32-byte load of which
// the first 24 bytes are spread into the low three bytes of eight 32-bit
// lanes by one byte shuffle (on a little-endian host; elsewhere word by
// word). The largest magnitude, at most 2^23 signed and 2^24 - 1 unsigned, is
// found as an integer.
template <bool kSigned, bool kSwap> [[gnu::always_inline]] inline void Spread24(const unsigned char* p, V8u& u) {
    V32b b;
    std::memcpy(&b, p, 32);
    const V32b z = {};
    V32b lanes;
    if constexpr (kSwap) { // most significant byte first
        lanes = __builtin_shufflevector(b, z, 2, 1, 0, 32, 5, 4, 3, 32, 8, 7, 6, 32, 11, 10, 9, 32, 14, 13, 12, 32, 17,
                                        16, 15, 32, 20, 19, 18, 32, 23, 22, 21, 32);
    } else {
        lanes = __builtin_shufflevector(b, z, 0, 1, 2, 32, 3, 4, 5, 32, 6, 7, 8, 32, 9, 10, 11, 32, 12, 13, 14, 32, 15,
                                        16, 17, 32, 18, 19, 20, 32, 21, 22, 23, 32);
    }
    u = reinterpret_cast<V8u>(lanes);
    if constexpr (kSigned) {
        const V8i v = reinterpret_cast<V8i>(u << 8) >> 8; // sign from bit 23
        u = reinterpret_cast<V8u>(v < 0 ? -v : v);
    }
}

template <bool kSigned, bool kSwap>
[[gnu::always_inline]] inline double PeakInt24(const unsigned char* raw, uint32_t c) {
    uint32_t top = 0;
    uint32_t i = 0;
    if constexpr (kLittleHost) {
        V8u top0 = {}, top1 = {};
        // Sixteen words a step, read as 32 bytes from the first and from the
        // ninth: the second load reaches 8 bytes past the sixteenth word, so
        // the last steps are left to the word-by-word tail.
        for (; i + 19 <= c; i += 16) {
            V8u a, b;
            Spread24<kSigned, kSwap>(raw + 3 * size_t{i}, a);
            Spread24<kSigned, kSwap>(raw + 3 * size_t{i} + 24, b);
            top0 = a > top0 ? a : top0;
            top1 = b > top1 ? b : top1;
        }
        top0 = top1 > top0 ? top1 : top0;
        top = MaxLane(top0);
    }
    for (; i < c; ++i) {
        const uint32_t u = LoadWord24(raw, i, kSwap);
        const int32_t v = kSigned ? SignExtend24(u) : static_cast<int32_t>(u);
        const auto a = static_cast<uint32_t>(v < 0 ? -v : v);
        top = a > top ? a : top;
    }
    return static_cast<double>(top);
}

// IEEE doubles (format 6), four to a vector: as singles, the magnitude is
// the word without its sign (non-negative doubles order as their bit
// patterns, compared here as signed 64-bit integers), 0 for a NaN; a
// signalling NaN is the one word that is not verbatim.
template <bool kSwap, bool kVerbatim>
[[gnu::always_inline]] inline void ScanFourDoubles(const unsigned char* p, V4qs& top, V4qs& odd) {
    V4q w;
    std::memcpy(&w, p, 32);
    if (kSwap) ReverseLanes<uint64_t>(w);
    V4qs a = reinterpret_cast<V4qs>(w & kDoubleMagnitude);
    const V4qs nan = a > static_cast<int64_t>(kDoubleInfinity);
    a &= ~nan;
    if (kVerbatim) odd |= nan & reinterpret_cast<V4qs>((w & kDoubleQuietBit) == 0);
    top = a > top ? a : top;
}

template <bool kSwap, bool kVerbatim>
[[gnu::always_inline]] inline segy::StoredFigures ScanDouble(const unsigned char* raw, uint32_t c) {
    V4qs top0 = {}, top1 = {}, odd = {};
    uint32_t i = 0;
    for (; i + 8 <= c; i += 8) {
        ScanFourDoubles<kSwap, kVerbatim>(raw + 8 * size_t{i}, top0, odd);
        ScanFourDoubles<kSwap, kVerbatim>(raw + 8 * size_t{i} + 32, top1, odd);
    }
    top0 = top1 > top0 ? top1 : top0;
    uint64_t top = 0;
    bool verbatim = true;
    for (int l = 0; l < 4; ++l) {
        top = static_cast<uint64_t>(top0[l]) > top ? static_cast<uint64_t>(top0[l]) : top;
        verbatim = verbatim && !(kVerbatim && odd[l] != 0);
    }
    for (; i < c; ++i) {
        const uint64_t w = LoadWord<uint64_t>(raw, i, kSwap);
        const uint64_t a = DoubleMagnitude(w);
        top = a > top ? a : top;
        if (kVerbatim) verbatim = verbatim && DoubleVerbatim(w);
    }
    return {FromDoubleBits(top), verbatim};
}

template <typename E>
[[gnu::always_inline]] inline segy::StoredFigures Unsigned(const unsigned char* raw, uint32_t c, bool swap) {
    return {swap ? PeakUnsigned<E, true>(raw, c) : PeakUnsigned<E, false>(raw, c), true};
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
    case kFormatIeeeDouble: return swap ? ScanDouble<true, kVerbatim>(raw, c) : ScanDouble<false, kVerbatim>(raw, c);
    case kFormatInt24: return {swap ? PeakInt24<true, true>(raw, c) : PeakInt24<true, false>(raw, c), true};
    case kFormatUInt24: return {swap ? PeakInt24<false, true>(raw, c) : PeakInt24<false, false>(raw, c), true};
    case kFormatInt64: return {swap ? PeakInt64<true>(raw, c) : PeakInt64<false>(raw, c), true};
    case kFormatUInt64: return Unsigned<uint64_t>(raw, c, swap);
    case kFormatUInt32: return Unsigned<uint32_t>(raw, c, swap);
    case kFormatUInt16: return Unsigned<uint16_t>(raw, c, swap);
    case kFormatUInt8: return Unsigned<uint8_t>(raw, c, false);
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

// Integer words of 2, 4 or 8 bytes: copied, or each reversed.
template <typename Word>
[[gnu::always_inline]] inline void CopyWords(const unsigned char* raw, uint32_t c, bool reverse, unsigned char* out) {
    if (!reverse) {
        std::memcpy(out, raw, sizeof(Word) * size_t{c});
        return;
    }
    for (uint32_t i = 0; i < c; ++i) StoreWord<Word>(out, i, LoadWord<Word>(raw, i, false), true);
}

// Doubles, four at a time: every word as it is but a signalling NaN, made
// quiet; no block needs the word-by-word path.
[[gnu::always_inline]] inline void EncodeDouble(const unsigned char* raw, uint32_t c, bool inSwap, bool outSwap,
                                                unsigned char* out) {
    uint32_t i = 0;
    for (; i + 4 <= c; i += 4) {
        V4q w;
        std::memcpy(&w, raw + 8 * size_t{i}, 32);
        if (inSwap) ReverseLanes<uint64_t>(w);
        const V4q nan =
            reinterpret_cast<V4q>(reinterpret_cast<V4qs>(w & kDoubleMagnitude) > static_cast<int64_t>(kDoubleInfinity));
        w |= nan & kDoubleQuietBit;
        if (outSwap) ReverseLanes<uint64_t>(w);
        std::memcpy(out + 8 * size_t{i}, &w, 32);
    }
    for (; i < c; ++i) StoreWord<uint64_t>(out, i, QuietedDouble(LoadWord<uint64_t>(raw, i, inSwap)), outSwap);
}

__attribute__((target_clones("avx2", "default"))) void EncodeVector(int format, const unsigned char* raw, uint32_t c,
                                                                    bool inSwap, bool outSwap, unsigned char* out) {
    const bool reverse = inSwap != outSwap;
    switch (format) {
    case kFormatIbmFloat: EncodeFloat32<true>(raw, c, inSwap, outSwap, out); break;
    case kFormatIeeeFloat: EncodeFloat32<false>(raw, c, inSwap, outSwap, out); break;
    case kFormatIeeeDouble: EncodeDouble(raw, c, inSwap, outSwap, out); break;
    // Every integer word is its own output, reversed when the byte orders
    // differ: a 64-bit word beyond 2^53 stays exact.
    case kFormatInt32:
    case kFormatUInt32: CopyWords<uint32_t>(raw, c, reverse, out); break;
    case kFormatInt16:
    case kFormatUInt16: CopyWords<uint16_t>(raw, c, reverse, out); break;
    case kFormatInt64:
    case kFormatUInt64: CopyWords<uint64_t>(raw, c, reverse, out); break;
    case kFormatInt24:
    case kFormatUInt24:
        if (!reverse) {
            std::memcpy(out, raw, 3 * size_t{c});
        } else {
            for (uint32_t i = 0; i < c; ++i) {
                out[3 * size_t{i}] = raw[3 * size_t{i} + 2];
                out[3 * size_t{i} + 1] = raw[3 * size_t{i} + 1];
                out[3 * size_t{i} + 2] = raw[3 * size_t{i}];
            }
        }
        break;
    case kFormatInt8:
    case kFormatUInt8: std::memcpy(out, raw, c); break;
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

bool IsIntegerFormat(int format) {
    switch (format) {
    case kFormatInt32:
    case kFormatInt16:
    case kFormatInt24:
    case kFormatInt8:
    case kFormatInt64:
    case kFormatUInt32:
    case kFormatUInt16:
    case kFormatUInt64:
    case kFormatUInt24:
    case kFormatUInt8: return true;
    default: return false;
    }
}

uint64_t StoredIntegerPeak(int format, const void* raw, uint32_t c, bool swap) {
    const auto* p = static_cast<const unsigned char*>(raw);
    uint64_t peak = 0;
    // The magnitude of a signed word: its two's complement negation as
    // unsigned, so -2^63 gives 2^63.
    auto magnitude = [](int64_t v) { return v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); };
    auto take = [&](uint64_t m) { peak = m > peak ? m : peak; };
    for (uint32_t i = 0; i < c; ++i) {
        switch (format) {
        case kFormatInt32: take(magnitude(static_cast<int32_t>(LoadWord<uint32_t>(p, i, swap)))); break;
        case kFormatInt16: take(magnitude(static_cast<int16_t>(LoadWord<uint16_t>(p, i, swap)))); break;
        case kFormatInt8: take(magnitude(static_cast<int8_t>(p[i]))); break;
        case kFormatInt24: take(magnitude(static_cast<int64_t>(SignExtend24(LoadWord24(p, i, swap))))); break;
        case kFormatInt64: take(magnitude(LoadWord<int64_t>(p, i, swap))); break;
        case kFormatUInt32: take(LoadWord<uint32_t>(p, i, swap)); break;
        case kFormatUInt16: take(LoadWord<uint16_t>(p, i, swap)); break;
        case kFormatUInt64: take(LoadWord<uint64_t>(p, i, swap)); break;
        case kFormatUInt24: take(LoadWord24(p, i, swap)); break;
        case kFormatUInt8: take(p[i]); break;
        default: return 0;
        }
    }
    return peak;
}

// Each width's loop reverses a vector of words at once where the processor
// has AVX2 (a byte shuffle); the plain build reverses a word at a time.
__attribute__((target_clones("avx2", "default"))) void ReorderStored(int format, const void* raw, uint32_t c,
                                                                     bool inSwap, bool outSwap, void* out) {
    const auto width = static_cast<size_t>(SegyRev2SampleBytes(format));
    if (c == 0 || width == 0) return; // and `raw` may be null
    const auto* p = static_cast<const unsigned char*>(raw);
    auto* o = static_cast<unsigned char*>(out);
    const size_t n = size_t{c} * width;
    if (inSwap == outSwap || width == 1) {
        std::memmove(o, p, n);
        return;
    }
    switch (width) {
    case 2:
        for (uint32_t i = 0; i < c; ++i) StoreWord<uint16_t>(o, i, LoadWord<uint16_t>(p, i, true), false);
        break;
    case 4:
        for (uint32_t i = 0; i < c; ++i) StoreWord<uint32_t>(o, i, LoadWord<uint32_t>(p, i, true), false);
        break;
    case 8:
        for (uint32_t i = 0; i < c; ++i) StoreWord<uint64_t>(o, i, LoadWord<uint64_t>(p, i, true), false);
        break;
    default: // 3: 24-bit words
        for (size_t i = 0; i < n; i += 3) {
            const unsigned char a = p[i], b = p[i + 1], d = p[i + 2];
            o[i] = d;
            o[i + 1] = b;
            o[i + 2] = a;
        }
        break;
    }
}

} // namespace segy
