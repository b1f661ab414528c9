// SPDX-License-Identifier: GPL-3.0-or-later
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
inline uint64_t ByteSwap(uint64_t v) { return __builtin_bswap64(v); }
inline int64_t ByteSwap(int64_t v) { return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(v))); }

// Reverses n consecutive 16-bit words starting at p (no alignment needed).
void SwapWords16(void* p, int n);
// Reverses n consecutive 32-bit words starting at p (no alignment needed).
void SwapWords32(void* p, int n);
// Reverses n consecutive 64-bit words (integers or IEEE doubles) starting at
// p (no alignment needed).
void SwapWords64(void* p, int n);

// Trace header, in place: 16- and 32-bit fields at their widths, the SEG-Y
// revision 1 fields of bytes 181-232 included; bytes 233-240 are left as
// stored (revision 2 keeps the header's name there, "SEG00000", characters).
void SwapTraceHeader(SegyHeaderType& h);

// Trace header extension 1 of SEG-Y revision 2, in place, each field at its
// width: bytes 1-32 as four 64-bit integers, 33-136 as thirteen doubles,
// 137-144 two 32-bit integers, 145-152 a double, 153-156 a 32-bit integer,
// 157-160 two 16-bit integers, 161-176 two doubles; 177-232 (unassigned) and
// 233-240 (the name, "SEG00001") are left as stored.
void SwapTraceHeaderExtension1(SegyHeaderExtension1Type& h);

// Binary file header, in place, as revision 0 and 1 files are reversed:
// bytes 3201-3212 as three 32-bit words, then bytes 3213-3600 as 194 16-bit
// words (the unassigned tail included). Outputs of such files depend on this
// exact reversal: it stays as it is.
void SwapBinaryHeader(SegyBinaryHeaderType& h);

// How the binary header's bytes are laid out. Revision 2.0 and 2.1 differ in
// bytes 3507-3510 only: 2.0 holds one 32-bit count of trace header
// extensions there, 2.1 a 16-bit count and the 16-bit survey type.
enum class BinaryLayout { Rev1, Rev20, Rev21 };

// Binary file header, in place. Rev1: SwapBinaryHeader(h) above. Rev20 and
// Rev21: each revision 2 field at its own width:
//   3201-3212 three 32-bit; 3213-3260 16-bit words; 3261-3272 three 32-bit;
//   3273-3288 two doubles; 3289-3300 three 32-bit (the byte-order constant
//   the last); 3301-3500 as stored; 3501 and 3502 as stored (one byte each);
//   3503-3506 two 16-bit; 3507-3510 one 32-bit (Rev20) or two 16-bit
//   (Rev21); 3511-3512 16-bit; 3513-3528 two 64-bit; 3529-3532 32-bit;
//   3533-3600 as stored.
void SwapBinaryHeader(SegyBinaryHeaderType& h, BinaryLayout layout);

// The byte order a revision 2 writer declares in binary header bytes
// 3297-3300, which hold 16909060 (0x01020304) in the file's byte order.
enum class StoredOrder { Big, Little, Unknown };

// `h` as stored in the file, not reversed: Big when bytes 3297-3300 read
// 01 02 03 04, Little when they read 04 03 02 01, Unknown for anything else
// (a file written before revision 2, or a mangled one).
StoredOrder StoredByteOrder(const SegyBinaryHeaderType& h);

// True on a little-endian host, where big-endian SEG-Y must be reversed.
constexpr bool kHostLittleEndian = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

} // namespace segy
