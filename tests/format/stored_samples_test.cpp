// SPDX-License-Identifier: GPL-3.0-or-later
// The kernels on stored samples against the plain path they stand for:
// DecodeSamples then the largest magnitude for the peak (the trace's
// GetMaxValue: from 0.0, strictly larger magnitudes only, so NaN is passed
// over), DecodeSamples then
// EncodeSamples for the output bytes. Every format, both byte orders, each
// path (vector and the word-by-word reference), traces of every length
// around the block sizes, and words of every kind: ordinary values, signed
// zeros, NaNs and infinities, subnormals, unnormalised IBM fractions, IBM
// zeros under an exponent, IBM magnitudes beyond the IEEE range, the ends of
// every integer range. Integer words are also held against the stored words
// themselves: a 64-bit integer beyond 2^53 has no double of its own, and
// EncodeStored must give it back exactly where the plain path cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/SampleDecode.h"
#include "format/SampleEncode.h"
#include "format/SegyLayout.h"
#include "format/StoredSamples.h"

namespace {

// The peak as CSegyTrace::GetMaxValue takes it from decoded samples.
double PlainPeak(const std::vector<double>& d) {
    double m = 0.0;
    for (double x : d) m = std::fabs(x) > m ? std::fabs(x) : m;
    return m;
}

using segy::StoredPath;

constexpr int kFormats[] = {kFormatIbmFloat,   kFormatInt32,  kFormatInt16, kFormatIeeeFloat, kFormatInt8,
                            kFormatIeeeDouble, kFormatInt24,  kFormatInt64, kFormatUInt32,    kFormatUInt16,
                            kFormatUInt64,     kFormatUInt24, kFormatUInt8};

bool IsInteger(int format) {
    return format != kFormatIbmFloat && format != kFormatIeeeFloat && format != kFormatIeeeDouble;
}

// Words in host order that the fast paths must not take for ordinary ones.
const uint32_t kIbmSpecial[] = {
    0x00000000, 0x80000000, // signed zeros
    0x41000000, 0xC2000000, // zero fraction under an exponent
    0x40100000, 0x41012345, // unnormalised fractions
    0x7FFFFFFF, 0xFFFFFFFF, // beyond the IEEE range
    0x61100000, 0x60FFFFFF, // 2^128 (overflows), the last normalised value below it (exponent 96)
    0x26100000, 0x27100000, // 16^-26 and 16^-25 (exponents 38, 39)
    0x21F00000, 0x22100000, // exponents 33 and 34: subnormal, the smallest normal
    0x61FFFFFF, 0x62100000, // both overflow, in the opposite order
    0x21100000, 0x00000001, // subnormal, below the subnormal range
};
const uint32_t kIeeeSpecial[] = {
    0x00000000, 0x80000000, // signed zeros
    0x7F800000, 0xFF800000, // infinities
    0x7FC00000, 0xFFC00001, // quiet NaNs
    0x7F800001, 0xFFA00000, // signalling NaNs
    0x00000001, 0x807FFFFF, // subnormals
    0x7F7FFFFF, 0x00800000, // the largest and the smallest normal
};
const uint64_t kDoubleSpecial[] = {
    0x0000000000000000, 0x8000000000000000, // signed zeros
    0x7FF0000000000000, 0xFFF0000000000000, // infinities
    0x7FF8000000000000, 0xFFF8000000000001, // quiet NaNs
    0x7FF0000000000001, 0xFFF4000000000000, // signalling NaNs
    0x0000000000000001, 0x800FFFFFFFFFFFFF, // subnormals
    0x7FEFFFFFFFFFFFFF, 0x0010000000000000, // the largest and the smallest normal
};
// The ends of each integer range, in the stored width: the most negative
// and most positive signed values, -1, the largest unsigned, the unsigned
// word with only the top bit set, and for 64 bits the first integers no
// double holds.
const uint64_t kInt24Special[] = {0x800000, 0x7FFFFF, 0xFFFFFF, 0x000001};
const uint64_t kUInt24Special[] = {0xFFFFFF, 0x800000, 0x7FFFFF, 0x000000};
const uint64_t kInt64Special[] = {0x8000000000000000, 0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF,
                                  0x0020000000000001, 0xFFDFFFFFFFFFFFFF, 0x8000000000000001};
const uint64_t kUInt64Special[] = {0xFFFFFFFFFFFFFFFF, 0x8000000000000000, 0x8000000000000001, 0x0020000000000001,
                                   0x7FFFFFFFFFFFFFFF};

template <typename T, size_t N> uint64_t Cycle(const T (&words)[N], uint32_t i) { return words[(i / 37) % N]; }

std::vector<uint64_t> Words(int format, std::mt19937& rng, uint32_t n, int kind) {
    std::vector<uint64_t> w(n);
    std::normal_distribution<float> noise(0.0f, 100.0f);
    std::uniform_int_distribution<uint32_t> any;
    for (uint32_t i = 0; i < n; ++i) {
        const float v = noise(rng);
        uint32_t ieee;
        std::memcpy(&ieee, &v, 4);
        const double mag = std::fabs(static_cast<double>(v));
        switch (format) {
        case kFormatIbmFloat: {
            // A normalised IBM word of about the same magnitude.
            uint32_t ibm = 0;
            double a = std::fabs(static_cast<double>(v));
            int e = 64;
            while (a >= 1.0) a /= 16.0, ++e;
            while (a < 1.0 / 16.0 && a > 0.0) a *= 16.0, --e;
            ibm = (v < 0 ? 0x80000000u : 0u) | (static_cast<uint32_t>(e) << 24) | static_cast<uint32_t>(a * 16777216.0);
            w[i] = a > 0.0 ? ibm : 0u;
            break;
        }
        case kFormatIeeeFloat: w[i] = ieee; break;
        case kFormatInt32: w[i] = static_cast<uint32_t>(static_cast<int32_t>(v * 1e6f)); break;
        case kFormatInt16:
            w[i] = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v * 100.0f, -32768.0f, 32767.0f)));
            break;
        case kFormatInt8: w[i] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(v, -128.0f, 127.0f))); break;
        case kFormatIeeeDouble: {
            const double d = static_cast<double>(v) * 1e-3 + 1e-9 * static_cast<double>(any(rng));
            std::memcpy(&w[i], &d, 8);
            break;
        }
        case kFormatInt24:
            w[i] = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(v * 1000.0f, -8388608.0f, 8388607.0f))) &
                   0xFFFFFFu;
            break;
        case kFormatInt64: w[i] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(v) * 1e12)); break;
        case kFormatUInt32: w[i] = static_cast<uint32_t>(mag * 1e6); break;
        case kFormatUInt16: w[i] = static_cast<uint16_t>(std::min(mag * 100.0, 65535.0)); break;
        case kFormatUInt64: w[i] = static_cast<uint64_t>(mag * 1e12); break;
        case kFormatUInt24: w[i] = static_cast<uint32_t>(std::min(mag * 1000.0, 16777215.0)); break;
        case kFormatUInt8: w[i] = static_cast<uint8_t>(std::min(mag, 255.0)); break;
        }
        if (kind == 1 && i % 37 == 5) { // special words scattered over the blocks
            if (format == kFormatIbmFloat) w[i] = Cycle(kIbmSpecial, i);
            if (format == kFormatIeeeFloat) w[i] = Cycle(kIeeeSpecial, i);
            if (format == kFormatInt32) w[i] = (i / 37) % 2 ? 0x80000000u : 0x7FFFFFFFu;
            if (format == kFormatInt16) w[i] = (i / 37) % 2 ? 0x8000u : 0x7FFFu;
            if (format == kFormatInt8) w[i] = (i / 37) % 2 ? 0x80u : 0x7Fu;
            if (format == kFormatIeeeDouble) w[i] = Cycle(kDoubleSpecial, i);
            if (format == kFormatInt24) w[i] = Cycle(kInt24Special, i);
            if (format == kFormatUInt24) w[i] = Cycle(kUInt24Special, i);
            if (format == kFormatInt64) w[i] = Cycle(kInt64Special, i);
            if (format == kFormatUInt64) w[i] = Cycle(kUInt64Special, i);
            if (format == kFormatUInt32) w[i] = (i / 37) % 2 ? 0x80000000u : 0xFFFFFFFFu;
            if (format == kFormatUInt16) w[i] = (i / 37) % 2 ? 0x8000u : 0xFFFFu;
            if (format == kFormatUInt8) w[i] = (i / 37) % 2 ? 0x80u : 0xFFu;
        }
        if (kind == 2) {
            const int width = SegyRev2SampleBytes(format);
            const uint64_t bits = uint64_t{any(rng)} << 32 | any(rng);
            w[i] = width == 8 ? bits : (bits >> 32) >> (32 - 8 * width);
        }
    }
    return w;
}

// The words stored in the file's byte order (`swap`: not host order), byte
// by byte from their values, apart from the library's own word helpers.
std::vector<unsigned char> Store(int format, const std::vector<uint64_t>& w, bool swap) {
    const auto width = static_cast<size_t>(SegyRev2SampleBytes(format));
    constexpr bool kLittleHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const bool bigEndian = swap == kLittleHost;
    std::vector<unsigned char> raw(w.size() * width);
    for (size_t i = 0; i < w.size(); ++i) {
        for (size_t j = 0; j < width; ++j) {
            const auto byte = static_cast<unsigned char>(w[i] >> (8 * j)); // j-th least significant
            raw[i * width + (bigEndian ? width - 1 - j : j)] = byte;
        }
    }
    return raw;
}

// True when the plain path through doubles gives every word back: always
// but for 64-bit integers, where a word beyond 2^53 comes back only when its
// nearest double is itself or saturates to it (2^63 - 1 from 2^63, 2^64 - 1
// from 2^64).
bool ExactInDoubles(int format, const std::vector<uint64_t>& w) {
    for (uint64_t word : w) {
        if (format == kFormatInt64) {
            const auto d = static_cast<double>(static_cast<int64_t>(word));
            const uint64_t back = d >= 0x1p63 ? 0x7FFFFFFFFFFFFFFFu : static_cast<uint64_t>(static_cast<int64_t>(d));
            if (back != word) return false;
        }
        if (format == kFormatUInt64) {
            const auto d = static_cast<double>(word);
            if ((d >= 0x1p64 ? ~uint64_t{0} : static_cast<uint64_t>(d)) != word) return false;
        }
    }
    return true;
}

TEST(StoredSamples, PeakAndOutputAreThePlainPaths) {
    std::mt19937 rng(7);
    for (int format : kFormats) {
        for (bool swap : {false, true}) {
            for (int kind : {0, 1, 2}) { // ordinary values, special words among them, any bit pattern
                for (uint32_t n : {0u,  1u,  7u,  8u,  9u,  15u, 16u,  17u,  18u,  19u,  24u,
                                   31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 2000u}) {
                    SCOPED_TRACE("format " + std::to_string(format) + (swap ? " swapped" : " host order") + " kind " +
                                 std::to_string(kind) + " n " + std::to_string(n));
                    const std::vector<uint64_t> words = Words(format, rng, n, kind);
                    const std::vector<unsigned char> raw = Store(format, words, swap);
                    const bool exact = ExactInDoubles(format, words);
                    std::vector<double> t(n);
                    segy::DecodeSamples(format, raw.data(), n, swap, t.data(), n);
                    const double plainPeak = PlainPeak(t);
                    for (bool outSwap : {false, true}) {
                        std::vector<unsigned char> plain(raw.size() + 1, 0xAB), stored(raw.size() + 1, 0xCD);
                        segy::EncodeSamples(format, t.data(), n, n, outSwap, plain.data());
                        plain.back() = 0;
                        stored.back() = 0;
                        std::vector<unsigned char> asStored = Store(format, words, outSwap);
                        asStored.push_back(0);
                        for (StoredPath path : {StoredPath::Vector, StoredPath::Scalar}) {
                            SCOPED_TRACE(path == StoredPath::Vector ? "vector" : "scalar");
                            segy::EncodeStored(format, raw.data(), n, swap, outSwap, stored.data(), path);
                            if (exact) {
                                EXPECT_EQ(stored, plain) << (outSwap ? "output swapped" : "output in host order");
                            }
                            // Every integer word is its own output, exactly.
                            if (IsInteger(format)) {
                                EXPECT_EQ(stored, asStored) << (outSwap ? "output swapped" : "output in host order");
                            }
                        }
                        if (outSwap != swap) continue;
                        // Verbatim: the plain round trip gives every word back.
                        const bool same = std::equal(raw.begin(), raw.end(), plain.begin());
                        for (StoredPath path : {StoredPath::Vector, StoredPath::Scalar}) {
                            const segy::StoredFigures f = segy::StoredScan(format, raw.data(), n, swap, path);
                            EXPECT_EQ(f.peak, plainPeak);
                            EXPECT_EQ(segy::StoredPeak(format, raw.data(), n, swap, path), plainPeak);
                            if (f.verbatim && exact) {
                                EXPECT_TRUE(same) << "a trace said verbatim is changed by the round trip";
                            }
                            // Ordinary values of every format come back unchanged, and are seen to.
                            if (kind == 0 || IsInteger(format)) {
                                EXPECT_TRUE(f.verbatim);
                            }
                        }
                    }
                }
            }
        }
    }
}

// One odd word (unnormalised, signalling NaN, out of range) in an otherwise
// verbatim trace: only the vector path's block that holds it is converted
// word by word, and the trace is no longer verbatim; the peak stays right
// when the odd word is the largest magnitude and when it is not.
TEST(StoredSamples, OneOddWordInEachBlockPosition) {
    struct Odd {
        int format;
        uint64_t word;
        bool verbatim;
    } odds[] = {
        {kFormatIbmFloat, 0x43012345, false},           // unnormalised, about 74565 (the largest)
        {kFormatIbmFloat, 0x40000001, false},           // unnormalised, tiny
        {kFormatIbmFloat, 0x45000000, false},           // zero under an exponent that orders above every other word
        {kFormatIbmFloat, 0x7F100000, false},           // overflows: the largest
        {kFormatIbmFloat, 0x1F100000, false},           // underflows to a subnormal
        {kFormatIbmFloat, 0x62100000, false},           // overflows, and orders above the word 0x61FFFFFF put before it
        {kFormatIeeeFloat, 0x7F800001, false},          // signalling NaN
        {kFormatIeeeFloat, 0xFFC00000, true},           // quiet NaN: verbatim, passed over by the peak
        {kFormatIeeeDouble, 0x7FF0000000000001, false}, // signalling NaN
        {kFormatIeeeDouble, 0xFFF4000000000000, false}, // signalling NaN, negative, payload in the high bits
        {kFormatIeeeDouble, 0xFFF8000000000000, true},  // quiet NaN: verbatim, passed over by the peak
        {kFormatIeeeDouble, 0xFFF0000000000000, true},  // -infinity: the peak
        // The largest magnitude of each integer format, wherever it lies in
        // the vector blocks or the word-by-word tail.
        {kFormatInt24, 0x800000, true},            // -2^23
        {kFormatUInt24, 0xFFFFFF, true},           // 2^24 - 1
        {kFormatInt64, 0x8000000000000000, true},  // -2^63: the peak is 2^63
        {kFormatInt64, 0x8000000000000001, true},  // -(2^63 - 1): its nearest double is 2^63 too
        {kFormatUInt64, 0xFFFFFFFFFFFFFFFF, true}, // 2^64 - 1: the peak is 2^64
        {kFormatUInt64, 0x8000000000000000, true}, // would be negative if read signed
        {kFormatUInt32, 0xFFFFFFFF, true},         // likewise for 32 bits
        {kFormatUInt16, 0x8000, true},             // and 16
        {kFormatUInt8, 0x80, true},                // and 8
    };
    std::mt19937 rng(11);
    for (const Odd& odd : odds) {
        for (bool swap : {false, true}) {
            for (uint32_t at : {0u, 1u, 63u, 64u, 100u, 127u, 128u, 190u, 199u}) {
                SCOPED_TRACE("format " + std::to_string(odd.format) + " word " + std::to_string(odd.word) + " at " +
                             std::to_string(at));
                std::vector<uint64_t> w = Words(odd.format, rng, 200, 0);
                // Overflowing IBM magnitudes convert out of order: 0x61FFFFFF
                // gives a larger IEEE value than 0x62100000.
                if (odd.word == 0x62100000u) w[(at + 150) % 200] = 0x61FFFFFFu;
                w[at] = odd.word;
                const std::vector<unsigned char> raw = Store(odd.format, w, swap);
                std::vector<double> t(200);
                segy::DecodeSamples(odd.format, raw.data(), 200, swap, t.data(), 200);
                std::vector<unsigned char> plain(raw.size()), stored(raw.size());
                segy::EncodeSamples(odd.format, t.data(), 200, 200, swap, plain.data());
                segy::EncodeStored(odd.format, raw.data(), 200, swap, swap, stored.data());
                // -(2^63 - 1) has no double: the plain path writes -2^63.
                EXPECT_EQ(stored, ExactInDoubles(odd.format, w) ? plain : raw);
                const segy::StoredFigures f = segy::StoredScan(odd.format, raw.data(), 200, swap);
                EXPECT_EQ(f.peak, PlainPeak(t));
                EXPECT_EQ(f.verbatim, odd.verbatim);
                EXPECT_EQ(segy::StoredPeak(odd.format, raw.data(), 200, swap), PlainPeak(t));
            }
        }
    }
}

// Every word of each integer format of 8, 16 and 24 bits, in both byte
// orders: the stored path gives every word back (copied, or reversed for an
// output in the other order) and calls it verbatim; the plain path decodes it
// to its value and encodes that value to the word again; the peak of each
// run of words is its largest magnitude. Runs of 64 Ki consecutive words.
TEST(StoredSamples, EveryNarrowIntegerWordRoundTrips) {
    const struct {
        int format;
        int bits;
        bool isSigned;
    } formats[] = {
        {kFormatInt8, 8, true},     {kFormatUInt8, 8, false}, {kFormatInt16, 16, true},
        {kFormatUInt16, 16, false}, {kFormatInt24, 24, true}, {kFormatUInt24, 24, false},
    };
    constexpr uint32_t kRun = 1u << 16;
    for (const auto& f : formats) {
        const uint32_t words = 1u << f.bits;
        const uint32_t run = std::min(words, kRun);
        const int64_t half = int64_t{1} << (f.bits - 1);
        for (bool swap : {false, true}) {
            SCOPED_TRACE("format " + std::to_string(f.format) + (swap ? " swapped" : " host order"));
            long bad = 0;
            std::vector<uint64_t> w(run);
            std::vector<double> t(run);
            std::vector<unsigned char> out(run * static_cast<size_t>(SegyRev2SampleBytes(f.format)));
            for (uint32_t base = 0; base < words && bad < 5; base += run) {
                double peak = 0.0;
                for (uint32_t i = 0; i < run; ++i) {
                    w[i] = base + i;
                    const int64_t value =
                        f.isSigned && w[i] >= uint64_t(half) ? int64_t(w[i]) - 2 * half : int64_t(w[i]);
                    peak = std::max(peak, std::fabs(static_cast<double>(value)));
                }
                const std::vector<unsigned char> raw = Store(f.format, w, swap);
                segy::DecodeSamples(f.format, raw.data(), run, swap, t.data(), run);
                for (uint32_t i = 0; i < run; ++i) {
                    const int64_t value =
                        f.isSigned && w[i] >= uint64_t(half) ? int64_t(w[i]) - 2 * half : int64_t(w[i]);
                    if (t[i] != static_cast<double>(value) && ++bad < 5) {
                        ADD_FAILURE() << "word " << w[i] << " decodes to " << t[i];
                    }
                }
                segy::EncodeSamples(f.format, t.data(), run, run, swap, out.data());
                if (out != raw && ++bad < 5) ADD_FAILURE() << "decode then encode changes a word from " << base;
                for (bool outSwap : {false, true}) {
                    const std::vector<unsigned char> want = outSwap == swap ? raw : Store(f.format, w, outSwap);
                    for (StoredPath path : {StoredPath::Vector, StoredPath::Scalar}) {
                        segy::EncodeStored(f.format, raw.data(), run, swap, outSwap, out.data(), path);
                        if (out != want && ++bad < 5) {
                            ADD_FAILURE() << "EncodeStored changes a word from " << base
                                          << (path == StoredPath::Vector ? " (vector)" : " (scalar)");
                        }
                    }
                }
                for (StoredPath path : {StoredPath::Vector, StoredPath::Scalar}) {
                    const segy::StoredFigures fig = segy::StoredScan(f.format, raw.data(), run, swap, path);
                    if ((fig.peak != peak || !fig.verbatim) && ++bad < 5) {
                        ADD_FAILURE() << "words from " << base << ": peak " << fig.peak << ", want " << peak
                                      << (fig.verbatim ? "" : ", not verbatim");
                    }
                    if (segy::StoredPeak(f.format, raw.data(), run, swap, path) != peak && ++bad < 5) {
                        ADD_FAILURE() << "words from " << base << ": StoredPeak differs";
                    }
                }
            }
            EXPECT_EQ(bad, 0);
        }
    }
}

// 32- and 64-bit integers: the ends of the range, every power of two and its
// neighbours (each sign), and many random words, in both byte orders. The
// stored path always gives the word back; the plain path through doubles
// gives back every word that a double holds (each of 32 bits, 64-bit ones up
// to 2^53 and the saturated ends), and any other lands on its nearest
// double's integer, which then stays. The peak is the double nearest the
// largest magnitude: for -2^63, 2^63.
TEST(StoredSamples, WideIntegerWordsRoundTrip) {
    std::mt19937_64 rng(13);
    for (int format : {kFormatInt32, kFormatUInt32, kFormatInt64, kFormatUInt64}) {
        const int bits = 8 * SegyRev2SampleBytes(format);
        const bool isSigned = format == kFormatInt32 || format == kFormatInt64;
        const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        std::vector<uint64_t> w;
        for (int k = 0; k < bits; ++k) {
            for (uint64_t d : {uint64_t{0}, uint64_t{1}, ~uint64_t{0}}) { // 2^k, 2^k + 1, 2^k - 1
                w.push_back(((uint64_t{1} << k) + d) & mask);
                w.push_back((0 - ((uint64_t{1} << k) + d)) & mask); // and its negative
            }
        }
        for (int i = 0; i < 100000; ++i) w.push_back(rng() >> (rng() % 64) & mask); // every size of magnitude
        for (bool swap : {false, true}) {
            SCOPED_TRACE("format " + std::to_string(format) + (swap ? " swapped" : " host order"));
            const uint32_t n = static_cast<uint32_t>(w.size());
            const std::vector<unsigned char> raw = Store(format, w, swap);
            // The peak: the largest magnitude as an integer, then its double.
            uint64_t top = 0;
            for (uint64_t word : w) {
                const bool negative = isSigned && (word >> (bits - 1)) != 0;
                top = std::max(top, negative ? (0 - word) & mask : word);
            }
            if (isSigned) {
                EXPECT_EQ(top, uint64_t{1} << (bits - 1)); // the most negative word is among them
            }
            const double peak = static_cast<double>(top);
            std::vector<double> t(n);
            segy::DecodeSamples(format, raw.data(), n, swap, t.data(), n);
            EXPECT_EQ(PlainPeak(t), peak);
            std::vector<unsigned char> out(raw.size());
            segy::EncodeSamples(format, t.data(), n, n, swap, out.data());
            const auto width = static_cast<size_t>(bits / 8);
            std::vector<double> again(n);
            segy::DecodeSamples(format, out.data(), n, swap, again.data(), n);
            long changed = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (std::memcmp(out.data() + width * i, raw.data() + width * i, width) == 0) continue;
                ++changed;
                // Only a 64-bit word beyond 2^53 may change, to its double's integer.
                const uint64_t word = w[i];
                const bool negative = isSigned && (word >> 63) != 0;
                EXPECT_EQ(bits, 64) << word;
                EXPECT_GT(negative ? 0 - word : word, uint64_t{1} << 53) << word;
                EXPECT_EQ(again[i], t[i]) << word;
            }
            if (bits == 64) {
                EXPECT_GT(changed, 0); // the sweep does reach words no double holds
            }
            for (bool outSwap : {false, true}) {
                const std::vector<unsigned char> want = Store(format, w, outSwap);
                for (StoredPath path : {StoredPath::Vector, StoredPath::Scalar}) {
                    SCOPED_TRACE(path == StoredPath::Vector ? "vector" : "scalar");
                    std::vector<unsigned char> stored(raw.size());
                    segy::EncodeStored(format, raw.data(), n, swap, outSwap, stored.data(), path);
                    EXPECT_TRUE(stored == want);
                    const segy::StoredFigures f = segy::StoredScan(format, raw.data(), n, swap, path);
                    EXPECT_EQ(f.peak, peak);
                    EXPECT_TRUE(f.verbatim);
                    EXPECT_EQ(segy::StoredPeak(format, raw.data(), n, swap, path), peak);
                }
            }
        }
    }
}

} // namespace
