// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TemporaryOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace sondrel {

namespace {

constexpr const char* kHiddenPrefix = ".sondrel-";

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

// A hidden name in `folder` that nothing had a moment ago; the caller's
// linkat or open with O_EXCL settles the race.
std::string HiddenName(const std::string& folder) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string name = folder + "/" + kHiddenPrefix;
    for (int i = 0; i < 6; ++i) name.push_back(kLetters[rng() % (sizeof kLetters - 1)]);
    return name;
}

} // namespace

std::string TemporaryOutput::FolderOf(const std::string& p) {
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

TemporaryOutput::TemporaryOutput(const std::string& finalPath, bool durable)
    : finalPath(finalPath), folder(FolderOf(finalPath)), durable(durable) {
    if (folder.empty()) folder.push_back('.');
    // An unnamed file in the final name's folder: on the same file system,
    // so that linkat can give it the final name, and gone with the process
    // if the run never gets that far. The kernel applies the umask.
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        unnamed = true;
        path = "/proc/self/fd/" + std::to_string(fd);
        return;
    }
    // No unnamed files here (an older file system, or a network one): a
    // hidden name beside the final one.
    std::string tmpl = folder + "/" + kHiddenPrefix + "XXXXXX";
    fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return;
    }
    // mkstemp makes the file private; give it the permissions a newly
    // created file gets, since it becomes the output.
    fchmod(fd, 0666 & ~CreationMask());
    path = tmpl;
}

TemporaryOutput::~TemporaryOutput() {
    if (!unnamed && !committed && !path.empty()) ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
}

bool TemporaryOutput::Fail(const char* what, int err) {
    error = std::string(what) + ": " + std::strerror(err);
    return false;
}

bool TemporaryOutput::Name() {
    if (!unnamed) {
        if (std::rename(path.c_str(), finalPath.c_str()) != 0) return Fail("cannot be renamed into place", errno);
        return true;
    }
    // linkat through /proc/self/fd with AT_SYMLINK_FOLLOW needs no
    // capability (AT_EMPTY_PATH does). It never replaces a name: an earlier
    // file under the final name is replaced by linking to a unique hidden
    // name and renaming that over it at once, the only moment a named
    // temporary file exists.
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, finalPath.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return Fail("cannot be given its name", errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = HiddenName(folder);
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return Fail("cannot be given its name", errno);
        }
        if (std::rename(hidden.c_str(), finalPath.c_str()) != 0) {
            const int err = errno;
            ::unlink(hidden.c_str());
            return Fail("cannot be renamed into place", err);
        }
        return true;
    }
    return Fail("cannot be given its name", EEXIST);
}

bool TemporaryOutput::Commit(const std::function<bool()>& stillValid) {
    error.clear();
    if (fd < 0) return Fail("cannot be stored", EBADF);
    // The data first: a name that survives a crash must not stand for a file
    // whose blocks did not.
    if (durable && ::fdatasync(fd) != 0) return Fail("cannot be stored", errno);
    if (stillValid && !stillValid()) return false;
    if (!Name()) return false;
    committed = true;
    if (!durable) return true;
    // Then the folder, which holds the name. When that fails the name may
    // not survive a crash; it is taken away again, so that nothing stands
    // under the final name that the run does not vouch for.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int err = dir < 0 ? errno : (::fsync(dir) != 0 ? errno : 0);
    if (dir >= 0) ::close(dir);
    if (err != 0) {
        ::unlink(finalPath.c_str());
        committed = false;
        if (!unnamed) path.clear(); // the name it had is gone with the final one
        return Fail("cannot be stored (its folder cannot be synced)", err);
    }
    return true;
}

std::vector<std::string> TemporaryOutput::Leftovers(const std::string& in) {
    std::vector<std::string> found;
    std::string prefix = in;
    if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
    DIR* dir = ::opendir(in.empty() ? "." : in.c_str());
    if (dir == nullptr) return found;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, kHiddenPrefix, std::strlen(kHiddenPrefix)) != 0) continue;
        std::string name = prefix;
        name.append(e->d_name);
        found.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace sondrel
