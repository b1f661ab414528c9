// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning run's decisions through the library's plain path, for tests
// and fuzz targets to hold the run's output against: every trace read as
// doubles, zeroed when its peak is above the threshold, its Parasound
// navigation repaired when asked, and encoded again by the writer. The run
// works on the stored words instead; its output must be these very bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"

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
    for (;;) {
        in.Read(t, -1);
        if (in.bEOF) break;
        if (t.GetMaxValue() > threshold) std::fill_n(t.data.get(), t.nSamples, 0.0);
        if (navFix) {
            SegyHeaderType& h = *t.header;
            h.CoordinateScalar = static_cast<int16_t>(-static_cast<int32_t>(h.CoordinateScalar));
            h.SourceX /= 10;
            h.SourceY /= 10;
        }
        out.Write(t);
    }
    out.Close();
    return !out.bWriteError;
}

} // namespace fixture
