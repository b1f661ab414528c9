// SPDX-License-Identifier: GPL-3.0-or-later
// How a run cleans: one value, taken once when the run starts and used for
// every file of it, whatever the front end shows meanwhile.
#pragma once

#include <cstddef>

#include "run/ExactFactor.h"

namespace sondrel {

struct CleaningOptions {
    double thresholdFactor = 100.0; // a trace is zeroed when peak > factor x median
    // The factor exactly as typed (1.1 is 11/10), for integer samples, which
    // are compared exactly; 0/0 when not given: thresholdFactor's own value
    // is then taken. Used only while thresholdFactor is its nearest double.
    ExactFactor thresholdExact;
    // 0: the median is the whole file's. N (odd, at least 5): each trace's
    // median is that of the peaks of the N traces centred on it (fewer at
    // the ends of the line), so that the threshold follows a level that
    // moves along the line (gathers, gain changes).
    std::size_t runningMedian = 0;
    // The Parasound navigation repair on every trace written (coordinate
    // scalar negated, source X and Y divided by 10).
    bool navigationFix = false;
    // Reads, computes and reports everything, but writes no output.
    bool dryRun = false;
    // An output is synced before it takes its name, and its folder after.
    // Off only for scratch work: a crash can then lose an output that was
    // reported as cleaned.
    bool durable = true;
    // A big-endian input's output may share the input's blocks where the
    // file system can (XFS with reflink, btrfs): only the blocks that differ
    // are its own. Off: a full copy of its own, every block. The bytes are
    // the same either way.
    bool shareBlocks = true;
};

} // namespace sondrel
