// Byte reversal between the file's byte order and the host's.
//
// Every reversal is an exact reversal of the bytes of one value and is its own
// inverse. Sign bits never spread: a 16-bit FF FE becomes FE FF.
#pragma once

#include <cstdint>
#include <cstring>

#include "format/SegyLayout.h"

namespace segy {

inline uint16_t ByteSwap(uint16_t v) { return __builtin_bswap16(v); }
inline int16_t ByteSwap(int16_t v) { return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v))); }
inline uint32_t ByteSwap(uint32_t v) { return __builtin_bswap32(v); }
inline int32_t ByteSwap(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }

// Reverses n consecutive 16-bit words starting at p (no alignment needed).
void SwapWords16(void* p, int n);
// Reverses n consecutive 32-bit words starting at p (no alignment needed).
void SwapWords32(void* p, int n);

// Trace header, in place: 16- and 32-bit fields at their widths, the SEG-Y
// revision 1 fields of bytes 181-232 included; bytes 233-240 are left as stored.
void SwapTraceHeader(SegyHeaderType& h);

// Binary file header, in place: bytes 3201-3212 as three 32-bit words, then
// bytes 3213-3600 as 194 16-bit words (the unassigned tail included).
void SwapBinaryHeader(SegyBinaryHeaderType& h);

// True on a little-endian host, where big-endian SEG-Y must be reversed.
constexpr bool kHostLittleEndian = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

} // namespace segy
