// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/PeakReading.h"

#include "run/CleanFile.h"
#include "run/RunPlan.h"

namespace sondrel {

namespace {

// Takes the peaks when the first pass has them, and stops the file there:
// the second pass would only read the file again.
class PeaksOnly : public FileObserver {
public:
    explicit PeaksOnly(const std::atomic<bool>& stop) : stop(stop) {}
    void PeaksReady(std::shared_ptr<const PeakStore> p, double) override { peaks = std::move(p); }
    bool StopRequested() override { return peaks != nullptr || stop.load(std::memory_order_relaxed); }
    std::shared_ptr<const PeakStore> peaks;

private:
    const std::atomic<bool>& stop;
};

} // namespace

PeakReading ReadPeaks(const std::string& input, const std::atomic<bool>& stop) {
    PlanRequest request;
    request.inputs = {input};
    request.besideInput = true;
    RunPlan plan = MakePlan(request);
    PeakReading r;
    if (plan.files.empty()) return r;
    PlannedFile& file = plan.files.front();
    // A dry run writes nothing, so where its output would go does not
    // matter here: a clash there is no reason not to read the peaks.
    file.clash.clear();
    CleaningOptions options;
    options.dryRun = true;
    PeaksOnly observer(stop);
    const FileResult result = CleanFile(file, options, observer);
    if (result.status == FileStatus::Failed) {
        r.error = result.reason;
    } else if (observer.peaks != nullptr && !stop.load()) {
        r.peaks = std::move(observer.peaks);
    }
    return r;
}

} // namespace sondrel
