// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning run's decisions through the library's plain path, for tests
// and fuzz targets to hold the run's output against: every trace read and
// decoded to doubles, zeroed when its peak is above the threshold, its
// Parasound navigation repaired when asked, and written with its samples
// as zeros or, kept, as its stored words made big-endian here word by word.
// The run works on the stored words through other paths (peaks from the
// stored words, copies file to file, the write-ahead); its output must be
// these very bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "format/SampleDecode.h"

namespace fixture {

// Reads `in` from where it stands to the end of the data and writes the
// plain path's output to `output`. False when the output cannot be written.
inline bool WritePlainCleaned(CSegyFileIn& in, const std::filesystem::path& output, double threshold, bool navFix) {
    CSegyFileOut out;
    if (!out.Open(output.c_str())) return false;
    out.tapeHeader = in.tapeHeader; // borrowed
    out.extendedText = in.extendedText;
    out.binaryLayout = in.binaryLayout; // a revision 2 header goes out at revision 2's widths
    CSegyTrace t(static_cast<int>(in.GetSamples()));
    const auto width = static_cast<size_t>(SegySampleBytes(in.format));
    std::vector<unsigned char> words;
    for (;;) {
        const unsigned char* raw = in.ReadStored(t);
        if (raw == nullptr) break;
        const uint32_t c = in.traceSamples;
        words.assign(raw, raw + size_t{c} * width);
        t.ReAllocate(c);
        segy::DecodeSamples(in.format, words.data(), c, in.bSwap, t.data.get(), c);
        const bool zero = t.GetMaxValue() > threshold;
        if (navFix) {
            SegyHeaderType& h = *t.header;
            h.CoordinateScalar = static_cast<int16_t>(-static_cast<int32_t>(h.CoordinateScalar));
            h.SourceX /= 10;
            h.SourceY /= 10;
        }
        unsigned char* dst = out.ReserveStored(*t.header, c);
        if (dst == nullptr) break;
        // This host is little-endian: a file in the other order (bSwap) is
        // big-endian, and its words go out as stored.
        for (size_t i = 0; i < words.size(); i += width) {
            for (size_t b = 0; b < width; ++b) dst[i + b] = zero ? 0 : words[i + (in.bSwap ? b : width - 1 - b)];
        }
    }
    out.Close();
    return !out.bWriteError;
}

} // namespace fixture
