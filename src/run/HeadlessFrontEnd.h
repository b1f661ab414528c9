// SPDX-License-Identifier: GPL-3.0-or-later
// A front end without a window (batch work, fuzzing): no dialog, no list, no
// status line, no chart; the navigation repair as set at construction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run/CleaningFrontEnd.h"

namespace sondrel {

class HeadlessFrontEnd : public CleaningFrontEnd {
public:
    explicit HeadlessFrontEnd(bool navigationFix) : navigationFix(navigationFix) {}

    bool ShowOpenDialog(std::vector<std::string>&) override { return false; }
    void AddFile(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void ProcessEvents() override {}
    void SuspendChart() override {}
    void ResumeChart() override {}
    void ReplaceChartPoints(std::shared_ptr<const PeakStore>) override {}
    void RefreshChart() override {}
    bool NavigationFixWanted() override { return navigationFix; }

private:
    bool navigationFix;
};

} // namespace sondrel
