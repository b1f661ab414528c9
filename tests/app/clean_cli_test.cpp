/*
 * Runs the sondrel-clean executable through the shell in a fresh temporary folder and checks its
 * exit status and the exact text of its standard output and standard error. The survey files come
 * from SegyFixture recipes. Survey() gives seven ramp traces with one spike, and each test varies
 * it. One test runs CleaningRun through a RecordingFrontEnd in a second folder and requires
 * byte-identical output from the two front ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "RecordingFrontEnd.h"
#include "app/CleaningRun.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

// A status of -1 means the shell did not exit normally (WIFEXITED false).
struct Result {
    int status = -1;
    std::string out, err;
};

// Wraps s in single quotes for sh, and each embedded quote becomes '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q(1, '\'');
    for (char c : s) {
        if (c == '\'') q.append("'\\''");
        else q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

// Runs sondrel-clean in `cwd` with standard input and output not a terminal.
Result RunCli(const fs::path& cwd, const std::vector<std::string>& args) {
    // Output goes to dot-named files in cwd, which are read back and then removed. Later runs in
    // the same folder therefore start clean, and tests that list the folder never see these files.
    std::string cmd = "cd ";
    cmd.append(Quote(cwd.string())).append(" && ").append(Quote(SONDREL_CLEAN_BIN));
    for (const auto& a : args) cmd.append(" ").append(Quote(a));
    cmd.append(" > ").append(Quote((cwd / ".out").string()));
    cmd.append(" 2> ").append(Quote((cwd / ".err").string())).append(" < /dev/null");
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = fixture::ReadFile(cwd / ".out");
    r.err = fixture::ReadFile(cwd / ".err");
    fs::remove(cwd / ".out");
    fs::remove(cwd / ".err");
    return r;
}

// Ramp values run from -25 to 24, so every trace peaks at 25 and the median peak is 25. The 1e6
// sample makes trace 4 the one zeroed trace.
Recipe Survey() {
    Recipe s;
    s.format = kFormatIbmFloat;
    s.traces = fixture::Ramp(7, 20);
    s.traces[4][3] = 1e6; // one spike trace
    return s;
}

// A usage error exits with status 2. inOut and inErr are checked as substrings; an empty one
// always matches, because find("") returns 0.
TEST(CleanCli, UsageErrorsHelpAndVersion) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string inOut, inErr;
    } cases[] = {
        {{"--help"}, 0, "Usage: sondrel-clean", ""},
        {{"--version"}, 0, "sondrel-clean ", ""},
        {{}, 2, "", "FILE is required"},
        {{"--factor", "-1", "x.sgy"}, 2, "", "--factor"},
        {{"--factor", "abc", "x.sgy"}, 2, "", "--factor"},
        {{"-o", (dir / "nowhere").string(), "x.sgy"}, 2, "", "nowhere"},
        {{"--bogus", "x.sgy"}, 2, "", "--bogus"},
    };
    for (const auto& c : cases) {
        const Result r = RunCli(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "(none)" : c.args[0]) << ": " << r.err;
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
}

// The unreadable file only sets the exit status to 1; the files after it are still cleaned. With
// -o, outputs go into that folder and none is left beside the inputs.
TEST(CleanCli, CleansASurveyAndReportsEachFile) {
    TempDir dir;
    fixture::WriteFile(dir / "line01.sgy", fixture::Build(Survey()));
    fixture::WriteFile(dir / "broken.sgy", "not seg-y at all");
    fixture::WriteFile(dir / "line02.sgy", fixture::Build(Survey()));
    fs::create_directory(dir / "out");
    const Result r =
        RunCli(dir.path(), {"-o", "out", "line01.sgy", "broken.sgy", "line02.sgy"});
    EXPECT_EQ(r.status, 1); // one file failed
    EXPECT_EQ(r.out,
              "line01.sgy: 7 traces read, median peak 25, 1 zeroed -> out/line01_cln.sgy\n"
              "line02.sgy: 7 traces read, median peak 25, 1 zeroed -> out/line02_cln.sgy\n");
    EXPECT_EQ(r.err, "sondrel-clean: broken.sgy: skipped: not a SEG-Y file (shorter than the 3600-byte file header)\n");
    EXPECT_TRUE(fs::exists(dir / "out/line01_cln.sgy"));
    EXPECT_FALSE(fs::exists(dir / "out/broken_cln.sgy"));
    EXPECT_FALSE(fs::exists(dir / "line01_cln.sgy"));

    // Without -o, the output is written into the working folder.
    const Result ok = RunCli(dir.path(), {"line01.sgy"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(ok.err.empty()) << ok.err; // no progress when stderr is not a terminal
    EXPECT_TRUE(fs::exists(dir / "line01_cln.sgy"));
}

// Same run, same bytes: the cleaner's output equals the run's output through
// another front end, with the navigation fix off by default and on request.
TEST(CleanCli, SameBytesAsTheWindowRun) {
    // Both settings are run, each in fresh folders, so no output from the first pass can leak into
    // the second.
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
            CleaningRun(ui).Run();
        }
        const std::string a = fixture::ReadFile(cli / "s_cln.sgy");
        EXPECT_EQ(a, fixture::ReadFile(window / "s_cln.sgy"));
        // Trace 0's coordinate scalar (-10 in the input), big-endian at 3600 + 70.
        EXPECT_EQ(static_cast<unsigned char>(a[3600 + 71]), navFix ? 10 : 0xF6);
    }
}

// The peaks are 25 five times, then 100 and 1e6, so the median is 25. A factor of 3 gives a
// threshold of 75, which zeroes both the 100 trace and the spike trace.
TEST(CleanCli, FactorSetsTheThreshold) {
    TempDir dir;
    Recipe s = Survey();
    s.traces[2][0] = 100; // peak 100 = 4 x the median of 25
    fixture::WriteFile(dir / "f.sgy", fixture::Build(s));
    const Result r = RunCli(dir.path(), {"--factor", "3", "f.sgy"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("2 zeroed"), std::string::npos) << r.out;
}

} // namespace

namespace {

// Both inputs are named data.sgy, so both map to data_cln.sgy in the working folder. The second
// input has six traces, so if it had overwritten the first output the bytes would differ.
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
    EXPECT_EQ(r.err, "sondrel-clean: line02/data.sgy: skipped: its output data_cln.sgy was already written from "
                     "line01/data.sgy in this run\n");
    EXPECT_NE(r.out.find("line01/data.sgy: 7 traces read"), std::string::npos) << r.out;
    // The first output stands, byte for byte what cleaning line01 alone gives.
    const std::string first = fixture::ReadFile(dir / "data_cln.sgy");
    fs::remove(dir / "data_cln.sgy");
    ASSERT_EQ(RunCli(dir.path(), {"line01/data.sgy"}).status, 0);
    EXPECT_EQ(first, fixture::ReadFile(dir / "data_cln.sgy"));
}

// Warnings and notes of a cleaned file go to standard error, after its
// summary line; the exit status stays 0.
TEST(CleanCli, WarningsOnStandardError) {
    // Three of the five traces are all zero, so the median peak is 0 and nothing can exceed the
    // threshold. The scalar -1000 triggers the navigation warning when --nav-fix is given.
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
    // --no-nav-fix must behave exactly like the default.
    const Result explicitOff = RunCli(dir.path(), {"--no-nav-fix", "dead.sgy"});
    EXPECT_EQ(explicitOff.err, plain.err);
}

} // namespace
