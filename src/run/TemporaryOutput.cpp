#include "run/TemporaryOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sondrel {

namespace {

// The process's file creation mask, read without changing it: umask() can
// only be read by setting it, which races with files created on other
// threads. Linux shows it in /proc/self/status; elsewhere it is read once.
mode_t CreationMask() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

} // namespace

TemporaryOutput::TemporaryOutput(const std::string& finalPath) : finalPath(finalPath) {
    const size_t slash = finalPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    std::string tmpl = folder + ".sondrel-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return;
    }
    // mkstemp makes the file private; give it the permissions a newly
    // created file gets, since it becomes the output.
    fchmod(fd, 0666 & ~CreationMask());
    close(fd);
    path = tmpl;
}

TemporaryOutput::~TemporaryOutput() {
    if (!path.empty()) std::remove(path.c_str());
}

bool TemporaryOutput::Commit() {
    if (std::rename(path.c_str(), finalPath.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    path.clear();
    return true;
}

} // namespace sondrel
