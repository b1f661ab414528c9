// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding one trace's stored samples to doubles, in one pass per block:
// byte reversal (when the file is not in host order), the format's
// conversion, and the widening to 64 bits.
#pragma once

#include <cstdint>

namespace segy {

// `raw` holds c samples exactly as stored in the file (any format code of
// SegyRev2SampleBytes); the first m (m <= c) are stored into `out` as
// doubles. Every integer of up to 32 bits, every IEEE single and double is
// exact; a 64-bit integer (9, 12) beyond 2^53 becomes the nearest double. A
// signalling NaN comes out quiet (its quiet bit set, the payload kept), from
// a double (6) as from a single (5).
void DecodeSamples(int format, const void* raw, uint32_t c, bool swap, double* out, uint32_t m);

} // namespace segy
