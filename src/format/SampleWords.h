// SPDX-License-Identifier: GPL-3.0-or-later
// Stored sample words of every width SEG-Y uses (1, 2, 3, 4 and 8 bytes),
// read and written at a sample index, shared by the sample decoder, the
// encoder and the kernels on stored samples. `swap`: the stored word is not
// in host byte order (a big-endian file on this little-endian host).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace segy::detail {

constexpr bool kLittleHost = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// The word with its bytes in the other order; a byte is its own reversal.
template <typename Word> inline Word Reversed(Word w) {
    if constexpr (sizeof w == 1) {
        return w;
    } else if constexpr (sizeof w == 2) {
        return static_cast<Word>(__builtin_bswap16(static_cast<uint16_t>(w)));
    } else if constexpr (sizeof w == 4) {
        return static_cast<Word>(__builtin_bswap32(static_cast<uint32_t>(w)));
    } else {
        static_assert(sizeof w == 8);
        return static_cast<Word>(__builtin_bswap64(static_cast<uint64_t>(w)));
    }
}

// Sample i of Word-sized samples, in host order (no alignment needed).
template <typename Word> inline Word LoadWord(const unsigned char* raw, size_t i, bool swap) {
    Word w;
    std::memcpy(&w, raw + sizeof w * i, sizeof w);
    return swap ? Reversed(w) : w;
}

// Writes w (host order) as sample i.
template <typename Word> inline void StoreWord(unsigned char* out, size_t i, Word w, bool swap) {
    if (swap) w = Reversed(w);
    std::memcpy(out + sizeof w * i, &w, sizeof w);
}

// A 24-bit sample (formats 7 and 15) as the low 24 bits of a 32-bit word.
// A big-endian file stores its most significant byte first, a little-endian
// one its least significant.
inline uint32_t LoadWord24(const unsigned char* raw, size_t i, bool swap) {
    const unsigned char* p = raw + 3 * i;
    const uint32_t b0 = p[0], b1 = p[1], b2 = p[2];
    return kLittleHost != swap ? b0 | b1 << 8 | b2 << 16 : b0 << 16 | b1 << 8 | b2;
}

// The low 24 bits of u as sample i.
inline void StoreWord24(unsigned char* out, size_t i, uint32_t u, bool swap) {
    unsigned char* p = out + 3 * i;
    const bool lowFirst = kLittleHost != swap;
    p[lowFirst ? 0 : 2] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[lowFirst ? 2 : 0] = static_cast<unsigned char>(u >> 16);
}

// The 24-bit two's complement value of the low 24 bits of u (bit 23 the sign).
inline int32_t SignExtend24(uint32_t u) { return static_cast<int32_t>(u << 8) >> 8; }

// IEEE double (format 6) bits.
constexpr uint64_t kDoubleMagnitude = 0x7fffffffffffffffu;
constexpr uint64_t kDoubleInfinity = 0x7ff0000000000000u; // larger magnitudes are NaN
constexpr uint64_t kDoubleQuietBit = 0x0008000000000000u; // set in a quiet NaN

// A signalling NaN made quiet (the quiet bit set, the payload kept), as x86
// does to a single when it widens it to a double; every other word as it is.
// The decoder of format 6 applies it, so that a trace in memory never holds
// a signalling NaN, whatever its format was.
inline uint64_t QuietedDouble(uint64_t w) { return (w & kDoubleMagnitude) > kDoubleInfinity ? w | kDoubleQuietBit : w; }

} // namespace segy::detail
