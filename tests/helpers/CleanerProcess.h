// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the command-line cleaner (SONDREL_CLEAN_BIN) as a process of its own,
// with no shell in between, and collects what it says and its exit status.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/SegyFixture.h"

namespace fixture {

struct CleanerResult {
    int status = -1; // the exit status; -1 killed by a signal, -2 hung and stopped
    std::string out, err;
};

struct CleanerRun {
    std::vector<std::string> args;
    std::string input;        // standard input (not a terminal)
    rlim_t fileSizeLimit = 0; // > 0: every file written is capped, as by a full disk
};

// Runs sondrel-clean in `cwd`. Standard output and error go to files, so
// neither is a terminal. With a file size cap, writes past it fail with EFBIG
// (the signal that would otherwise end the process is ignored).
inline CleanerResult RunCleaner(const std::filesystem::path& cwd, const CleanerRun& run) {
    const std::filesystem::path outPath = cwd / ".out", errPath = cwd / ".err", inPath = cwd / ".in";
    WriteFile(inPath, run.input);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int i = open(inPath.c_str(), O_RDONLY);
        if (o < 0 || e < 0 || i < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        dup2(i, 0);
        if (run.fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{run.fileSizeLimit, run.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SONDREL_CLEAN_BIN));
        for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SONDREL_CLEAN_BIN, argv.data());
        _exit(127);
    }
    // A cleaner that hangs is stopped and reported as status -2.
    int raw = 0;
    bool hung = true;
    for (int waited = 0; waited < 30000; waited += 10) {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            hung = false;
            break;
        }
        usleep(10000);
    }
    if (hung) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    CleanerResult r;
    r.status = hung ? -2 : WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    std::filesystem::remove(inPath);
    return r;
}

inline CleanerResult RunCleaner(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                                const std::string& input = "") {
    return RunCleaner(cwd, CleanerRun{args, input, 0});
}

} // namespace fixture
