// SPDX-License-Identifier: GPL-3.0-or-later
// Real I/O errors on one file that the test process has open: strace attaches
// to the process and makes every call of one system call on that path fail
// with EIO, until the object goes out of scope and strace lets go.
//
// Only what reaches the system fails: bytes the stream holds in its buffer
// are read without a system call. A test that needs a read or a seek to go
// to the file makes the file longer than the stream's buffer
// (SegyStream::kBufferBytes) and reads outside what is buffered.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fixture {

class InjectedFault {
public:
    // call: "read" or "lseek".
    InjectedFault(const std::filesystem::path& path, const std::string& call) : call(call) {
        const char* strace = nullptr;
        for (const char* p : {"/usr/bin/strace", "/bin/strace"}) {
            if (::access(p, X_OK) == 0) strace = p;
        }
        if (strace == nullptr) {
            why = "strace is not installed";
            return;
        }
        probe = ::open(path.c_str(), O_RDONLY);
        if (probe < 0) {
            why = "cannot open " + path.string();
            return;
        }
        const std::string self = std::to_string(::getpid());
        const std::string trace = "trace=" + call;
        const std::string inject = "inject=" + call + ":error=EIO";
        tracer = ::fork();
        if (tracer == 0) {
            ::execl(strace, strace, "-qq", "-o", "/dev/null", "-p", self.c_str(), "-P", path.c_str(), "-e",
                    trace.c_str(), "-e", inject.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (tracer < 0) {
            why = "cannot start strace";
            return;
        }
        // Attached once the same call on a second descriptor of the path fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Probe()) {
                active = true;
                return;
            }
            int status = 0;
            if (::waitpid(tracer, &status, WNOHANG) == tracer) {
                tracer = -1;
                why = "strace could not attach to the test process";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        why = "strace did not attach within 10 s";
    }
    ~InjectedFault() {
        if (tracer > 0) {
            ::kill(tracer, SIGTERM); // strace detaches, and the calls work again
            int status = 0;
            ::waitpid(tracer, &status, 0);
        }
        if (probe >= 0) ::close(probe);
    }
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

    // False when the fault could not be put in place; Why() says why.
    bool Active() const { return active; }
    const std::string& Why() const { return why; }

private:
    bool Probe() const {
        char c = 0;
        errno = 0;
        const bool failed = call == "lseek" ? ::lseek(probe, 0, SEEK_SET) < 0 : ::read(probe, &c, 1) < 0;
        if (call != "lseek") ::lseek(probe, 0, SEEK_SET);
        return failed && errno == EIO;
    }

    std::string call;
    int probe = -1;
    pid_t tracer = -1;
    bool active = false;
    std::string why;
};

} // namespace fixture
