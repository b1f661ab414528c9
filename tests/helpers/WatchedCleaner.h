// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line cleaner as a process that a test watches while it works,
// for the faults a user meets: a signal in the middle of a file, a pipe
// closed under it, a full device as standard output, a system call made to
// fail by strace. The stop signals start at their default actions (a test
// runner started in the background has SIGINT ignored, and the cleaner would
// inherit that) unless the test asks for some to be ignored. Standard output
// and error go to files of the helper's own, or standard output to a
// descriptor the test gives.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/SegyFixture.h"

namespace fixture {

struct Launch {
    std::vector<std::string> args;
    // A program the cleaner runs under, with its arguments (strace ...);
    // empty: the cleaner itself.
    std::vector<std::string> under = {};
    // Signals ignored when the cleaner starts (a background job's SIGINT, a
    // nohup's SIGHUP); the other stop signals start at their defaults.
    std::vector<int> ignored = {};
    // Standard output: this descriptor (a pipe, /dev/full); -1: a file,
    // collected in Ending::out.
    int stdoutFd = -1;
    // Standard descriptors closed when the cleaner starts (2>&-).
    std::vector<int> closed = {};
};

struct Ending {
    int status = -1; // the exit status; -1 when it did not exit
    int signal = 0;  // the signal that ended it; 0 when it exited
    bool hung = false;
    std::string out, err;
};

class WatchedCleaner {
public:
    WatchedCleaner(const std::filesystem::path& cwd, const Launch& launch) {
        // Everything the child needs is made before fork: after it, only
        // calls that are safe in the child of a threaded process.
        std::vector<std::string> words = launch.under;
        words.push_back(SONDREL_CLEAN_BIN);
        words.insert(words.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string outPath = (files.path() / "out").string(), errPath = (files.path() / "err").string();
        const std::string dir = cwd.string();
        const int stdoutFd = launch.stdoutFd;
        const std::vector<int> ignored = launch.ignored;
        const std::vector<int> closed = launch.closed;
        // The leak checker of a sanitized build cannot run under ptrace (it
        // stops the process to look at it): off under strace.
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            if (launch.under.empty() || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) environment.emplace_back(*e);
        }
        if (!launch.under.empty()) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0");
        }
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int o =
                stdoutFd >= 0 ? stdoutFd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int i = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (o < 0 || e < 0 || i < 0) _exit(126);
            dup2(o, 1);
            dup2(e, 2);
            dup2(i, 0);
            for (int fd : closed) close(fd);
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) signal(s, SIG_DFL);
            for (int s : ignored) signal(s, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    ~WatchedCleaner() {
        if (pid > 0 && !waited) {
            kill(pid, SIGKILL);
            int raw = 0;
            waitpid(pid, &raw, 0);
        }
    }
    WatchedCleaner(const WatchedCleaner&) = delete;
    WatchedCleaner& operator=(const WatchedCleaner&) = delete;

    pid_t Pid() const { return pid; }
    bool Started() const { return pid > 0; }

    // How many files without a name the cleaner holds open in `folder`: the
    // outputs and the report in the making (shown in /proc/PID/fd as
    // "FOLDER/#INODE (deleted)").
    int UnnamedFilesIn(const std::filesystem::path& folder) const {
        std::error_code ec;
        const std::string prefix = std::filesystem::canonical(folder, ec).string() + "/";
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = opendir(fds.c_str());
        if (d == nullptr) return 0;
        int count = 0;
        while (const dirent* e = readdir(d)) {
            char target[4096];
            const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string link(target, static_cast<size_t>(n));
            const std::string deleted = " (deleted)";
            if (link.size() > prefix.size() + deleted.size() && link.compare(0, prefix.size(), prefix) == 0 &&
                link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0 &&
                link.find('/', prefix.size()) == std::string::npos) {
                ++count;
            }
        }
        closedir(d);
        return count;
    }

    // Polls `ready` until it holds (true), the cleaner has ended or the time
    // is up (false). The polling is tight: the point is to catch the cleaner
    // early in a file.
    bool WaitUntil(const std::function<bool()>& ready, int timeoutMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (ready()) return true;
            if (Ended()) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    void Signal(int signal) const { kill(pid, signal); }

    // How it ended; a cleaner still running after `timeoutMs` is killed and
    // reported as hung.
    Ending Wait(int timeoutMs = 120000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Ended() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Ending r;
        if (!waited) {
            r.hung = true;
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            waited = true;
        } else if (WIFEXITED(raw)) {
            r.status = WEXITSTATUS(raw);
        } else if (WIFSIGNALED(raw)) {
            r.signal = WTERMSIG(raw);
        }
        r.out = ReadFile(files.path() / "out");
        r.err = ReadFile(files.path() / "err");
        return r;
    }

private:
    bool Ended() {
        if (!waited && waitpid(pid, &raw, WNOHANG) == pid) waited = true;
        return waited;
    }

    TempDir files;
    pid_t pid = -1;
    int raw = 0;
    bool waited = false;
};

// Runs the cleaner to its end.
inline Ending RunWatched(const std::filesystem::path& cwd, const Launch& launch) {
    return WatchedCleaner(cwd, launch).Wait();
}

// strace, when this machine can run the cleaner under it: installed, and
// allowed to trace (a container may forbid ptrace). Empty when it can;
// otherwise why not.
inline std::string WhyNoStrace() {
    static const std::string why = [] {
        const char* candidates[] = {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"};
        bool found = false;
        for (const char* c : candidates) found = found || access(c, X_OK) == 0;
        if (!found) return std::string("strace is not installed (scripts/install-deps.sh installs it)");
        if (std::system("strace -f -qq -o /dev/null true > /dev/null 2>&1") != 0) {
            return std::string("strace cannot trace here (ptrace not permitted)");
        }
        return std::string();
    }();
    return why;
}

// The command line that runs the cleaner under strace, each injection
// (SYSCALL:error=ERRNO[:when=N]) failing those calls of every thread as the
// kernel would. Threads count their calls each for itself. With `paths`,
// only the calls on those files fail (a path, or a descriptor open on it).
inline std::vector<std::string> UnderStrace(const std::vector<std::string>& injections,
                                            const std::vector<std::string>& paths = {}) {
    std::vector<std::string> words = {"strace", "-f", "-qq", "-o", "/dev/null"};
    for (const std::string& p : paths) {
        words.push_back("-P");
        words.push_back(p);
    }
    for (const std::string& i : injections) {
        words.push_back("-e");
        words.push_back("inject=" + i);
    }
    return words;
}

} // namespace fixture
