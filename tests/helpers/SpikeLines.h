// SPDX-License-Identifier: GPL-3.0-or-later
// Small lines that the command-line cleaner's tests clean again and again.
#pragma once

#include <string>

#include "support/SegyFixture.h"

namespace fixture {

// A short line with one spike trace (the fifth); `extra` traces more give
// lines that differ from each other.
inline std::string ShortLine(int extra = 0) {
    Recipe s;
    s.format = kFormatIbmFloat;
    s.traces = Ramp(21 + extra, 20);
    s.traces[4][3] = 1e6;
    return Build(s);
}

} // namespace fixture
