// Encoding one trace's samples (doubles) into their stored form, big-endian
// when `swap` is set on this little-endian host, in one pass per block.
#pragma once

#include <cstdint>

namespace segy {

// Writes n samples into `out` (n x SegySampleBytes(format) bytes, the one
// table of bytes per sample: every format the reader takes is written); sample i
// is in[i] for i < have and 0.0 beyond.
//  1: IEEE single (rounded to nearest), then IBM (truncating)
//  5: IEEE single (rounded to nearest)
//  2: truncated toward zero, clamped to the 32-bit range, NaN as 0
//  3: truncated toward zero as for 2, then the low 16 bits (wrapping)
//  8: truncated toward zero, clamped to -128..127, NaN as 0
void EncodeSamples(int format, const double* in, uint32_t have, uint32_t n, bool swap, void* out);

} // namespace segy
