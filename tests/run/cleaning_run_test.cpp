// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "file/SegyFileIn.h"
#include "helpers/ReadBack.h"
#include "helpers/RecordingFrontEnd.h"
#include "run/Cleaning.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

// One trace per peak: samples peak, -peak / 2, 0, peak / 4 (exact in IEEE).
Recipe PeaksFile(const std::vector<double>& peaks) {
    Recipe s;
    for (double p : peaks) s.traces.push_back({p / 4, -p / 2, 0.0, p});
    return s;
}

using ReadBack = fixture::TracesRead;

ReadBack ReadOutput(const fs::path& path) { return fixture::ReadAllTraces(path); }

RunPlan PlanOf(const std::vector<std::string>& inputs, const std::string& outputFolder = "", bool beside = false) {
    PlanRequest request;
    request.inputs = inputs;
    request.outputFolder = outputFolder;
    request.besideInput = beside;
    return MakePlan(request);
}

// Cleans the given files from inside `dir` through a recording front end.
RecordingFrontEnd Clean(const TempDir& dir, const std::vector<std::string>& paths, bool navFix = true) {
    RecordingFrontEnd ui;
    ui.chosen = paths;
    ui.navFix = navFix;
    WorkingDirectory cd(dir.path());
    EXPECT_TRUE(ui.Run());
    return ui;
}

// A run with no files chosen (the window's dialog cancelled, an empty list)
// plans nothing, cleans nothing and makes nothing, not even in the folder
// it would have written into.
TEST(CleaningRun, NothingChosenChangesNothing) {
    TempDir dir;
    RecordingFrontEnd ui = Clean(dir, {});
    EXPECT_TRUE(ui.plan.files.empty());
    EXPECT_TRUE(ui.results.empty());
    EXPECT_TRUE(ui.progress.empty());
    EXPECT_EQ(ui.chartReplacements + ui.pumps, 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CleaningRun, MedianThresholdAndZeroing) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> peaks;
        double median;
        std::vector<bool> zeroed;
    } cases[] = {
        {{4, 1, 3, 2}, 3, {false, false, false, false}},                // upper middle of an even count
        {{1, 2, 3, 300, 300.5}, 3, {false, false, false, false, true}}, // equality stays, strictly above goes
        {{5, 1, 9}, 5, {false, false, false}},
        {{7}, 7, {false}},                                         // one trace is never zeroed
        {{0, 0, 0, 1, 2}, 0, {false, false, false, false, false}}, // all-zero majority: median 0 zeroes nothing
        {{1, inf, 2, inf}, inf, {false, false, false, false}},     // infinite median: nothing zeroed
    };
    for (const auto& c : cases) {
        TempDir dir;
        fixture::WriteFile(dir / "in.sgy", fixture::Build(PeaksFile(c.peaks)));
        RecordingFrontEnd ui = Clean(dir, {(dir / "in.sgy").string()});
        ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
        ASSERT_EQ(ui.cleaned.size(), 1u);
        EXPECT_EQ(ui.cleaned[0].medianPeak, c.median);
        EXPECT_EQ(ui.chart, c.peaks); // unsorted, in trace order
        const ReadBack out = ReadOutput(dir / "in_cln.sgy");
        ASSERT_EQ(out.samples.size(), c.peaks.size());
        long zeroed = 0;
        for (size_t k = 0; k < c.peaks.size(); ++k) {
            const double p = c.peaks[k];
            const std::vector<double> kept = {p / 4, -p / 2, 0.0, p};
            if (c.zeroed[k]) {
                EXPECT_EQ(out.samples[k], std::vector<double>(4, 0.0)) << "trace " << k;
                ++zeroed;
            } else {
                EXPECT_EQ(out.samples[k], kept) << "trace " << k;
            }
            EXPECT_EQ(out.headers[k].TraceSequenceFile, static_cast<int>(k) + 1); // headers carried
        }
        EXPECT_EQ(ui.cleaned[0].tracesZeroed, zeroed);
        EXPECT_EQ(ui.cleaned[0].tracesRead, static_cast<long>(c.peaks.size()));
        // A dead majority is said, as a warning that tells why nothing went.
        const auto& notes = ui.cleaned[0].notes;
        const auto dead = std::find_if(notes.begin(), notes.end(), [](const FileNote& n) {
            return n.kind == FileNoteKind::DeadMajority && n.severity == NoteSeverity::Warning;
        });
        EXPECT_EQ(dead != notes.end(), c.median == 0.0);
        if (dead != notes.end()) {
            EXPECT_NE(dead->text.find("no trace was zeroed"), std::string::npos) << dead->text;
        }
        // The chart's threshold line: none when nothing can be cut.
        if (c.median == 0.0) {
            EXPECT_TRUE(std::isnan(ui.threshold));
        } else {
            EXPECT_EQ(ui.threshold, c.median * 100.0);
        }
    }
}

// Every 100 traces of each pass the run reports how far it is and the
// front end gets a pump point; one more comes with the peaks, between the
// passes. A file of fewer than 100 traces gets only that one.
TEST(CleaningRun, ProgressRecordsAndPumpPoints) {
    const long traceBytes = 240 + 3 * 4; // three IEEE samples
    for (int traces : {100, 99, 250}) {
        SCOPED_TRACE(std::to_string(traces) + " traces");
        TempDir dir;
        Recipe s;
        s.traces = fixture::Ramp(traces, 3);
        const std::string input = (dir / "line07.sgy").string();
        fixture::WriteFile(input, fixture::Build(s));
        RecordingFrontEnd ui;
        ui.chosen = {input};
        // The peaks arrive after the first pass's last record, before the
        // second pass's first.
        std::optional<size_t> recordsBeforePeaks;
        ui.onPump = [&](int) {
            if (ui.chartReplacements == 1 && !recordsBeforePeaks) recordsBeforePeaks = ui.progress.size();
        };
        {
            WorkingDirectory cd(dir.path());
            ASSERT_TRUE(ui.Run());
        }
        ASSERT_EQ(ui.cleaned.size(), 1u);
        const long points = traces / 100;
        std::vector<std::vector<long long>> expected;
        for (int pass : {1, 2})
            for (long k = 1; k <= points; ++k)
                expected.push_back({pass, k * 100, k * 100 * traceBytes, traces * traceBytes});
        std::vector<std::vector<long long>> got;
        for (const FileProgress& p : ui.progress) got.push_back({p.pass, p.traces, p.bytesDone, p.bytesTotal});
        EXPECT_EQ(got, expected);
        EXPECT_EQ(recordsBeforePeaks, std::optional<size_t>(static_cast<size_t>(points)));
        EXPECT_EQ(ui.pumps, static_cast<int>(ui.progress.size()) + 1);
        EXPECT_EQ(ui.chartReplacements, 1);
        EXPECT_EQ(ui.chart.size(), static_cast<size_t>(traces));
    }
}

TEST(CleaningRun, ParasoundNavigationFix) {
    struct Case {
        int16_t scalar;
        int32_t x, y;
        int16_t fixedScalar;
        int32_t fixedX, fixedY;
    } cases[] = {
        {-10, 1234567, -7654321, 10, 123456, -765432},
        {5, -15, 19, -5, -1, 1},
        {-32768, 9, -9, -32768, 0, 0},
    };
    for (bool navFix : {true, false}) {
        TempDir dir;
        Recipe s;
        s.traces = fixture::Ramp(static_cast<int>(std::size(cases)), 4);
        s.editHeader = [&](int k, SegyHeaderType& h) {
            h.CoordinateScalar = cases[k].scalar;
            h.SourceX = cases[k].x;
            h.SourceY = cases[k].y;
        };
        s.traces[1] = {1e9, 0, 0, 0}; // a zeroed trace is fixed too
        fixture::WriteFile(dir / "nav.sgy", fixture::Build(s));
        RecordingFrontEnd ui = Clean(dir, {(dir / "nav.sgy").string()}, navFix);
        const ReadBack out = ReadOutput(dir / "nav_cln.sgy");
        ASSERT_EQ(out.headers.size(), std::size(cases));
        EXPECT_EQ(out.samples[1], std::vector<double>(4, 0.0));
        for (size_t k = 0; k < std::size(cases); ++k) {
            const auto& c = cases[k];
            const auto& h = out.headers[k];
            EXPECT_EQ(h.CoordinateScalar, navFix ? c.fixedScalar : c.scalar);
            EXPECT_EQ(h.SourceX, navFix ? c.fixedX : c.x);
            EXPECT_EQ(h.SourceY, navFix ? c.fixedY : c.y);
            EXPECT_EQ(h.GroupX, 42); // receiver coordinates untouched
            EXPECT_EQ(h.GroupY, 43);
        }
    }
}

// The options are taken once, when the run starts: the box changed at a
// pump point in the middle of the second pass changes nothing of the file
// in work, every one of its traces is written as the run began.
TEST(CleaningRun, NavigationBoxChangedMidFileChangesNothing) {
    for (bool boxAtStart : {true, false}) {
        SCOPED_TRACE(boxAtStart ? "unticked mid-file" : "ticked mid-file");
        TempDir dir;
        Recipe s;
        s.traces = fixture::Ramp(150, 2);
        fixture::WriteFile(dir / "n.sgy", fixture::Build(s));
        RecordingFrontEnd ui;
        ui.chosen = {(dir / "n.sgy").string()};
        ui.navFix = boxAtStart;
        ui.onPump = [&](int pump) {
            if (pump == 3) ui.navFix = !boxAtStart; // after the 100th trace written
        };
        {
            WorkingDirectory cd(dir.path());
            ASSERT_TRUE(ui.Run());
        }
        ASSERT_EQ(ui.progress.size(), 2u);
        EXPECT_EQ(ui.progress[1].pass, 2); // the box did change mid-file
        const ReadBack out = ReadOutput(dir / "n_cln.sgy");
        ASSERT_EQ(out.headers.size(), 150u);
        for (size_t k = 0; k < out.headers.size(); ++k) {
            EXPECT_EQ(out.headers[k].CoordinateScalar, boxAtStart ? 10 : -10) << "trace " << k;
        }
    }
}

TEST(CleaningRun, OutputNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"/data/survey/line07.sgy", "line07_cln.sgy"},
        {"a.b.sgy", "a.b_cln.sgy"},
        {"data", "data_cln.sgy"},
        {"/x.y/data", "data_cln.sgy"},
        {"line07.segy", "line07_cln.sgy"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(OutputName(in), out);
}

// Where each output goes: the output folder, or beside its input.
TEST(CleaningRun, FinalPathsInTheOutputFolderOrBesideTheInput) {
    struct Case {
        const char* input;
        const char* outputDirectory;
        bool beside;
        const char* expected;
    } cases[] = {
        {"/data/survey/line07.sgy", "", false, "line07_cln.sgy"},
        {"/data/survey/line07.sgy", "out", false, "out/line07_cln.sgy"},
        {"/data/survey/line07.sgy", "", true, "/data/survey/line07_cln.sgy"},
        {"line01/data.sgy", "", true, "line01/data_cln.sgy"},
        {"data.sgy", "", true, "data_cln.sgy"}, // beside it in the current folder
        {"/line.segy", "", true, "/line_cln.sgy"},
        {"a//b.sgy", "", true, "a/b_cln.sgy"},
        {"../up/x.y.sgy", "ignored", true, "../up/x.y_cln.sgy"}, // beside wins: the folder is not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const RunPlan plan = PlanOf({c.input}, c.outputDirectory, c.beside);
        ASSERT_EQ(plan.files.size(), 1u);
        EXPECT_EQ(plan.files[0].output.path, c.expected);
    }
}

// Beside its input, an output may land on another input of the run: that
// file is refused before anything is written, the others are cleaned where
// they lie.
TEST(CleaningRun, BesideTheInputsTheClashChecksLookThere) {
    TempDir dir, work;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const Recipe s = PeaksFile({4, 5, 6, 7, 5000});
    for (const char* name : {"a/line.sgy", "b/line.sgy", "a/x.sgy", "a/x_cln.sgy"})
        fixture::WriteFile(dir / name, fixture::Build(s));
    const std::vector<std::string> inputs = {(dir / "a/line.sgy").string(), (dir / "b/line.sgy").string(),
                                             (dir / "a/x.sgy").string(), (dir / "a/x_cln.sgy").string()};
    WorkingDirectory cd(work.path());
    auto clashes = [](const RunPlan& plan) {
        std::vector<std::string> why;
        for (const PlannedFile& f : plan.files) why.push_back(f.clash);
        return why;
    };
    const std::vector<std::string> beside = clashes(PlanOf(inputs, "", true));
    ASSERT_EQ(beside.size(), 4u);
    EXPECT_EQ(beside[0], "");
    EXPECT_EQ(beside[1], "");
    EXPECT_NE(beside[2].find("would replace " + inputs[3]), std::string::npos) << beside[2];
    EXPECT_EQ(beside[3], "");
    // In one folder for all, the same inputs clash by name instead: the two
    // line.sgy share line_cln.sgy, the later one refused.
    const std::vector<std::string> together = clashes(PlanOf(inputs));
    ASSERT_EQ(together.size(), 4u);
    EXPECT_EQ(together[0], "");
    EXPECT_EQ(together[1], "its output line_cln.sgy is the output of " + inputs[0] + ", an earlier input of this run");
    EXPECT_EQ(together[2], "");
    EXPECT_EQ(together[3], "");

    RecordingFrontEnd ui;
    ui.chosen = inputs;
    ui.Run({}, "", true);
    ASSERT_EQ(ui.cleaned.size(), 3u);
    EXPECT_EQ(ui.cleaned[0].outputName, (dir / "a/line_cln.sgy").string());
    EXPECT_EQ(ui.cleaned[1].outputName, (dir / "b/line_cln.sgy").string());
    EXPECT_EQ(ui.cleaned[2].outputName, (dir / "a/x_cln_cln.sgy").string());
    ASSERT_EQ(ui.failures.size(), 1u);
    EXPECT_EQ(ui.failures[0].first, inputs[2]);
    EXPECT_EQ(ui.failureKinds, std::vector<FailureKind>{FailureKind::NameClash});
    EXPECT_EQ(ReadOutput(dir / "a/line_cln.sgy").headers.size(), 5u);
    EXPECT_EQ(ReadOutput(dir / "b/line_cln.sgy").headers.size(), 5u);
    EXPECT_EQ(fixture::ReadFile(dir / "a/x_cln.sgy"), fixture::Build(s)); // the input stays as it was
    EXPECT_TRUE(fs::is_empty(work.path()));
}

// The output is written in the current directory, not beside the input,
// from the input's own file header. A second file with the same output name
// is refused: the first file's output stays, to the byte as it would be had
// the first file been cleaned alone.
TEST(CleaningRun, OutputPlaceHeaderAndARepeatedName) {
    TempDir in, alone, work;
    Recipe s;
    s.ebcdicText = true;
    s.text = "C 1 LINE 7";
    s.traces = fixture::Ramp(3, 5);
    fixture::WriteFile(in / "line07.sgy", fixture::Build(s));
    s.traces = fixture::Ramp(4, 5);
    s.format = kFormatInt16;
    s.bigEndian = false;
    fixture::WriteFile(in / "line07.segy", fixture::Build(s));
    const std::string first = (in / "line07.sgy").string(), second = (in / "line07.segy").string();
    Clean(alone, {first});
    RecordingFrontEnd ui = Clean(work, {first, second});
    ASSERT_EQ(ui.results.size(), 2u);
    EXPECT_EQ(ui.results[0].status, FileStatus::Cleaned);
    EXPECT_EQ(ui.results[1].status, FileStatus::Failed);
    ASSERT_EQ(ui.failures.size(), 1u);
    EXPECT_EQ(ui.failures[0].first, second);
    EXPECT_EQ(ui.failures[0].second,
              "failed: its output line07_cln.sgy is the output of " + first + ", an earlier input of this run");
    EXPECT_EQ(ui.failureKinds, std::vector<FailureKind>{FailureKind::NameClash});
    EXPECT_FALSE(fs::exists(in / "line07_cln.sgy"));
    ASSERT_TRUE(fs::exists(work / "line07_cln.sgy"));
    const std::string bytes = fixture::ReadFile(work / "line07_cln.sgy");
    EXPECT_EQ(bytes, fixture::ReadFile(alone / "line07_cln.sgy"));
    EXPECT_EQ(bytes.substr(0, 10), "C 1 LINE 7"); // text converted by the reader
    EXPECT_EQ(bytes[3224], 0);                    // big-endian format code 5: the first file's
    EXPECT_EQ(bytes[3225], 5);
    EXPECT_EQ(bytes.size(), 3600u + 3 * (240 + 5 * 4));
    // Only the output file is left: no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

TEST(CleaningRun, BadFilesAreSkippedWithAReasonAndTheRunGoesOn) {
    TempDir dir;
    Recipe good;
    good.traces = fixture::Ramp(3, 4);
    fixture::WriteFile(dir / "good.sgy", fixture::Build(good));
    fixture::WriteFile(dir / "short.sgy", std::string(3599, 'C'));
    fixture::WriteFile(dir / "empty.sgy", "");
    Recipe fmt = good;
    fmt.format = 4;
    fixture::WriteFile(dir / "fmt4.sgy", fixture::Build(fmt));
    Recipe none = good;
    none.traces.clear();
    none.binarySamples = 4;
    fixture::WriteFile(dir / "header-only.sgy", fixture::Build(none));
    fs::create_directory(dir / "folder.sgy");
    struct Case {
        std::string name;
        std::string reason;
    } cases[] = {
        {"missing.sgy", "failed: cannot be opened: No such file or directory"},
        {"short.sgy", "failed: not a SEG-Y file (shorter than the 3600-byte file header)"},
        {"empty.sgy", "failed: not a SEG-Y file (shorter than the 3600-byte file header)"},
        {"fmt4.sgy", "failed: sample format code 4 is not supported"},
        {"header-only.sgy", "failed: no traces"},
        {"folder.sgy", "failed: cannot be opened: Is a directory"},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) paths.push_back((dir / c.name).string());
    paths.push_back((dir / "good.sgy").string());
    RecordingFrontEnd ui = Clean(dir, paths);
    ASSERT_EQ(ui.failures.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ui.failures[i].first, paths[i]);
        EXPECT_EQ(ui.failures[i].second, cases[i].reason);
        EXPECT_EQ(ui.failureKinds[i], FailureKind::NotCleanable) << cases[i].name;
        EXPECT_FALSE(fs::exists(dir / OutputName(cases[i].name))) << cases[i].name;
    }
    ASSERT_EQ(ui.cleaned.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "good_cln.sgy"));
    EXPECT_EQ(ui.chart.size(), 3u);
}

// An output that cannot be written, or an input that changes under the run,
// leaves no partial file and keeps an earlier output intact.
TEST(CleaningRun, FailedOutputsLeaveEarlierOutputsIntact) {
    TempDir dir;
    Recipe s;
    s.traces = fixture::Ramp(300, 4);
    const std::string input = (dir / "line.sgy").string();
    fixture::WriteFile(input, fixture::Build(s));
    fixture::WriteFile(dir / "line_cln.sgy", "earlier output");

    { // The input shrinks between the passes.
        RecordingFrontEnd ui;
        ui.chosen = {input};
        ui.onPump = [&](int pump) {
            if (pump == 3) fs::resize_file(input, 3600 + 150 * (240 + 16));
        };
        WorkingDirectory cd(dir.path());
        ui.Run();
        ASSERT_EQ(ui.failures.size(), 1u);
        EXPECT_EQ(ui.failures[0].second, "failed: cut short while it was read (80400 bytes, now 42000)");
        EXPECT_EQ(ui.failureKinds, std::vector<FailureKind>{FailureKind::Changed});
        EXPECT_EQ(fixture::ReadFile(dir / "line_cln.sgy"), "earlier output");
    }
    { // The output folder does not exist.
        RecordingFrontEnd ui;
        ui.chosen = {input};
        ui.Run({}, (dir / "missing").string());
        ASSERT_EQ(ui.failures.size(), 1u);
        EXPECT_NE(ui.failures[0].second.find("cannot be created"), std::string::npos);
        EXPECT_EQ(ui.failureKinds, std::vector<FailureKind>{FailureKind::OutputError});
    }
    if (geteuid() != 0) { // root writes anywhere
        fs::create_directory(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        RecordingFrontEnd ui;
        ui.chosen = {input};
        ui.Run({}, (dir / "ro").string());
        EXPECT_EQ(ui.failures.size(), 1u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2 + (geteuid() != 0));
}

TEST(CleaningRun, StopAtAPumpPointLeavesNoOutput) {
    // Little-endian too: the first pass hands its traces to a thread that
    // writes them ahead, and a stop halts it.
    for (bool bigEndian : {true, false})
        // Pumps 1-3: the first pass (traces 100, 200, 300); 4: the peaks; 5: the second pass.
        for (int stopAt : {1, 3, 4, 5}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + "-endian, stop at pump " + std::to_string(stopAt));
            TempDir dir;
            Recipe s;
            s.bigEndian = bigEndian;
            s.traces = fixture::Ramp(300, 4);
            fixture::WriteFile(dir / "a.sgy", fixture::Build(s));
            fixture::WriteFile(dir / "b.sgy", fixture::Build(s));
            RecordingFrontEnd ui;
            ui.chosen = {(dir / "a.sgy").string(), (dir / "b.sgy").string()};
            ui.onPump = [&](int pump) {
                if (pump == stopAt) ui.stop = true;
            };
            WorkingDirectory cd(dir.path());
            EXPECT_FALSE(ui.Run());
            EXPECT_EQ(ui.pumps, stopAt); // the second file is not started
            ASSERT_EQ(ui.results.size(), 1u);
            EXPECT_EQ(ui.results[0].status, FileStatus::Stopped);
            EXPECT_TRUE(ui.cleaned.empty());
            EXPECT_TRUE(ui.failures.empty()); // a stopped file is not a failed one
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
        }
}

// The written file keeps the permissions of a newly created file, though it
// was made as a private temporary file.
TEST(CleaningRun, OutputHasOrdinaryPermissions) {
    TempDir dir;
    Recipe s;
    s.traces = fixture::Ramp(2, 4);
    fixture::WriteFile(dir / "p.sgy", fixture::Build(s));
    const mode_t old = umask(022);
    Clean(dir, {(dir / "p.sgy").string()});
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((dir / "p_cln.sgy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

} // namespace

namespace {

// An output name that fits the file system (255 bytes) is written, however
// long: the temporary name beside it never makes it fail.
TEST(CleaningRun, LongestOutputNames) {
    for (size_t stem : {size_t{241}, size_t{246}}) {
        TempDir dir;
        const std::string name = std::string(stem, 'L') + ".sgy";
        fixture::WriteFile(dir / name, fixture::Build(PeaksFile({1, 2, 3})));
        RecordingFrontEnd ui = Clean(dir, {(dir / name).string()});
        ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
        const std::string out = std::string(stem, 'L') + "_cln.sgy";
        EXPECT_EQ(ReadOutput(dir / out).samples.size(), 3u) << out.size() << " bytes";
    }
}

} // namespace
