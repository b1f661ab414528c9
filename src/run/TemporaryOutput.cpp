// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TemporaryOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sondrel {

namespace {

constexpr const char* kHiddenPrefix = ".sondrel-";

// A hidden name in `folder` that nothing had a moment ago; the caller's
// linkat or open with O_EXCL settles the race.
std::string HiddenName(const std::string& folder) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string name = folder + "/" + kHiddenPrefix;
    for (int i = 0; i < 6; ++i) name.push_back(kLetters[rng() % (sizeof kLetters - 1)]);
    return name;
}

// The hidden names are random: a hundred clashes in a row is not a busy
// folder but one that refuses every name.
constexpr int kNameAttempts = 100;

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
        // Whether it can ever be named is settled now, before anything is
        // written to it: asked to link to "FOLDER/.", a linkat that may
        // link at all meets a name that exists (EEXIST) and makes nothing.
        if (LinkUnnamed(folder + "/.") == EEXIST) {
            unnamed = true;
            // Held like the named fallback's: replacing an older output, the
            // file briefly has a hidden name of its own.
            ::flock(fd, LOCK_EX);
            return;
        }
        ::close(fd);
        fd = -1;
    }
    // No unnamed files here (an older file system, a network or FUSE one),
    // or no way to name one: a hidden name beside the final one.
    CreateNamed();
}

void TemporaryOutput::CreateNamed() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = HiddenName(folder);
        // 0666 like any new file: the kernel takes the umask away, and the
        // file becomes the output as it stands.
        fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Leftovers passes over a file whose lock is held. Between the
            // open and the lock it could name this one; it only names.
            ::flock(fd, LOCK_EX);
            hidden = std::move(name);
            return;
        }
        if (errno != EEXIST) break;
    }
    error = std::strerror(errno);
}

TemporaryOutput::~TemporaryOutput() {
    if (!committed && !hidden.empty()) ::unlink(hidden.c_str());
    // Closing the descriptor releases the lock (a writer's dup shares it, and
    // is closed by then).
    if (fd >= 0) ::close(fd);
    if (folderFd >= 0) ::close(folderFd);
}

bool TemporaryOutput::Fail(Failure kind, const std::string& what, int err) {
    failure = kind;
    error = err != 0 ? what + ": " + std::strerror(err) : what;
    return false;
}

int TemporaryOutput::LinkUnnamed(const std::string& to) const {
    // AT_EMPTY_PATH links the descriptor itself; it needs CAP_DAC_READ_SEARCH
    // (or, on newer kernels, a file this process opened). Without it,
    // /proc/self/fd with AT_SYMLINK_FOLLOW needs no capability, but /proc.
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, viaProc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

bool TemporaryOutput::NameNamedFree() {
    // renameat2 with RENAME_NOREPLACE takes the name only if it is free.
    if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) == 0) {
        hidden.clear();
        return true;
    }
    int err = errno;
    if (err == EEXIST) return false;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return Fail(Failure::Name, "cannot take its name", err);
    // A file system without it: link never replaces either.
    if (::link(hidden.c_str(), finalPath.c_str()) == 0) {
        ::unlink(hidden.c_str());
        hidden.clear();
        return true;
    }
    err = errno;
    if (err == EEXIST) return false;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK) {
        return Fail(Failure::Name, "cannot take its name", err);
    }
    // Neither (exFAT over FUSE): the name is reserved by creating it with
    // O_EXCL, which only a free name allows, and the file renamed over that
    // placeholder of this run's own.
    const int placeholder = ::open(finalPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (placeholder < 0) {
        err = errno;
        if (err == EEXIST) return false;
        return Fail(Failure::Name, "cannot take its name", err);
    }
    ::close(placeholder);
    if (std::rename(hidden.c_str(), finalPath.c_str()) != 0) {
        err = errno;
        ::unlink(finalPath.c_str());
        return Fail(Failure::Name, "cannot be renamed into place", err);
    }
    hidden.clear();
    return true;
}

bool TemporaryOutput::Name(Naming naming) {
    const std::string taken = "cannot take its name: " + finalPath + " appeared after the run was planned";
    if (!unnamed) {
        if (naming == Naming::MustBeFree) {
            if (NameNamedFree()) return true;
            return failure != Failure::None ? false : Fail(Failure::NameTaken, taken, 0);
        }
        if (std::rename(hidden.c_str(), finalPath.c_str()) != 0) {
            return Fail(Failure::Name, "cannot be renamed into place", errno);
        }
        hidden.clear();
        return true;
    }
    // linkat never replaces a name.
    const int err = LinkUnnamed(finalPath);
    if (err == 0) return true;
    if (err != EEXIST) return Fail(Failure::Name, "cannot be given its name", err);
    if (naming == Naming::MustBeFree) return Fail(Failure::NameTaken, taken, 0);
    // An earlier file under the final name is replaced by linking to a
    // unique hidden name and renaming that over it at once, the only moment
    // a named temporary file exists (locked, like every temporary).
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = HiddenName(folder);
        const int linked = LinkUnnamed(name);
        if (linked == EEXIST) continue;
        if (linked != 0) return Fail(Failure::Name, "cannot be given its name", linked);
        if (std::rename(name.c_str(), finalPath.c_str()) != 0) {
            const int renameErr = errno;
            ::unlink(name.c_str());
            return Fail(Failure::Name, "cannot be renamed into place", renameErr);
        }
        return true;
    }
    return Fail(Failure::Name, "cannot be given its name", EEXIST);
}

bool TemporaryOutput::Write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void TemporaryOutput::StartStoring() {
    if (!durable || fd < 0) return;
    // Only starts the writeback: a group's files then go to the disk at
    // once, and each fdatasync after waits for its own. An error here is met
    // again by that fdatasync, which reports it.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    OpenFolder();
}

void TemporaryOutput::OpenFolder() {
    if (folderFd >= 0 || folderErr != 0) return;
    folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) folderErr = errno;
}

bool TemporaryOutput::FolderIdentity(dev_t& device, ino_t& inode) {
    OpenFolder();
    struct stat st {};
    if (folderFd < 0 || ::fstat(folderFd, &st) != 0) return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

bool TemporaryOutput::Store() {
    error.clear();
    failure = Failure::None;
    if (fd < 0) return Fail(Failure::Store, "cannot be stored", EBADF);
    // The data first: a name that survives a crash must not stand for a file
    // whose blocks did not.
    if (!committed && durable && ::fdatasync(fd) != 0) return Fail(Failure::Store, "cannot be stored", errno);
    return true;
}

bool TemporaryOutput::TakeName(Naming naming, const std::function<bool()>& stillValid) {
    error.clear();
    failure = Failure::None;
    if (fd < 0) return Fail(Failure::Store, "cannot be stored", EBADF);
    if (committed) return true;
    if (stillValid && !stillValid()) return false;
    if (!Name(naming)) return false;
    committed = true;
    return true;
}

bool TemporaryOutput::FolderNotSynced(int err) {
    // When the folder cannot be synced the name may not survive a crash,
    // but the file under it is whole and stored: it stays. Taking it away
    // would leave nothing where the name may have replaced an older output.
    return Fail(Failure::FolderSync, "is stored but its folder cannot be synced", err);
}

int TemporaryOutput::SyncFolder() {
    OpenFolder();
    if (folderFd < 0) return folderErr;
    return ::fsync(folderFd) != 0 ? errno : 0;
}

bool TemporaryOutput::Commit(Naming naming, const std::function<bool()>& stillValid) {
    if (!Store()) return false;
    if (committed) return true;
    if (!TakeName(naming, stillValid)) return false;
    if (!durable) return true;
    // Then the folder, which holds the name.
    const int err = SyncFolder();
    return err == 0 || FolderNotSynced(err);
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
        // A run at work holds its temporary's lock; one that was killed
        // holds nothing. Not blocking: a FIFO of that name must not stall
        // the open, and the lock is only tested.
        const int f = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (f < 0) continue;
        struct stat st {};
        const bool left = ::fstat(f, &st) == 0 && S_ISREG(st.st_mode) && ::flock(f, LOCK_EX | LOCK_NB) == 0;
        ::close(f); // releases the lock, if it was taken
        if (left) found.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace sondrel
