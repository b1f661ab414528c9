// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/BatchClean.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "run/CleanFile.h"
#include "run/Provenance.h"

namespace sondrel {

// What a worker's file shows: its progress kept for the display, and the
// batch's stop.
class BatchClean::WorkerObserver : public FileObserver {
public:
    WorkerObserver(BatchClean& batch, size_t index) : batch(batch), index(index) {}

    void Progress(const FileProgress& p) override {
        if (p.bytesTotal <= 0) return;
        std::lock_guard lock(batch.mutex);
        BatchProgress& shown = batch.filesInWork[index].progress;
        const int64_t bytes = (p.pass - 1) * p.bytesTotal + p.bytesDone;
        shown.bytes = bytes;
        shown.fraction = std::clamp(static_cast<double>(bytes) / (2.0 * static_cast<double>(p.bytesTotal)), 0.0, 1.0);
    }
    bool StopRequested() override { return batch.batchOptions.stopRequested && batch.batchOptions.stopRequested(); }

private:
    BatchClean& batch;
    size_t index;
};

BatchClean::BatchClean(const RunPlan& plan, const CleaningOptions& options, BatchOptions batchOptions)
    : plan(plan), options(options), batchOptions(std::move(batchOptions)), results(plan.files.size()),
      filesInWork(plan.files.size()) {}

unsigned BatchClean::Workers(unsigned jobs, size_t files) {
    unsigned n = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(n, std::max<size_t>(files, 1)));
}

void BatchClean::Work() {
    for (;;) {
        size_t i;
        {
            std::lock_guard lock(mutex);
            if (next == plan.files.size() || stopping) return;
            i = next++;
            filesInWork[i].active = true;
            filesInWork[i].start = std::chrono::steady_clock::now();
            filesInWork[i].progress = BatchProgress{i, plan.files[i].input, 0.0, 0.0, 0};
        }
        WorkerObserver observer(*this, i);
        const PlannedFile& file = plan.files[i];
        // Whether a file is skipped is judged on what stood there when the
        // run was planned, not on the order the workers finish in.
        const bool existed =
            batchOptions.skipExisting && file.clash.empty() && file.output.found != PlannedPath::Found::Nothing;
        FileResult r = existed ? Resume(observer, i) : CleanFile(file, options, observer);
        if (r.status == FileStatus::Cleaned) WriteRecord(file, r);
        std::lock_guard lock(mutex);
        filesInWork[i].active = false;
        if (r.status == FileStatus::Stopped) {
            stopping = true; // not reported: the batch is stopping
            changed.notify_all();
            return;
        }
        results[i] = std::move(r);
        changed.notify_all();
    }
}

FileResult BatchClean::Resume(WorkerObserver& observer, size_t i) {
    const PlannedFile& file = plan.files[i];
    const std::optional<OutputNow> there = OutputNow::OfPath(file.output.path);
    if (!there) return CleanFile(file, options, observer); // gone since
    // Done only when its record says this input, as it is now, made it with
    // these options, synced, and that it is the file under the name.
    std::string why;
    // The hidden record first; the output's own attribute where it is lost
    // (the output was moved here from another folder).
    std::optional<Provenance> recorded = Provenance::Read(file.record.path);
    const bool attachedOnly = !recorded;
    if (attachedOnly) recorded = Provenance::ReadAttached(file.output.path);
    const std::optional<Provenance> expected = Provenance::Expected(file.input, options);
    if (!recorded) {
        why = "it has no record of what made it";
    } else if (expected) {
        why = WhyNotDone(*recorded, *expected, *there);
    }
    FileResult r;
    if (why.empty()) {
        // The input is read, not written, to learn the size of its output
        // and its summary (the report's rows of a line stay those of one run).
        CleaningOptions readOnly = options;
        readOnly.dryRun = true;
        r = CleanFile(file, readOnly, observer);
        if (r.status != FileStatus::Cleaned) return r; // the input itself fails: said as for any file
        if (there->size == r.summary.outputBytes) {
            // Taken as done by its attribute alone: the record goes back
            // beside it, so that the attribute is not its only one.
            if (attachedOnly) recorded->Write(file.record, options.durable);
            r.status = FileStatus::Skipped;
            r.output = file.output.path;
            r.summary.dryRun = false;
            return r;
        }
        why = "it held " + std::to_string(there->size) + " bytes, not the " + std::to_string(r.summary.outputBytes) +
              " this input gives";
    }
    const FileNote again{FileNoteKind::Unfinished, NoteSeverity::Note,
                         "its output " + file.output.path + " is not taken as done (" + why + "): cleaned again"};
    r = CleanFile(file, options, observer);
    if (r.status == FileStatus::Cleaned) r.summary.notes.insert(r.summary.notes.begin(), again);
    return r;
}

void BatchClean::WriteRecord(const PlannedFile& file, FileResult& r) {
    if (!r.summary.provenance) return;
    const std::string why = r.summary.provenance->Write(file.record, options.durable);
    if (why.empty()) {
        // A copy on the output itself, where the file system keeps one; the
        // record beside it stands whether or not it does.
        r.summary.provenance->Attach(file.output.path);
        return;
    }
    // The output is whole and stored; only a later --skip-existing loses:
    // it will clean the file again.
    r.summary.notes.push_back(
        {FileNoteKind::NoRecord, NoteSeverity::Warning,
         "its record " + file.record.path + " cannot be written (" + why + "): --skip-existing will clean it again"});
}

bool BatchClean::Run(const std::function<void(const FileResult&)>& deliver, const std::function<void()>& tick,
                     int tickMs) {
    const unsigned workers = Workers(batchOptions.jobs, plan.files.size());
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back([this] { Work(); });

    size_t delivered = 0;
    bool stopped = false;
    while (delivered < plan.files.size()) {
        if (batchOptions.stopRequested && batchOptions.stopRequested()) {
            stopped = true;
            break;
        }
        std::optional<FileResult> ready;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(tickMs), [&] { return results[delivered].has_value(); });
            if (results[delivered]) ready = std::move(results[delivered]);
        }
        if (ready) {
            deliver(*ready);
            std::lock_guard lock(mutex);
            results[delivered].reset();
            ++delivered;
        } else if (tick) {
            tick();
        }
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    for (auto& t : threads) t.join();
    return !stopped;
}

std::vector<BatchProgress> BatchClean::InWork() const {
    std::vector<BatchProgress> out;
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    for (const Slot& s : filesInWork) {
        if (!s.active) continue;
        BatchProgress p = s.progress;
        p.seconds = std::chrono::duration<double>(now - s.start).count();
        out.push_back(p);
    }
    return out;
}

} // namespace sondrel
