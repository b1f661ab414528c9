// SPDX-License-Identifier: GPL-3.0-or-later
// Encoding one trace's samples (doubles) into their stored form, big-endian
// when `swap` is set on this little-endian host, in one pass per block.
#pragma once

#include <cstdint>

namespace segy {

// Writes n samples into `out` (n x SegyRev2SampleBytes(format) bytes, the one
// table of bytes per sample: every format the decoder takes is written);
// sample i is in[i] for i < have and 0.0 beyond.
//  1: IEEE single (rounded to nearest), then IBM (truncating)
//  5: IEEE single (rounded to nearest)
//  6: the double itself, a signalling NaN made quiet
//  2: truncated toward zero, clamped to the 32-bit range, NaN as 0
//  3: truncated toward zero as for 2, then the low 16 bits (wrapping)
//  8: truncated toward zero, clamped to -128..127, NaN as 0
//  7, 9: truncated toward zero, clamped to the 24- and 64-bit ranges, NaN as 0
//  16, 11, 10, 15, 12 (unsigned 8, 16, 32, 24, 64 bits): truncated toward
//     zero, clamped to 0 and the largest value, NaN as 0
// The value DecodeSamples gives for a stored integer is written as that word
// again, for every integer format, but for a 64-bit integer beyond 2^53
// (whose double is only the nearest one).
void EncodeSamples(int format, const double* in, uint32_t have, uint32_t n, bool swap, void* out);

} // namespace segy
