// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command-line arguments: every one is a file to clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "window/StartArguments.h"

using namespace sondrel;

namespace {

TEST(StartArguments, EveryArgumentIsAFileMadeAbsolute) {
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::vector<const char*> argv;
        std::vector<std::string> files;
    } cases[] = {
        {{}, {}},
        {{"sondrel"}, {}},
        {{"sondrel", "/data/line07.sgy", "line08.segy", "../up/x.seg"},
         {"/data/line07.sgy", here + "/line08.segy", here + "/../up/x.seg"}},
        // Qt's own options and the usual ones are file names here too.
        {{"sondrel", "-platform", "offscreen", "--help", "--"},
         {here + "/-platform", here + "/offscreen", here + "/--help", here + "/--"}},
        // An empty argument names no file; it is passed on for the run to report.
        {{"sondrel", ""}, {""}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = c.argv;
        const int argc = static_cast<int>(argv.size());
        argv.push_back(nullptr);
        EXPECT_EQ(sondrel::FilesToOpen(argc, argv.data()), c.files) << (argc > 1 ? argv[1] : "(none)");
    }
}

} // namespace
