// SPDX-License-Identifier: GPL-3.0-or-later
// A front end for the cleaning run that records everything the run does to
// its window, and lets a test act at the run's pump points.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "run/CleaningFrontEnd.h"

namespace sondrel {

class RecordingFrontEnd : public CleaningFrontEnd {
public:
    bool ShowOpenDialog(std::vector<std::string>& paths) override {
        ++dialogs;
        if (!dialogOk) return false;
        paths = chosen;
        return true;
    }
    void AddFile(const std::string& path) override { files.push_back(path); }
    void SetStatusText(const std::string& text) override {
        status = text;
        statusHistory.push_back(text);
    }
    void ProcessEvents() override {
        ++pumps;
        if (onPump) onPump(pumps);
    }
    void SuspendChart() override { ++suspends; }
    void ResumeChart() override { ++resumes; }
    void ReplaceChartPoints(std::shared_ptr<const PeakStore> peaks) override {
        chart = peaks->ToVector();
        ++chartReplacements;
    }
    void RefreshChart() override { ++refreshes; }
    bool NavigationFixWanted() override { return navFix; }
    // Recorded as the run's status text shows them: "failed: no traces".
    void FileFailed(const std::string& path, FailureKind kind, const std::string& reason) override {
        failures.emplace_back(path, std::string(kFailedWord) + ": " + reason);
        failureKinds.push_back(kind);
    }
    void SetChartThreshold(double t) override { threshold = t; }
    void Progress(const FileProgress& p) override { progress.push_back(p); }
    void FileCleaned(const CleanedFileSummary& s) override { cleaned.push_back(s); }
    bool StopRequested() override { return stop; }
    // The test seam of a file's stages: a test changes the input there.
    void StageReached(CleaningStage stage) override {
        if (onStage) onStage(stage);
    }

    std::vector<std::string> chosen;
    bool dialogOk = true;
    bool navFix = true;
    bool stop = false;
    std::function<void(int)> onPump;
    std::function<void(CleaningStage)> onStage;
    std::vector<FailureKind> failureKinds;

    int dialogs = 0, pumps = 0, suspends = 0, resumes = 0, refreshes = 0, chartReplacements = 0;
    std::vector<std::string> files;
    std::string status = "toolStripStatusLabel1";
    std::vector<std::string> statusHistory;
    std::vector<double> chart;
    double threshold = -1.0;
    std::vector<FileProgress> progress;
    std::vector<std::pair<std::string, std::string>> failures;
    std::vector<CleanedFileSummary> cleaned;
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
