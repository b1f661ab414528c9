// The kernels on stored samples against the plain path they stand for:
// DecodeSamples then the largest magnitude for the peak (the trace's
// GetMaxValue: from 0.0, strictly larger magnitudes only, so NaN is passed
// over), DecodeSamples then
// EncodeSamples for the output bytes. Every format, both byte orders, each
// path (vector and the word-by-word reference), traces of every length
// around the block sizes, and words of every kind: ordinary values, signed
// zeros, NaNs and infinities, subnormals, unnormalised IBM fractions, IBM
// zeros under an exponent, IBM magnitudes beyond the IEEE range.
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

constexpr int kFormats[] = {kFormatIbmFloat, kFormatInt32, kFormatInt16, kFormatIeeeFloat, kFormatInt8};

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

std::vector<uint32_t> Words(int format, std::mt19937& rng, uint32_t n, int kind) {
    std::vector<uint32_t> w(n);
    std::normal_distribution<float> noise(0.0f, 100.0f);
    std::uniform_int_distribution<uint32_t> any;
    for (uint32_t i = 0; i < n; ++i) {
        const float v = noise(rng);
        uint32_t ieee;
        std::memcpy(&ieee, &v, 4);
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
        }
        if (kind == 1 && i % 37 == 5) { // special words scattered over the blocks
            if (format == kFormatIbmFloat) w[i] = kIbmSpecial[(i / 37) % std::size(kIbmSpecial)];
            if (format == kFormatIeeeFloat) w[i] = kIeeeSpecial[(i / 37) % std::size(kIeeeSpecial)];
            if (format == kFormatInt32) w[i] = (i / 37) % 2 ? 0x80000000u : 0x7FFFFFFFu;
            if (format == kFormatInt16) w[i] = (i / 37) % 2 ? 0x8000u : 0x7FFFu;
            if (format == kFormatInt8) w[i] = (i / 37) % 2 ? 0x80u : 0x7Fu;
        }
        if (kind == 2) w[i] = any(rng) >> (format == kFormatInt16 ? 16 : format == kFormatInt8 ? 24 : 0);
    }
    return w;
}

// The words stored in the file's byte order (`swap`: not host order).
std::vector<unsigned char> Store(int format, const std::vector<uint32_t>& w, bool swap) {
    const int width = SegySampleBytes(format);
    std::vector<unsigned char> raw(w.size() * static_cast<size_t>(width));
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t v = w[i];
        if (width == 4 && swap) v = __builtin_bswap32(v);
        if (width == 2 && swap) v = __builtin_bswap16(static_cast<uint16_t>(v));
        std::memcpy(raw.data() + i * static_cast<size_t>(width), &v, static_cast<size_t>(width));
    }
    return raw;
}

TEST(StoredSamples, PeakAndOutputAreThePlainPaths) {
    std::mt19937 rng(7);
    for (int format : kFormats) {
        for (bool swap : {false, true}) {
            for (int kind : {0, 1, 2}) { // ordinary values, special words among them, any bit pattern
                for (uint32_t n : {0u, 1u, 7u, 15u, 16u, 17u, 63u, 64u, 65u, 128u, 200u, 2000u}) {
                    SCOPED_TRACE("format " + std::to_string(format) + (swap ? " swapped" : " host order") + " kind " +
                                 std::to_string(kind) + " n " + std::to_string(n));
                    const std::vector<unsigned char> raw = Store(format, Words(format, rng, n, kind), swap);
                    std::vector<double> t(n);
                    segy::DecodeSamples(format, raw.data(), n, swap, t.data(), n);
                    const double plainPeak = PlainPeak(t);
                    for (bool outSwap : {false, true}) {
                        std::vector<unsigned char> plain(raw.size() + 1, 0xAB), stored(raw.size() + 1, 0xCD);
                        segy::EncodeSamples(format, t.data(), n, n, outSwap, plain.data());
                        plain.back() = 0;
                        stored.back() = 0;
                        for (StoredPath path : {StoredPath::Vector, StoredPath::Scalar}) {
                            SCOPED_TRACE(path == StoredPath::Vector ? "vector" : "scalar");
                            segy::EncodeStored(format, raw.data(), n, swap, outSwap, stored.data(), path);
                            EXPECT_EQ(stored, plain) << (outSwap ? "output swapped" : "output in host order");
                        }
                        if (outSwap != swap) continue;
                        // Verbatim: the plain round trip gives every word back.
                        const bool same = std::equal(raw.begin(), raw.end(), plain.begin());
                        for (StoredPath path : {StoredPath::Vector, StoredPath::Scalar}) {
                            const segy::StoredFigures f = segy::StoredScan(format, raw.data(), n, swap, path);
                            EXPECT_EQ(f.peak, plainPeak);
                            EXPECT_EQ(segy::StoredPeak(format, raw.data(), n, swap, path), plainPeak);
                            if (f.verbatim) {
                                EXPECT_TRUE(same) << "a trace said verbatim is changed by the round trip";
                            }
                            // Ordinary values of every format come back unchanged, and are seen to.
                            if (kind == 0) {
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
        uint32_t word;
    } odds[] = {
        {kFormatIbmFloat, 0x43012345},  // unnormalised, about 74565 (the largest)
        {kFormatIbmFloat, 0x40000001},  // unnormalised, tiny
        {kFormatIbmFloat, 0x45000000},  // zero under an exponent that orders above every other word
        {kFormatIbmFloat, 0x7F100000},  // overflows: the largest
        {kFormatIbmFloat, 0x1F100000},  // underflows to a subnormal
        {kFormatIbmFloat, 0x62100000},  // overflows, and orders above the word 0x61FFFFFF put before it
        {kFormatIeeeFloat, 0x7F800001}, // signalling NaN
        {kFormatIeeeFloat, 0xFFC00000}, // quiet NaN: verbatim, passed over by the peak
    };
    std::mt19937 rng(11);
    for (const Odd& odd : odds) {
        for (bool swap : {false, true}) {
            for (uint32_t at : {0u, 1u, 63u, 64u, 100u, 127u, 128u, 190u, 199u}) {
                SCOPED_TRACE("word " + std::to_string(odd.word) + " at " + std::to_string(at));
                std::vector<uint32_t> w = Words(odd.format, rng, 200, 0);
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
                EXPECT_EQ(stored, plain);
                const segy::StoredFigures f = segy::StoredScan(odd.format, raw.data(), 200, swap);
                EXPECT_EQ(f.peak, PlainPeak(t));
                EXPECT_EQ(f.verbatim, odd.word == 0xFFC00000u);
                EXPECT_EQ(segy::StoredPeak(odd.format, raw.data(), 200, swap), PlainPeak(t));
            }
        }
    }
}

} // namespace
