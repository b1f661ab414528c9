/*
 * Reverses the byte order of SEG-Y header fields in place. SwapWords16 and SwapWords32 reverse
 * each of n consecutive 2- or 4-byte words, going through memcpy so the buffer needs no alignment,
 * and a count of zero or less swaps nothing. The two header functions call them over fixed byte
 * offsets, grouped by field width: 32-bit runs for 4-byte fields and 16-bit runs for 2-byte
 * fields. Ranges marked "stay as stored" are not touched.
 */
#include "segy/ByteOrder.h"

namespace segy {

void SwapWords16(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, b + 2 * i, 2);
        v = __builtin_bswap16(v);
        std::memcpy(b + 2 * i, &v, 2);
    }
}

void SwapWords32(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, b + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(b + 4 * i, &v, 4);
    }
}

void SwapTraceHeader(SegyHeaderType& h) {
    auto* b = reinterpret_cast<unsigned char*>(&h);
    SwapWords32(b + 0, 7);   // bytes 1-28
    SwapWords16(b + 28, 4);  // bytes 29-36
    SwapWords32(b + 36, 8);  // bytes 37-68
    SwapWords16(b + 68, 2);  // bytes 69-72
    SwapWords32(b + 72, 4);  // bytes 73-88
    // 46 words of 2 bytes cover the 92 bytes from offset 88 up to offset 180.
    SwapWords16(b + 88, 46); // bytes 89-180
    // bytes 181-182 stay as stored
    SwapWords16(b + 182, 3); // bytes 183-188
    // bytes 189-240 stay as stored
}

void SwapBinaryHeader(SegyBinaryHeaderType& h) {
    auto* b = reinterpret_cast<unsigned char*>(&h);
    SwapWords32(b + 0, 3);   // bytes 3201-3212
    // 194 words of 2 bytes are 388 bytes, which with the first 12 make the full 400 bytes from
    // 3201 to 3600.
    SwapWords16(b + 12, 194); // bytes 3213-3600
}

} // namespace segy
