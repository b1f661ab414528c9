// SPDX-License-Identifier: GPL-3.0-or-later
// The stored-word kernels against the plain path, word by word, for every
// sample format: the output bytes of EncodeStored (both paths) against
// DecodeSamples then EncodeSamples, and the peak of StoredScan against the
// decoded block's GetMaxValue, in blocks of 64 Ki consecutive words stored
// big-endian.
//
//  - every stored word of the formats of up to 32 bits: 1 (IBM) and 5 (IEEE
//    single), 2 and 10 (32-bit integers), 7 and 15 (24-bit), 3 and 11
//    (16-bit), 8 and 16 (8-bit);
//  - for the 64-bit formats, 6 (IEEE double), 9 and 12 (integers), the
//    boundary words (every power of two and its neighbours, each sign; the
//    special doubles) and many random ones. A 64-bit integer beyond 2^53 has
//    no double of its own: there the output must be the stored word itself,
//    and the plain path is held to it only where a double holds the word.
// Every integer word must also come out unchanged and be called verbatim.
// Too long for the test suite (a few minutes for all): run it after changing
// the conversions.
//
//   build/bin/round_trip_sweep [ibm|ieee|int32|uint32|int24|uint24|int16|uint16|int8|uint8|double|int64|uint64]...
//
// Prints the words that differ and exits with 1 when any does.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/SampleDecode.h"
#include "format/SampleEncode.h"
#include "format/SegyLayout.h"
#include "format/StoredSamples.h"
#include "trace/SegyTrace.h"

namespace {

constexpr uint32_t kBlock = 1u << 16;

const struct {
    const char* name;
    int format;
} kNames[] = {
    {"ibm", kFormatIbmFloat},  {"ieee", kFormatIeeeFloat}, {"int32", kFormatInt32},       {"uint32", kFormatUInt32},
    {"int24", kFormatInt24},   {"uint24", kFormatUInt24},  {"int16", kFormatInt16},       {"uint16", kFormatUInt16},
    {"int8", kFormatInt8},     {"uint8", kFormatUInt8},    {"double", kFormatIeeeDouble}, {"int64", kFormatInt64},
    {"uint64", kFormatUInt64},
};

bool IsInteger(int format) {
    return format != kFormatIbmFloat && format != kFormatIeeeFloat && format != kFormatIeeeDouble;
}

// One block of words (host order, the format's width) stored big-endian and
// checked, in t (of as many samples as there are words); `exact`: null when
// the plain path must give every word's output, else per word (false for a
// 64-bit integer that no double holds). Returns the differences found.
long CheckBlock(int format, const std::vector<uint64_t>& words, const std::vector<char>* exact, CSegyTrace& t,
                long reported) {
    const auto width = static_cast<size_t>(SegyRev2SampleBytes(format));
    const auto n = static_cast<uint32_t>(words.size());
    std::vector<unsigned char> raw(width * n), plain(width * n), stored(width * n);
    for (size_t i = 0; i < n; ++i) {
        if (width == 4) {
            const uint32_t w = __builtin_bswap32(static_cast<uint32_t>(words[i]));
            std::memcpy(raw.data() + 4 * i, &w, 4);
            continue;
        }
        for (size_t j = 0; j < width; ++j)
            raw[i * width + j] = static_cast<unsigned char>(words[i] >> (8 * (width - 1 - j)));
    }
    long bad = 0;
    auto report = [&](size_t i, const char* what) {
        if (reported + bad < 20) {
            std::printf("format %d word %0*llx: %s\n", format, static_cast<int>(2 * width),
                        static_cast<unsigned long long>(words[i]), what);
        }
        ++bad;
    };
    segy::DecodeSamples(format, raw.data(), n, true, t.data.get(), n);
    segy::EncodeSamples(format, t.data.get(), n, n, true, plain.data());
    const double plainPeak = t.GetMaxValue();
    for (segy::StoredPath path : {segy::StoredPath::Vector, segy::StoredPath::Scalar}) {
        const bool vector = path == segy::StoredPath::Vector;
        segy::EncodeStored(format, raw.data(), n, true, true, stored.data(), path);
        // Word by word only where the whole block differs.
        if (exact != nullptr || stored != plain) {
            for (size_t i = 0; i < n; ++i) {
                if ((exact == nullptr || (*exact)[i]) &&
                    std::memcmp(stored.data() + i * width, plain.data() + i * width, width) != 0) {
                    report(i, vector ? "output differs from the plain path (vector path)"
                                     : "output differs from the plain path (scalar path)");
                }
            }
        }
        if (IsInteger(format) && stored != raw) {
            for (size_t i = 0; i < n; ++i) {
                if (std::memcmp(stored.data() + i * width, raw.data() + i * width, width) != 0) {
                    report(i, vector ? "integer word changed (vector path)" : "integer word changed (scalar path)");
                }
            }
        }
        const segy::StoredFigures f = segy::StoredScan(format, raw.data(), n, true, path);
        if (f.peak != plainPeak) {
            std::printf("format %d block from word %0*llx: peak %.17g, plain %.17g (%s path)\n", format,
                        static_cast<int>(2 * width), static_cast<unsigned long long>(words[0]), f.peak, plainPeak,
                        vector ? "vector" : "scalar");
            ++bad;
        }
        if (IsInteger(format) && !f.verbatim) {
            std::printf("format %d block from word %0*llx: integers not called verbatim (%s path)\n", format,
                        static_cast<int>(2 * width), static_cast<unsigned long long>(words[0]),
                        vector ? "vector" : "scalar");
            ++bad;
        }
    }
    return bad;
}

// Every word of a format of up to 4 bytes.
long SweepAll(int format) {
    const uint64_t count = uint64_t{1} << (8 * SegyRev2SampleBytes(format));
    const auto n = static_cast<uint32_t>(count < kBlock ? count : kBlock);
    CSegyTrace t(static_cast<int>(n));
    std::vector<uint64_t> words(n);
    long bad = 0;
    for (uint64_t base = 0; base < count; base += n) {
        for (uint32_t i = 0; i < n; ++i) words[i] = base + i;
        bad += CheckBlock(format, words, nullptr, t, bad);
    }
    return bad;
}

// Whether the plain path through doubles gives the 64-bit integer back: the
// nearest double is the word, or saturates to it (2^63 - 1, 2^64 - 1).
bool Exact64(int format, uint64_t w) {
    if (format == kFormatInt64) {
        const auto d = static_cast<double>(static_cast<int64_t>(w));
        return (d >= 0x1p63 ? 0x7FFFFFFFFFFFFFFFu : static_cast<uint64_t>(static_cast<int64_t>(d))) == w;
    }
    if (format == kFormatUInt64) {
        const auto d = static_cast<double>(w);
        return (d >= 0x1p64 ? ~uint64_t{0} : static_cast<uint64_t>(d)) == w;
    }
    return true;
}

// The 64-bit formats: boundary words, then random ones, `blocks` blocks in all.
long Sweep64(int format, int blocks, uint64_t& checked) {
    CSegyTrace t(static_cast<int>(kBlock));
    std::vector<uint64_t> words;
    for (int k = 0; k < 64; ++k) {
        for (uint64_t d : {uint64_t{0}, uint64_t{1}, ~uint64_t{0}, uint64_t{2}, ~uint64_t{1}}) {
            words.push_back((uint64_t{1} << k) + d);
            words.push_back(0 - ((uint64_t{1} << k) + d));
        }
    }
    // Doubles: zeros, infinities, NaNs of each kind, subnormals, the ends of
    // the normal range, and every exponent with the fraction's ends.
    for (uint64_t sign : {uint64_t{0}, uint64_t{1} << 63}) {
        for (uint64_t e = 0; e < 2048; ++e) {
            for (uint64_t f :
                 {uint64_t{0}, uint64_t{1}, uint64_t{1} << 51, (uint64_t{1} << 51) + 1, (uint64_t{1} << 52) - 1}) {
                words.push_back(sign | e << 52 | f);
            }
        }
    }
    words.push_back(0x7FFFFFFFFFFFFFFFu);
    words.push_back(0x8000000000000000u);
    std::mt19937_64 rng(2024);
    long bad = 0;
    std::vector<char> exact;
    for (int b = 0; b < blocks; ++b) {
        while (words.size() < kBlock) {
            // Random words of every size of magnitude, and of any bits.
            const uint64_t r = rng();
            words.push_back(words.size() % 2 ? r : r >> (rng() % 64));
        }
        exact.resize(words.size());
        for (size_t i = 0; i < words.size(); ++i) exact[i] = Exact64(format, words[i]);
        bad += CheckBlock(format, words, &exact, t, bad);
        checked += words.size();
        words.clear();
    }
    return bad;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> formats;
    for (int i = 1; i < argc; ++i) {
        int found = 0;
        for (const auto& n : kNames) found = std::string(argv[i]) == n.name ? n.format : found;
        if (found == 0) {
            std::fprintf(stderr, "round_trip_sweep: unknown format %s\n", argv[i]);
            return 2;
        }
        formats.push_back(found);
    }
    if (formats.empty()) {
        for (const auto& n : kNames) formats.push_back(n.format);
    }
    long bad = 0;
    for (int format : formats) {
        const auto start = std::chrono::steady_clock::now();
        const int bits = 8 * SegyRev2SampleBytes(format);
        long b = 0;
        uint64_t checked = 0;
        if (bits <= 32) {
            b = SweepAll(format);
        } else {
            b = Sweep64(format, 4096, checked); // 2^28 words
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bits <= 32) {
            std::printf("format %d: all 2^%d words, %ld differences (%.0f s)\n", format, bits, b, s);
        } else {
            std::printf("format %d: %llu words (boundaries and random), %ld differences (%.0f s)\n", format,
                        static_cast<unsigned long long>(checked), b, s);
        }
        std::fflush(stdout);
        bad += b;
    }
    return bad == 0 ? 0 : 1;
}
