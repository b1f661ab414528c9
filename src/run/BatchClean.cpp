// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/BatchClean.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <thread>

#include "run/CleanFile.h"
#include "run/OutputGroup.h"
#include "run/Provenance.h"

namespace sondrel {

namespace {

// A group stored and named together: at most this many files and bytes
// (and at least one file, however big). A journal commit shared by 32 files
// costs each of them next to nothing; 256 MiB goes to a disk in about a
// second, so that a file finished behind a group waits for little more.
constexpr size_t kGroupFiles = 32;
constexpr int64_t kGroupBytes = int64_t{256} << 20;
// A finished output waits this long at most for others to join its group.
// The workers finish small lines faster than a group is stored, but one at
// a time: taken as each finishes, every group would hold one file and cost
// journal commits of its own. The wait costs the disk nothing (the data
// went out as each was handed on) and a report less than a person notices.
constexpr auto kGatherWait = std::chrono::milliseconds(50);
// Finished outputs waiting for their group: beyond this many the workers
// wait. Each holds five descriptors open (its input, its output and its
// record, and their folder twice), so that a low limit of open files takes
// fewer, keeping room for the files in work and the run's own.
size_t MostWaiting() {
    constexpr size_t kMost = 32, kPerFile = 5, kKept = 64;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
    const auto open = static_cast<size_t>(limit.rlim_cur);
    // The waiting and a group as many again.
    return std::clamp<size_t>(open > kKept ? (open - kKept) / (2 * kPerFile) : 1, 1, kMost);
}

} // namespace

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
      grouped(options.durable && !options.dryRun), mostWaiting(MostWaiting()), filesInWork(plan.files.size()) {}

unsigned BatchClean::Workers(unsigned jobs, size_t files) {
    unsigned n = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(n, std::max<size_t>(files, 1)));
}

void BatchClean::Work() {
    CleanFiles();
    std::lock_guard lock(mutex);
    --workersLeft;
    changed.notify_all();
}

void BatchClean::CleanFiles() {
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
        std::unique_ptr<UnnamedOutput> unnamed;
        FileResult r = existed   ? Resume(observer, i, grouped ? &unnamed : nullptr)
                       : grouped ? CleanFile(file, options, observer, unnamed)
                                 : CleanFile(file, options, observer);
        if (unnamed) {
            // Cleaned, its output still without a name: named with others',
            // its record after it.
            Finished f{i, std::move(r), std::move(unnamed), nullptr, 0};
            f.bytes = f.result.summary.outputBytes;
            if (f.result.summary.provenance) {
                std::string why;
                f.record = f.result.summary.provenance->Unnamed(file.record, options.durable, why);
                if (!f.record) NoRecord(file, f.result, why);
            }
            // Their data starts going to the disk now, while they wait.
            f.output->File().StartStoring();
            if (f.record) f.record->File().StartStoring();
            {
                std::lock_guard lock(mutex);
                filesInWork[i].active = false;
            }
            HandOn(std::move(f));
            continue;
        }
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

FileResult BatchClean::Resume(WorkerObserver& observer, size_t i, std::unique_ptr<UnnamedOutput>* unnamed) {
    const PlannedFile& file = plan.files[i];
    auto clean = [&] {
        return unnamed != nullptr ? CleanFile(file, options, observer, *unnamed) : CleanFile(file, options, observer);
    };
    const std::optional<OutputNow> there = OutputNow::OfPath(file.output.path);
    if (!there) return clean(); // gone since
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
    r = clean();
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
    NoRecord(file, r, why);
}

void BatchClean::NoRecord(const PlannedFile& file, FileResult& r, const std::string& why) {
    // The output is whole and stored; only a later --skip-existing loses:
    // it will clean the file again.
    r.summary.notes.push_back(
        {FileNoteKind::NoRecord, NoteSeverity::Warning,
         "its record " + file.record.path + " cannot be written (" + why + "): --skip-existing will clean it again"});
}

void BatchClean::HandOn(Finished finished) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping || toName.size() < mostWaiting; });
    // Stopping, the output goes unnamed (and unreported) as a file in work.
    if (stopping) return;
    toName.push_back(std::move(finished));
    changed.notify_all();
}

void BatchClean::NameFinished() {
    for (;;) {
        std::vector<Finished> group;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || !toName.empty() || workersLeft == 0; });
            const size_t most = std::min(kGroupFiles, mostWaiting);
            changed.wait_for(lock, kGatherWait, [&] {
                int64_t waiting = 0;
                for (const Finished& f : toName) waiting += f.bytes;
                return stopping || workersLeft == 0 || toName.size() >= most || waiting >= kGroupBytes;
            });
            if (stopping || toName.empty()) {
                // What still waits goes unnamed, as the files in work do.
                std::deque<Finished> dropped;
                dropped.swap(toName);
                lock.unlock();
                return;
            }
            // Whatever has finished by now, within the group's bounds: no
            // group waits for a file still in work beyond kGatherWait.
            int64_t bytes = 0;
            while (!toName.empty() && group.size() < most &&
                   (group.empty() || bytes + toName.front().bytes <= kGroupBytes)) {
                bytes += toName.front().bytes;
                group.push_back(std::move(toName.front()));
                toName.pop_front();
            }
            changed.notify_all(); // room for the workers' next
        }
        if (!NameGroup(group)) return;
        std::lock_guard lock(mutex);
        for (Finished& f : group) results[f.index] = std::move(f.result);
        changed.notify_all();
    }
}

bool BatchClean::NameGroup(std::vector<Finished>& group) {
    // The data of every output and record first.
    std::vector<TemporaryOutput*> data;
    for (Finished& f : group) {
        data.push_back(&f.output->File());
        if (f.record) data.push_back(&f.record->File());
    }
    StoreTogether(data);
    {
        // Named only once the files finished before them are reported: a
        // run that stops at a report (standard output closed, a signal)
        // names no output past the last file it reported. The reports are
        // quick; the data was being stored meanwhile.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || delivered == results.size() || !results[delivered].has_value(); });
        if (stopping) return false;
    }
    // A stop before any name is taken leaves the group unnamed, like the
    // files in work; once names are taken the group is finished (a name
    // and its folder's sync, each a moment), though not reported.
    if (batchOptions.stopRequested && batchOptions.stopRequested()) return false;
    std::vector<GroupMember> outputs;
    for (Finished& f : group) {
        if (f.output->File().LastFailure() == TemporaryOutput::Failure::None) outputs.push_back(f.output->Member());
    }
    NameTogether(outputs);
    // Each record once its output stands stored under its name, so that a
    // record never describes an output that is not there for good.
    std::vector<GroupMember> records;
    for (Finished& f : group) {
        f.output->Settle(f.result);
        if (!f.record) continue;
        if (f.result.status != FileStatus::Cleaned) {
            f.record.reset();
        } else if (f.record->File().LastFailure() != TemporaryOutput::Failure::None) {
            NoRecord(plan.files[f.index], f.result, f.record->File().Error());
            f.record.reset();
        } else {
            records.push_back(f.record->Member());
        }
    }
    NameTogether(records);
    for (Finished& f : group) {
        if (!f.record) continue;
        if (f.record->Failed()) {
            NoRecord(plan.files[f.index], f.result, f.record->File().Error());
        } else {
            // A copy on the output itself, where the file system keeps one.
            f.result.summary.provenance->Attach(f.output->FinalPath());
        }
    }
    return true;
}

bool BatchClean::Run(const std::function<void(const FileResult&)>& deliver, const std::function<void()>& tick,
                     int tickMs) {
    const unsigned workers = Workers(batchOptions.jobs, plan.files.size());
    workersLeft = workers;
    std::vector<std::thread> threads;
    threads.reserve(workers + 1);
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back([this] { Work(); });
    if (grouped) threads.emplace_back([this] { NameFinished(); });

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
            changed.notify_all();
        } else if (tick) {
            tick();
        }
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
        changed.notify_all();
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
