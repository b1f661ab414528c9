// SPDX-License-Identifier: GPL-3.0-or-later
// IBM System/360 single-precision hexadecimal floats <-> IEEE 754 binary32.
//
// Words are 32-bit values in host byte order; the caller reverses bytes before
// (reading) or after (writing). Both functions read each source word before
// writing its result, so `to` and `from` may be the same array. A count of
// zero or less does nothing.
#pragma once

// IBM -> IEEE. Exact for every IBM value in the IEEE normal range; subnormal
// results are truncated, smaller magnitudes give a signed zero, and an
// overflowing magnitude gives a finite value with biased exponent 254.
void ibm2ieee(void* to, void* from, int len);

// IEEE -> IBM, truncating (up to three low fraction bits are lost).
// Infinities and NaNs become the largest IBM magnitude with the sign kept.
void ieee2ibm(void* to, void* from, int len);
