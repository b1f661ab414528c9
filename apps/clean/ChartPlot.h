// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-clean --plot DIR: the pictures of every cleaned file, its chart
// as DIR/<name>_peaks.png and its section before and after cleaning as
// DIR/<name>_section.png. The cleaner loads no Qt, with --plot or without:
// the pictures are drawn by the helper program sondrel-plot, with the code
// the window uses.
//
// The helper is started once, when the run starts, so that its start-up and
// the section of each input before cleaning are done while the cleaner
// reads and writes. They talk over a socket: the cleaner names the next
// input ("prepare"), and once the file is cleaned hands over its series (a
// few tens of kilobytes, never the peaks), its output's name, and the
// cleaner's unnamed temporary files for the two pictures ("draw"); the
// helper reduces the output as written and answers once both pictures are
// whole. Each picture takes its name only then, like every output.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

#include "run/FileResult.h"
#include "run/RunPlan.h"

namespace sondrel {

class ChartPlot {
public:
    // sondrel-plot beside this program (the build tree), else where it is
    // installed relative to it; nothing, with the places looked at in
    // `looked`, when neither has it.
    static std::optional<std::string> FindHelper(std::string& looked);

    // Starts the helper (a failure to start is said by each Draw) and has it
    // begin on the plan's first file with pictures.
    ChartPlot(std::string helper, bool durable, const RunPlan& plan);
    // Closes the helper's socket, so that it ends, and waits for it.
    ~ChartPlot();
    ChartPlot(const ChartPlot&) = delete;
    ChartPlot& operator=(const ChartPlot&) = delete;

    // Draws the pictures of the plan's file `index` (delivered in plan
    // order) from its result under the names the plan gave them: the chart
    // from the summary's series, the section from the input and the output
    // it names (a dry run's from the input with its zeroed traces as zero,
    // a preview). Then has the helper begin on the next file.
    struct Drawn {
        std::string chart;   // why the chart is not there under its name; empty when it is
        std::string section; // the same for the section
    };
    Drawn Draw(size_t index, const FileResult& result);
    // The file `index` has no pictures to draw (it failed): the helper goes
    // on to the next.
    void Pass(size_t index);

private:
    // Has the helper begin on the first file from `index` on with pictures.
    void PrepareFrom(size_t index);
    // Why the helper cannot draw (it ended, or never started), once known.
    std::string HelperGone();

    std::string helper;
    bool durable;
    const RunPlan& plan;
    int socket = -1; // the cleaner's end
    int errors = -1; // the helper's standard error, in memory
    pid_t pid = -1;
    size_t prepared = 0; // the next file the helper was told of is before this
    std::string gone;    // why the helper cannot draw; empty while it can
};

} // namespace sondrel
