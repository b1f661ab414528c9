// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/ByteOrder.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <tmmintrin.h>

namespace segy {

namespace {

template <typename Word> void SwapWords(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < n; ++i) {
        Word v;
        std::memcpy(&v, b + sizeof v * i, sizeof v);
        v = ByteSwap(v);
        std::memcpy(b + sizeof v * i, &v, sizeof v);
    }
}

} // namespace

// Runs of 16- and 32-bit words go eight bytes at a time: a 64-bit load
// holds four 16-bit words (each byte pair exchanged by two masked shifts) or
// two 32-bit words (the whole reversed, then its halves exchanged back into
// place). The headers are mostly such runs.
void SwapWords16(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t v;
        std::memcpy(&v, b + 2 * i, sizeof v);
        v = ((v & kLow) << 8) | ((v >> 8) & kLow);
        std::memcpy(b + 2 * i, &v, sizeof v);
    }
    SwapWords<uint16_t>(b + 2 * i, n - i);
}

void SwapWords32(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t v;
        std::memcpy(&v, b + 4 * i, sizeof v);
        v = ByteSwap(v);
        v = (v >> 32) | (v << 32);
        std::memcpy(b + 4 * i, &v, sizeof v);
    }
    SwapWords<uint32_t>(b + 4 * i, n - i);
}

void SwapWords64(void* p, int n) { SwapWords<uint64_t>(p, n); }

namespace {

// The trace header's words by width: where each run begins, the width of
// its words and their count. Bytes 233-240 stay as stored: revision 2's
// name "SEG00000", characters.
struct WordRun {
    int at, width, count;
};
constexpr WordRun kTraceHeaderWords[] = {
    {0, 4, 7},   // bytes 1-28
    {28, 2, 4},  // bytes 29-36
    {36, 4, 8},  // bytes 37-68
    {68, 2, 2},  // bytes 69-72
    {72, 4, 4},  // bytes 73-88
    {88, 2, 46}, // bytes 89-180
    // SEG-Y revision 1 fields, each at its own width, so that a little-endian
    // file's CDP coordinates, inline and crossline reach a big-endian output
    // intact. A big-endian file is reversed the same way in and out.
    {180, 4, 5}, // bytes 181-200: CDP X, CDP Y, inline, crossline, shotpoint
    {200, 2, 2}, // bytes 201-204: shotpoint scalar, trace value unit
    {204, 4, 1}, // bytes 205-208: transduction constant mantissa
    {208, 2, 5}, // bytes 209-218: its exponent, transduction unit, device, time scalar, source type
    {218, 4, 1}, // bytes 219-222: source energy direction mantissa
    {222, 2, 1}, // bytes 223-224: its exponent
    {224, 4, 1}, // bytes 225-228: source measurement mantissa
    {228, 2, 2}, // bytes 229-232: its exponent, source measurement unit
};

constexpr size_t kHeaderBytes = sizeof(SegyHeaderType);
static_assert(kHeaderBytes == 240 && kHeaderBytes % 16 == 0);

// For each byte of a reversed header, the byte of the stored one it comes
// from, counted from the start of its 16 bytes: no word crosses a multiple
// of 16, so that the header reverses 16 bytes at a time, each by one byte
// shuffle.
constexpr std::array<unsigned char, kHeaderBytes> TraceHeaderShuffle() {
    std::array<unsigned char, kHeaderBytes> from{};
    for (size_t i = 0; i < kHeaderBytes; ++i) from[i] = static_cast<unsigned char>(i % 16);
    for (const WordRun& r : kTraceHeaderWords) {
        for (int w = 0; w < r.count; ++w) {
            const int first = r.at + w * r.width;
            if (first / 16 != (first + r.width - 1) / 16) throw "a word crosses 16 bytes";
            for (int k = 0; k < r.width; ++k) from[static_cast<size_t>(first + k)] = (first + r.width - 1 - k) % 16;
        }
    }
    return from;
}
alignas(16) constexpr std::array<unsigned char, kHeaderBytes> kTraceHeaderShuffle = TraceHeaderShuffle();

__attribute__((target("ssse3"))) void ShuffleTraceHeader(unsigned char* b) {
    for (size_t at = 0; at < kHeaderBytes; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        const __m128i from = _mm_load_si128(reinterpret_cast<const __m128i*>(kTraceHeaderShuffle.data() + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + at), _mm_shuffle_epi8(v, from));
    }
}

} // namespace

// A line of short traces reverses a header per trace: 15 byte shuffles
// where the processor has them (SSSE3 and later), byte by byte by the same
// table otherwise.
void SwapTraceHeader(SegyHeaderType& h) {
    auto* b = reinterpret_cast<unsigned char*>(&h);
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) {
        ShuffleTraceHeader(b);
        return;
    }
    unsigned char stored[kHeaderBytes];
    std::memcpy(stored, b, kHeaderBytes);
    for (size_t i = 0; i < kHeaderBytes; ++i) b[i] = stored[i - i % 16 + kTraceHeaderShuffle[i]];
}

void SwapTraceHeaderExtension1(SegyHeaderExtension1Type& h) {
    auto* b = reinterpret_cast<unsigned char*>(&h);
    SwapWords64(b + 0, 4);   // bytes 1-32: sequence numbers, field record, ensemble
    SwapWords64(b + 32, 13); // bytes 33-136: elevations, depths, datums, coordinates, offset (doubles)
    SwapWords32(b + 136, 2); // bytes 137-144: sample count, nanoseconds
    SwapWords64(b + 144, 1); // bytes 145-152: sample interval (double)
    SwapWords32(b + 152, 1); // bytes 153-156: cable number
    SwapWords16(b + 156, 2); // bytes 157-160: extension count, last trace flag
    SwapWords64(b + 160, 2); // bytes 161-176: CDP X and Y (doubles)
    // bytes 177-232 (unassigned) and 233-240 ("SEG00001") stay as stored
}

void SwapBinaryHeader(SegyBinaryHeaderType& h) {
    auto* b = reinterpret_cast<unsigned char*>(&h);
    SwapWords32(b + 0, 3);    // bytes 3201-3212
    SwapWords16(b + 12, 194); // bytes 3213-3600
}

void SwapBinaryHeader(SegyBinaryHeaderType& h, BinaryLayout layout) {
    if (layout == BinaryLayout::Rev1) {
        SwapBinaryHeader(h);
        return;
    }
    auto* b = reinterpret_cast<unsigned char*>(&h);
    SwapWords32(b + 0, 3);   // bytes 3201-3212: job, line, reel
    SwapWords16(b + 12, 24); // bytes 3213-3260
    SwapWords32(b + 60, 3);  // bytes 3261-3272: extended traces, auxiliary traces, sample count
    SwapWords64(b + 72, 2);  // bytes 3273-3288: extended sample intervals (doubles)
    SwapWords32(b + 88, 3);  // bytes 3289-3300: extended field sample count, fold, byte-order constant
    // bytes 3301-3500 (unassigned) and 3501-3502 (major and minor revision,
    // one byte each) stay as stored
    SwapWords16(b + 302, 2); // bytes 3503-3506: fixed length flag, extended text headers
    if (layout == BinaryLayout::Rev20) {
        SwapWords32(b + 306, 1); // bytes 3507-3510: extension count
    } else {
        SwapWords16(b + 306, 2); // bytes 3507-3510: extension count, survey type
    }
    SwapWords16(b + 310, 1); // bytes 3511-3512: time basis code
    SwapWords64(b + 312, 2); // bytes 3513-3528: trace count, first trace offset
    SwapWords32(b + 328, 1); // bytes 3529-3532: trailer stanzas
    // bytes 3533-3600 stay as stored
}

StoredOrder StoredByteOrder(const SegyBinaryHeaderType& h) {
    const unsigned char* c = h.Bytes() + (3297 - 3201);
    if (c[0] == 1 && c[1] == 2 && c[2] == 3 && c[3] == 4) return StoredOrder::Big;
    if (c[0] == 4 && c[1] == 3 && c[2] == 2 && c[3] == 1) return StoredOrder::Little;
    return StoredOrder::Unknown;
}

} // namespace segy
