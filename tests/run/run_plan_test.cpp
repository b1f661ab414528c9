// SPDX-License-Identifier: GPL-3.0-or-later
// The run's plan finds every clash among the files a run reads and makes,
// however each name is spelled: relative, absolute, through "./" or "..",
// through a symbolic link to its folder, or as a hard link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "helpers/RecordingFrontEnd.h"
#include "run/RunPlan.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A folder d/ and the same folder under other names, with files in it that
// a run reads: d/x.sgy (an input), d/x_cln.sgy and d/x_peaks.png (inputs that
// a run's output or chart would land on), d/list.txt (a list of inputs).
// h/ holds a hard link to each of them: other names of the same files in
// another folder.
class Folders {
public:
    Folders() : cd(dir.path()) {
        fs::create_directories(dir / "d");
        fs::create_directories(dir / "e");
        fs::create_directories(dir / "h");
        fs::create_directory_symlink("d", dir / "link");
        for (const char* name : {"x.sgy", "x_cln.sgy", "x_peaks.png", "list.txt"}) {
            Touch(dir / "d" / name);
            fs::create_hard_link(dir / "d" / name, dir / "h" / name);
        }
    }
    std::string Absolute() const { return (dir / "d").string(); }

    fixture::TempDir dir;
    WorkingDirectory cd;
};

struct Spelling {
    const char* what;
    std::string folder; // names the folder d, or h for the hard links
};

std::vector<Spelling> Spellings(const Folders& f) {
    return {{"relative", "d"},         {"dot", "./d"},    {"absolute", f.Absolute()}, {"dotdot", "e/../d"},
            {"symbolic link", "link"}, {"hard link", "h"}};
}

} // namespace

// Every kind of file the run makes, against each spelling of the file it
// would take: the same clash is found whichever way the name is written.
TEST(RunPlan, EveryClashHoweverTheNamesAreSpelled) {
    Folders f;
    Touch(f.dir / "d" / "y_cln.sgy"); // an earlier run's output, with a hard link in h/
    fs::create_hard_link(f.dir / "d" / "y_cln.sgy", f.dir / "h" / "y_cln.sgy");
    struct Row {
        const char* kind;
        // The request, given the folder spelled one way (S).
        std::function<PlanRequest(const std::string& S)> request;
        int file; // the file whose clash it is; -1: the run's (a usage error)
        std::function<std::string(const std::string& S)> expected;
    };
    const Row rows[] = {
        {"an output on an input",
         [](const std::string& S) {
             return PlanRequest{{"e/x.sgy", S + "/x_cln.sgy"}, "d", false, {}, {}, {}, {}};
         },
         0,
         [](const std::string& S) {
             return "its output d/x_cln.sgy would replace " + S + "/x_cln.sgy, an input of this run";
         }},
        {"an output on an earlier output",
         [](const std::string& S) {
             return PlanRequest{{"d/y.sgy", S + "/y.segy"}, "", true, {}, {}, {}, {}};
         },
         1,
         [](const std::string& S) {
             return "its output " + S + "/y_cln.sgy is the output of d/y.sgy, an earlier input of this run";
         }},
        {"an output on a list",
         [](const std::string& S) { return PlanRequest{{"e/list.txt"}, S, false, {}, {}, {"d/list_cln.sgy"}, {}}; }, -1,
         [](const std::string& S) {
             return "the output " + S + "/list_cln.sgy of e/list.txt would replace d/list_cln.sgy, a list";
         }},
        {"a chart on an input",
         [](const std::string& S) {
             return PlanRequest{{"e/x.sgy", "d/x_peaks.png"}, "e", false, S, {}, {}, {}};
         },
         0,
         [](const std::string& S) {
             return "its chart " + S + "/x_peaks.png would replace d/x_peaks.png, an input of this run";
         }},
        {"the report on an input",
         [](const std::string& S) { return PlanRequest{{"d/x.sgy"}, "e", false, {}, S + "/x.sgy", {}, {}}; }, -1,
         [](const std::string& S) { return "report " + S + "/x.sgy would replace d/x.sgy, an input of this run"; }},
        {"the report on an output",
         [](const std::string& S) { return PlanRequest{{"e/y.sgy"}, "d", false, {}, S + "/y_cln.sgy", {}, {}}; }, -1,
         [](const std::string& S) {
             return "report " + S + "/y_cln.sgy would replace d/y_cln.sgy, the output of e/y.sgy";
         }},
        {"the report on a chart",
         [](const std::string& S) { return PlanRequest{{"e/x.sgy"}, "e", false, "d", S + "/x_peaks.png", {}, {}}; }, -1,
         [](const std::string& S) {
             return "report " + S + "/x_peaks.png would replace d/x_peaks.png, the chart of e/x.sgy";
         }},
        {"the report on a list",
         [](const std::string& S) {
             return PlanRequest{{"e/x.sgy"}, "e", false, {}, S + "/list.txt", {"d/list.txt"}, {}};
         },
         -1,
         [](const std::string& S) {
             return "report " + S + "/list.txt would replace d/list.txt, a list of inputs of this run";
         }},
    };
    Touch(f.dir / "d" / "list_cln.sgy");
    fs::create_hard_link(f.dir / "d" / "list_cln.sgy", f.dir / "h" / "list_cln.sgy");
    for (const Row& row : rows) {
        for (const Spelling& s : Spellings(f)) {
            SCOPED_TRACE(std::string(row.kind) + ", spelled " + s.what);
            const RunPlan plan = MakePlan(row.request(s.folder));
            const std::string expected = row.expected(s.folder);
            for (size_t i = 0; i < plan.files.size(); ++i) {
                const std::string& clash = plan.files[i].clash;
                if (static_cast<int>(i) == row.file) {
                    EXPECT_EQ(clash.substr(0, expected.size()), expected);
                } else {
                    EXPECT_EQ(clash, "") << i;
                }
            }
            if (row.file < 0) {
                EXPECT_EQ(plan.usageClash.substr(0, expected.size()), expected);
            } else {
                EXPECT_EQ(plan.usageClash, "");
            }
        }
    }
}

// Names that hold something the run must not replace, and names that it may.
TEST(RunPlan, WhatStandsUnderANameDecidesWhetherItMayBeReplaced) {
    Folders f;
    fs::create_directory(f.dir / "d" / "dir_cln.sgy");
    fs::create_symlink("x_cln.sgy", f.dir / "d" / "sym_cln.sgy");
    fs::create_directory(f.dir / "d" / "report.csv");
    struct Case {
        const char* input;
        std::string clash;
        bool mayReplace;
    } cases[] = {
        // An earlier run's output is this run's to replace: no clash.
        {"e/x.sgy", "", true},
        {"e/free.sgy", "", false},
        {"e/dir.sgy", "its output d/dir_cln.sgy exists and is not a regular file", false},
        // A symbolic link under the name, even to a regular file, is not replaced.
        {"e/sym.sgy", "its output d/sym_cln.sgy exists and is not a regular file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const RunPlan plan = MakePlan(PlanRequest{{c.input}, "d", false, {}, {}, {}, {}});
        EXPECT_EQ(plan.files[0].clash, c.clash);
        EXPECT_EQ(plan.files[0].output.MayReplace(), c.mayReplace);
    }
    EXPECT_EQ(MakePlan(PlanRequest{{"e/x.sgy"}, "e", false, {}, "d/report.csv", {}, {}}).usageClash,
              "report d/report.csv exists and is not a regular file");
    // Two charts of one name in one folder.
    const RunPlan charts = MakePlan(PlanRequest{{"d/x.sgy", "e/x.segy"}, "", true, "h", {}, {}, {}});
    EXPECT_EQ(charts.files[1].clash, "its chart h/x_peaks.png is the chart of d/x.sgy, an earlier input of this run");
}

TEST(RunPlan, OutputAndChartNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"/data/survey/line07.sgy", "line07"},
        {"a.b.sgy", "a.b"},
        {"data", "data"},
        {"/x.y/data", "data"},
        {"line07.segy", "line07"},
    };
    for (const auto& [in, stem] : cases) {
        EXPECT_EQ(OutputName(in), stem + "_cln.sgy");
        EXPECT_EQ(ChartName(in), stem + "_peaks.png");
    }
}

// The folders a run writes into, once each however they are spelled: where
// leftovers of earlier runs are looked for.
TEST(RunPlan, EachFolderWrittenIntoOnce) {
    Folders f;
    const RunPlan plan =
        MakePlan(PlanRequest{{"d/a.sgy", "link/b.sgy", "./d/c.sgy", "e/d.sgy"}, "", true, "e", "h/report.csv", {}, {}});
    EXPECT_EQ(plan.folders, (std::vector<std::string>{"d", "e", "h"}));
}
