// SPDX-License-Identifier: GPL-3.0-or-later
// The navigation a Parasound sub-bottom profiler writes: the coordinate
// scalar (trace header bytes 71-72) with the wrong sign, and the source X
// and Y (bytes 73-76, 77-80) ten times too large. Receiver coordinates
// (bytes 81-88) are right and stay.
#pragma once

#include "format/SegyLayout.h"

// Repairs a trace header in host byte order: the scalar negated in 16-bit
// two's complement (-32768 stays), the source coordinates divided by 10 with
// truncation toward zero. Applied to a header as read, so it never compounds.
void RepairParasoundNavigation(SegyHeaderType& h);
