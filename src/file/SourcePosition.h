// SPDX-License-Identifier: GPL-3.0-or-later
// A trace's source position as the pre-scan keeps it: SourceX and SourceY
// (trace header bytes 73-80) with the coordinate scalar of bytes 71-72
// applied, and arc seconds or DDDMMSS (units code of bytes 89-90) turned
// into decimal degrees. Lengths, decimal degrees and unknown codes stay as
// they are.
#pragma once

#include "format/SegyLayout.h"

namespace segy {

struct Position {
    double x = 0.0;
    double y = 0.0;
};

Position SourcePosition(const SegyHeaderType& h);

// +-DDDMMSS(.ss) to decimal degrees, keeping the sign.
double DmsToDegrees(double v);

} // namespace segy
