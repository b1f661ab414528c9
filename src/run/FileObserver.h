// SPDX-License-Identifier: GPL-3.0-or-later
// What a front end sees of a file while it is cleaned, and the one thing it
// may say back: stop. Everything else comes back as the file's result.
#pragma once

#include <cstdint>
#include <memory>

#include "run/PeakStore.h"

namespace sondrel {

// How far the run is in a file, at each pump point.
struct FileProgress {
    int pass = 1;           // 1: finding the peaks, 2: writing
    long traces = 0;        // of this pass so far
    int64_t bytesDone = 0;  // of this pass, from the first trace on
    int64_t bytesTotal = 0; // the file's trace bytes
};

// The points of a file's work after which its input is compared with the
// stamp taken when it was opened: opened and checked, the first pass read,
// the second pass written, the output stored and about to take its name.
enum class CleaningStage { Opened, FirstPassRead, SecondPassWritten, Storing };

class FileObserver {
public:
    virtual ~FileObserver() = default;
    // Every 100 traces of either pass: the run's pump points, where a window
    // handles its events.
    virtual void Progress(const FileProgress& progress) { (void)progress; }
    // Asked after every pump point and after PeaksReady: true abandons the
    // file there, leaving no output.
    virtual bool StopRequested() { return false; }
    // After the first pass: every trace's peak, in trace order (the run's
    // own store, shared rather than copied: it changes no more, so it may be
    // held), and the threshold the second pass zeroes by (NaN: none).
    virtual void PeaksReady(std::shared_ptr<const PeakStore> peaks, double threshold) {
        (void)peaks;
        (void)threshold;
    }
    // Each stage of a file, just before the input is compared with its stamp
    // there: where a test changes the input under the run.
    virtual void StageReached(CleaningStage stage) { (void)stage; }
};

} // namespace sondrel
