// SPDX-License-Identifier: GPL-3.0-or-later
// What a user meets when the files of a run would take each other's names:
// one folder written two ways, a report or a chart on an output or an input,
// a report on the list of inputs. The clash is named, the file (or the run)
// refused, and nothing that was there is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/CleanerProcess.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::TempDir;

std::string Line(int seed) {
    fixture::Recipe s;
    s.traces = fixture::Ramp(9, 10 + seed);
    s.traces[3][1] = 1e7;
    return fixture::Build(s);
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;                    // said on standard error
    std::vector<std::string> unchanged; // files that hold what they held before
    std::vector<std::string> written;   // outputs the run wrote
};

TEST(CleanCliClashes, TheRunsFilesNeverTakeEachOthersNames) {
    const std::string tryHelp = "Try 'sondrel-clean --help' for more information.\n";
    const Case cases[] = {
        {"one folder written two ways",
         {"--beside-input", "d1/x.sgy", "./d1/x.segy"},
         1,
         "sondrel-clean: ./d1/x.segy: failed: its output ./d1/x_cln.sgy is the output of d1/x.sgy, an earlier input "
         "of this run\n",
         {"d1/x.sgy", "d1/x.segy"},
         {"d1/x_cln.sgy"}},
        {"one folder through a symbolic link to it",
         {"--beside-input", "d1/x.sgy", "to-d1/x.segy"},
         1,
         "sondrel-clean: to-d1/x.segy: failed: its output to-d1/x_cln.sgy is the output of d1/x.sgy, an earlier "
         "input of this run\n",
         {"d1/x.segy"},
         {"d1/x_cln.sgy"}},
        {"the report on the output",
         {"--beside-input", "--report", "d1/x_cln.sgy", "d1/x.sgy"},
         2,
         "sondrel-clean: report d1/x_cln.sgy would replace d1/x_cln.sgy, the output of d1/x.sgy\n" + tryHelp,
         {"d1/x.sgy"},
         {}},
        {"a report of the output's name in another folder",
         {"--beside-input", "--report", "x_cln.sgy", "d1/x.sgy"},
         0,
         "",
         {"d1/x.sgy"},
         {"d1/x_cln.sgy", "x_cln.sgy"}},
        {"a chart on an input",
         {"--plot", "charts", "d1/x.sgy", "charts/x_peaks.png"},
         1,
         "sondrel-clean: d1/x.sgy: failed: its chart charts/x_peaks.png would replace charts/x_peaks.png, an input "
         "of this run\nsondrel-clean: charts/x_peaks.png: failed: not a SEG-Y file",
         {"charts/x_peaks.png"},
         {}},
        {"the report on a chart",
         {"--plot", "charts", "--report", "charts/x_peaks.png", "d1/x.sgy"},
         2,
         "sondrel-clean: report charts/x_peaks.png would replace charts/x_peaks.png, the chart of d1/x.sgy\n" + tryHelp,
         {"charts/x_peaks.png"},
         {}},
        {"the report on the list of inputs",
         {"--files-from", "list.txt", "--report", "list.txt"},
         2,
         "sondrel-clean: report list.txt would replace list.txt, a list of inputs of this run\n" + tryHelp,
         {"list.txt"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "d1");
        fs::create_directories(dir / "charts");
        fs::create_directory_symlink("d1", dir / "to-d1");
        fixture::WriteFile(dir / "d1/x.sgy", Line(1));
        fixture::WriteFile(dir / "d1/x.segy", Line(2));
        fixture::WriteFile(dir / "charts/x_peaks.png", "a picture the user drew");
        fixture::WriteFile(dir / "list.txt", "d1/x.sgy\n");
        std::vector<std::string> before;
        for (const std::string& f : c.unchanged) before.push_back(fixture::ReadFile(dir / f));

        bool plotted = false;
        for (const std::string& a : c.args) plotted = plotted || a == "--plot";
        const fixture::CleanerResult r = fixture::RunCleaner(dir.path(), c.args);
        // Without the chart helper (a build without the window), --plot is a
        // usage error before any plan is made: nothing more to see here.
        if (plotted && r.status == 2 && r.err.find("needs sondrel-plot") != std::string::npos) continue;
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        for (size_t i = 0; i < c.unchanged.size(); ++i) {
            EXPECT_EQ(fixture::ReadFile(dir / c.unchanged[i]), before[i]) << c.unchanged[i];
        }
        for (const std::string& w : c.written) EXPECT_TRUE(fs::exists(dir / w)) << w;
        if (c.status == 2) {
            EXPECT_FALSE(fs::exists(dir / "d1/x_cln.sgy"));
        }
    }
}

// --check-names finds what the run would refuse, reading no file: a pair of
// inputs in one folder written two ways passes no more.
TEST(CleanCliClashes, CheckNamesFindsWhatTheRunRefuses) {
    TempDir dir;
    fs::create_directories(dir / "d1");
    fs::create_directory_symlink("d1", dir / "to-d1");
    const fixture::CleanerResult r =
        fixture::RunCleaner(dir.path(), {"--check-names", "--beside-input", "d1/x.sgy", "./d1/x.segy", "to-d1/x.sg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sondrel-clean: ./d1/x.segy: its output ./d1/x_cln.sgy is the output of d1/x.sgy, an earlier "
                     "input of this run\n"
                     "sondrel-clean: to-d1/x.sg: its output to-d1/x_cln.sgy is the output of d1/x.sgy, an earlier "
                     "input of this run\n");
    EXPECT_TRUE(fs::is_empty(dir / "d1"));
}

} // namespace
