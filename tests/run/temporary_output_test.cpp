// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary file an output is made in: written through its descriptor,
// given its final name only as the caller allows (a name that was free when
// the run was planned is never taken from a file that appeared since),
// never removing what the run did not make, and telling a live run's hidden
// file from one a killed run left. On the ordinary file system of the tests
// (unnamed files) and on exFAT over FUSE (no unnamed files, names that fold
// case, no link()), where the hidden named file stands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "helpers/ExfatMount.h"
#include "run/TemporaryOutput.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::ExfatMount;
using fixture::TempDir;
using Naming = TemporaryOutput::Naming;
using Failure = TemporaryOutput::Failure;

// Writes `text` through the temporary's descriptor as a writer does: a copy
// of it, closed when done.
bool WriteThrough(const TemporaryOutput& t, const std::string& text) {
    const int fd = fcntl(t.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

// The names in a folder, hidden ones included.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where the temporaries are made: the ordinary file system, or exFAT.
struct Place {
    fs::path folder;
    bool expectUnnamed;
};

// Naming, as the caller allows, onto a name that is free or taken.
void NamingTable(const Place& place) {
    struct Row {
        const char* what;
        Naming naming;
        bool earlier; // a file holds the name already
        bool committed;
        Failure failure;
    } rows[] = {
        {"free, must be free", Naming::MustBeFree, false, true, Failure::None},
        {"taken, must be free", Naming::MustBeFree, true, false, Failure::NameTaken},
        {"free, may replace", Naming::MayReplace, false, true, Failure::None},
        {"taken, may replace", Naming::MayReplace, true, true, Failure::None},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path final = place.folder / ("out" + std::to_string(n++) + ".sgy");
        if (row.earlier) fixture::WriteFile(final, "an older file");
        {
            TemporaryOutput t(final.string());
            ASSERT_TRUE(t.Created()) << t.Error();
            EXPECT_EQ(t.Unnamed(), place.expectUnnamed);
            ASSERT_TRUE(WriteThrough(t, "the new output"));
            EXPECT_EQ(t.Commit(row.naming), row.committed) << t.Error();
            EXPECT_EQ(t.LastFailure(), row.failure);
            if (row.failure == Failure::NameTaken) {
                EXPECT_EQ(t.Error(), "cannot take its name: " + final.string() + " appeared after the run was planned");
            }
        }
        EXPECT_EQ(fixture::ReadFile(final), row.committed ? "the new output" : "an older file");
        // Nothing hidden stays behind, whichever way it went.
        EXPECT_EQ(Names(place.folder), std::vector<std::string>{final.filename().string()});
        fs::remove(final);
    }
}

TEST(TemporaryOutputNaming, OnTheOrdinaryFileSystem) {
    TempDir dir;
    NamingTable({dir.path(), true});
}

TEST(TemporaryOutputNaming, OnExfatWithoutUnnamedFilesOrLinks) {
    ExfatMount exfat;
    if (!exfat.Why().empty()) GTEST_SKIP() << exfat.Why();
    NamingTable({exfat.path(), false});
}

// Where names fold case, "a_cln.sgy" is the name "A_cln.sgy" holds: a run
// that planned "a_cln.sgy" as free (an earlier file of the run took
// "A_cln.sgy" since) must not replace that file.
TEST(TemporaryOutputNaming, ANameTakenInAnotherCaseIsNotReplaced) {
    ExfatMount exfat;
    if (!exfat.Why().empty()) GTEST_SKIP() << exfat.Why();
    fixture::WriteFile(exfat / "A_cln.sgy", "the first output");
    {
        TemporaryOutput t((exfat / "a_cln.sgy").string());
        ASSERT_TRUE(t.Created()) << t.Error();
        ASSERT_TRUE(WriteThrough(t, "the second output"));
        EXPECT_FALSE(t.Commit(Naming::MustBeFree));
        EXPECT_EQ(t.LastFailure(), Failure::NameTaken) << t.Error();
    }
    EXPECT_EQ(fixture::ReadFile(exfat / "A_cln.sgy"), "the first output");
    EXPECT_EQ(Names(exfat.path()), std::vector<std::string>{"A_cln.sgy"});
}

// Makes this process's calls fail as on a file system with neither unnamed
// files nor links nor renameat2's RENAME_NOREPLACE (exFAT over FUSE answers
// so, but there a name already taken is found before that): O_TMPFILE gives
// EOPNOTSUPP, renameat2 EINVAL, link and linkat EPERM. False where seccomp
// filters cannot be set.
bool RefuseUnnamedFilesAndLinks() {
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
#ifndef __NR_link
    constexpr int kLink = -1; // no link(2) here: link() is linkat
#else
    constexpr int kLink = __NR_link;
#endif
    const auto fail = [](int err) { return SECCOMP_RET_ERRNO | static_cast<uint32_t>(err); };
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail(EINVAL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(kLink), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail(EPERM)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail(EPERM)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The flags' low word (little-endian), O_TMPFILE's own bit.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail(EOPNOTSUPP)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Where neither renameat2's RENAME_NOREPLACE nor link can take a name only
// if it is free, the name is reserved with O_EXCL and the hidden file
// renamed over that placeholder: a name taken by then is not replaced.
TEST(TemporaryOutputNaming, WithoutNoReplaceOrLinksANameIsReservedFirst) {
    TempDir dir;
    fixture::WriteFile(dir / "taken.sgy", "an older file");
    fixture::WriteFile(dir / "replaced.sgy", "an older file");
    const pid_t pid = fork();
    if (pid == 0) {
        if (!RefuseUnnamedFilesAndLinks()) _exit(77);
        int bad = 0;
        struct Row {
            const char* name;
            Naming naming;
            bool committed;
            Failure failure;
        } rows[] = {
            {"free.sgy", Naming::MustBeFree, true, Failure::None},
            {"taken.sgy", Naming::MustBeFree, false, Failure::NameTaken},
            {"replaced.sgy", Naming::MayReplace, true, Failure::None},
        };
        for (const Row& row : rows) {
            TemporaryOutput t((dir / row.name).string());
            bad += !t.Created() || t.Unnamed() || !WriteThrough(t, "the new output");
            bad += t.Commit(row.naming) != row.committed || t.LastFailure() != row.failure;
        }
        _exit(bad);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no seccomp filter could be set here to refuse the calls";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed in the child";
    EXPECT_EQ(fixture::ReadFile(dir / "free.sgy"), "the new output");
    EXPECT_EQ(fixture::ReadFile(dir / "taken.sgy"), "an older file");
    EXPECT_EQ(fixture::ReadFile(dir / "replaced.sgy"), "the new output");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"free.sgy", "replaced.sgy", "taken.sgy"}));
}

// A temporary that cannot be made says so at Commit as a failure to store.
TEST(TemporaryOutputNaming, ATemporaryThatWasNotMadeIsNotStored) {
    TempDir dir;
    TemporaryOutput t((dir / "missing/out.sgy").string());
    EXPECT_FALSE(t.Created());
    EXPECT_EQ(t.Error(), "No such file or directory");
    EXPECT_FALSE(t.Commit(Naming::MayReplace));
    EXPECT_EQ(t.LastFailure(), Failure::Store);
}

// Whatever the temporary is written through keeps its own descriptor: the
// output stream's copy may be closed long before Commit.
TEST(TemporaryOutputNaming, TheDescriptorOutlivesTheWritersCopy) {
    TempDir dir;
    TemporaryOutput t((dir / "out.sgy").string());
    ASSERT_TRUE(WriteThrough(t, "first "));
    ASSERT_TRUE(WriteThrough(t, "second"));
    ASSERT_TRUE(t.Commit(Naming::MustBeFree)) << t.Error();
    EXPECT_EQ(fixture::ReadFile(dir / "out.sgy"), "first second");
}

// Runs `body` in a child process without the capabilities `dropped` and,
// with `noProc`, in a mount namespace of its own in which /proc is not
// mounted. The child's exit status is the count of failed checks; 77: it
// could not be set up.
int InChild(bool noProc, std::initializer_list<int> dropped, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (noProc && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       umount2("/proc", MNT_DETACH) != 0)) {
            _exit(77);
        }
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        if (syscall(SYS_capget, &head, caps) != 0) _exit(77);
        for (const int cap : dropped) {
            caps[cap / 32].effective &= ~(1u << (cap % 32));
            caps[cap / 32].permitted &= ~(1u << (cap % 32));
        }
        if (syscall(SYS_capset, &head, caps) != 0) _exit(77);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Without /proc and without CAP_DAC_READ_SEARCH (an unnamed file can then
// be named only where the kernel lets a process link what it opened itself),
// a temporary is unnamed only if it can still be given its name; else it is
// the hidden named file from the start. Either way the output takes its name, replacing or not.
TEST(TemporaryOutputWithoutProc, AnOutputAlwaysTakesItsName) {
    if (geteuid() != 0) GTEST_SKIP() << "a mount namespace without /proc needs root";
    TempDir dir;
    fixture::WriteFile(dir / "old.sgy", "an older file");
    const int failed = InChild(true, {CAP_DAC_READ_SEARCH}, [&] {
        if (access("/proc/self/fd", F_OK) == 0) return 70;
        int bad = 0;
        for (const char* name : {"new.sgy", "old.sgy"}) {
            TemporaryOutput t((dir / name).string());
            bad += !t.Created() || !WriteThrough(t, "the new output");
            bad += !t.Commit(std::string(name) == "new.sgy" ? Naming::MustBeFree : Naming::MayReplace);
        }
        return bad;
    });
    if (failed == 77) GTEST_SKIP() << "no mount namespace without /proc could be made here";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(fixture::ReadFile(dir / "new.sgy"), "the new output");
    EXPECT_EQ(fixture::ReadFile(dir / "old.sgy"), "the new output");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"new.sgy", "old.sgy"}));
}

// Leftovers names the hidden files no live run holds, and nothing else.
void LeftoversTable(const fs::path& folder, bool specialFiles) {
    // A killed run's file: nobody holds its lock.
    fixture::WriteFile(folder / ".sondrel-abc", "half an output");
    // Two runs at work side by side, in this very process.
    TemporaryOutput first((folder / "a_cln.sgy").string());
    TemporaryOutput second((folder / "b_cln.sgy").string());
    ASSERT_TRUE(first.Created() && second.Created());
    // A hidden file another program holds locked.
    fixture::WriteFile(folder / ".sondrel-held", "");
    const int held = open((folder / ".sondrel-held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    if (specialFiles) {
        // Not regular files: never a run's temporary, and a FIFO must not
        // stall the look.
        fs::create_directory(folder / ".sondrel-dir");
        ASSERT_EQ(mkfifo((folder / ".sondrel-fifo").c_str(), 0600), 0);
        fs::create_symlink(".sondrel-abc", folder / ".sondrel-link");
    }
    const std::vector<std::string> expected = {(folder / ".sondrel-abc").string()};
    EXPECT_EQ(TemporaryOutput::Leftovers(folder.string()), expected);
    close(held);
    EXPECT_EQ(TemporaryOutput::Leftovers(folder.string()),
              (std::vector<std::string>{(folder / ".sondrel-abc").string(), (folder / ".sondrel-held").string()}));
    // Named, never removed.
    EXPECT_EQ(fixture::ReadFile(folder / ".sondrel-abc"), "half an output");
}

TEST(TemporaryOutputLeftovers, OnlyFilesOfRunsThatAreGoneAreNamed) {
    TempDir dir;
    LeftoversTable(dir.path(), true);
}

TEST(TemporaryOutputLeftovers, TwoFallbackRunsSideBySideAreNotLeftovers) {
    ExfatMount exfat;
    if (!exfat.Why().empty()) GTEST_SKIP() << exfat.Why();
    LeftoversTable(exfat.path(), false);
}

// A hidden file the look cannot open (no read permission, and no
// capability to pass over that) is not named: it cannot be told apart.
TEST(TemporaryOutputLeftovers, AFileThatCannotBeOpenedIsNotNamed) {
    TempDir dir;
    fixture::WriteFile(dir / ".sondrel-closed", "");
    fs::permissions(dir / ".sondrel-closed", fs::perms::none);
    const int failed = InChild(false, {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}, [&] {
        if (access((dir / ".sondrel-closed").c_str(), R_OK) == 0) return 70;
        return TemporaryOutput::Leftovers(dir.path().string()).empty() ? 0 : 1;
    });
    if (failed == 77) GTEST_SKIP() << "the capabilities to read any file could not be dropped here";
    EXPECT_EQ(failed, 0) << "70: the file could still be read";
}

// An output replacing an older one briefly has a hidden name of its own:
// held locked, as every temporary is, so another run's look never names it.
TEST(TemporaryOutputLeftovers, TheUnnamedFileIsHeldLockedToo) {
    TempDir dir;
    TemporaryOutput t((dir / "out.sgy").string());
    ASSERT_TRUE(t.Unnamed());
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", t.Descriptor());
    const int other = open(path, O_RDONLY | O_CLOEXEC);
    if (other < 0) GTEST_SKIP() << "no /proc/self/fd here to open the unnamed file a second time";
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(other);
}

} // namespace
