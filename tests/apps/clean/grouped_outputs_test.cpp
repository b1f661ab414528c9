// SPDX-License-Identifier: GPL-3.0-or-later
// A durable batch stores and names its outputs in groups. Met as a user
// meets it: a sync that fails for one member (an I/O error, a disk that
// turns out full when the data goes out) fails that file only, with its
// reason, and the others are named; a stop while a group is being stored
// names nothing and reports nothing; every file is reported once, in the
// order of the list, whatever the number of jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/SpikeLines.h"
#include "helpers/WatchedCleaner.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Ending;
using fixture::TempDir;
using fixture::WatchedCleaner;

// Every name in a folder, hidden ones (records, temporary files) included.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Lines named by the letters given, each a little different, and their
// outputs as a run without syncs writes them into ref/. Its summary line
// for each, as a run into out/ prints it.
std::map<char, std::string> MakeLines(const fs::path& dir, const std::string& letters) {
    fs::create_directory(dir / "ref");
    std::vector<std::string> args = {"--no-sync", "-o", "ref"};
    for (size_t k = 0; k < letters.size(); ++k) {
        const std::string name = std::string(1, letters[k]) + ".sgy";
        fixture::WriteFile(dir / name, fixture::ShortLine(static_cast<int>(k)));
        args.push_back(name);
    }
    const Ending e = fixture::RunWatched(dir, {args});
    EXPECT_EQ(e.status, 0) << e.err;
    std::map<char, std::string> lines;
    std::istringstream out(e.out);
    for (std::string line; std::getline(out, line);) {
        const size_t to = line.find("-> ref/");
        if (to != std::string::npos) line.replace(to, 7, "-> out/");
        lines[line[0]] = line + "\n";
    }
    return lines;
}

// One fdatasync of the batch fails. With one job the outputs go to the
// disk in the order of the list, each followed by its record (the thread
// that stores them makes every fdatasync of the run): the third call is
// b's output, the fourth b's record, the fifth c's output.
TEST(GroupedOutputs, AFailedSyncFailsThatFileOnly) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        const char* what;
        const char* inject;
        int status;
        std::string err;
        std::string failed; // the letter of the file that failed ("" none)
    };
    const std::vector<Row> rows = {
        {"an I/O error storing an output", "fdatasync:error=EIO:when=3", 1,
         "sondrel-clean: b.sgy: failed: output out/b_cln.sgy cannot be stored: Input/output error\n", "b"},
        {"a disk found full as an output's data goes out", "fdatasync:error=ENOSPC:when=5", 1,
         "sondrel-clean: c.sgy: failed: output out/c_cln.sgy cannot be stored: No space left on device\n", "c"},
        {"an I/O error storing a record", "fdatasync:error=EIO:when=4", 0,
         "sondrel-clean: b.sgy: warning: its record out/.b_cln.sgy.sondrel cannot be written (cannot be stored: "
         "Input/output error): --skip-existing will clean it again\n",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::map<char, std::string> lines = MakeLines(dir.path(), "abcd");
        fs::create_directory(dir / "out");
        const Ending e = fixture::RunWatched(dir.path(), {{"-j", "1", "-o", "out", "a.sgy", "b.sgy", "c.sgy", "d.sgy"},
                                                          fixture::UnderStrace({row.inject})});
        EXPECT_EQ(e.status, row.status) << e.err;
        EXPECT_EQ(e.err, row.err);
        std::string out;
        std::vector<std::string> names;
        for (const char letter : std::string("abcd")) {
            const std::string l(1, letter);
            if (l == row.failed) continue;
            out += lines.at(letter);
            names.push_back(l + "_cln.sgy");
            if (row.failed.empty() && l == "b") continue; // its record failed
            names.push_back("." + l + "_cln.sgy.sondrel");
            // The others as a run without the fault writes them.
            EXPECT_EQ(fixture::ReadFile(dir / "out" / (l + "_cln.sgy")),
                      fixture::ReadFile(dir / "ref" / (l + "_cln.sgy")));
        }
        EXPECT_EQ(e.out, out);
        std::sort(names.begin(), names.end());
        // Nothing of the failed file, no temporary file.
        EXPECT_EQ(Names(dir / "out"), names);
    }
}

// The cleaner under strace runs as strace's child: the signal goes to it,
// as Ctrl-C in a terminal reaches it. (strace starts children of its own
// too, for a moment, to try the kernel's tracing: they are not the
// cleaner.) -1 until it is running.
pid_t CleanerUnder(pid_t strace) {
    std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
    for (pid_t child; children >> child;) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == fs::path(SONDREL_CLEAN_BIN)) {
            return child;
        }
    }
    return -1;
}

// How many files without a name a process holds open in `folder` (shown in
// /proc/PID/fd as "FOLDER/#INODE (deleted)").
int UnnamedFilesOf(pid_t pid, const fs::path& folder) {
    const std::string prefix = fs::canonical(folder).string() + "/#";
    int count = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string link = fs::read_symlink(e.path(), ec).string();
        if (!ec && link.rfind(prefix, 0) == 0 && link.size() > 10 &&
            link.compare(link.size() - 10, 10, " (deleted)") == 0) {
            ++count;
        }
    }
    return count;
}

// Ctrl-C or SIGTERM while a group's data is being stored (each fdatasync
// held up a second by strace): the files cleaned meanwhile wait for their
// group, the stop names none of them, reports none, and leaves nothing in
// the output folder; the cleaner dies by the signal.
TEST(GroupedOutputs, AStopWhileAGroupIsStoredNamesNothing) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        for (const char* name : {"a.sgy", "b.sgy", "c.sgy"}) fixture::WriteFile(dir / name, fixture::ShortLine());
        fs::create_directory(dir / "out");
        WatchedCleaner cleaner(dir.path(), {{"-o", "out", "a.sgy", "b.sgy", "c.sgy"},
                                            fixture::UnderStrace({"fdatasync:delay_enter=1000000"})});
        // Every output and record made, none named: the first group is
        // being stored.
        pid_t child = -1;
        ASSERT_TRUE(cleaner.WaitUntil([&] {
            child = CleanerUnder(cleaner.Pid());
            return child > 0 && UnnamedFilesOf(child, dir / "out") == 6;
        })) << "the cleaner was never seen with its outputs waiting";
        kill(child, signal);
        const Ending e = cleaner.Wait();
        EXPECT_EQ(e.signal, signal) << "exit status " << e.status << ": " << e.err;
        EXPECT_EQ(e.out, "");
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{});
    }
}

// Each file once, in the order of the list, on standard output, in JSON
// and in the report, with one job or two; the outputs as a run without
// syncs writes them.
TEST(GroupedOutputs, EachFileIsReportedOnceInTheOrderOfTheList) {
    const std::string letters = "abcdefgh";
    TempDir dir;
    MakeLines(dir.path(), letters);
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        std::vector<std::string> args = {"--json", "-j", jobs, "-o", "out", "--report", "out/qc.csv"};
        for (const char letter : letters) args.push_back(std::string(1, letter) + ".sgy");
        const Ending e = fixture::RunWatched(dir.path(), {args});
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.err, "");
        std::vector<std::string> inputs;
        std::istringstream lines(e.out);
        for (std::string line; std::getline(lines, line);) {
            const auto j = nlohmann::json::parse(line);
            EXPECT_EQ(j["status"], "cleaned") << line;
            inputs.push_back(j["input"]);
        }
        std::vector<std::string> expected;
        for (const char letter : letters) expected.push_back(std::string(1, letter) + ".sgy");
        EXPECT_EQ(inputs, expected);
        // One zeroed trace a line: a row each, in the same order.
        const std::string report = fixture::ReadFile(dir / "out/qc.csv");
        size_t at = 0;
        for (const std::string& input : expected) {
            const size_t found = report.find(input + ",", at);
            ASSERT_NE(found, std::string::npos) << input << " not in its place in the report:\n" << report;
            EXPECT_EQ(report.find(input + ",", found + 1), std::string::npos) << input << " twice";
            at = found;
        }
        for (const char letter : letters) {
            const std::string name = std::string(1, letter) + "_cln.sgy";
            EXPECT_EQ(fixture::ReadFile(dir / "out" / name), fixture::ReadFile(dir / "ref" / name));
        }
    }
}

} // namespace

namespace {

// A batch of small lines at -j 1, each cleaned in a moment: the lines
// finished close together are stored and named as one group, whose folder
// is synced once, not one file at a time (a sync of the folder for each
// output and each record: 48 for 24 lines).
TEST(GroupedOutputs, LinesFinishedCloseTogetherShareTheirFolderSyncs) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    fs::create_directory(dir / "out");
    std::vector<std::string> args = {"-j", "1", "-o", "out"};
    constexpr int kLines = 24;
    for (int k = 0; k < kLines; ++k) {
        const std::string name = "line" + std::to_string(k) + ".sgy";
        fixture::WriteFile(dir / name, fixture::ShortLine(k % 5));
        args.push_back(name);
    }
    const std::string trace = (dir / "syscalls").string();
    const Ending e =
        fixture::RunWatched(dir.path(), {args, {"strace", "-f", "-qq", "-e", "trace=fsync,fdatasync", "-o", trace}});
    ASSERT_EQ(e.status, 0) << e.err;
    int outputs = 0;
    for (const auto& f : fs::directory_iterator(dir / "out")) outputs += f.path().extension() == ".sgy" ? 1 : 0;
    EXPECT_EQ(outputs, kLines);
    int folderSyncs = 0, dataSyncs = 0;
    std::istringstream calls(fixture::ReadFile(trace));
    for (std::string line; std::getline(calls, line);) {
        if (line.find("fsync(") != std::string::npos) ++folderSyncs;
        if (line.find("fdatasync(") != std::string::npos) ++dataSyncs;
    }
    EXPECT_EQ(dataSyncs, 2 * kLines); // each output and each record stored
    EXPECT_GE(folderSyncs, 2);
    EXPECT_LT(folderSyncs, kLines) << "the folder synced for each file";
}

// Under a low limit of open files (ulimit -n 40) the outputs waiting for
// their group hold no more than it leaves room for: a batch of many lines
// is cleaned whole, as one line at a time would be.
TEST(GroupedOutputs, ALowLimitOfOpenFilesIsRespected) {
    TempDir dir;
    fs::create_directory(dir / "out");
    std::vector<std::string> args = {"-o", "out"};
    for (int k = 0; k < 60; ++k) {
        const std::string name = "line" + std::to_string(k) + ".sgy";
        fixture::WriteFile(dir / name, fixture::ShortLine(k % 5));
        args.push_back(name);
    }
    const Ending e = fixture::RunWatched(dir.path(), {args, {"sh", "-c", "ulimit -n 40 && exec \"$0\" \"$@\""}});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "");
    int outputs = 0;
    for (const auto& f : fs::directory_iterator(dir / "out")) outputs += f.path().extension() == ".sgy" ? 1 : 0;
    EXPECT_EQ(outputs, 60);
}

} // namespace
