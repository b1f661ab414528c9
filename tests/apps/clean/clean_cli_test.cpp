// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "clean/TerminalProgress.h"
#include "helpers/CleanerProcess.h"
#include "helpers/CsvTable.h"
#include "helpers/RecordingFrontEnd.h"
#include "run/QcReport.h"
#include "support/SegyFixture.h"
#include <limits>
#include <nlohmann/json.hpp>

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

using Result = fixture::CleanerResult;

std::string Quote(const std::string& s) {
    std::string q(1, '\'');
    for (char c : s) {
        if (c == '\'') q.append("'\\''");
        else q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

Result RunCli(const fs::path& cwd, const std::vector<std::string>& args, const std::string& input = "") {
    return fixture::RunCleaner(cwd, args, input);
}

Recipe Survey() {
    Recipe s;
    s.format = kFormatIbmFloat;
    // 21 traces: one spike is under the share of zeroed traces that is
    // warned about.
    s.traces = fixture::Ramp(21, 20);
    s.traces[4][3] = 1e6; // one spike trace
    return s;
}

// Usage errors as GNU tools give them: one line naming the program and the
// fault, then where to read more, status 2; --help within 80 columns with
// each option's argument named; --version with its licence.
TEST(CleanCli, UsageErrorsHelpAndVersion) {
    TempDir dir;
    const std::string tryHelp = "Try 'sondrel-clean --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string inOut, err; // err: the whole of standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: sondrel-clean [OPTION]... FILE...\n", ""},
        {{"--help"}, 0, "  -o, --output-dir=DIR    Write the cleaned files into DIR", ""},
        {{"--version"}, 0, "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n", ""},
        {{}, 2, "", "sondrel-clean: no input file (give FILE... or --files-from LIST)\n" + tryHelp},
        {{"--running-median", "4", "x.sgy"},
         2,
         "",
         "sondrel-clean: --running-median must be an odd whole number of traces, at least 5, not '4'\n" + tryHelp},
        {{"--running-median=3", "x.sgy"},
         2,
         "",
         "sondrel-clean: --running-median must be an odd whole number of traces, at least 5, not '3'\n" + tryHelp},
        {{"--running-median=many", "x.sgy"},
         2,
         "",
         "sondrel-clean: --running-median must be an odd whole number of traces, at least 5, not 'many'\n" + tryHelp},
        {{"--factor", "0", "x.sgy"},
         2,
         "",
         "sondrel-clean: --factor must be a number greater than 0, not '0'\n" + tryHelp},
        {{"--factor", "abc", "x.sgy"},
         2,
         "",
         "sondrel-clean: --factor must be a number greater than 0, not 'abc'\n" + tryHelp},
        {{"--factor", "inf", "x.sgy"},
         2,
         "",
         "sondrel-clean: --factor must be a number greater than 0, not 'inf'\n" + tryHelp},
        {{"-j", "two", "x.sgy"},
         2,
         "",
         "sondrel-clean: --jobs must be a whole number (0 or more), not 'two'\n" + tryHelp},
        {{"-o", "nowhere", "x.sgy"}, 2, "", "sondrel-clean: --output-dir 'nowhere' is not a folder\n" + tryHelp},
        {{"--bogus", "x.sgy"}, 2, "", "sondrel-clean: The following argument was not expected: --bogus\n" + tryHelp},
    };
    for (const auto& c : cases) {
        const Result r = RunCli(dir.path(), c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << what << ": " << r.out;
        EXPECT_EQ(r.err, c.err) << what;
        if (c.status == 0) {
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
        }
    }
}

TEST(CleanCli, CleansASurveyAndReportsEachFile) {
    TempDir dir;
    fixture::WriteFile(dir / "line01.sgy", fixture::Build(Survey()));
    fixture::WriteFile(dir / "broken.sgy", "not seg-y at all");
    fixture::WriteFile(dir / "line02.sgy", fixture::Build(Survey()));
    fs::create_directory(dir / "out");
    const Result r = RunCli(dir.path(), {"-o", "out", "line01.sgy", "broken.sgy", "line02.sgy"});
    EXPECT_EQ(r.status, 1); // one file failed
    EXPECT_EQ(r.out, "line01.sgy: 21 traces read, median peak 24, 1 zeroed -> out/line01_cln.sgy\n"
                     "line02.sgy: 21 traces read, median peak 24, 1 zeroed -> out/line02_cln.sgy\n");
    EXPECT_EQ(r.err, "sondrel-clean: broken.sgy: failed: not a SEG-Y file (shorter than the 3600-byte file header)\n");
    EXPECT_TRUE(fs::exists(dir / "out/line01_cln.sgy"));
    EXPECT_FALSE(fs::exists(dir / "out/broken_cln.sgy"));
    EXPECT_FALSE(fs::exists(dir / "line01_cln.sgy"));

    const Result ok = RunCli(dir.path(), {"line01.sgy"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(ok.err.empty()) << ok.err; // no progress when stderr is not a terminal
    EXPECT_TRUE(fs::exists(dir / "line01_cln.sgy"));
}

// Same run, same bytes: the cleaner's output equals the run's output through
// another front end, with the navigation fix off by default and on request.
TEST(CleanCli, SameBytesAsTheWindowRun) {
    for (bool navFix : {true, false}) {
        TempDir cli, window;
        fixture::WriteFile(cli / "s.sgy", fixture::Build(Survey()));
        fixture::WriteFile(window / "s.sgy", fixture::Build(Survey()));
        std::vector<std::string> args = {"s.sgy"};
        if (navFix) args.insert(args.begin(), "--nav-fix");
        ASSERT_EQ(RunCli(cli.path(), args).status, 0);
        RecordingFrontEnd ui;
        ui.chosen = {"s.sgy"};
        ui.navFix = navFix;
        {
            WorkingDirectory cd(window.path());
            ui.Run();
        }
        const std::string a = fixture::ReadFile(cli / "s_cln.sgy");
        EXPECT_EQ(a, fixture::ReadFile(window / "s_cln.sgy"));
        // Trace 0's coordinate scalar (-10 in the input), big-endian at 3600 + 70.
        EXPECT_EQ(static_cast<unsigned char>(a[3600 + 71]), navFix ? 10 : 0xF6);
    }
}

TEST(CleanCli, FactorSetsTheThreshold) {
    TempDir dir;
    Recipe s = Survey();
    s.traces[2][0] = 100; // peak 100 = 4 x the median of 24
    fixture::WriteFile(dir / "f.sgy", fixture::Build(s));
    const Result r = RunCli(dir.path(), {"--factor", "3", "f.sgy"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("2 zeroed"), std::string::npos) << r.out;
}

} // namespace

namespace {

TEST(CleanCli, SameOutputNameTwiceInOneRunIsRefused) {
    TempDir dir;
    fs::create_directory(dir / "line01");
    fs::create_directory(dir / "line02");
    fixture::WriteFile(dir / "line01/data.sgy", fixture::Build(Survey()));
    Recipe other = Survey();
    other.traces.pop_back();
    fixture::WriteFile(dir / "line02/data.sgy", fixture::Build(other));
    const Result r = RunCli(dir.path(), {"line01/data.sgy", "line02/data.sgy"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sondrel-clean: line02/data.sgy: failed: its output data_cln.sgy is the output of "
                     "line01/data.sgy, an earlier input of this run\n");
    EXPECT_NE(r.out.find("line01/data.sgy: 21 traces read"), std::string::npos) << r.out;
    // Run again to resume: line01 is skipped, and line02 is still refused
    // rather than cleaned over line01's output.
    const std::string written = fixture::ReadFile(dir / "data_cln.sgy");
    const Result again = RunCli(dir.path(), {"--skip-existing", "line01/data.sgy", "line02/data.sgy"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "line01/data.sgy: skipped, its output data_cln.sgy is complete\n");
    EXPECT_EQ(again.err, r.err);
    EXPECT_EQ(fixture::ReadFile(dir / "data_cln.sgy"), written);
    // The first output stands, byte for byte what cleaning line01 alone gives.
    const std::string first = fixture::ReadFile(dir / "data_cln.sgy");
    fs::remove(dir / "data_cln.sgy");
    ASSERT_EQ(RunCli(dir.path(), {"line01/data.sgy"}).status, 0);
    EXPECT_EQ(first, fixture::ReadFile(dir / "data_cln.sgy"));
}

// Warnings and notes of a cleaned file go to standard error, after its
// summary line; the exit status stays 0.
TEST(CleanCli, WarningsOnStandardError) {
    TempDir dir;
    Recipe dead;
    dead.traces = fixture::Ramp(5, 4);
    for (int k : {0, 1, 2}) dead.traces[static_cast<size_t>(k)].assign(4, 0.0);
    dead.editHeader = [](int, SegyHeaderType& h) { h.CoordinateScalar = -1000; };
    fixture::WriteFile(dir / "dead.sgy", fixture::Build(dead));
    const Result plain = RunCli(dir.path(), {"dead.sgy"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "sondrel-clean: dead.sgy: warning: the median peak is 0 (more than half the traces are all "
                         "zero): no trace was zeroed\n");
    const Result fixed = RunCli(dir.path(), {"--nav-fix", "dead.sgy"});
    EXPECT_EQ(fixed.status, 0);
    EXPECT_NE(fixed.err.find("sondrel-clean: dead.sgy: warning: the navigation repair was applied, but the first "
                             "trace's coordinate scalar is already -1000"),
              std::string::npos)
        << fixed.err;
    const Result explicitOff = RunCli(dir.path(), {"--no-nav-fix", "dead.sgy"});
    EXPECT_EQ(explicitOff.err, plain.err);
}

} // namespace

namespace {

// A small survey in several formats and byte orders, each file with its own
// known spike traces.
struct SurveyFile {
    std::string name;
    Recipe recipe;
    std::vector<int> spikes; // 0-based traces whose peak is cut
};

std::vector<SurveyFile> MixedSurvey(const fs::path& dir) {
    std::vector<SurveyFile> files;
    const int formats[] = {kFormatIbmFloat, kFormatInt32, kFormatInt16, kFormatIeeeFloat, kFormatInt8};
    for (int i = 0; i < 5; ++i) {
        SurveyFile f;
        f.name = "line0" + std::to_string(i + 1) + ".sgy";
        f.recipe.format = formats[i];
        f.recipe.bigEndian = i % 2 == 0;
        f.recipe.traces = fixture::Ramp(150 + 40 * i, 12);
        if (formats[i] == kFormatInt8) { // peaks of 1, so that 127 is above 100 x the median
            for (auto& t : f.recipe.traces) {
                for (double& v : t) v = std::fmod(v, 2.0);
            }
        }
        for (int k : {3 + i, 120 + i}) {
            f.recipe.traces[static_cast<size_t>(k)][5] = formats[i] == kFormatInt8 ? 127 : 30000 + i;
            f.spikes.push_back(k);
        }
        f.recipe.editHeader = [i](int k, SegyHeaderType& h) {
            h.FieldRecord = 5000 * (i + 1) + k;
            h.Year = 2024;
            h.DayOfYear = static_cast<int16_t>(100 + i);
            h.Second = static_cast<int16_t>(k % 60);
        };
        fixture::WriteFile(dir / f.name, fixture::Build(f.recipe));
        files.push_back(std::move(f));
    }
    return files;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    fields.push_back(field);
    return fields;
}

// --beside-input: each output in its input's folder, so lines of one base
// name in different folders no longer meet. Every step that names an output
// looks there: the clash checks, --check-names, --skip-existing.
TEST(CleanCli, BesideInputWritesEachOutputBesideItsInput) {
    TempDir dir;
    for (const char* d : {"line01", "line02"}) {
        fs::create_directory(dir / d);
        fixture::WriteFile(dir / d / "data.sgy", fixture::Build(Survey()));
    }
    const std::vector<std::string> both = {"line01/data.sgy", "line02/data.sgy"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), both.begin(), both.end());
        return RunCli(dir.path(), args);
    };

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } checks[] = {
        {{"--check-names", "--beside-input"}, 0, ""},
        {{"--check-names"},
         1,
         "sondrel-clean: line02/data.sgy: its output data_cln.sgy is the output of line01/data.sgy, an earlier "
         "input of this run\n"},
        {{"--beside-input", "-o", "."},
         2,
         "sondrel-clean: --beside-input and --output-dir cannot be used together\n"
         "Try 'sondrel-clean --help' for more information.\n"},
    };
    for (const Case& c : checks) {
        const Result r = with(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists(dir / "line01/data_cln.sgy")); // checks write nothing

    const Result r = with({"--beside-input"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "line01/data.sgy: 21 traces read, median peak 24, 1 zeroed -> line01/data_cln.sgy\n"
                     "line02/data.sgy: 21 traces read, median peak 24, 1 zeroed -> line02/data_cln.sgy\n");
    EXPECT_FALSE(fs::exists(dir / "data_cln.sgy"));
    const std::string first = fixture::ReadFile(dir / "line01/data_cln.sgy");
    EXPECT_EQ(first, fixture::ReadFile(dir / "line02/data_cln.sgy"));

    // Resumed: both found where they were written, neither cleaned again.
    fs::resize_file(dir / "line02/data_cln.sgy", 3600); // cut short: cleaned again
    const Result again = with({"--beside-input", "--skip-existing", "--json"});
    EXPECT_EQ(again.status, 0) << again.err;
    const auto lines = Lines(again.out);
    ASSERT_EQ(lines.size(), 2u) << again.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["status"], "skipped");
    EXPECT_EQ(nlohmann::json::parse(lines[0])["output"], "line01/data_cln.sgy");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["status"], "cleaned");
    EXPECT_EQ(fixture::ReadFile(dir / "line02/data_cln.sgy"), first);

    // An output beside its input that would land on another input is refused.
    fixture::WriteFile(dir / "line01/data_cln_cln.sgy", "");
    const Result onto = RunCli(dir.path(), {"--beside-input", "line01/data_cln.sgy", "line01/data_cln_cln.sgy"});
    EXPECT_EQ(onto.status, 1);
    EXPECT_NE(onto.err.find("line01/data_cln.sgy: failed: its output line01/data_cln_cln.sgy would replace "
                            "line01/data_cln_cln.sgy, an input of this run"),
              std::string::npos)
        << onto.err;
}

// The report has a row for exactly the spike traces of every file, in input
// order, with their positions, field records, time and peaks.
TEST(CleanCliBatch, ReportRowsAreTheZeroedTraces) {
    TempDir dir;
    const auto files = MixedSurvey(dir.path());
    std::vector<std::string> args = {"--report", "qc.csv"};
    for (const auto& f : files) args.push_back(f.name);
    const Result r = RunCli(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = fixture::ReadFile(dir / "qc.csv");
    EXPECT_NE(csv.find("\r\n"), std::string::npos) << "RFC 4180 line ends";
    const auto lines = Lines(csv);
    ASSERT_EQ(lines[0], "file,trace,trace_sequence_line,field_record,source_x,source_y,coordinate_scalar,year,day,"
                        "hour,minute,second,peak,median,threshold,source_x_ext1,source_y_ext1,warnings");
    size_t row = 1;
    for (size_t i = 0; i < files.size(); ++i) {
        for (int k : files[i].spikes) {
            ASSERT_LT(row, lines.size());
            const auto f = Split(lines[row++]);
            ASSERT_EQ(f.size(), 18u) << lines[row - 1];
            EXPECT_EQ(f[15], "") << "no Trace Header Extension 1";
            EXPECT_EQ(f[16], "");
            EXPECT_EQ(f[0], files[i].name);
            EXPECT_EQ(f[1], std::to_string(k + 1));
            EXPECT_EQ(f[2], std::to_string(k + 1));
            EXPECT_EQ(f[3], std::to_string(5000 * (i + 1) + static_cast<size_t>(k)));
            EXPECT_EQ(f[4], std::to_string(1234567 + k)); // as stored: no navigation repair asked
            EXPECT_EQ(f[6], "-10");
            EXPECT_EQ(f[7], "2024");
            EXPECT_EQ(f[8], std::to_string(100 + i));
            EXPECT_EQ(f[11], std::to_string(k % 60));
            EXPECT_EQ(std::stod(f[12]), files[i].recipe.traces[static_cast<size_t>(k)][5]);
            EXPECT_EQ(std::stod(f[14]), std::stod(f[13]) * 100.0);
            EXPECT_EQ(f[15], ""); // two spikes in 150 or more traces: nothing to warn of
        }
    }
    EXPECT_EQ(row, lines.size());
}

// More than 5 % of a file's traces zeroed (dead traces counted among
// them) is a warning: on standard error, in the JSON warnings, and in the
// report's warnings column on each of the file's rows. The cut itself is the
// same either way.
TEST(CleanCliBatch, ManyTracesZeroedIsAWarningEverywhere) {
    struct Case {
        const char* what;
        int spikes, dead; // of 100 traces
        const char* warning;
    } cases[] = {
        {"4 %", 4, 0, nullptr},
        {"5 %, the limit itself", 5, 0, nullptr},
        {"5 %, dead traces counted", 5, 40, nullptr},
        {"6 %", 6, 0,
         "6 of 100 traces zeroed (6.0 %): amplitude that varies along the line (a gather, a gain change) can put "
         "real signal over the threshold; the chart shows where; a threshold that follows the line may suit "
         "it: a running median over 51 traces (--running-median=51)"},
        {"6 %, with dead traces", 6, 30,
         "6 of 100 traces zeroed (6.0 %): amplitude that varies along the line (a gather, a gain change) can put "
         "real signal over the threshold; the chart shows where; a threshold that follows the line may suit "
         "it: a running median over 51 traces (--running-median=51)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Recipe s;
        s.traces = fixture::Ramp(100, 8);
        for (int k = 0; k < c.dead; ++k) s.traces[static_cast<size_t>(99 - k)].assign(8, 0.0);
        for (int k = 0; k < c.spikes; ++k) s.traces[static_cast<size_t>(10 * k + 3)][2] = 1e6;
        fixture::WriteFile(dir / "line.sgy", fixture::Build(s));

        const Result text = RunCli(dir.path(), {"--report", "qc.csv", "line.sgy"});
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.err, c.warning ? std::string("sondrel-clean: line.sgy: warning: ") + c.warning + "\n" : "");
        EXPECT_NE(text.out.find(", " + std::to_string(c.spikes) + " zeroed -> line_cln.sgy"), std::string::npos)
            << text.out;

        const auto rows = Lines(fixture::ReadFile(dir / "qc.csv"));
        ASSERT_EQ(rows.size(), 1u + static_cast<size_t>(c.spikes));
        EXPECT_EQ(Split(rows[0]).back(), "warnings");
        for (size_t r = 1; r < rows.size(); ++r) {
            // The text holds a comma and a semicolon: one quoted field.
            const std::string want = c.warning ? std::string(",\"") + c.warning + "\"" : ",";
            EXPECT_EQ(rows[r].substr(rows[r].size() - want.size()), want) << rows[r];
        }

        const Result json = RunCli(dir.path(), {"--json", "--dry-run", "line.sgy"});
        const auto j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["zeroed"], c.spikes);
        if (c.warning) {
            ASSERT_EQ(j["warnings"].size(), 1u);
            EXPECT_EQ(j["warnings"][0], c.warning);
        } else {
            EXPECT_TRUE(j["warnings"].empty()) << j.dump();
        }
    }
}

TEST(CleanCliBatch, ReportQuotesFieldsAndRoundTripsNumbers) {
    ZeroedTrace z;
    z.position = 3;
    z.peak = 0.1 + 0.2;
    CleanedFileSummary s;
    s.medianPeak = 1.0 / 3.0;
    s.threshold = s.medianPeak * 100.0;
    s.zeroedTraces = {z};
    EXPECT_EQ(QcReport::Field("a,b"), "\"a,b\"");
    EXPECT_EQ(QcReport::Field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(QcReport::Field("plain/path.sgy"), "plain/path.sgy");
    EXPECT_EQ(std::stod(QcReport::Number(s.medianPeak)), s.medianPeak);
    EXPECT_EQ(std::stod(QcReport::Number(z.peak)), z.peak);
    EXPECT_EQ(QcReport::Number(std::numeric_limits<double>::infinity()), "inf");
}

// --summary: the session table, a row per input in input order, whatever
// its name holds (a comma, quotes, a line end), failed files included.
TEST(CleanCliBatch, SummaryIsARowPerFile) {
    TempDir dir;
    Recipe spiky;
    spiky.traces = fixture::Ramp(100, 8);
    for (int k = 0; k < 6; ++k) spiky.traces[static_cast<size_t>(10 * k + 3)][2] = 1e6; // 6 %: a warning
    const std::string odd = "a,\"b\"\nc.sgy";
    fixture::WriteFile(dir / odd, fixture::Build(spiky));
    fixture::WriteFile(dir / "notes.txt", std::string(4000, 'x'));
    fixture::WriteFile(dir / "plain.sgy", fixture::Build(Survey()));

    const Result r = RunCli(dir.path(), {"--summary", "session.csv", "-j", "2", odd, "notes.txt", "plain.sgy"});
    EXPECT_EQ(r.status, 1) << r.err; // notes.txt failed
    const std::string csv = fixture::ReadFile(dir / "session.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
              "input,output,status,traces,zeroed,share,median,threshold,settings,warnings\r\n");
    const auto rows = fixture::ParseCsv(csv);
    ASSERT_EQ(rows.size(), 4u) << csv;
    for (const auto& row : rows) EXPECT_EQ(row.size(), 10u);

    EXPECT_EQ(rows[1][0], odd);
    EXPECT_EQ(rows[1][1], "a,\"b\"\nc_cln.sgy");
    EXPECT_EQ(rows[1][2], "cleaned");
    EXPECT_EQ(rows[1][3], "100");
    EXPECT_EQ(rows[1][4], "6");
    EXPECT_EQ(std::stod(rows[1][5]), 0.06);
    EXPECT_EQ(std::stod(rows[1][7]), std::stod(rows[1][6]) * 100.0);
    EXPECT_EQ(rows[1][8], "factor 100 x whole-file median, no navigation fix");
    EXPECT_EQ(rows[1][9].rfind("6 of 100 traces zeroed (6.0 %)", 0), 0u) << rows[1][9];

    EXPECT_EQ(rows[2][0], "notes.txt");
    EXPECT_EQ(rows[2][1], ""); // nothing written
    EXPECT_EQ(rows[2][2].rfind("failed: not a SEG-Y file (", 0), 0u) << rows[2][2];
    for (size_t c = 3; c <= 7; ++c) EXPECT_EQ(rows[2][c], "") << c;

    EXPECT_EQ(rows[3][0], "plain.sgy");
    EXPECT_EQ(rows[3][2], "cleaned");
    EXPECT_EQ(rows[3][3], "21");
    EXPECT_EQ(rows[3][4], "1");
    EXPECT_EQ(rows[3][9], "");

    // The summary is one of the run's files: it may not take an input's name.
    const Result clash = RunCli(dir.path(), {"--summary", "plain.sgy", "plain.sgy"});
    EXPECT_EQ(clash.status, 2) << clash.err;
    EXPECT_NE(clash.err.find("summary plain.sgy"), std::string::npos) << clash.err;
}

// Two jobs: the same bytes, the same text, the same report, in input order.
TEST(CleanCliBatch, TwoJobsGiveWhatOneJobGives) {
    TempDir dir;
    const auto files = MixedSurvey(dir.path());
    fixture::WriteFile(dir / "broken.sgy", "not SEG-Y at all"); // fails the same way in both
    for (const char* out : {"one", "two"}) fs::create_directory(dir / out);
    auto run = [&](const std::string& jobs, const std::string& out, bool json) {
        std::vector<std::string> args = {"-j", jobs, "-o", out, "--report", out + "/qc.csv"};
        if (json) args.push_back("--json");
        for (const auto& f : files) args.push_back(f.name);
        args.insert(args.begin() + 8, "broken.sgy"); // in the middle of the list
        return RunCli(dir.path(), args);
    };
    for (bool json : {false, true}) {
        const Result one = run("1", "one", json);
        const Result two = run("2", "two", json);
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(two.status, one.status);
        std::string expectOut = one.out;
        for (size_t at; (at = expectOut.find("one/")) != std::string::npos;) expectOut.replace(at, 4, "two/");
        EXPECT_EQ(two.out, expectOut);
        EXPECT_EQ(two.err, one.err);
        EXPECT_EQ(fixture::ReadFile(dir / "two/qc.csv"), fixture::ReadFile(dir / "one/qc.csv"));
        for (const auto& f : files) {
            const std::string name = OutputName(f.name);
            EXPECT_EQ(fixture::ReadFile(dir / "two" / name), fixture::ReadFile(dir / "one" / name)) << name;
        }
    }
    // -j 0: one per core, the same again.
    fs::create_directory(dir / "zero");
    EXPECT_EQ(run("0", "zero", false).status, 1);
    EXPECT_EQ(fixture::ReadFile(dir / "zero/qc.csv"), fixture::ReadFile(dir / "one/qc.csv"));
}

// --shard=K/N cleans the K-th of N contiguous runs of the list (the
// arguments, then --files-from), sizes differing by one at most, the longer
// first. Run for K = 1..N, the shards clean every line once, and their
// summary lines, errors and reports joined in shard order are one run's; a
// shard with no line (more shards than lines) is a success with an empty
// report.
TEST(CleanCliBatch, ShardsJoinedInOrderAreOneRun) {
    TempDir dir;
    const auto files = MixedSurvey(dir.path());
    fixture::WriteFile(dir / "broken.sgy", "not SEG-Y at all");
    // Seven lines: two as arguments, five from the list, one of them broken.
    fixture::WriteFile(dir / "list.txt", "line03.sgy\nbroken.sgy\n\nline04.sgy\nline05.sgy\nline01.sgy\n");
    const std::vector<std::string> given = {"line02.sgy", "line01.sgy"};
    // line01.sgy twice: the second is a clash, in whichever shard it falls.
    fs::create_directory(dir / "one");
    std::vector<std::string> args = {"-o", "one", "--report", "one/qc.csv", "--files-from", "list.txt"};
    args.insert(args.end(), given.begin(), given.end());
    const Result one = RunCli(dir.path(), args);
    ASSERT_EQ(one.status, 1) << one.err;
    const auto oneLines = Lines(one.out);
    ASSERT_EQ(oneLines.size(), 5u) << one.out;
    const std::string header = Lines(fixture::ReadFile(dir / "one/qc.csv"))[0] + "\r\n"; // RFC 4180

    const struct {
        unsigned count;
        std::vector<size_t> sizes; // lines of each shard
    } rows[] = {
        {1, {7}}, {3, {3, 2, 2}}, {4, {2, 2, 2, 1}}, {7, {1, 1, 1, 1, 1, 1, 1}}, {9, {1, 1, 1, 1, 1, 1, 1, 0, 0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE("N = " + std::to_string(row.count));
        std::string out("n");
        out += std::to_string(row.count);
        fs::create_directory(dir / out);
        std::string joinedOut, joinedErr, joinedReport = header;
        int worst = 0;
        for (unsigned k = 1; k <= row.count; ++k) {
            const std::string shard = std::to_string(k) + "/" + std::to_string(row.count);
            const std::string report = out + "/" + std::to_string(k) + ".csv";
            std::vector<std::string> shardArgs = {"-o",           out,        "--report",        report,
                                                  "--files-from", "list.txt", "--shard=" + shard};
            shardArgs.insert(shardArgs.end(), given.begin(), given.end());
            const Result r = RunCli(dir.path(), shardArgs);
            const size_t inputs = Lines(r.out).size() + (r.err.empty() ? 0 : Lines(r.err).size());
            EXPECT_EQ(inputs, row.sizes[k - 1]) << shard << "\n" << r.out << r.err;
            EXPECT_TRUE(r.status == 0 || r.status == 1) << shard << ": " << r.err;
            worst = std::max(worst, r.status);
            joinedOut += r.out;
            joinedErr += r.err;
            const std::string part = fixture::ReadFile(dir / report);
            ASSERT_EQ(part.substr(0, header.size()), header) << shard;
            joinedReport += part.substr(header.size());
            // The same list gives the same shard every time.
            if (k == 2) {
                fs::create_directory(dir / (out + "again"));
                shardArgs[1] = out + "again";
                shardArgs[3] = out + "again/2.csv";
                EXPECT_EQ(RunCli(dir.path(), shardArgs).status, r.status);
                EXPECT_EQ(fixture::ReadFile(dir / (out + "again/2.csv")), part);
            }
        }
        EXPECT_EQ(worst, one.status);
        std::string expectOut = one.out;
        for (size_t at; (at = expectOut.find("one/")) != std::string::npos;) expectOut.replace(at, 4, out + "/");
        EXPECT_EQ(joinedOut, expectOut);
        std::string expectErr = one.err;
        for (size_t at; (at = expectErr.find("one/")) != std::string::npos;) expectErr.replace(at, 4, out + "/");
        EXPECT_EQ(joinedErr, expectErr);
        EXPECT_EQ(joinedReport, fixture::ReadFile(dir / "one/qc.csv"));
        for (const auto& f : files) {
            const std::string name = OutputName(f.name);
            EXPECT_EQ(fixture::ReadFile(dir / out / name), fixture::ReadFile(dir / "one" / name)) << name;
        }
    }

    // A bad K/N is a usage error, and nothing is cleaned.
    const std::string tryHelp = "Try 'sondrel-clean --help' for more information.\n";
    for (const std::string bad :
         {"0/3", "4/3", "3", "1/0", "/3", "1/", "a/b", "1/3x", "-1/3", " 1/3", "1.5/3", "1//3"}) {
        fs::create_directory(dir / "bad");
        const Result r = RunCli(dir.path(), {"-o", "bad", "--shard=" + bad, "line02.sgy"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err, "sondrel-clean: --shard must be K/N, whole numbers with K from 1 to N, not '" + bad + "'\n" +
                             tryHelp);
        EXPECT_TRUE(fs::is_empty(dir / "bad")) << bad;
    }
}

TEST(CleanCliBatch, JsonLinesParseBack) {
    TempDir dir;
    Recipe dead;
    dead.traces = fixture::Ramp(5, 4);
    for (int k : {0, 1, 2}) dead.traces[static_cast<size_t>(k)].assign(4, 0.0);
    fixture::WriteFile(dir / "good.sgy", fixture::Build(Survey()));
    fixture::WriteFile(dir / "dead.sgy", fixture::Build(dead));
    fixture::WriteFile(dir / "bad.sgy", "short");
    const Result r = RunCli(dir.path(), {"--json", "good.sgy", "bad.sgy", "dead.sgy"});
    EXPECT_EQ(r.status, 1);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const auto good = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(good["input"], "good.sgy");
    EXPECT_EQ(good["status"], "cleaned");
    EXPECT_EQ(good["output"], "good_cln.sgy");
    EXPECT_EQ(good["traces"], 21);
    EXPECT_EQ(good["zeroed"], 1);
    EXPECT_TRUE(good["median"].is_number());
    EXPECT_EQ(good["threshold"].get<double>(), good["median"].get<double>() * 100.0);
    EXPECT_TRUE(good["warnings"].is_array() && good["warnings"].empty());
    EXPECT_TRUE(good["reason"].is_null());
    const auto bad = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(bad["status"], "failed");
    EXPECT_TRUE(bad["output"].is_null());
    EXPECT_TRUE(bad["traces"].is_null());
    EXPECT_NE(bad["reason"].get<std::string>().find("not a SEG-Y file"), std::string::npos);
    const auto deadJson = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(deadJson["median"], 0.0);
    ASSERT_EQ(deadJson["warnings"].size(), 1u);
    EXPECT_NE(deadJson["warnings"][0].get<std::string>().find("median peak is 0"), std::string::npos);
}

TEST(CleanCliBatch, DryRunWritesNothingButReportsAll) {
    TempDir dir;
    fs::create_directory(dir / "out");
    fixture::WriteFile(dir / "s.sgy", fixture::Build(Survey()));
    const Result dry = RunCli(dir.path(), {"--dry-run", "-o", "out", "--report", "qc.csv", "s.sgy"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    EXPECT_NE(dry.out.find("s.sgy: 21 traces read, median peak"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("1 zeroed -> out/s_cln.sgy (dry run: not written)"), std::string::npos) << dry.out;
    const std::string report = fixture::ReadFile(dir / "qc.csv");
    EXPECT_EQ(Lines(report).size(), 2u); // the header and the one spike trace
    // The real run reports the same.
    const Result real = RunCli(dir.path(), {"-o", "out", "--report", "qc2.csv", "s.sgy"});
    EXPECT_EQ(fixture::ReadFile(dir / "qc2.csv"), report);
    EXPECT_TRUE(fs::exists(dir / "out/s_cln.sgy"));
}

// A batch that stopped part way is run again as it was: what was done is
// skipped, the rest is cleaned, and the exit status is 0.
TEST(CleanCliBatch, SkipExistingResumesABatchFromAList) {
    TempDir dir;
    for (const char* n : {"a.sgy", "b.sgy", "c.sgy"}) fixture::WriteFile(dir / n, fixture::Build(Survey()));
    fixture::WriteFile(dir / "list.txt", "a.sgy\n\nb.sgy\r\n");
    ASSERT_EQ(RunCli(dir.path(), {"--files-from", "list.txt"}).status, 0);
    const auto before = fs::last_write_time(dir / "a_cln.sgy");
    const std::string a = fixture::ReadFile(dir / "a_cln.sgy");
    const Result r = RunCli(dir.path(), {"--skip-existing", "--json", "--files-from", "-", "c.sgy"}, "a.sgy\nb.sgy\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["input"], "c.sgy"); // positional files first, then the list
    EXPECT_EQ(nlohmann::json::parse(lines[0])["status"], "cleaned");
    const auto skipped = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(skipped["status"], "skipped");
    EXPECT_EQ(skipped["output"], "a_cln.sgy");
    EXPECT_EQ(fs::last_write_time(dir / "a_cln.sgy"), before);
    EXPECT_EQ(fixture::ReadFile(dir / "a_cln.sgy"), a);
    EXPECT_TRUE(fs::exists(dir / "c_cln.sgy"));
    const Result text = RunCli(dir.path(), {"--skip-existing", "a.sgy"});
    EXPECT_EQ(text.out, "a.sgy: skipped, its output a_cln.sgy is complete\n");
    const Result missingList = RunCli(dir.path(), {"--files-from", "nowhere.txt"});
    EXPECT_EQ(missingList.status, 2);
}

// The bar shows only on a terminal: run under script(1), which gives the
// cleaner one.
TEST(CleanCliBatch, ProgressOnlyOnATerminal) {
    TempDir dir;
    Recipe big;
    big.traces = fixture::Ramp(3000, 8);
    fixture::WriteFile(dir / "big.sgy", fixture::Build(big));
    const std::string cmd = "cd " + Quote(dir.path().string()) + " && script -qec " +
                            Quote(Quote(SONDREL_CLEAN_BIN) + " big.sgy") + " /dev/null > tty.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string tty = fixture::ReadFile(dir / "tty.txt");
    EXPECT_NE(tty.find("big.sgy: 3000 traces read"), std::string::npos) << tty;
    EXPECT_EQ(TerminalProgress::Line({0, "/data/big.sgy", 0.5, 2.0, 4000000}, 3).rfind("[1/3] big.sgy [", 0), 0u);
    const std::string line = TerminalProgress::Line({2, "/data/big.sgy", 0.5, 2.0, 4000000}, 3);
    EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
    EXPECT_NE(line.find("2.0 MB/s"), std::string::npos) << line;
    EXPECT_NE(line.find("0:02 left"), std::string::npos) << line;
    fs::remove(dir / "big_cln.sgy");
    const Result plain = RunCli(dir.path(), {"big.sgy"});
    EXPECT_EQ(plain.err, "");
}

// Shot gathers whose level falls with offset: the whole-file median cuts the
// near traces of every shot and the warning suggests a window from the
// gathers the headers give (a third of 48 channels: 17); with it, exactly
// the spike traces go, each report row carries its own median and
// threshold, and the JSON says the rule beside the whole file's figures.
TEST(CleanCli, ARunningMedianFollowsTheGathers) {
    TempDir dir;
    Recipe s;
    s.format = kFormatIeeeFloat;
    const int shots = 12, channels = 48;
    const std::set<int> spikes = {5, 60, 200, 333, 500};
    for (int k = 0; k < shots * channels; ++k) {
        const double level = std::pow(10.0, 4.5 * (1.0 - (k % channels) / 47.0)) * (1.0 + 0.01 * (k % 7));
        const double peak = spikes.contains(k) ? level * 1000.0 : level;
        s.traces.push_back({peak / 4, -peak / 2, 0.0, peak});
    }
    s.editHeader = [&](int k, SegyHeaderType& h) { h.FieldRecord = 100 + k / channels; };
    fixture::WriteFile(dir / "shots.sgy", fixture::Build(s));

    const Result whole = RunCli(dir.path(), {"--json", "--dry-run", "shots.sgy"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    const auto w = nlohmann::json::parse(whole.out);
    EXPECT_EQ(w["zeroed"], 40); // the five spikes and 35 near traces
    EXPECT_TRUE(w["running_median"].is_null());
    ASSERT_EQ(w["warnings"].size(), 1u);
    const std::string warning = w["warnings"][0];
    EXPECT_NE(warning.find("a running median over 17 traces (--running-median=17)"), std::string::npos) << warning;

    const Result r = RunCli(dir.path(), {"--json", "--running-median=17", "--report", "qc.csv", "shots.sgy"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["zeroed"], spikes.size());
    EXPECT_EQ(j["running_median"], 17);
    EXPECT_EQ(j["median"], w["median"]); // the whole file's, as before
    EXPECT_EQ(j["threshold"], w["threshold"]);
    EXPECT_TRUE(j["warnings"].empty()) << j.dump();
    std::istringstream report(fixture::ReadFile(dir / "qc.csv"));
    std::string line;
    std::getline(report, line); // the header
    std::set<double> thresholds;
    std::set<int> rows;
    while (std::getline(report, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
        ASSERT_GE(f.size(), 15u) << line;
        rows.insert(std::stoi(f[1]) - 1);
        const double peak = std::stod(f[12]), median = std::stod(f[13]), threshold = std::stod(f[14]);
        EXPECT_EQ(threshold, 100.0 * median) << line;
        EXPECT_GT(peak, threshold) << line;
        thresholds.insert(threshold);
    }
    EXPECT_EQ(rows, spikes);
    EXPECT_EQ(thresholds.size(), spikes.size()); // each its own
}

} // namespace
