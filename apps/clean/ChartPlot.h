// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-clean --plot DIR: the chart of every cleaned file as
// DIR/<name>_peaks.png. The cleaner loads no Qt, with --plot or without:
// each picture is drawn by the helper program sondrel-plot, with the chart
// code the window uses, run once per file. It gets the file's series (a few
// tens of kilobytes, never the peaks) on its standard input, and writes the
// PNG to its standard output, which is the cleaner's unnamed temporary file:
// the picture takes its name only when it is whole, like every output.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "run/CleaningFrontEnd.h"

namespace sondrel {

class ChartPlot {
public:
    // sondrel-plot beside this program (the build tree), else where it is
    // installed relative to it; nothing, with the places looked at in
    // `looked`, when neither has it.
    static std::optional<std::string> FindHelper(std::string& looked);
    // The picture's name for an input: "/data/line07.sgy" -> "line07_peaks.png".
    static std::string PictureName(const std::string& input);

    ChartPlot(std::string helper, std::string folder, bool durable);

    // Draws the chart of `input` from its summary into the folder. Empty
    // when the picture is there under its name; otherwise why it is not.
    std::string Draw(const std::string& input, const CleanedFileSummary& summary);
    // Where the chart of `input` goes.
    std::string PathOf(const std::string& input) const;

private:
    std::string helper;
    std::string folder;
    bool durable;
    std::map<std::string, std::string> drawn; // picture path -> the input it is of
};

} // namespace sondrel
