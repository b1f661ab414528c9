// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/ChartPlot.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run/TemporaryOutput.h"

#ifndef SONDREL_PLOT_FROM_BIN
#define SONDREL_PLOT_FROM_BIN "../libexec/sondrel"
#endif

extern char** environ;

namespace sondrel {

namespace {

constexpr const char* kHelper = "sondrel-plot";

// A file that lives in memory only, closed at exec in this process; handed
// to the helper as one of its standard streams.
class MemoryFile {
public:
    MemoryFile() : fd(::memfd_create("sondrel-plot", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd >= 0) ::close(fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Fd() const { return fd; }
    bool Write(const std::string& text) {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return ::lseek(fd, 0, SEEK_SET) == 0;
    }
    std::string Read() {
        std::string text;
        if (::lseek(fd, 0, SEEK_SET) != 0) return text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        return text;
    }

private:
    int fd;
};

// This program's own path, as the kernel knows it (/proc/self/exe); where
// /proc is not mounted (a container, a chroot), the path it was started by
// (AT_EXECFN), taken against the folder it was started in. Found while the
// program starts, before anything could change the working folder.
std::string FindOwnPath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started == nullptr) return "";
    char full[PATH_MAX];
    return ::realpath(started, full) != nullptr ? full : started;
}

const std::string ownPath = FindOwnPath();

std::string FolderOfExecutable() {
    const size_t slash = ownPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return ownPath.substr(0, slash);
}

} // namespace

std::optional<std::string> ChartPlot::FindHelper(std::string& looked) {
    const std::string bin = FolderOfExecutable();
    looked.clear();
    for (const std::string& folder : {bin, bin + "/" + SONDREL_PLOT_FROM_BIN}) {
        const std::string candidate = folder + "/" + kHelper;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        looked += (looked.empty() ? "" : " nor ") + folder + "/";
    }
    return std::nullopt;
}

ChartPlot::ChartPlot(std::string helper, bool durable) : helper(std::move(helper)), durable(durable) {}

std::string ChartPlot::Draw(const PlannedFile& file, const CleanedFileSummary& summary) {
    if (!file.chart) return "";
    const std::string& path = file.chart->path;
    const std::string& input = file.input;
    TemporaryOutput picture(path, durable);
    if (!picture.Created()) return "chart " + path + " cannot be created: " + picture.Error();
    MemoryFile series, errors;
    if (series.Fd() < 0 || errors.Fd() < 0 || !series.Write(summary.chart.Serialize())) {
        return "chart " + path + " cannot be drawn: " + std::strerror(errno);
    }

    const size_t slash = input.find_last_of('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(name.c_str()), nullptr};
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_adddup2(&streams, series.Fd(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&streams, picture.Descriptor(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&streams, errors.Fd(), STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, helper.c_str(), &streams, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    if (spawned != 0) return "chart " + path + " cannot be drawn: " + helper + ": " + std::strerror(spawned);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why = errors.Read();
        while (!why.empty() && why.back() == '\n') why.pop_back();
        if (why.empty()) why = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "failed";
        return "chart " + path + " cannot be drawn: " + why;
    }
    const auto naming =
        file.chart->MayReplace() ? TemporaryOutput::Naming::MayReplace : TemporaryOutput::Naming::MustBeFree;
    if (!picture.Commit(naming)) return "chart " + path + " " + picture.Error();
    return "";
}

} // namespace sondrel
