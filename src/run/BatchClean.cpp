#include "run/BatchClean.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "run/HeadlessFrontEnd.h"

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
        for (size_t i : tasks[t]) {
            ui.Start(i);
            BatchResult r;
            if (skip[i]) {
                r.input = inputs[i];
                r.output = CleaningRun::FinalPath(options.cleaning, inputs[i]);
                r.status = BatchStatus::Skipped;
                run.ClaimOutput(inputs[i]);
            } else {
                {
                    std::lock_guard lock(mutex);
                    slots[i].active = true;
                    slots[i].start = std::chrono::steady_clock::now();
                    slots[i].progress = BatchProgress{i, inputs[i], 0.0, 0.0, 0};
                }
                run.CleanFile(inputs[i]);
                r = std::move(ui.result);
                r.input = inputs[i];
            }
            std::lock_guard lock(mutex);
            slots[i].active = false;
            results[i] = std::move(r);
            changed.notify_all();
        }
    }
}

void BatchClean::Run(const std::function<void(const BatchResult&)>& deliver, const std::function<void()>& tick,
                     int tickMs) {
    const auto tasks = Tasks();
    // Existing outputs are judged before anything is written, so whether a
    // file is skipped does not depend on the order the workers finish in.
    // Only the first input of an output name can own an existing output;
    // the later ones are refused by the run, as in the batch that wrote it.
    skip.assign(inputs.size(), false);
    for (const auto& task : tasks) {
        std::error_code ec;
        skip[task.front()] =
            options.skipExisting &&
            std::filesystem::exists(CleaningRun::FinalPath(options.cleaning, inputs[task.front()]), ec);
    }
    const unsigned workers = Workers(options.jobs, tasks.size());
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back([this, &tasks] { Work(tasks); });

    size_t delivered = 0;
    while (delivered < inputs.size()) {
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
