// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-clean --plot DIR: the chart of every cleaned file as
// DIR/<name>_peaks.png. The cleaner loads no Qt, with --plot or without:
// each picture is drawn by the helper program sondrel-plot, with the chart
// code the window uses, run once per file. It gets the file's series (a few
// tens of kilobytes, never the peaks) on its standard input, and writes the
// PNG to its standard output, which is the cleaner's unnamed temporary file:
// the picture takes its name only when it is whole, like every output.
#pragma once

#include <optional>
#include <string>

#include "run/FileResult.h"
#include "run/RunPlan.h"

namespace sondrel {

class ChartPlot {
public:
    // sondrel-plot beside this program (the build tree), else where it is
    // installed relative to it; nothing, with the places looked at in
    // `looked`, when neither has it.
    static std::optional<std::string> FindHelper(std::string& looked);

    ChartPlot(std::string helper, bool durable);

    // Draws the chart of the planned file from its summary under the name
    // the plan gave it. Empty when the picture is there under its name;
    // otherwise why it is not.
    std::string Draw(const PlannedFile& file, const CleanedFileSummary& summary);

private:
    std::string helper;
    bool durable;
};

} // namespace sondrel
