// SPDX-License-Identifier: GPL-3.0-or-later
// A file's peaks read again, as a run's first pass measures them, for a
// preview of other settings when they are no longer held: the input is
// opened, checked and read like any input of a run, and nothing is written.
// Meant for a worker thread: `stop` is looked at every 100 traces.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "run/PeakStore.h"

namespace sondrel {

struct PeakReading {
    std::shared_ptr<const PeakStore> peaks; // null when not read
    std::string error;                      // why not (empty when stopped)
};

PeakReading ReadPeaks(const std::string& input, const std::atomic<bool>& stop);

} // namespace sondrel
