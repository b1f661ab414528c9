// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning many files at once: up to N files in work on N threads, each file
// cleaned by the same run as the window's, results handed back in input
// order whatever order the files finish in. Outputs do not depend on N.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/CleaningFrontEnd.h"
#include "run/CleaningRun.h"

namespace sondrel {

enum class BatchStatus { Cleaned, Failed, Skipped };

struct BatchResult {
    std::string input;
    std::string output; // the output's path (cleaned, dry run, or the existing output of a skipped file)
    BatchStatus status = BatchStatus::Failed;
    CleanedFileSummary summary; // when cleaned
    FailureKind failureKind = FailureKind::NotCleanable;
    std::string reason; // when failed
};

// What the file in work has got to, for a progress display.
struct BatchProgress {
    size_t index = 0; // 0-based position of the file in the batch
    std::string input;
    double fraction = 0.0; // of both passes
    double seconds = 0.0;  // since the file was started
    int64_t bytes = 0;     // read so far, both passes
};

struct BatchOptions {
    CleaningOptions cleaning;
    bool navigationFix = false;
    // An input whose finished output already stands under its final name is
    // not cleaned again: it is reported as skipped, and counts as success.
    // Finished means a regular file of exactly the size this input gives,
    // found by a pass that reads the input and writes nothing (which also
    // gives the file's summary, so that the report keeps its rows).
    // Anything else there is cleaned again, with a note.
    bool skipExisting = false;
    unsigned jobs = 1; // files in work at once; 0: one per core
    // Asked at every pump point of every file, from the workers' threads:
    // true stops the batch (the files in work are abandoned, leaving no
    // output, and no further file is started).
    std::function<bool()> stopRequested;
};

class BatchClean {
public:
    BatchClean(std::vector<std::string> inputs, BatchOptions options);

    // Cleans every input and calls `deliver` once per input, in input order,
    // on the calling thread. `tick` runs on the calling thread about every
    // `tickMs` milliseconds while files are in work (progress display).
    // False when the batch was stopped: then the inputs after the last one
    // delivered are not reported.
    bool Run(const std::function<void(const BatchResult&)>& deliver, const std::function<void()>& tick = {},
             int tickMs = 200);

    // Hidden ".sondrel-*" files that an earlier, killed run left in the
    // batch's output folders (to be named to the user, never removed).
    std::vector<std::string> LeftoversOfEarlierRuns() const;

    // The files in work now, in input order.
    std::vector<BatchProgress> InWork() const;

    size_t Size() const { return inputs.size(); }
    static unsigned Workers(unsigned jobs, size_t tasks);

private:
    class WorkerFrontEnd;
    // Files that share an output name are one task, cleaned in input order by
    // one run, so that the later ones are refused exactly as in a run of one
    // job; tasks go to the workers in the order of their first file.
    std::vector<std::vector<size_t>> Tasks() const;
    void Work(const std::vector<std::vector<size_t>>& tasks);
    // An input whose output exists (--skip-existing): skipped when the output
    // is finished, else an empty result (with a note) to clean it again.
    BatchResult Resume(WorkerFrontEnd& ui, CleaningRun& run, size_t i);

    std::vector<std::string> inputs;
    BatchOptions options;

    mutable std::mutex mutex;
    std::condition_variable changed;
    size_t nextTask = 0;
    std::vector<std::optional<BatchResult>> results;
    struct Slot {
        bool active = false;
        BatchProgress progress;
        std::chrono::steady_clock::time_point start;
    };
    std::vector<Slot> slots;                    // one per input
    std::vector<bool> skip;                     // the output existed when the batch began
    std::map<std::string, std::string> clashes; // inputs whose outputs are refused
};

} // namespace sondrel
