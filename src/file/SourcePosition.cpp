// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/SourcePosition.h"

#include <cmath>

namespace segy {

namespace {

// SEG-Y coordinate units, trace header bytes 89-90.
constexpr int16_t kUnitsArcSeconds = 2;
constexpr int16_t kUnitsDms = 4;

} // namespace

double DmsToDegrees(double v) {
    const double a = std::fabs(v);
    const double d = std::floor(a / 10000.0);
    const double m = std::floor(a / 100.0) - 100.0 * d;
    const double s = a - 10000.0 * d - 100.0 * m;
    const double deg = d + m / 60.0 + s / 3600.0;
    return v < 0 ? -deg : deg;
}

Position SourcePosition(const SegyHeaderType& h) {
    double x = h.SourceX; // bytes 73-76
    double y = h.SourceY; // bytes 77-80
    // Coordinate scalar, bytes 71-72: negative divides, positive multiplies.
    const int c = h.CoordinateScalar;
    if (c < 0) {
        x /= -c;
        y /= -c;
    } else if (c > 0) {
        x *= c;
        y *= c;
    }
    switch (h.CoordinateUnits) {
    case kUnitsArcSeconds:
        x /= 3600.0;
        y /= 3600.0;
        break;
    case kUnitsDms:
        y = DmsToDegrees(y);
        x = DmsToDegrees(x);
        break;
    default: break; // lengths, decimal degrees and unknown codes stay as they are
    }
    return {x, y};
}

} // namespace segy
