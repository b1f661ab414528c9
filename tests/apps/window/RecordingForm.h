// SPDX-License-Identifier: GPL-3.0-or-later
// The window as the run tests drive it: a scratch folder that is the current
// one (outputs land there), and the window recording what shows at each of
// the run's pump points, its Open dialog answered by the test.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chart/PeakChart.h"
#include "window/Form1.h"

namespace sondrel::window_test {

namespace fs = std::filesystem;

// A fresh directory that is the current one for the test: outputs land there.
class ScratchDir {
public:
    ScratchDir() {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("sondrel-window-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        previous = fs::current_path();
        fs::current_path(dir);
    }
    ~ScratchDir() {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path In(const std::string& name) const { return dir / "in" / name; }
    fs::path Out(const std::string& name) const { return dir / name; }
    // What the run left in the current directory.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path dir, previous;
};

// The window, recording what shows at each of the run's pump points.
class RecordingForm : public Form1 {
public:
    struct PumpState {
        int listEntries;
        QString status;
        bool chartRepaints;
    };
    std::vector<PumpState> pumps;
    int dialogs = 0;

    void Choose(std::vector<fs::path> files) {
        SetOpenDialogHook([this, files](std::vector<std::string>& paths) {
            ++dialogs;
            paths.clear();
            for (const auto& f : files) paths.push_back(f.string());
            return true;
        });
    }
    void ProcessEvents() override {
        pumps.push_back({List()->count(), Status(), Chart()->updatesEnabled()});
        if (onPump) onPump();
        Form1::ProcessEvents();
    }
    std::function<void()> onPump; // acts as a user could at a pump point
    // Acts at each stage of a file, as a user could between two pumps.
    void SetStageHook(std::function<void(CleaningStage)> hook) { onStage = std::move(hook); }
    void StageReached(CleaningStage stage) override {
        if (onStage) onStage(stage);
    }
    std::function<void(CleaningStage)> onStage;

    QPushButton* Button() const { return findChild<QPushButton*>("button1"); }
    QListWidget* List() const { return findChild<QListWidget*>("listBox1"); }
    sondrel::PeakChart* Chart() const { return findChild<sondrel::PeakChart*>("tChart1"); }
    QString Status() const { return findChild<QLabel*>("toolStripStatusLabel1")->text(); }
};

// A list entry's start: the input and where its output goes.
inline std::string Head(const fs::path& in, const fs::path& out) { return in.string() + "  \u2192  " + out.string(); }

inline std::vector<double> Ramp(std::size_t n, double base) {
    std::vector<double> peaks(n);
    for (std::size_t i = 0; i < n; ++i) peaks[i] = base + double(i % 7);
    return peaks;
}

} // namespace sondrel::window_test
