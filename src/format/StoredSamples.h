// Kernels on a trace's samples exactly as the file stores them, for the
// cleaning run: the peak magnitude, and the output bytes of a trace that is
// written out unchanged, without widening the samples to doubles and back.
//
// Each result is defined by the plain path and equal to it bit for bit:
//  - the peak is CSegyTrace::GetMaxValue() of the trace that DecodeSamples
//    gives (largest |x| from 0, NaN passed over, infinity counted);
//  - the output bytes are what EncodeSamples writes from those doubles.
// For most stored words the second is the word itself, byte order apart
// (a normalised IBM word whose value is an IEEE normal number, a zero, every
// IEEE word but a signalling NaN, every integer): such a word is "verbatim".
// Blocks of verbatim words are copied or byte-reversed; any other block goes
// through the exact conversions word by word.
#pragma once

#include <cstdint>

namespace segy {

// Vector: blocks of words in vector registers (the widest the processor has).
// Scalar: word by word through the exact conversions, the reference the
// vector path is checked against.
enum class StoredPath { Vector, Scalar };

struct StoredFigures {
    double peak = 0.0;
    bool verbatim = true; // every word is verbatim (see above)
};

// `raw` holds c samples of `format` (1, 2, 3, 5 or 8) as stored; `swap`: the
// file is not in host byte order.
StoredFigures StoredScan(int format, const void* raw, uint32_t c, bool swap, StoredPath path = StoredPath::Vector);

// The peak alone (the same value as StoredScan's).
double StoredPeak(int format, const void* raw, uint32_t c, bool swap, StoredPath path = StoredPath::Vector);

// The c x SegySampleBytes(format) output bytes of the c samples in `raw`,
// as EncodeSamples(format, DecodeSamples(raw), outSwap) writes them. `inSwap`:
// the input is not in host byte order; `outSwap`: neither is the output.
void EncodeStored(int format, const void* raw, uint32_t c, bool inSwap, bool outSwap, void* out,
                  StoredPath path = StoredPath::Vector);

} // namespace segy
