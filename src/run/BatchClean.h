// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning many files at once: up to N files in work on N threads, each file
// cleaned by CleanFile as the window cleans it, results handed back in plan
// order whatever order the files finish in. Outputs do not depend on N.
//
// Durable outputs are stored and named in groups (OutputGroup) by one thread
// of the batch's own, whatever N: a worker hands its finished output on,
// still without its name, and goes on to its next file. That thread takes
// every output finished by then, up to 32 files (fewer under a low limit
// of open files) and 256 MiB (and any one file, however big), stores their
// data together, names each, syncs each
// folder once, then writes the records the same way. Nothing waits on
// purpose to fill a group: an output waits at most for the group before it,
// never for a file still in work. A file is reported only once its output
// stands stored under its name and its folder is synced.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/CleaningOptions.h"
#include "run/FileResult.h"
#include "run/RunPlan.h"
#include "run/UnnamedOutput.h"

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
    void CleanFiles();
    // A file whose output stood under its name when the run was planned
    // (--skip-existing): skipped when the output is finished, else cleaned
    // again with a note. `unnamed` as CleanFile's.
    FileResult Resume(WorkerObserver& observer, size_t i, std::unique_ptr<UnnamedOutput>* unnamed);
    // The record of what made a cleaned file's output, beside it; a warning
    // in its result when it cannot be written.
    void WriteRecord(const PlannedFile& file, FileResult& r);
    // A warning in the result of a file whose record cannot be written.
    static void NoRecord(const PlannedFile& file, FileResult& r, const std::string& why);

    // A cleaned file whose output has no name yet.
    struct Finished {
        size_t index = 0;
        FileResult result;
        std::unique_ptr<UnnamedOutput> output;
        std::unique_ptr<UnnamedOutput> record; // none when it could not be written (a warning says so)
        int64_t bytes = 0;
    };
    // Hands a finished output on to be named; waits while too many wait.
    void HandOn(Finished finished);
    // The thread that stores and names the finished outputs, group by group.
    void NameFinished();
    // Stores and names one group, and settles each file's result. False
    // when the batch stopped before the names were taken: none was.
    bool NameGroup(std::vector<Finished>& group);

    const RunPlan& plan;
    const CleaningOptions& options;
    BatchOptions batchOptions;

    mutable std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    bool stopping = false;
    std::vector<std::optional<FileResult>> results;
    size_t delivered = 0; // results handed to the caller, in plan order
    // Durable outputs are named in groups (not in a dry run or --no-sync).
    const bool grouped;
    const size_t mostWaiting;    // finished outputs that may wait, and the most a group takes
    std::deque<Finished> toName; // in the order they were finished
    unsigned workersLeft = 0;
    struct Slot {
        bool active = false;
        BatchProgress progress;
        std::chrono::steady_clock::time_point start;
    };
    std::vector<Slot> filesInWork; // one per file
};

} // namespace sondrel
