// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning many files at once: up to N files in work on N threads, each file
// cleaned by CleanFile as the window cleans it, results handed back in plan
// order whatever order the files finish in. Outputs do not depend on N.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/CleaningOptions.h"
#include "run/FileResult.h"
#include "run/RunPlan.h"

namespace sondrel {

// What the file in work has got to, for a progress display.
struct BatchProgress {
    size_t index = 0; // 0-based position of the file in the batch
    std::string input;
    double fraction = 0.0; // of both passes
    double seconds = 0.0;  // since the file was started
    int64_t bytes = 0;     // read so far, both passes
};

struct BatchOptions {
    // An input whose finished output already stands under its final name is
    // not cleaned again: it is reported as skipped, and counts as success.
    // Finished means that the output's record says this input, as it is
    // now, made it with these options and synced it, and that it is the
    // file under the name, of exactly the size this input gives (found by a
    // pass that reads the input and writes nothing, which also gives the
    // file's summary, so that the report keeps its rows). Anything else
    // there is cleaned again, with a note that says why.
    bool skipExisting = false;
    unsigned jobs = 1; // files in work at once; 0: one per core
    // Asked at every pump point of every file, from the workers' threads:
    // true stops the batch (the files in work are abandoned, leaving no
    // output, and no further file is started).
    std::function<bool()> stopRequested;
};

class BatchClean {
public:
    // The plan and the options are the run's, taken once: every file is
    // cleaned with them.
    BatchClean(const RunPlan& plan, const CleaningOptions& options, BatchOptions batchOptions);

    // Cleans every file of the plan and calls `deliver` once per file, in
    // plan order, on the calling thread. `tick` runs on the calling thread
    // about every `tickMs` milliseconds while files are in work (progress
    // display). False when the batch was stopped: then the files after the
    // last one delivered are not reported.
    bool Run(const std::function<void(const FileResult&)>& deliver, const std::function<void()>& tick = {},
             int tickMs = 200);

    // The files in work now, in plan order.
    std::vector<BatchProgress> InWork() const;

    size_t Size() const { return plan.files.size(); }
    static unsigned Workers(unsigned jobs, size_t files);

private:
    class WorkerObserver;
    void Work();
    // A file whose output stood under its name when the run was planned
    // (--skip-existing): skipped when the output is finished, else cleaned
    // again with a note.
    FileResult Resume(WorkerObserver& observer, size_t i);
    // The record of what made a cleaned file's output, beside it; a warning
    // in its result when it cannot be written.
    void WriteRecord(const PlannedFile& file, FileResult& r);

    const RunPlan& plan;
    const CleaningOptions& options;
    BatchOptions batchOptions;

    mutable std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    bool stopping = false;
    std::vector<std::optional<FileResult>> results;
    struct Slot {
        bool active = false;
        BatchProgress progress;
        std::chrono::steady_clock::time_point start;
    };
    std::vector<Slot> filesInWork; // one per file
};

} // namespace sondrel
