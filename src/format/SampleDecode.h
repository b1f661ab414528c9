// Decoding one trace's stored samples to doubles, in one pass per block:
// byte reversal (when the file is not in host order), the format's
// conversion, and the widening to 64 bits.
#pragma once

#include <cstdint>

namespace segy {

// `raw` holds c samples exactly as stored in the file (format code 1, 2, 3, 5
// or 8); the first m (m <= c) are stored into `out` as doubles.
void DecodeSamples(int format, const void* raw, uint32_t c, bool swap, double* out, uint32_t m);

} // namespace segy
