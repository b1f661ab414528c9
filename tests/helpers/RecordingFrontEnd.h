// SPDX-License-Identifier: GPL-3.0-or-later
// A front end for the cleaning run as the window and sondrel-clean are one:
// it plans the chosen files, takes the options once, cleans each file of
// the plan with CleanFile and records what the run shows it and gives back.
// A test acts at the run's pump points and stages through it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "run/Cleaning.h"

namespace sondrel {

class RecordingFrontEnd : public FileObserver {
public:
    // Plans `chosen` (outputs in `outputFolder`, or beside each input) and
    // cleans every file of the plan with `options`, the navigation repair
    // as `navFix` says. False when a file was stopped (the rest not run).
    bool Run(CleaningOptions options = {}, const std::string& outputFolder = "", bool besideInput = false) {
        PlanRequest request;
        request.inputs = chosen;
        request.outputFolder = outputFolder;
        request.besideInput = besideInput;
        plan = MakePlan(request);
        options.navigationFix = navFix;
        for (const PlannedFile& f : plan.files) {
            FileResult r = CleanFile(f, options, *this);
            results.push_back(r);
            if (r.status == FileStatus::Stopped) return false;
            if (r.status == FileStatus::Failed) {
                failures.emplace_back(r.input, std::string(kFailedWord) + ": " + r.reason);
                failureKinds.push_back(r.failureKind);
            } else {
                cleaned.push_back(r.summary);
            }
        }
        return true;
    }

    void Progress(const FileProgress& p) override {
        progress.push_back(p);
        Pumped();
    }
    void PeaksReady(std::shared_ptr<const PeakStore> peaks, double t) override {
        chart = peaks->ToVector();
        threshold = t;
        ++chartReplacements;
        Pumped();
    }
    bool StopRequested() override { return stop; }
    // The test seam of a file's stages: a test changes the input there.
    void StageReached(CleaningStage stage) override {
        if (onStage) onStage(stage);
    }

    std::vector<std::string> chosen;
    bool navFix = true; // the window's box as it opens
    bool stop = false;
    std::function<void(int)> onPump;
    std::function<void(CleaningStage)> onStage;

    RunPlan plan;
    int pumps = 0, chartReplacements = 0;
    std::vector<double> chart;
    double threshold = -1.0;
    std::vector<FileProgress> progress;
    std::vector<FileResult> results;
    // Recorded as the window's status text shows them: "failed: no traces".
    std::vector<std::pair<std::string, std::string>> failures;
    std::vector<FailureKind> failureKinds;
    std::vector<CleanedFileSummary> cleaned;

private:
    void Pumped() {
        ++pumps;
        if (onPump) onPump(pumps);
    }
};

// Runs a scope in another working directory (the output lands in the current one).
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& p) : saved(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~WorkingDirectory() { std::filesystem::current_path(saved); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path saved;
};

} // namespace sondrel
