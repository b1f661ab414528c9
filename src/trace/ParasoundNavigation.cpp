// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/ParasoundNavigation.h"

#include <cstdint>

void RepairParasoundNavigation(SegyHeaderType& h) {
    // Negated through int32, so -32768 casts back to itself.
    h.CoordinateScalar = static_cast<int16_t>(-static_cast<int32_t>(h.CoordinateScalar));
    // Integer division truncates toward zero.
    h.SourceX /= 10;
    h.SourceY /= 10;
}
