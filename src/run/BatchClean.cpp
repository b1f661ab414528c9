// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/BatchClean.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>

#include "run/HeadlessFrontEnd.h"
#include "run/TemporaryOutput.h"

namespace sondrel {

// The run's front end for one worker: no window, the result of each file
// recorded in its slot, progress kept for the display.
class BatchClean::WorkerFrontEnd : public HeadlessFrontEnd {
public:
    explicit WorkerFrontEnd(BatchClean& batch) : HeadlessFrontEnd(batch.options.navigationFix), batch(batch) {}

    // The next file of the task.
    void Start(size_t i) {
        index = i;
        result = BatchResult{};
    }

    void Progress(const FileProgress& p) override {
        if (p.bytesTotal <= 0) return;
        std::lock_guard lock(batch.mutex);
        Slot& slot = batch.slots[index];
        const int64_t bytes = (p.pass - 1) * p.bytesTotal + p.bytesDone;
        slot.progress.bytes = bytes;
        slot.progress.fraction =
            std::clamp(static_cast<double>(bytes) / (2.0 * static_cast<double>(p.bytesTotal)), 0.0, 1.0);
    }
    void FileFailed(const std::string& path, FailureKind kind, const std::string& reason) override {
        result.input = path;
        result.status = BatchStatus::Failed;
        result.failureKind = kind;
        result.reason = reason;
    }
    bool StopRequested() override { return batch.options.stopRequested && batch.options.stopRequested(); }
    void FileCleaned(const CleanedFileSummary& s) override {
        result.input = s.input;
        result.output = s.outputName;
        result.status = BatchStatus::Cleaned;
        result.summary = s;
    }

    BatchResult result;

private:
    BatchClean& batch;
    size_t index = 0;
};

BatchClean::BatchClean(std::vector<std::string> in, BatchOptions opts)
    : inputs(std::move(in)), options(std::move(opts)), results(inputs.size()), slots(inputs.size()) {}

unsigned BatchClean::Workers(unsigned jobs, size_t tasks) {
    unsigned n = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(n, std::max<size_t>(tasks, 1)));
}

std::vector<std::vector<size_t>> BatchClean::Tasks() const {
    std::vector<std::vector<size_t>> tasks;
    std::map<std::string, size_t> byOutput;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto [it, fresh] = byOutput.emplace(CleaningRun::FinalPath(options.cleaning, inputs[i]), tasks.size());
        if (fresh) tasks.emplace_back();
        tasks[it->second].push_back(i);
    }
    return tasks;
}

void BatchClean::Work(const std::vector<std::vector<size_t>>& tasks) {
    for (;;) {
        size_t t;
        {
            std::lock_guard lock(mutex);
            if (nextTask == tasks.size()) return;
            t = nextTask++;
        }
        // One front end and one run per task: the run remembers the outputs
        // it wrote, which is what refuses a second file with the same name.
        WorkerFrontEnd ui(*this);
        CleaningRun run(ui, options.cleaning);
        run.RefuseOutputs(clashes);
        for (size_t i : tasks[t]) {
            if (ui.StopRequested()) return;
            ui.Start(i);
            {
                std::lock_guard lock(mutex);
                slots[i].active = true;
                slots[i].start = std::chrono::steady_clock::now();
                slots[i].progress = BatchProgress{i, inputs[i], 0.0, 0.0, 0};
            }
            BatchResult r = skip[i] ? Resume(ui, run, i) : BatchResult{};
            if (r.status != BatchStatus::Skipped && r.reason.empty()) {
                std::vector<FileNote> notes = std::move(r.summary.notes);
                ui.Start(i);
                run.CleanFile(inputs[i]);
                r = std::move(ui.result);
                r.input = inputs[i];
                r.summary.notes.insert(r.summary.notes.begin(), notes.begin(), notes.end());
            }
            std::lock_guard lock(mutex);
            slots[i].active = false;
            if (run.Stopped() || ui.StopRequested()) return; // not reported: the batch is stopping
            results[i] = std::move(r);
            changed.notify_all();
        }
    }
}

BatchResult BatchClean::Resume(WorkerFrontEnd& ui, CleaningRun& run, size_t i) {
    const std::string output = CleaningRun::FinalPath(options.cleaning, inputs[i]);
    BatchResult r;
    struct stat st {};
    if (::lstat(output.c_str(), &st) != 0) return r; // gone since the batch began: clean it
    // The input is read, not written, to learn the size of its output and
    // its summary (the report's rows of a line stay those of one run).
    CleaningOptions readOnly = options.cleaning;
    readOnly.dryRun = true;
    readOnly.noteLeftovers = false;
    CleaningRun probe(ui, readOnly);
    probe.CleanFile(inputs[i]);
    if (probe.Stopped()) return r;
    r = std::move(ui.result);
    r.input = inputs[i];
    if (r.status != BatchStatus::Cleaned) return r; // the input itself fails: said as for any file
    if (st.st_size == r.summary.outputBytes) {
        r.status = BatchStatus::Skipped;
        r.output = output;
        r.summary.outputName = output;
        r.summary.dryRun = false;
        run.ClaimOutput(inputs[i]);
        return r;
    }
    BatchResult again;
    again.summary.notes.push_back({FileNoteKind::Unfinished, NoteSeverity::Note,
                                   "its output " + output + " held " + std::to_string(st.st_size) + " bytes, not the " +
                                       std::to_string(r.summary.outputBytes) + " this input gives: cleaned again"});
    return again;
}

bool BatchClean::Run(const std::function<void(const BatchResult&)>& deliver, const std::function<void()>& tick,
                     int tickMs) {
    const auto tasks = Tasks();
    // Before anything is written: no output may replace an input of the
    // batch, nor anything that is not a regular file.
    clashes = CleaningRun::OutputClashes(inputs, options.cleaning);
    // Existing outputs are judged before anything is written, so whether a
    // file is skipped does not depend on the order the workers finish in.
    // Only the first input of an output name can own an existing output;
    // the later ones are refused by the run, as in the batch that wrote it.
    skip.assign(inputs.size(), false);
    for (const auto& task : tasks) {
        const size_t i = task.front();
        struct stat st {};
        skip[i] = options.skipExisting && !clashes.contains(inputs[i]) &&
                  ::lstat(CleaningRun::FinalPath(options.cleaning, inputs[i]).c_str(), &st) == 0;
    }
    const unsigned workers = Workers(options.jobs, tasks.size());
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back([this, &tasks] { Work(tasks); });

    size_t delivered = 0;
    bool stopped = false;
    while (delivered < inputs.size()) {
        if (options.stopRequested && options.stopRequested()) {
            stopped = true;
            break;
        }
        std::optional<BatchResult> next;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(tickMs), [&] { return results[delivered].has_value(); });
            if (results[delivered]) next = std::move(results[delivered]);
        }
        if (next) {
            deliver(*next);
            std::lock_guard lock(mutex);
            results[delivered].reset();
            ++delivered;
        } else if (tick) {
            tick();
        }
    }
    for (auto& t : threads) t.join();
    return !stopped;
}

std::vector<std::string> BatchClean::LeftoversOfEarlierRuns() const {
    std::set<std::string> folders;
    for (const std::string& input : inputs) {
        folders.insert(TemporaryOutput::FolderOf(CleaningRun::FinalPath(options.cleaning, input)));
    }
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        for (std::string& f : TemporaryOutput::Leftovers(folder)) found.push_back(std::move(f));
    }
    return found;
}

std::vector<BatchProgress> BatchClean::InWork() const {
    std::vector<BatchProgress> out;
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    for (const Slot& s : slots) {
        if (!s.active) continue;
        BatchProgress p = s.progress;
        p.seconds = std::chrono::duration<double>(now - s.start).count();
        out.push_back(p);
    }
    return out;
}

} // namespace sondrel
