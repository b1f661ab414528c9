// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaner's outputs as temporary files, where a user meets what is
// unusual about them: a folder that cannot be synced once the output has
// its name, a file system without unnamed files (exFAT over FUSE) where two
// runs work side by side, a system without /proc (a container, a chroot),
// and the permissions a hidden named output gets.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "helpers/ExfatMount.h"
#include "helpers/SpikeLines.h"
#include "helpers/WatchedCleaner.h"
#include "run/TemporaryOutput.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Ending;
using fixture::ExfatMount;
using fixture::Recipe;
using fixture::TempDir;
using fixture::WatchedCleaner;

using fixture::ShortLine;

// A line the cleaner is at work on for a while (some 40 MB).
std::string LongLine() {
    Recipe s;
    s.traces = fixture::Ramp(40000, 250);
    s.traces[1500][7] = 1e6;
    return fixture::Build(s);
}

std::vector<std::string> Hidden(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".sondrel-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LeftoverNote(const std::string& path) {
    return "sondrel-clean: note: " + path +
           ": a temporary file left by an earlier run that was killed; Sondrel removes only its own\n";
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A folder that cannot be synced once the output has its name (only the
// folder's fsync fails: the data goes by fdatasync): the file fails, saying
// so, but the name holds the whole new output, never nothing, even where it
// replaced an older one.
TEST(OutputFolderSync, AFailedFolderSyncLeavesTheStoredOutputUnderItsName) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    ExfatMount exfat;
    struct Row {
        const char* what;
        bool onExfat;
        bool earlierOutput;
    } rows[] = {
        {"replacing an older output", false, true},
        {"a name that was free", false, false},
        {"replacing on exFAT (a hidden named file)", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.onExfat && !exfat.Why().empty()) {
            std::printf("row \"%s\" left out: %s\n", row.what, exfat.Why().c_str());
            continue;
        }
        TempDir dir;
        const std::string input = ShortLine();
        fixture::WriteFile(dir / "a.sgy", input);
        fs::create_directory(dir / "ref");
        const fs::path out = row.onExfat ? exfat / "out" : dir / "out";
        fs::create_directory(out);
        const Ending ref = fixture::RunWatched(dir.path(), {{"-o", "ref", "a.sgy"}});
        ASSERT_EQ(ref.status, 0) << ref.err;
        const std::string given = row.onExfat ? out.string() : "out";
        // An earlier run's output, with its record of what made it.
        if (row.earlierOutput) {
            ASSERT_EQ(fixture::RunWatched(dir.path(), {{"-o", given, "a.sgy"}}).status, 0);
        }

        const Ending e =
            fixture::RunWatched(dir.path(), {{"-o", given, "a.sgy"}, fixture::UnderStrace({"fsync:error=EIO"})});
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_EQ(e.err, "sondrel-clean: a.sgy: failed: output " + given +
                             "/a_cln.sgy is stored but its folder cannot be synced: Input/output error\n");
        EXPECT_EQ(fixture::ReadFile(out / "a_cln.sgy"), fixture::ReadFile(dir / "ref/a_cln.sgy"));
        EXPECT_EQ(Hidden(out), std::vector<std::string>{});
        EXPECT_EQ(fixture::ReadFile(dir / "a.sgy"), input);
        // Whole as it is, the output was never reported as stored: a resumed
        // run does not take it as done (an earlier output's record describes
        // the file it replaced), and cleans it again.
        const Ending resumed = fixture::RunWatched(dir.path(), {{"--skip-existing", "-o", given, "a.sgy"}});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(resumed.out.find("skipped"), std::string::npos) << resumed.out;
        EXPECT_NE(resumed.err.find("note: its output " + given + "/a_cln.sgy is not taken as done ("),
                  std::string::npos)
            << resumed.err;
        EXPECT_EQ(fixture::ReadFile(out / "a_cln.sgy"), fixture::ReadFile(dir / "ref/a_cln.sgy"));
        fs::remove_all(out);
    }
}

// Two runs into one folder of a file system without unnamed files: each
// one's hidden file is locked while it works, so neither names the other's
// as left by a killed run; a hidden file nobody holds is named, by both.
TEST(OutputFallback, TwoRunsSideBySideNameNoLiveFileAsALeftover) {
    ExfatMount exfat("256M");
    if (!exfat.Why().empty()) GTEST_SKIP() << exfat.Why();
    TempDir dir;
    fixture::WriteFile(dir / "long.sgy", LongLine());
    fixture::WriteFile(dir / "b.sgy", ShortLine());
    const fs::path out = exfat / "out";
    fs::create_directory(out);
    fixture::WriteFile(out / ".sondrel-abc", "half an output");
    const std::string stale = LeftoverNote(out.string() + "/.sondrel-abc");

    WatchedCleaner first(dir.path(), {{"-o", out.string(), "long.sgy"}});
    // Held still while its hidden file stands, for the second run to meet.
    // (Its output's temporary, not the record it writes once the output has
    // its name.) Only once the file is locked: the run takes the lock just
    // after it creates the file, and stopped between the two it would hold
    // nothing.
    ASSERT_TRUE(first.WaitUntil([&] {
        return Hidden(out).size() == 2 && sondrel::TemporaryOutput::Leftovers(out.string()).size() == 1 &&
               !fs::exists(out / "long_cln.sgy");
    })) << "the first run's file never appeared";
    first.Signal(SIGSTOP);
    const std::vector<std::string> during = Hidden(out);
    const Ending second = fixture::RunWatched(dir.path(), {{"-o", out.string(), "b.sgy"}});
    first.Signal(SIGCONT);
    const Ending e = first.Wait();

    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, stale);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, stale);
    EXPECT_TRUE(fs::exists(out / "long_cln.sgy"));
    EXPECT_TRUE(fs::exists(out / "b_cln.sgy"));
    // The stale file is named, never removed; the runs' own are gone.
    EXPECT_EQ(Hidden(out), std::vector<std::string>{".sondrel-abc"});
    EXPECT_EQ(fixture::ReadFile(out / ".sondrel-abc"), "half an output");
}

// The cleaner in a mount namespace where /proc is not mounted.
std::vector<std::string> WithoutProc() {
    return {"unshare", "-m", "sh", "-c", "umount -l /proc && test ! -e /proc/self && exec \"$0\" \"$@\""};
}

std::string WhyNotWithoutProc() {
    if (geteuid() != 0) return "a mount namespace without /proc needs root";
    if (kSanitized) return "the sanitizers' runtime needs /proc (its leak checker reads /proc/PID/task at the end)";
    return "";
}

// Without /proc the outputs, the report and an output on a file system
// without unnamed files are made as they are with it, byte for byte.
TEST(OutputWithoutProc, ARunCleansItsFilesAsWithProc) {
    if (const std::string why = WhyNotWithoutProc(); !why.empty()) GTEST_SKIP() << why;
    ExfatMount exfat;
    struct Row {
        const char* what;
        std::vector<std::string> args; // OUT stands for the output folder
        bool onExfat = false;
        bool earlierOutput = false;
        const char* report = nullptr; // the report's name in the output folder
    } rows[] = {
        {"outputs to a folder", {"-o", "OUT", "a.sgy", "b.sgy"}},
        {"replacing older outputs", {"-o", "OUT", "a.sgy", "b.sgy"}, false, true},
        {"with a report", {"-o", "OUT", "--report", "OUT/qc.csv", "a.sgy", "b.sgy"}, false, false, "qc.csv"},
        {"to exFAT (hidden named files)", {"-o", "OUT", "a.sgy", "b.sgy"}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.onExfat && !exfat.Why().empty()) {
            std::printf("row \"%s\" left out: %s\n", row.what, exfat.Why().c_str());
            continue;
        }
        TempDir dir;
        fixture::WriteFile(dir / "a.sgy", ShortLine());
        fixture::WriteFile(dir / "b.sgy", ShortLine(3));
        Ending runs[2];
        fs::path outs[2];
        for (int withoutProc = 0; withoutProc < 2; ++withoutProc) {
            outs[withoutProc] = (row.onExfat ? exfat.path() : dir.path()) / ("out" + std::to_string(withoutProc));
            fs::create_directory(outs[withoutProc]);
            if (row.earlierOutput) fixture::WriteFile(outs[withoutProc] / "a_cln.sgy", "an earlier output");
            std::vector<std::string> args = row.args;
            for (std::string& a : args) {
                if (a.rfind("OUT", 0) == 0) a = outs[withoutProc].string() + a.substr(3);
            }
            runs[withoutProc] =
                fixture::RunWatched(dir.path(), {args, withoutProc == 1 ? WithoutProc() : std::vector<std::string>{}});
        }
        EXPECT_EQ(runs[0].status, 0) << runs[0].err;
        EXPECT_EQ(runs[1].status, 0) << runs[1].err;
        EXPECT_EQ(runs[1].err, "");
        for (const char* name : {"a_cln.sgy", "b_cln.sgy"}) {
            EXPECT_EQ(fixture::ReadFile(outs[1] / name), fixture::ReadFile(outs[0] / name)) << name;
        }
        if (row.report != nullptr) {
            EXPECT_EQ(fixture::ReadFile(outs[1] / row.report), fixture::ReadFile(outs[0] / row.report));
        }
        EXPECT_EQ(Hidden(outs[1]), std::vector<std::string>{});
        for (const fs::path& o : outs) fs::remove_all(o);
    }
}

// --plot finds its helper beside the cleaner without /proc too (where the
// helper is built, the chart is drawn; where it is not, the folders looked
// in are the cleaner's own).
TEST(OutputWithoutProc, PlotFindsItsHelperBesideTheCleaner) {
    if (const std::string why = WhyNotWithoutProc(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", ShortLine());
    fs::create_directory(dir / "charts");
    const Ending e = fixture::RunWatched(dir.path(), {{"--plot", "charts", "a.sgy"}, WithoutProc()});
    const std::string bin = fs::canonical(SONDREL_CLEAN_BIN).parent_path().string();
    const std::string helper = bin + "/sondrel-plot";
    const std::string installed = bin + "/../libexec/sondrel/sondrel-plot";
    if (access(helper.c_str(), X_OK) == 0 || access(installed.c_str(), X_OK) == 0) {
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_TRUE(fs::exists(dir / "charts/a_peaks.png"));
    } else {
        EXPECT_EQ(e.err, "sondrel-clean: --plot needs sondrel-plot, which is in neither " + bin + "/ nor " + bin +
                             "/../libexec/sondrel/\n");
    }
}

// An output made as a hidden named file (here the unnamed file is refused,
// as a file system without them refuses it) gets the permissions of any new
// file: 0666 less the umask.
TEST(OutputFallback, AHiddenNamedOutputGetsTheUmasksPermissions) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        mode_t umask;
        mode_t mode;
    } rows[] = {{0, 0666}, {002, 0664}, {022, 0644}, {027, 0640}, {077, 0600}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.umask);
        TempDir dir;
        fixture::WriteFile(dir / "a.sgy", ShortLine());
        fs::create_directory(dir / "out");
        const std::string log = (dir / "strace.log").string();
        // Each thread counts its own calls on the folder: the main thread's
        // first is its look for leftovers (which then finds none), the
        // worker's first the unnamed file.
        const std::vector<std::string> strace = {"strace",
                                                 "-f",
                                                 "-qq",
                                                 "-o",
                                                 log,
                                                 "-P",
                                                 "out",
                                                 "-e",
                                                 "trace=openat",
                                                 "-e",
                                                 "inject=openat:error=EOPNOTSUPP:when=1"};
        const mode_t old = umask(row.umask);
        const Ending e = fixture::RunWatched(dir.path(), {{"-o", "out", "a.sgy"}, strace});
        umask(old);
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_NE(fixture::ReadFile(log).find("O_TMPFILE, 0666) = -1 EOPNOTSUPP"), std::string::npos)
            << "the unnamed file was not refused: " << fixture::ReadFile(log);
        struct stat st {};
        ASSERT_EQ(stat((dir / "out/a_cln.sgy").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(Hidden(dir / "out"), std::vector<std::string>{});
    }
}

} // namespace

namespace {

// On a drive that folds case, two outputs that the plan holds apart
// ("Line_cln.sgy", "line_cln.sgy") are one name: the second finds it taken
// when it would take it, and fails as a clash; the first stays as written.
TEST(OutputNaming, ANameThatFoldsIntoAnotherIsAClashNotALoss) {
    ExfatMount exfat;
    if (!exfat.Why().empty()) GTEST_SKIP() << exfat.Why();
    TempDir dir;
    fs::create_directory(dir / "in");
    fixture::WriteFile(dir / "in/Line.sgy", ShortLine(0));
    fixture::WriteFile(dir / "in/line.sgy", ShortLine(1));
    fs::create_directory(dir / "ref");
    ASSERT_EQ(fixture::RunWatched(dir.path(), {{"-o", "ref", "in/Line.sgy"}}).status, 0);
    const fs::path out = exfat / "out";
    fs::create_directory(out);

    const Ending e = fixture::RunWatched(dir.path(), {{"-o", out.string(), "in/Line.sgy", "in/line.sgy"}});
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_EQ(e.out, "in/Line.sgy: 21 traces read, median peak 24, 1 zeroed -> " + out.string() + "/Line_cln.sgy\n");
    EXPECT_EQ(e.err, "sondrel-clean: in/line.sgy: failed: its output " + out.string() +
                         "/line_cln.sgy was taken by another file after the run was planned (a drive that folds case "
                         "takes names that differ only in case as one)\n");
    EXPECT_EQ(fixture::ReadFile(out / "Line_cln.sgy"), fixture::ReadFile(dir / "ref/Line_cln.sgy"));
    EXPECT_EQ(Hidden(out), std::vector<std::string>{});
}

} // namespace
