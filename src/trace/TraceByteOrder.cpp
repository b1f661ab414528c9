// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/ByteOrder.h"
#include "trace/SegyTrace.h"

// Each overload hands its value to segy::ByteSwap, so the argument's type picks the width.
uint16_t CSegyTrace::Swap(uint16_t v) { return segy::ByteSwap(v); }
int16_t CSegyTrace::Swap(int16_t v) { return segy::ByteSwap(v); }
int32_t CSegyTrace::Swap(int32_t v) { return segy::ByteSwap(v); }
uint32_t CSegyTrace::Swap(uint32_t v) { return segy::ByteSwap(v); }

// Signed and unsigned arrays of one width share one in-place routine over n words.
void CSegyTrace::SwapN(int16_t* a, int n) { segy::SwapWords16(a, n); }
void CSegyTrace::SwapN(uint16_t* a, int n) { segy::SwapWords16(a, n); }
void CSegyTrace::SwapN(int32_t* a, int n) { segy::SwapWords32(a, n); }
void CSegyTrace::SwapN(uint32_t* a, int n) { segy::SwapWords32(a, n); }
// Floats: the four bytes of each bit pattern are reversed, no numeric conversion.
void CSegyTrace::SwapN(float* a, int n) { segy::SwapWords32(a, n); }

// Dereferences header, so a trace without a header record (default-constructed or after Delete)
// must not call this.
void CSegyTrace::SwapHeader() { segy::SwapTraceHeader(*header); }
