// SPDX-License-Identifier: GPL-3.0-or-later
// Faults as a user meets them, through the command-line cleaner run as a
// process: an output that would replace an input, a stop signal or kill -9
// in the middle of a file, a pipe closed under the cleaner, system calls
// that fail (injected by strace), a full device as standard output, a disk
// that fills up, a batch resumed after it was stopped. Each time the cleaner
// says what happened in the words it promises, ends with the status it
// promises, and leaves no temporary file and nothing incomplete under a
// final name; the inputs stay as they were, byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/SpikeLines.h"
#include "helpers/WatchedCleaner.h"
#include "run/Provenance.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Ending;
using fixture::Launch;
using fixture::Recipe;
using fixture::TempDir;
using fixture::WatchedCleaner;

using fixture::ShortLine;

// 2000 traces of 200 samples, one a spike: 2 MB, more than the writer's
// buffer of 1 MiB, so that the output is written in several calls.
std::string MidLine() {
    Recipe s;
    s.traces = fixture::Ramp(2000, 200);
    s.traces[1500][7] = 1e6;
    return fixture::Build(s);
}

// MidLine stored little-endian: its traces are converted in the first pass
// and written ahead on a thread of the output's (pwrite).
std::string MidLineLittleEndian() {
    Recipe s;
    s.bigEndian = false;
    s.traces = fixture::Ramp(2000, 200);
    s.traces[1500][7] = 1e6;
    return fixture::Build(s);
}

// A build with AddressSanitizer, whose runtime makes system calls of its own
// (writes among them) in the middle of the cleaner's.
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

constexpr uint64_t kFnvStart = 14695981039346656037ull;

uint64_t Fnv(uint64_t h, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t HashOf(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> chunk(size_t{1} << 20);
    uint64_t h = kFnvStart;
    while (f.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || f.gcount() > 0) {
        h = Fnv(h, chunk.data(), static_cast<size_t>(f.gcount()));
    }
    return h;
}

struct LongLine {
    uint64_t hash = kFnvStart;
    uintmax_t bytes = 0;
};

// A line long enough that the cleaner is still at work on it well after its
// output was created (40000 traces of 1000 samples are some 170 MB): a
// signal sent as soon as the output is seen lands in the middle of the file.
// One trace in 10000 is a spike, so the report has rows for it.
LongLine WriteLongLine(const fs::path& path, int traces = 40000) {
    constexpr int kSamples = 1000;
    Recipe s;
    s.traces = fixture::Ramp(1, kSamples);
    s.traces.push_back(s.traces[0]);
    s.traces[1][3] = 1e6;
    const std::string built = fixture::Build(s);
    const size_t traceBytes = 240 + 4 * kSamples;
    const std::string header = built.substr(0, 3600);
    const std::string plain = built.substr(3600, traceBytes), spike = built.substr(3600 + traceBytes, traceBytes);
    LongLine line;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    auto put = [&](const std::string& bytes) {
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        line.hash = Fnv(line.hash, bytes.data(), bytes.size());
        line.bytes += bytes.size();
    };
    put(header);
    for (int k = 0; k < traces; ++k) put(k % 10000 == 5000 ? spike : plain);
    return line;
}

// Everything under `root` as it stands: for each entry (its path relative to
// root) its kind and what it holds, a file's bytes (a big file's hash), a
// link's target. Two trees are equal when nothing was added, removed,
// replaced or changed.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        if (fixture::IsOutputRecord(p.filename().string())) continue;
        const fs::file_status st = it->symlink_status();
        std::string what;
        if (fs::is_symlink(st)) what = "link to " + fs::read_symlink(p).string();
        else if (fs::is_directory(st)) what = "folder";
        else if (fs::is_fifo(st)) what = "fifo";
        else if (!fs::is_regular_file(st)) what = "something else";
        else if (fs::file_size(p) > (uintmax_t{1} << 20)) what = "file hashed " + std::to_string(HashOf(p));
        else what = "file " + fixture::ReadFile(p);
        tree[fs::relative(p, root).string()] = what;
    }
    return tree;
}

// The names in a folder, in order, each after a space.
std::string Names(const fs::path& folder) {
    std::set<std::string> sorted;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!fixture::IsOutputRecord(e.path().filename().string())) sorted.insert(e.path().filename().string());
    }
    std::string names;
    for (const std::string& n : sorted) names += " " + n;
    return names.empty() ? " (nothing)" : names;
}

Ending Clean(const fs::path& cwd, std::vector<std::string> args) { return fixture::RunWatched(cwd, {std::move(args)}); }

// What cleaning these bytes gives, alone, in a folder of their own.
std::string CleanedAlone(const std::string& input) {
    TempDir t;
    fixture::WriteFile(t / "x.sgy", input);
    const Ending e = Clean(t.path(), {"--no-sync", "x.sgy"});
    EXPECT_EQ(e.status, 0) << e.err;
    return fixture::ReadFile(t / "x_cln.sgy");
}

// An output that would replace an input of the run, through any of its
// names, or a path that is not a regular file, is refused before anything is
// written: the file fails with the reason, nothing at the output path
// changes (the input least of all), and the rest of the batch is cleaned.
// In the order a.sgy, a_cln.sgy a late check would already have written
// a.sgy's output over the input a_cln.sgy before reading it.
TEST(FaultNameClash, RefusedBeforeAnythingIsWrittenAndTheBatchGoesOn) {
    struct Row {
        std::string what;
        // Adds the row's files to in/g.sgy (a plain input) and the folders in/ and out/.
        std::function<void(const fs::path&)> make;
        std::vector<std::string> args;
        std::string err;
        std::map<std::string, std::string> made; // output, as the cleaner names it -> the input it is cleaned from
    };
    auto plainAndOutputNamed = [](const fs::path& d) {
        fixture::WriteFile(d / "a.sgy", ShortLine(0));
        fixture::WriteFile(d / "a_cln.sgy", ShortLine(2));
    };
    auto refused = [](const std::string& input, const std::string& why) {
        return "sondrel-clean: " + input + ": failed: " + why + "\n";
    };
    const std::string notRegular = refused("in/d.sgy", "its output out/d_cln.sgy exists and is not a regular file");
    const std::vector<Row> rows = {
        {"an input named as the output, listed after it",
         plainAndOutputNamed,
         {"-o", ".", "a.sgy", "a_cln.sgy", "in/g.sgy"},
         refused("a.sgy", "its output ./a_cln.sgy would replace a_cln.sgy, an input of this run"),
         {{"./a_cln_cln.sgy", "a_cln.sgy"}, {"./g_cln.sgy", "in/g.sgy"}}},
        {"an input named as the output, listed before it",
         plainAndOutputNamed,
         {"-o", ".", "a_cln.sgy", "a.sgy", "in/g.sgy"},
         refused("a.sgy", "its output ./a_cln.sgy would replace a_cln.sgy, an input of this run"),
         {{"./a_cln_cln.sgy", "a_cln.sgy"}, {"./g_cln.sgy", "in/g.sgy"}}},
        {"an input named as the output, in the current folder",
         plainAndOutputNamed,
         {"a.sgy", "a_cln.sgy", "in/g.sgy"},
         refused("a.sgy", "its output a_cln.sgy would replace a_cln.sgy, an input of this run"),
         {{"a_cln_cln.sgy", "a_cln.sgy"}, {"g_cln.sgy", "in/g.sgy"}}},
        {"an input that is a symbolic link to its own output",
         [](const fs::path& d) {
             fixture::WriteFile(d / "out/b_cln.sgy", ShortLine(3));
             fs::create_symlink("../out/b_cln.sgy", d / "in/b.sgy");
         },
         {"-o", "out", "in/b.sgy", "in/g.sgy"},
         refused("in/b.sgy", "its output out/b_cln.sgy would replace in/b.sgy, an input of this run"),
         {{"out/g_cln.sgy", "in/g.sgy"}}},
        {"an output path that is a symbolic link to another input",
         [](const fs::path& d) {
             fixture::WriteFile(d / "in/e.sgy", ShortLine(3));
             fs::create_symlink("../in/g.sgy", d / "out/e_cln.sgy");
         },
         {"-o", "out", "in/e.sgy", "in/g.sgy"},
         refused("in/e.sgy", "its output out/e_cln.sgy would replace in/g.sgy, an input of this run"),
         {{"out/g_cln.sgy", "in/g.sgy"}}},
        {"an input hard-linked to its output",
         [](const fs::path& d) {
             fixture::WriteFile(d / "in/c.sgy", ShortLine(3));
             fs::create_hard_link(d / "in/c.sgy", d / "out/c_cln.sgy");
         },
         {"-o", "out", "in/c.sgy", "in/g.sgy"},
         refused("in/c.sgy", "its output out/c_cln.sgy would replace in/c.sgy, an input of this run"),
         {{"out/g_cln.sgy", "in/g.sgy"}}},
        {"a folder where the output goes",
         [](const fs::path& d) {
             fixture::WriteFile(d / "in/d.sgy", ShortLine(3));
             fs::create_directory(d / "out/d_cln.sgy");
             fixture::WriteFile(d / "out/d_cln.sgy/kept.txt", "kept");
         },
         {"-o", "out", "in/d.sgy", "in/g.sgy"},
         notRegular,
         {{"out/g_cln.sgy", "in/g.sgy"}}},
        {"a symbolic link to a file outside the run where the output goes",
         [](const fs::path& d) {
             fixture::WriteFile(d / "in/d.sgy", ShortLine(3));
             fixture::WriteFile(d / "kept.sgy", "kept");
             fs::create_symlink("../kept.sgy", d / "out/d_cln.sgy");
         },
         {"-o", "out", "in/d.sgy", "in/g.sgy"},
         notRegular,
         {{"out/g_cln.sgy", "in/g.sgy"}}},
        {"a dangling symbolic link where the output goes",
         [](const fs::path& d) {
             fixture::WriteFile(d / "in/d.sgy", ShortLine(3));
             fs::create_symlink("../nowhere.sgy", d / "out/d_cln.sgy");
         },
         {"-o", "out", "in/d.sgy", "in/g.sgy"},
         notRegular,
         {{"out/g_cln.sgy", "in/g.sgy"}}},
        {"a named pipe where the output goes (opening it to write would hang)",
         [](const fs::path& d) {
             fixture::WriteFile(d / "in/d.sgy", ShortLine(3));
             ASSERT_EQ(mkfifo((d / "out/d_cln.sgy").c_str(), 0600), 0) << std::strerror(errno);
         },
         {"-o", "out", "in/d.sgy", "in/g.sgy"},
         notRegular,
         {{"out/g_cln.sgy", "in/g.sgy"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        fs::create_directory(dir / "in");
        fs::create_directory(dir / "out");
        fixture::WriteFile(dir / "in/g.sgy", ShortLine(1));
        row.make(dir.path());
        std::map<std::string, std::string> expected = Tree(dir.path());
        for (const auto& [output, input] : row.made) {
            expected[fs::path(output).lexically_normal().string()] =
                "file " + CleanedAlone(fixture::ReadFile(dir / input));
        }

        const Ending e = Clean(dir.path(), row.args);
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_FALSE(e.hung);
        EXPECT_EQ(e.err, row.err);
        for (const auto& [output, input] : row.made) {
            EXPECT_NE(e.out.find(input + ": "), std::string::npos) << e.out;
            EXPECT_NE(e.out.find("-> " + output + "\n"), std::string::npos) << e.out;
        }
        // The inputs, the thing in the way and everything else as they were;
        // the other inputs' outputs added, as cleaning each alone gives them.
        EXPECT_EQ(Tree(dir.path()), expected);
    }
}

// The report is an output of the run too. A report path that names an
// input or an output of the run, under any of their names, is refused
// before anything is written (the report, named last, would take the
// input's or the cleaned file's place).
TEST(FaultNameClash, AReportThatWouldReplaceAnInputOrAnOutputIsRefused) {
    struct Row {
        std::string what;
        std::vector<std::string> args; // before the inputs a.sgy and b.sgy
        std::string err;
    };
    const std::string inputA = "would replace a.sgy, an input of this run\n";
    const std::vector<Row> rows = {
        {"an input's path", {"--report", "a.sgy"}, "sondrel-clean: report a.sgy " + inputA},
        {"an input's path spelled otherwise",
         {"--report", "out/../a.sgy"},
         "sondrel-clean: report out/../a.sgy " + inputA},
        {"a symbolic link to an input", {"--report", "link.sgy"}, "sondrel-clean: report link.sgy " + inputA},
        {"a hard link to an input",
         {"--report", "out/hard.sgy"},
         "sondrel-clean: report out/hard.sgy would replace b.sgy, an input of this run\n"},
        {"the output of an input, not written yet",
         {"--report", "b_cln.sgy"},
         "sondrel-clean: report b_cln.sgy would replace b_cln.sgy, the output of b.sgy\n"},
        {"the output of an input in the output folder, spelled otherwise",
         {"-o", "out", "--report", "./out/a_cln.sgy"},
         "sondrel-clean: report ./out/a_cln.sgy would replace out/a_cln.sgy, the output of a.sgy\n"},
        {"a symbolic link to an earlier output",
         {"-o", "out", "--report", "qc.csv"},
         "sondrel-clean: report qc.csv would replace out/b_cln.sgy, the output of b.sgy\n"},
        // Refused at the start, not after all the cleaning.
        {"a folder", {"--report", "out"}, "sondrel-clean: report out exists and is not a regular file\n"},
        {"a symbolic link elsewhere",
         {"--report", "elsewhere.csv"},
         "sondrel-clean: report elsewhere.csv exists and is not a regular file\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        fixture::WriteFile(dir / "a.sgy", ShortLine(0));
        fixture::WriteFile(dir / "b.sgy", ShortLine(1));
        fs::create_directory(dir / "out");
        fs::create_symlink("a.sgy", dir / "link.sgy");
        fs::create_hard_link(dir / "b.sgy", dir / "out/hard.sgy");
        fixture::WriteFile(dir / "out/b_cln.sgy", "an earlier output");
        fs::create_symlink("out/b_cln.sgy", dir / "qc.csv");
        fs::create_symlink("/nonexistent/qc.csv", dir / "elsewhere.csv");
        const auto before = Tree(dir.path());
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"a.sgy", "b.sgy"});
        const Ending e = Clean(dir.path(), args);
        EXPECT_EQ(e.status, 2) << e.err;
        // A usage error: the reason, then where to read more.
        EXPECT_EQ(e.err, row.err + "Try 'sondrel-clean --help' for more information.\n");
        EXPECT_EQ(e.out, "");
        EXPECT_EQ(Tree(dir.path()), before); // nothing cleaned, nothing replaced
    }
}

// SIGINT, SIGTERM and SIGHUP in the middle of a file end the run: the file
// in work is abandoned (no temporary file, no output under its name, no
// report), no further file is started, and the cleaner dies by the signal
// that stopped it, as a shell loop or make expects. kill -9 cannot be
// caught, and leaves nothing either: outputs and the report have no name
// until they are complete.
TEST(FaultSignals, AStopSignalMidFileLeavesNothing) {
    TempDir dir;
    const LongLine line = WriteLongLine(dir / "line.sgy");
    // A second name for the long line: with two jobs both are in work at once.
    fs::create_hard_link(dir / "line.sgy", dir / "again.sgy");
    fixture::WriteFile(dir / "after.sgy", ShortLine());
    struct Row {
        int signal;
        int jobs;
    } rows[] = {{SIGINT, 1}, {SIGTERM, 1}, {SIGHUP, 1}, {SIGKILL, 1}, {SIGTERM, 2}, {SIGKILL, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(strsignal(row.signal)) + ", jobs " + std::to_string(row.jobs));
        const std::string out = "out" + std::to_string(row.signal) + "-" + std::to_string(row.jobs);
        fs::create_directory(dir / out);
        std::vector<std::string> args = {"-j",       std::to_string(row.jobs), "-o",      out,
                                         "--report", out + "/qc.csv",          "line.sgy"};
        if (row.jobs > 1) args.push_back("again.sgy");
        args.push_back("after.sgy");
        WatchedCleaner cleaner(dir.path(), {args});
        // The report and each job's output in the making.
        ASSERT_TRUE(cleaner.WaitUntil([&] { return cleaner.UnnamedFilesIn(dir / out) >= 1 + row.jobs; }))
            << "the cleaner was never seen at work on the long line";
        cleaner.Signal(row.signal);
        const Ending e = cleaner.Wait();
        EXPECT_EQ(e.signal, row.signal) << "exit status " << e.status << ": " << e.err;
        EXPECT_EQ(e.out, "");
        EXPECT_TRUE(fs::is_empty(dir / out)) << "left in the output folder:" << Names(dir / out);
        EXPECT_EQ(HashOf(dir / "line.sgy"), line.hash);
    }
}

// A stop signal that was ignored when the cleaner started (a background
// job's SIGINT, a nohup's SIGHUP) stays ignored: the run completes.
TEST(FaultSignals, ASignalIgnoredAtStartStaysIgnored) {
    TempDir dir;
    const LongLine line = WriteLongLine(dir / "line.sgy");
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = "out" + std::to_string(signal);
        fs::create_directory(dir / out);
        WatchedCleaner cleaner(dir.path(),
                               {{"-o", out, "--report", out + "/qc.csv", "line.sgy"}, {}, std::vector<int>{signal}});
        ASSERT_TRUE(cleaner.WaitUntil([&] { return cleaner.UnnamedFilesIn(dir / out) >= 2; }))
            << "the cleaner was never seen at work on the long line";
        cleaner.Signal(signal);
        const Ending e = cleaner.Wait();
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.out, "line.sgy: 40000 traces read, median peak 25, 4 zeroed -> " + out + "/line_cln.sgy\n");
        EXPECT_EQ(Names(dir / out), " line_cln.sgy qc.csv");
        if (fs::exists(dir / out / "line_cln.sgy")) {
            EXPECT_EQ(fs::file_size(dir / out / "line_cln.sgy"), line.bytes);
        }
        EXPECT_EQ(HashOf(dir / "line.sgy"), line.hash);
    }
}

// Standard output a pipe whose reader goes away after the first byte. With
// SIGPIPE at its default the cleaner dies by it, as any filter in a
// pipeline; with SIGPIPE ignored the write fails with EPIPE, and the cleaner
// says so and fails. Either way the batch stops there, leaving no temporary
// file: the long line after is abandoned, or, where it finished while the
// line before waited to be stored with it (a durable batch names its
// outputs in groups, once the files before the group are reported), it
// stands whole under its name, stored before the failed report. The long
// line takes long enough that its report comes after the reader is gone:
// the two short lines, finished together, are reported together.
TEST(FaultSignals, AClosedPipeOnStandardOutputStopsTheRun) {
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", ShortLine());
    fixture::WriteFile(dir / "b.sgy", MidLine());
    const LongLine c = WriteLongLine(dir / "c.sgy");
    struct Row {
        std::string what;
        std::vector<int> ignored;
        int signal, status;
        std::string err;
    } rows[] = {
        {"SIGPIPE at its default", {}, SIGPIPE, -1, ""},
        {"SIGPIPE ignored", {SIGPIPE}, 0, 1, "sondrel-clean: write error: Broken pipe\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string out = row.ignored.empty() ? "out-default" : "out-ignored";
        fs::create_directory(dir / out);
        int pipe[2];
        ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
        WatchedCleaner cleaner(dir.path(),
                               {{"--json", "-o", out, "a.sgy", "b.sgy", "c.sgy"}, {}, row.ignored, pipe[1]});
        close(pipe[1]);
        char first = 0;
        EXPECT_EQ(read(pipe[0], &first, 1), 1);
        EXPECT_EQ(first, '{');
        close(pipe[0]);
        const Ending e = cleaner.Wait();
        EXPECT_EQ(e.signal, row.signal) << e.err;
        EXPECT_EQ(e.status, row.status);
        EXPECT_EQ(e.err, row.err);
        EXPECT_TRUE(fs::exists(dir / out / "a_cln.sgy"));
        if (fs::exists(dir / out / "c_cln.sgy")) {
            EXPECT_EQ(fs::file_size(dir / out / "c_cln.sgy"), c.bytes);
        }
        for (const auto& f : fs::directory_iterator(dir / out)) {
            EXPECT_NE(f.path().filename().string().rfind(".sondrel-", 0), 0u) << f.path();
        }
        EXPECT_EQ(HashOf(dir / "c.sgy"), c.hash);
    }
}

// A system call that fails as a failing disk or a full one makes it fail
// (strace injects the error into every call of that kind): the file fails,
// saying which step and why, and nothing of it is left: no temporary file,
// no output under its name, and an earlier output stands as it was. (A
// folder that cannot be synced once the output has its name is another
// matter: see temporary_outputs_test.cpp.)
TEST(FaultInjection, AFailedCallFailsTheFileAndLeavesNothing) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        std::string what;
        std::vector<std::string> inject;
        bool earlierOutput;
        std::string reason;
        bool countsWrites = false; // hits the output by the count of a thread's writes
        bool inputOnly = false;    // only the calls on the input (not the loader's reads of libraries)
    } rows[] = {
        {"the output's data cannot be synced",
         {"fdatasync:error=EIO"},
         true,
         "output out/a_cln.sgy cannot be stored: Input/output error"},
        {"the disk fills up under the output's writes",
         {"writev:error=ENOSPC"},
         true,
         "output out/a_cln.sgy cannot be written: No space left on device"},
        {"an I/O error on the output's writes",
         {"writev:error=EIO"},
         true,
         "output out/a_cln.sgy cannot be written: Input/output error"},
        // Where the files do not allow copies from file to file, the bytes go
        // by read and write; the worker's second write fails (each thread
        // counts its own calls: the main thread's first write, the message,
        // goes through).
        {"the disk fills up where copies go by read and write",
         {"copy_file_range:error=EXDEV", "write:error=ENOSPC:when=2+"},
         true,
         "output out/a_cln.sgy cannot be written: No space left on device",
         true},
        // A copy from file to file that fails (EIO) cannot say which file
        // failed; the copy goes on by reading the input and writing, and a
        // read of the input that fails too is the input's error.
        {"an I/O error in a copy from file to file, and in reading the input",
         {"copy_file_range:error=EIO", "pread64:error=EIO"},
         true,
         "read error: Input/output error",
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.countsWrites && kSanitized) {
            // Not gtest's own skip marker: the other rows did run.
            std::printf("row \"%s\" left out: the sanitizer's runtime writes too, and so moves the count of "
                        "writes off the output's\n",
                        row.what.c_str());
            continue;
        }
        TempDir dir;
        const std::string input = MidLine();
        fixture::WriteFile(dir / "a.sgy", input);
        fs::create_directory(dir / "out");
        if (row.earlierOutput) fixture::WriteFile(dir / "out/a_cln.sgy", "an earlier output");
        const auto before = Tree(dir / "out");
        const std::vector<std::string> paths = {fs::absolute(dir / "a.sgy").string()};
        const Ending e = fixture::RunWatched(
            dir.path(), {{"-o", "out", "a.sgy"},
                         fixture::UnderStrace(row.inject, row.inputOnly ? paths : std::vector<std::string>{})});
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_EQ(e.err, "sondrel-clean: a.sgy: failed: " + row.reason + "\n");
        EXPECT_EQ(e.out, "");
        EXPECT_EQ(Tree(dir / "out"), before);
        EXPECT_EQ(fixture::ReadFile(dir / "a.sgy"), input);
    }
}

// A copy from file to file that fails for a passing cause (EIO once the
// input and output are fine) goes on by read and write: the output is the
// one an untroubled run writes.
TEST(FaultInjection, ACopyThatFailsIsMadeByReadAndWrite) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", MidLine());
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "plain");
    const Ending plain = fixture::RunWatched(dir.path(), {{"-o", "plain", "a.sgy"}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Ending e =
        fixture::RunWatched(dir.path(), {{"-o", "out", "a.sgy"}, fixture::UnderStrace({"copy_file_range:error=EIO"})});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(fixture::ReadFile(dir / "out/a_cln.sgy"), fixture::ReadFile(dir / "plain/a_cln.sgy"));
}

// The write-ahead of a little-endian input failing (a full disk for its
// writes only) leaves its traces to the second pass, which writes them
// itself: the output is an untroubled run's. When the second pass's writes
// fail too, the file fails with the reason, and nothing of it is left.
TEST(FaultInjection, AFailedWriteAheadLeavesTheTracesToTheSecondPass) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        std::string what;
        std::vector<std::string> inject;
        int status;
        std::string err;
    } rows[] = {
        {"the write-ahead's writes fail", {"pwrite64:error=ENOSPC"}, 0, ""},
        {"the write-ahead's writes fail, and the second pass's",
         {"pwrite64:error=ENOSPC", "writev:error=ENOSPC"},
         1,
         "sondrel-clean: a.sgy: failed: output out/a_cln.sgy cannot be written: No space left on device\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        fixture::WriteFile(dir / "a.sgy", MidLineLittleEndian());
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "plain");
        const Ending plain = fixture::RunWatched(dir.path(), {{"-o", "plain", "a.sgy"}});
        ASSERT_EQ(plain.status, 0) << plain.err;
        const Ending e = fixture::RunWatched(dir.path(), {{"-o", "out", "a.sgy"}, fixture::UnderStrace(row.inject)});
        EXPECT_EQ(e.status, row.status) << e.err;
        EXPECT_EQ(e.err, row.err);
        if (row.status == 0) {
            EXPECT_EQ(fixture::ReadFile(dir / "out/a_cln.sgy"), fixture::ReadFile(dir / "plain/a_cln.sgy"));
        } else {
            EXPECT_TRUE(Tree(dir / "out").empty());
        }
    }
}

// Standard output that cannot be written (a full device, an I/O error) is
// an error of the run, also for --help and --version, as with any tool
// whose output is its product: status 1 and the reason on standard error.
TEST(FaultStandardOutput, AFailedWriteFailsTheRun) {
    struct Row {
        std::string what;
        std::vector<std::string> args;
        bool devFull; // else: the write fails with EIO, injected by strace
        std::string err;
    } rows[] = {
        {"a summary line to /dev/full", {"a.sgy"}, true, "sondrel-clean: write error: No space left on device\n"},
        {"JSON to /dev/full", {"--json", "a.sgy"}, true, "sondrel-clean: write error: No space left on device\n"},
        {"--help to /dev/full", {"--help"}, true, "sondrel-clean: write error: No space left on device\n"},
        {"--version to /dev/full", {"--version"}, true, "sondrel-clean: write error: No space left on device\n"},
        {"an I/O error on the summary line", {"a.sgy"}, false, "sondrel-clean: write error: Input/output error\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        fixture::WriteFile(dir / "a.sgy", ShortLine());
        Launch launch{row.args};
        if (row.devFull) {
            launch.stdoutFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (launch.stdoutFd < 0) {
                std::printf("row \"%s\" left out: /dev/full cannot be opened (%s)\n", row.what.c_str(),
                            std::strerror(errno));
                continue;
            }
        } else {
            if (const std::string why = fixture::WhyNoStrace(); !why.empty()) {
                std::printf("row \"%s\" left out: %s\n", row.what.c_str(), why.c_str());
                continue;
            }
            // Standard output a file of the test's, and the writes to that
            // file, and only those, failing.
            const fs::path stdoutFile = dir / "stdout.txt";
            launch.stdoutFd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(launch.stdoutFd, 0) << std::strerror(errno);
            launch.under = fixture::UnderStrace({"write:error=EIO"}, {fs::canonical(stdoutFile).string()});
        }
        const Ending e = fixture::RunWatched(dir.path(), launch);
        close(launch.stdoutFd);
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_EQ(e.err, row.err);
    }
}

// A standard descriptor closed when the cleaner starts (2>&- in a cron
// line, a daemon's child) stays what it was: a write to it fails. The first
// file the cleaner opens must not take its number, or what is printed would
// go into that file: the report, or an output in the making.
TEST(FaultStandardOutput, AClosedStandardDescriptorIsNotTakenByAFile) {
    const std::string header =
        "file,trace,trace_sequence_line,field_record,source_x,source_y,coordinate_scalar,"
        "year,day,hour,minute,second,peak,median,threshold,source_x_ext1,source_y_ext1,warnings\r\n";
    struct Row {
        std::string what;
        int closed;
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string report; // "": none
    } rows[] = {
        {"standard error closed, failed files and a report",
         STDERR_FILENO,
         {"--report", "qc.csv", "-o", "out", "bad1.sgy", "bad2.sgy", "bad3.sgy", "bad4.sgy"},
         1,
         "",
         header},
        {"standard output closed and a report",
         STDOUT_FILENO,
         {"--report", "qc.csv", "-o", "out", "good.sgy"},
         1,
         "sondrel-clean: write error: Bad file descriptor\n",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        fs::create_directory(dir / "out");
        for (const char* bad : {"bad1.sgy", "bad2.sgy", "bad3.sgy", "bad4.sgy"}) fixture::WriteFile(dir / bad, "junk");
        fixture::WriteFile(dir / "good.sgy", MidLine());
        Launch launch{row.args};
        launch.closed = {row.closed};
        const Ending e = fixture::RunWatched(dir.path(), launch);
        EXPECT_EQ(e.status, row.status) << e.err;
        EXPECT_EQ(e.err, row.err);
        if (row.report.empty()) {
            EXPECT_FALSE(fs::exists(dir / "qc.csv"));
        } else {
            EXPECT_EQ(fixture::ReadFile(dir / "qc.csv"), row.report);
        }
        if (fs::exists(dir / "out/good_cln.sgy")) {
            EXPECT_EQ(fixture::ReadFile(dir / "out/good_cln.sgy"), CleanedAlone(MidLine()));
        }
    }
}

// A disk that fills up for real: a tmpfs of 1 MiB, and a 2 MB line cleaned
// into it. The file fails, the disk is left as it was (the unnamed output's
// space goes back with it), and the next file of the batch fits and is
// cleaned, with and without syncing.
TEST(FaultFullDisk, AnOutputThatDoesNotFitLeavesTheDiskAsItWas) {
    TempDir dir;
    const fs::path small = dir / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno) << "; it takes root)";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() {
            if (umount2(at.c_str(), 0) != 0) umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{small};
    fixture::WriteFile(dir / "a.sgy", MidLine());
    fixture::WriteFile(dir / "tiny.sgy", ShortLine());
    const std::string tiny = CleanedAlone(ShortLine());
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synced" : "--no-sync");
        for (const auto& e : fs::directory_iterator(small)) fs::remove(e.path());
        std::vector<std::string> args = {"-o", "small", "a.sgy", "tiny.sgy"};
        if (!sync) args.insert(args.begin(), "--no-sync");
        const Ending e = Clean(dir.path(), args);
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_EQ(e.err, "sondrel-clean: a.sgy: failed: output small/a_cln.sgy cannot be written: No space left on "
                         "device\n");
        EXPECT_EQ(e.out, "tiny.sgy: 21 traces read, median peak 24, 1 zeroed -> small/tiny_cln.sgy\n");
        EXPECT_EQ(Tree(small), (std::map<std::string, std::string>{{"tiny_cln.sgy", "file " + tiny}}));
    }
}

// A batch stopped by SIGTERM in the middle of its third line, then run again
// with --skip-existing, gives the outputs and the report that one run
// without the stop gives, byte for byte: the lines done are skipped, yet
// their rows are in the report, in the order of the list.
TEST(FaultResume, AResumedRunReportsAsOneUninterruptedRun) {
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", ShortLine(0));
    fixture::WriteFile(dir / "b.sgy", ShortLine(1));
    const LongLine line = WriteLongLine(dir / "line.sgy");
    fixture::WriteFile(dir / "z.sgy", ShortLine(2));
    const std::vector<std::string> inputs = {"a.sgy", "b.sgy", "line.sgy", "z.sgy"};
    auto args = [&](const std::string& out, bool resume) {
        std::vector<std::string> a = {"-o", out, "--report", out + "/qc.csv"};
        if (resume) a.push_back("--skip-existing");
        a.insert(a.end(), inputs.begin(), inputs.end());
        return a;
    };
    fs::create_directory(dir / "run");
    fs::create_directory(dir / "whole");
    {
        WatchedCleaner cleaner(dir.path(), {args("run", false)});
        // b's output named, and the long line's output and the report unnamed.
        ASSERT_TRUE(cleaner.WaitUntil([&] {
            return fs::exists(dir / "run/b_cln.sgy") && cleaner.UnnamedFilesIn(dir / "run") >= 2;
        })) << "the cleaner was never seen at work on the long line";
        cleaner.Signal(SIGTERM);
        const Ending stopped = cleaner.Wait();
        ASSERT_EQ(stopped.signal, SIGTERM) << stopped.err;
        EXPECT_EQ(Names(dir / "run"), " a_cln.sgy b_cln.sgy"); // no report, no temporary file
    }
    const Ending resumed = Clean(dir.path(), args("run", true));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    EXPECT_EQ(resumed.out.rfind("a.sgy: skipped, its output run/a_cln.sgy is complete\n"
                                "b.sgy: skipped, its output run/b_cln.sgy is complete\n"
                                "line.sgy: 40000 traces read",
                                0),
              0u)
        << resumed.out;
    const Ending whole = Clean(dir.path(), args("whole", false));
    EXPECT_EQ(whole.status, 0) << whole.err;

    const std::string report = fixture::ReadFile(dir / "run/qc.csv");
    EXPECT_EQ(report, fixture::ReadFile(dir / "whole/qc.csv"));
    size_t rows = 0;
    for (char ch : report) rows += ch == '\n';
    EXPECT_EQ(rows, 1u + 1 + 1 + 4 + 1) << report; // the header, a, b, the long line's four spikes, z
    for (const char* name : {"a_cln.sgy", "b_cln.sgy", "z_cln.sgy"}) {
        EXPECT_EQ(fixture::ReadFile(dir / "run" / name), fixture::ReadFile(dir / "whole" / name)) << name;
    }
    EXPECT_EQ(HashOf(dir / "run/line_cln.sgy"), HashOf(dir / "whole/line_cln.sgy"));
    EXPECT_EQ(HashOf(dir / "line.sgy"), line.hash);
}

// --skip-existing takes an output as done only when its record says that
// this input, as it is now, made it with these options, synced, and that it
// is the file under the name, of exactly the size this input gives.
// Anything else is cleaned again, with a note that says why; a complete
// output is left alone. The report is the same either way.
TEST(FaultResume, OnlyAnOutputThisRunWouldHaveMadeIsTakenAsDone) {
    TempDir ref;
    const std::string input = MidLine();
    fixture::WriteFile(ref / "a.sgy", input);
    fs::create_directory(ref / "out");
    ASSERT_EQ(Clean(ref.path(), {"-o", "out", "--report", "out/qc.csv", "a.sgy"}).status, 0);
    const std::string output = fixture::ReadFile(ref / "out/a_cln.sgy");
    const std::string report = fixture::ReadFile(ref / "out/qc.csv");
    ASSERT_EQ(output.size(), input.size());
    // Where the file system keeps extended attributes, the output carries a
    // copy of its record.
    const std::string refOut = (ref / "out/a_cln.sgy").string();
    std::string attached(4096, '\0');
    const ssize_t attachedSize =
        ::lgetxattr(refOut.c_str(), sondrel::Provenance::kAttribute, attached.data(), attached.size());
    const bool keepsAttributes = attachedSize >= 0;
    if (keepsAttributes) {
        attached.resize(static_cast<size_t>(attachedSize));
        EXPECT_EQ(attached, fixture::ReadFile(ref / "out/.a_cln.sgy.sondrel"));
    } else {
        EXPECT_EQ(errno, ENOTSUP) << std::strerror(errno);
        std::printf("note: %s keeps no extended attributes: the rows of the record's copy on the output are not run\n",
                    ref.path().c_str());
    }
    auto setAttribute = [](const fs::path& file, const std::string& text) {
        ::lsetxattr(file.c_str(), sondrel::Provenance::kAttribute, text.data(), text.size(), 0);
    };
    const std::string notDescribed = "the file under its name is not the output its record describes";
    struct Row {
        std::string what;
        std::vector<std::string> earlierRun;        // the run that made what is there
        std::function<void(const fs::path&)> after; // what happened to it since
        std::string why;                            // empty: taken as done
        bool onAttributes = false;                  // only where the output keeps one
    } rows[] = {
        {"complete", {}, [](const fs::path&) {}, ""},
        {"cut short",
         {},
         [&](const fs::path& d) { fixture::WriteFile(d / "out/a_cln.sgy", output.substr(0, 5000)); },
         notDescribed},
        {"emptied", {}, [](const fs::path& d) { fixture::WriteFile(d / "out/a_cln.sgy", ""); }, notDescribed},
        {"written over with the same bytes",
         {},
         [&](const fs::path& d) {
             fs::remove(d / "out/a_cln.sgy");
             fixture::WriteFile(d / "out/a_cln.sgy", output);
             fs::last_write_time(d / "out/a_cln.sgy",
                                 fs::last_write_time(d / "out/a_cln.sgy") + std::chrono::seconds(5));
         },
         notDescribed},
        {"made without a record",
         {},
         [](const fs::path& d) {
             fs::remove(d / "out/.a_cln.sgy.sondrel");
             ::lremovexattr((d / "out/a_cln.sgy").c_str(), sondrel::Provenance::kAttribute);
         },
         "it has no record of what made it"},
        {"with a record that does not read",
         {},
         [&](const fs::path& d) {
             fixture::WriteFile(d / "out/.a_cln.sgy.sondrel", "sondrel-provenance 1\nfactor");
             setAttribute(d / "out/a_cln.sgy", "sondrel-provenance 1\nfactor");
         },
         "it has no record of what made it"},
        // Moved here without the hidden file beside it, with the copy on it:
        // done, and the record is back beside it.
        {"whose record beside it was lost, its copy on the output kept",
         {},
         [](const fs::path& d) { fs::remove(d / "out/.a_cln.sgy.sondrel"); },
         "",
         true},
        {"whose record beside it does not read, its copy on the output kept",
         {},
         [](const fs::path& d) { fixture::WriteFile(d / "out/.a_cln.sgy.sondrel", "sondrel-provenance 1\nfactor"); },
         "",
         true},
        // A release that wrote other bytes for the same input and options.
        {"made by an earlier release",
         {},
         [](const fs::path& d) {
             const std::string now = "sondrel-provenance " + std::to_string(sondrel::Provenance::kFormatVersion);
             const std::string earlier =
                 "sondrel-provenance " + std::to_string(sondrel::Provenance::kFormatVersion - 1);
             std::string record = fixture::ReadFile(d / "out/.a_cln.sgy.sondrel");
             ASSERT_EQ(record.rfind(now + "\n", 0), 0u) << record;
             record.replace(0, now.size(), earlier);
             fixture::WriteFile(d / "out/.a_cln.sgy.sondrel", record);
         },
         "it was made by a release that may write other bytes"},
        {"made with another factor", {"--factor", "1.5"}, [](const fs::path&) {}, "it was made with other options"},
        {"made with a running median",
         {"--running-median=51"},
         [](const fs::path&) {},
         "it was made with other options"},
        {"made with the navigation repair", {"--nav-fix"}, [](const fs::path&) {}, "it was made with other options"},
        {"made without syncing",
         {"--no-sync"},
         [](const fs::path&) {},
         "it was not synced to the disk when it was made"},
        {"of an input since corrected in place",
         {},
         [&](const fs::path& d) {
             std::string changed = fixture::ReadFile(d / "a.sgy");
             fixture::WriteFile(d / "a.sgy", changed); // same bytes, same size: rewritten all the same
             fs::last_write_time(d / "a.sgy", fs::last_write_time(d / "a.sgy") + std::chrono::seconds(5));
         },
         "its input has changed since, or it was made from another file of that name"},
        {"of another line of the same name",
         {},
         [&](const fs::path& d) {
             fs::rename(d / "a.sgy", d / "other.sgy");
             fixture::WriteFile(d / "a.sgy", input);
         },
         "its input has changed since, or it was made from another file of that name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.onAttributes && !keepsAttributes) continue;
        TempDir dir;
        fixture::WriteFile(dir / "a.sgy", input);
        fs::create_directory(dir / "out");
        std::vector<std::string> earlier = row.earlierRun;
        for (const char* a : {"-o", "out", "a.sgy"}) earlier.push_back(a);
        ASSERT_EQ(Clean(dir.path(), earlier).status, 0);
        row.after(dir.path());
        const auto earlierTime = fs::last_write_time(dir / "out/a_cln.sgy");
        const Ending e = Clean(dir.path(), {"--skip-existing", "-o", "out", "--report", "out/qc.csv", "a.sgy"});
        EXPECT_EQ(e.status, 0) << e.err;
        if (row.why.empty()) {
            EXPECT_EQ(e.out, "a.sgy: skipped, its output out/a_cln.sgy is complete\n");
            EXPECT_EQ(e.err, "");
            EXPECT_EQ(fs::last_write_time(dir / "out/a_cln.sgy"), earlierTime);
        } else {
            EXPECT_EQ(e.out, "a.sgy: 2000 traces read, median peak 25, 1 zeroed -> out/a_cln.sgy\n");
            EXPECT_EQ(e.err, "sondrel-clean: a.sgy: note: its output out/a_cln.sgy is not taken as done (" + row.why +
                                 "): cleaned again\n");
        }
        EXPECT_EQ(fixture::ReadFile(dir / "out/a_cln.sgy"), output);
        EXPECT_EQ(fixture::ReadFile(dir / "out/qc.csv"), report);
        EXPECT_EQ(Names(dir / "out"), Names(ref / "out"));
        EXPECT_TRUE(
            sondrel::Provenance::Read((dir / "out/.a_cln.sgy.sondrel").string())); // a record that reads beside it
        // Cleaned again, it is taken as done the next time.
        const Ending again = Clean(dir.path(), {"--skip-existing", "-o", "out", "a.sgy"});
        EXPECT_EQ(again.out, "a.sgy: skipped, its output out/a_cln.sgy is complete\n");
    }
}

// One vocabulary: a JSON object's "status" is cleaned, failed or skipped; a
// failed file's "reason" is the reason alone, the very words that standard
// error gives after "failed: ", whatever made the file fail.
TEST(FaultJson, AFailedFileGivesTheSameReasonAsStandardError) {
    struct Row {
        std::string what;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> args;
        std::vector<std::string> inject; // under strace when not empty
        std::map<std::string, std::string> status;
    };
    const std::vector<Row> rows = {
        {"a batch with every outcome",
         [](const fs::path& d) {
             fixture::WriteFile(d / "short.sgy", "short");
             fixture::WriteFile(d / "d.sgy", ShortLine(1));
             fs::create_directory(d / "out/d_cln.sgy");
             fixture::WriteFile(d / "h.sgy", ShortLine(2));
             fs::create_hard_link(d / "h.sgy", d / "out/h_cln.sgy");
             fixture::WriteFile(d / "done.sgy", ShortLine(3));
             ASSERT_EQ(Clean(d, {"-o", "out", "done.sgy"}).status, 0); // done by an earlier run
             fixture::WriteFile(d / "good.sgy", ShortLine(4));
         },
         {"--json", "--skip-existing", "-o", "out", "short.sgy", "d.sgy", "h.sgy", "done.sgy", "good.sgy"},
         {},
         {{"short.sgy", "failed"},
          {"d.sgy", "failed"},
          {"h.sgy", "failed"},
          {"done.sgy", "skipped"},
          {"good.sgy", "cleaned"}}},
        {"an output that cannot be stored",
         [](const fs::path& d) { fixture::WriteFile(d / "good.sgy", ShortLine(4)); },
         {"--json", "-o", "out", "good.sgy"},
         {"fdatasync:error=EIO"},
         {{"good.sgy", "failed"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.inject.empty()) {
            if (const std::string why = fixture::WhyNoStrace(); !why.empty()) {
                std::printf("row \"%s\" left out: %s\n", row.what.c_str(), why.c_str());
                continue;
            }
        }
        TempDir dir;
        fs::create_directory(dir / "out");
        row.make(dir.path());
        const Ending e = fixture::RunWatched(
            dir.path(), {row.args, row.inject.empty() ? std::vector<std::string>{} : fixture::UnderStrace(row.inject)});
        EXPECT_EQ(e.status, 1) << e.err;
        std::map<std::string, std::string> status;
        std::string expectErr;
        size_t start = 0;
        while (start < e.out.size()) {
            const size_t end = e.out.find('\n', start);
            ASSERT_NE(end, std::string::npos) << "an unfinished line: " << e.out;
            const auto j = nlohmann::json::parse(e.out.substr(start, end - start));
            start = end + 1;
            const std::string input = j["input"];
            status[input] = j["status"];
            if (j["status"] == "failed") {
                ASSERT_TRUE(j["reason"].is_string()) << j.dump();
                const std::string reason = j["reason"];
                EXPECT_TRUE(j["output"].is_null()) << j.dump();
                EXPECT_NE(reason.rfind("failed", 0), 0u) << reason;
                EXPECT_NE(reason.rfind("skipped", 0), 0u) << reason;
                expectErr += "sondrel-clean: " + input + ": failed: " + reason + "\n";
            } else {
                EXPECT_TRUE(j["reason"].is_null()) << j.dump();
                EXPECT_TRUE(j["output"].is_string()) << j.dump();
            }
        }
        EXPECT_EQ(status, row.status) << e.out;
        // Standard error says the same, in the same order, and nothing else.
        EXPECT_EQ(e.err, expectErr);
    }
}

// Hidden temporary files that an earlier run left (killed where unnamed
// files could not be had) are named, once, and never removed: Sondrel
// deletes only what it created itself.
TEST(FaultLeftovers, AnEarlierRunsTemporaryFileIsNamedNotRemoved) {
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", ShortLine());
    fixture::WriteFile(dir / "b.sgy", ShortLine(1));
    fs::create_directory(dir / "out");
    fixture::WriteFile(dir / "out/.sondrel-Ab12Cd", "half an output");
    const Ending e = Clean(dir.path(), {"-o", "out", "a.sgy", "b.sgy"});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "sondrel-clean: note: out/.sondrel-Ab12Cd: a temporary file left by an earlier run that was "
                     "killed; Sondrel removes only its own\n");
    EXPECT_EQ(fixture::ReadFile(dir / "out/.sondrel-Ab12Cd"), "half an output");
    EXPECT_TRUE(fs::exists(dir / "out/a_cln.sgy"));
    EXPECT_TRUE(fs::exists(dir / "out/b_cln.sgy"));
}

// Leftovers are looked for in every folder the run writes into: the
// report's too, not only the outputs'.
TEST(FaultLeftovers, TheReportsFolderIsLookedAtToo) {
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", ShortLine());
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "qc");
    fixture::WriteFile(dir / "qc/.sondrel-Zz99Yy", "half a report");
    const Ending e = Clean(dir.path(), {"-o", "out", "--report", "qc/report.csv", "a.sgy"});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "sondrel-clean: note: qc/.sondrel-Zz99Yy: a temporary file left by an earlier run that was "
                     "killed; Sondrel removes only its own\n");
    EXPECT_EQ(fixture::ReadFile(dir / "qc/.sondrel-Zz99Yy"), "half a report");
    EXPECT_TRUE(fs::exists(dir / "qc/report.csv"));
}

} // namespace
