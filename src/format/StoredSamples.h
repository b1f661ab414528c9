// SPDX-License-Identifier: GPL-3.0-or-later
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
// IEEE single or double but a signalling NaN, every integer): such a word is
// "verbatim". Blocks of verbatim words are copied or byte-reversed; any other
// block goes through the exact conversions word by word.
//
// One exception: a 64-bit integer (formats 9 and 12) beyond 2^53 has no
// double of its own, so the plain path writes the nearest double's integer;
// EncodeStored writes the stored word, exactly, as it does every integer
// word (copied, or reversed at its width). The peak of 64-bit integers is
// the double nearest the largest magnitude (2^63 for -2^63), which is the
// plain path's peak too.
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

// `raw` holds c samples of `format` (any code of SegyRev2SampleBytes) as
// stored; `swap`: the file is not in host byte order.
StoredFigures StoredScan(int format, const void* raw, uint32_t c, bool swap, StoredPath path = StoredPath::Vector);

// The peak alone (the same value as StoredScan's).
double StoredPeak(int format, const void* raw, uint32_t c, bool swap, StoredPath path = StoredPath::Vector);

// The c x SegyRev2SampleBytes(format) output bytes of the c samples in `raw`,
// as EncodeSamples(format, DecodeSamples(raw), outSwap) writes them. `inSwap`:
// the input is not in host byte order; `outSwap`: neither is the output.
void EncodeStored(int format, const void* raw, uint32_t c, bool inSwap, bool outSwap, void* out,
                  StoredPath path = StoredPath::Vector);

// Formats whose samples are integers (2, 3, 7, 8, 9, 10, 11, 12, 15, 16).
bool IsIntegerFormat(int format);

// The largest magnitude of c integer samples exactly (|-2^63| is 2^63; an
// unsigned 64-bit word up to 2^64 - 1), which the peak as a double cannot
// hold beyond 2^53. 0 for a format that is not an integer one.
uint64_t StoredIntegerPeak(int format, const void* raw, uint32_t c, bool swap);

// The c stored words of `format` in `raw` as the output holds a kept trace:
// the words themselves, byte order apart (each reversed at its width when
// inSwap != outSwap). Every word comes out as stored, the IBM words the round
// trip would normalise and the IEEE signalling NaNs it would quiet included.
void ReorderStored(int format, const void* raw, uint32_t c, bool inSwap, bool outSwap, void* out);

} // namespace segy
