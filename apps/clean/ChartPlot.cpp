// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/ChartPlot.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run/TemporaryOutput.h"

#ifndef SONDREL_PLOT_FROM_BIN
// Unless the build defines it, this is the second folder FindHelper tries, taken relative to this
// program's folder: for /usr/bin it gives /usr/bin/../libexec/sondrel.
#define SONDREL_PLOT_FROM_BIN "../libexec/sondrel"
#endif

// Passed to posix_spawn, so the helper starts with this process's environment.
extern char** environ;

namespace sondrel {

namespace {

// The file name FindHelper looks for in each folder.
constexpr const char* kHelper = "sondrel-plot";

// A file that lives in memory only, closed at exec in this process; handed
// to the helper as one of its standard streams.
class MemoryFile {
public:
    // On failure fd is negative, and Draw checks Fd() before writing. The descriptor is not
    // inherited at exec; the helper gets it only by passing it over the socket.
    MemoryFile() : fd(::memfd_create("sondrel-plot", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd >= 0) ::close(fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Fd() const { return fd; }
    // Loops over partial writes and retries EINTR; an error or a zero-length write fails. It then
    // rewinds, so the reader begins at byte 0.
    bool Write(const std::string& text) {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return ::lseek(fd, 0, SEEK_SET) == 0;
    }
    // Rewinds and reads to the end; an empty string when the rewind fails.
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
    // readlink does not add a NUL and returns the length, so the string is built from n bytes;
    // sizeof buf - 1 leaves room for the longest path it keeps.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    // getauxval gives 0 when there is no such entry, and then the result is "".
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started == nullptr) return "";
    char full[PATH_MAX];
    // realpath resolves a relative path against the working folder; when it fails, the path as
    // started is kept.
    return ::realpath(started, full) != nullptr ? full : started;
}

// Set during static initialisation before main runs, so the working folder is still the one the
// program started in.
const std::string ownPath = FindOwnPath();

// For /usr/bin/sondrel-clean this gives /usr/bin; an empty ownPath has no slash and gives ".".
std::string FolderOfExecutable() {
    const size_t slash = ownPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return ownPath.substr(0, slash);
}

} // namespace

std::optional<std::string> ChartPlot::FindHelper(std::string& looked) {
    const std::string bin = FolderOfExecutable();
    looked.clear();
    // The first folder with an executable sondrel-plot wins: the program's own folder, then the
    // relative install folder.
    for (const std::string& folder : {bin, bin + "/" + SONDREL_PLOT_FROM_BIN}) {
        const std::string candidate = folder + "/" + kHelper;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        // For a program in /usr/bin, looked ends as "/usr/bin/ nor /usr/bin/../libexec/sondrel/".
        looked += (looked.empty() ? "" : " nor ") + folder + "/";
    }
    return std::nullopt;
}

namespace {

// A message on the socket: its bytes and up to three descriptors passed
// with it. False when it cannot be sent (the helper is gone).
bool SendMessage(int socket, const std::string& text, std::initializer_list<int> fds = {}) {
    struct iovec iov {
        const_cast<char*>(text.data()), text.size()
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Sized for three descriptors, the most Draw passes, so fds must hold at most three.
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)] = {};
    if (fds.size() > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        // With SCM_RIGHTS the receiver gets its own descriptors for the same open files.
        std::memcpy(CMSG_DATA(c), fds.begin(), sizeof(int) * fds.size());
    }
    for (;;) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE rather than SIGPIPE. On a SOCK_SEQPACKET
        // socket the text goes as one record, and success means every byte was sent.
        const ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<size_t>(n) == text.size();
        if (errno != EINTR) return false;
    }
}

} // namespace

ChartPlot::ChartPlot(std::string helper, bool durable, const RunPlan& plan)
    : helper(std::move(helper)), durable(durable), plan(plan) {
    int pair[2];
    errors = ::memfd_create("sondrel-plot-errors", MFD_CLOEXEC);
    // When the memory file or the socket pair cannot be made, gone keeps the reason. Every Draw
    // then reports it, and PrepareFrom sends nothing.
    if (errors < 0 || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        gone = this->helper + ": " + std::strerror(errno);
        return;
    }
    // pair[1] becomes the helper's standard input. dup2 in the child drops its close-at-exec flag,
    // while pair[0] stays in this process only.
    socket = pair[0];
    std::vector<char*> argv = {const_cast<char*>(this->helper.c_str()), const_cast<char*>("--serve"), nullptr};
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_adddup2(&streams, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&streams, errors, STDERR_FILENO);
    // posix_spawn returns its error number rather than setting errno, hence strerror(spawned).
    const int spawned = ::posix_spawn(&pid, this->helper.c_str(), &streams, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    ::close(pair[1]);
    // pair[1] has already been closed here, so only the helper holds its end, and its exit shows
    // up as recv returning 0.
    if (spawned != 0) {
        pid = -1;
        gone = this->helper + ": " + std::strerror(spawned);
        return;
    }
    // Names the plan's first file that has pictures to draw.
    PrepareFrom(0);
}

// Closing the socket ends the helper's input. The helper is then reaped, with EINTR retried; pid
// is -1 when it never started or HelperGone already reaped it.
ChartPlot::~ChartPlot() {
    if (socket >= 0) ::close(socket);
    if (pid > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (errors >= 0) ::close(errors);
}

void ChartPlot::PrepareFrom(size_t index) {
    // Skips files without a section and files with a clash, since Draw and Pass never ask for
    // those.
    for (; index < plan.files.size(); ++index) {
        const PlannedFile& f = plan.files[index];
        if (f.section && f.clash.empty()) break;
    }
    // Draw and Pass can both reach an index already named. After file 2 is prepared, prepared is
    // 3, so Pass(1) asks for 2 and nothing is sent.
    if (index >= plan.files.size() || index < prepared || !gone.empty()) return;
    prepared = index + 1;
    // A helper that is gone is found out by the next Draw.
    SendMessage(socket, std::string("prepare") + '\0' + plan.files[index].input);
}

void ChartPlot::Pass(size_t index) { PrepareFrom(index + 1); }

std::string ChartPlot::HelperGone() {
    // The reason, once found, is kept and returned again on each later call.
    if (!gone.empty()) return gone;
    if (socket >= 0) {
        ::close(socket);
        socket = -1;
    }
    int status = 0;
    // Closing the socket lets a live helper end, so this wait returns. status stays 0 when pid was
    // already -1.
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    std::string why;
    // The helper's standard error is read from its start; only its last non-empty line is kept, so
    // "loading\nno display\n" gives "no display".
    if (::lseek(errors, 0, SEEK_SET) == 0) {
        char buf[4096];
        for (ssize_t n; (n = ::read(errors, buf, sizeof buf)) > 0;) why.append(buf, static_cast<size_t>(n));
    }
    while (!why.empty() && why.back() == '\n') why.pop_back();
    if (const size_t last = why.find_last_of('\n'); last != std::string::npos) why = why.substr(last + 1);
    if (why.empty()) {
        why = WIFSIGNALED(status) ? "sondrel-plot was killed by signal " + std::to_string(WTERMSIG(status))
                                  : "sondrel-plot ended before it drew";
    }
    gone = why;
    return gone;
}

ChartPlot::Drawn ChartPlot::Draw(size_t index, const FileResult& result) {
    const PlannedFile& file = plan.files[index];
    // With no chart or no section planned nothing is drawn, and both reasons come back empty.
    if (!file.chart || !file.section) return {};
    const std::string& input = file.input;
    const size_t slash = input.find_last_of('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    // What the section's lower half shows: the output as written, or in a
    // dry run (nothing written) a preview from the input.
    const std::string output = result.summary.dryRun ? std::string() : result.output;

    struct Picture {
        const PlannedPath& path;
        const char* what;
        TemporaryOutput file;
        std::string error;
    };
    // Both temporaries are made before the helper is asked, and when either fails neither is
    // drawn; the helper still moves on to the next file.
    Picture pictures[] = {{*file.chart, "chart", TemporaryOutput(file.chart->path, durable), {}},
                          {*file.section, "section", TemporaryOutput(file.section->path, durable), {}}};
    for (Picture& p : pictures) {
        if (!p.file.Created())
            p.error = std::string(p.what) + " " + p.path.path + " cannot be created: " + p.file.Error();
    }
    auto report = [&] { return Drawn{pictures[0].error, pictures[1].error}; };
    if (!pictures[0].error.empty() || !pictures[1].error.empty()) {
        PrepareFrom(index + 1);
        return report();
    }

    // The request goes in a memory file whose descriptor travels with the two picture descriptors:
    // name, input, output (empty in a dry run) and the serialized series, each separated by a NUL.
    MemoryFile request;
    std::string text = name;
    text += '\0';
    text += input;
    text += '\0';
    text += output;
    text += '\0';
    text += result.summary.chart.Serialize();
    bool drawn = false;
    std::string answer;
    if (gone.empty() && request.Fd() >= 0 && request.Write(text) &&
        SendMessage(socket, "draw", {request.Fd(), pictures[0].file.Descriptor(), pictures[1].file.Descriptor()})) {
        // The next file is named before the answer is awaited.
        PrepareFrom(index + 1);
        char buf[8192];
        ssize_t n;
        // recv is retried on EINTR; 0 means the helper closed its end, and a negative n is an
        // error, so neither counts as drawn.
        while ((n = ::recv(socket, buf, sizeof buf, 0)) < 0 && errno == EINTR) {
        }
        if (n > 0) {
            answer.assign(buf, static_cast<size_t>(n));
            drawn = true;
        }
    }
    // Any failure before an answer arrives is charged to the helper. HelperGone closes the socket,
    // so every later Draw fails with the same reason.
    if (!drawn) {
        const std::string why = HelperGone();
        for (Picture& p : pictures) p.error = std::string(p.what) + " " + p.path.path + " cannot be drawn: " + why;
        return report();
    }
    // The answer: why the chart was not drawn, then why the section was not
    // (each empty when it was).
    const size_t nul = answer.find('\0');
    // With no NUL the whole answer is the chart's reason and the section's is empty; "\0no traces"
    // leaves the chart drawn and the section not.
    const std::string whys[] = {answer.substr(0, nul), nul == std::string::npos ? "" : answer.substr(nul + 1)};
    for (int i = 0; i < 2; ++i) {
        Picture& p = pictures[i];
        if (!whys[i].empty()) {
            p.error = std::string(p.what) + " " + p.path.path + " cannot be drawn: " + whys[i];
            continue;
        }
        // The plan decides per path whether the name may replace an existing file or must be free.
        const auto naming =
            p.path.MayReplace() ? TemporaryOutput::Naming::MayReplace : TemporaryOutput::Naming::MustBeFree;
        if (!p.file.Commit(naming)) p.error = std::string(p.what) + " " + p.path.path + " " + p.file.Error();
    }
    return report();
}

} // namespace sondrel
