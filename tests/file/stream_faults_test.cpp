// SPDX-License-Identifier: GPL-3.0-or-later
// Failures of the system calls the stream makes, injected into chosen calls:
// each is reported through the stream's error state (the step fails, and
// Error() gives the system's text for it), and a failure the stream works
// around (a copy ahead that stops early, files that do not allow
// copy_file_range, an interrupted or short write) leaves the same bytes in
// the output.
//
// The calls are injected by defining them in this program: the stream's
// calls bind to these definitions, which hand every call on to the C library
// unless a failure is armed for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "file/SegyStream.h"
#include "support/SegyFixture.h"

namespace fault {

enum Call { kMunmap, kLseek, kFstat, kFtruncate, kClose, kCopyFileRange, kPread, kWritev, kCalls };

constexpr int kAlways = INT_MAX;
// In place of an error number: the call writes a few bytes only (writev).
constexpr int kShort = -1;

struct Plan {
    std::atomic<int> times{0}; // calls still to fail
    std::atomic<int> err{0};
};
Plan plans[kCalls];

// The next `times` calls of `call` fail with `err`.
void Arm(Call call, int err, int times) {
    plans[call].err = err;
    plans[call].times = times;
}

void DisarmAll() {
    for (Plan& p : plans) p.times = 0;
}

// The error this call is to fail with; 0 when it is to go through.
int Due(Call call) {
    Plan& p = plans[call];
    if (p.times.load() <= 0 || p.times.fetch_sub(1) <= 0) return 0;
    return p.err.load();
}

template <class F> F Next(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

} // namespace fault

extern "C" {

int munmap(void* addr, size_t len) noexcept {
    static const auto next = fault::Next<int (*)(void*, size_t)>("munmap");
    if (const int err = fault::Due(fault::kMunmap)) { // the mapping stays, as it does when munmap fails
        errno = err;
        return -1;
    }
    return next(addr, len);
}

off_t lseek(int fd, off_t offset, int whence) noexcept {
    static const auto next = fault::Next<off_t (*)(int, off_t, int)>("lseek");
    if (const int err = fault::Due(fault::kLseek)) {
        errno = err;
        return -1;
    }
    return next(fd, offset, whence);
}

int fstat(int fd, struct stat* st) noexcept {
    static const auto next = fault::Next<int (*)(int, struct stat*)>("fstat");
    if (const int err = fault::Due(fault::kFstat)) {
        errno = err;
        return -1;
    }
    return next(fd, st);
}

int ftruncate(int fd, off_t length) noexcept {
    static const auto next = fault::Next<int (*)(int, off_t)>("ftruncate");
    if (const int err = fault::Due(fault::kFtruncate)) {
        errno = err;
        return -1;
    }
    return next(fd, length);
}

int close(int fd) {
    static const auto next = fault::Next<int (*)(int)>("close");
    const int err = fault::Due(fault::kClose);
    const int r = next(fd); // Linux lets go of the descriptor even when close fails
    if (err != 0) {
        errno = err;
        return -1;
    }
    return r;
}

ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t n, unsigned flags) {
    static const auto next =
        fault::Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    if (const int err = fault::Due(fault::kCopyFileRange)) {
        errno = err;
        return -1;
    }
    return next(in, inAt, out, outAt, n, flags);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    static const auto next = fault::Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (const int err = fault::Due(fault::kPread)) {
        errno = err;
        return -1;
    }
    return next(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    static const auto next = fault::Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const int err = fault::Due(fault::kWritev);
    if (err == fault::kShort && count > 0) { // a short write: a few bytes of the first piece
        const iovec few{iov[0].iov_base, std::min<size_t>(iov[0].iov_len, 7)};
        return next(fd, &few, 1);
    }
    if (err != 0) {
        errno = err;
        return -1;
    }
    return next(fd, iov, count);
}

} // extern "C"

namespace {

using fixture::TempDir;

using fixture::RandomBytes;

struct Injected {
    fault::Call call;
    int err;
    int times = 1;
};

// Disarms every failure when the case ends, however it ends.
struct Armed {
    explicit Armed(const std::vector<Injected>& faults) {
        for (const Injected& f : faults) fault::Arm(f.call, f.err, f.times);
    }
    ~Armed() { fault::DisarmAll(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// The files of a case: an input longer than one mapped window (so that a
// read can move on to the next), and an output beside it.
struct Files {
    const TempDir& dir;
    const std::string& bytes;
    SegyStream in, out;
    SegyStream* subject = nullptr; // the stream the failure is to be seen on
    std::string Input() const { return (dir / "in").string(); }
    std::string Output() const { return (dir / "out").string(); }
    std::string Bytes(int64_t at, size_t n) const { return bytes.substr(static_cast<size_t>(at), n); }
    std::string Read(size_t n) {
        std::string got(n, '\0');
        got.resize(in.Read(got.data(), n));
        return got;
    }
};

struct Reported {
    const char* name;
    std::vector<Injected> faults;
    int reported; // the error number whose text Error() then gives
    // Opens what the case needs and goes up to the step that meets the failure.
    std::function<void(Files&)> before;
    std::function<bool(Files&)> step;
    // The step opens or closes: it fails through its result and Error()
    // alone, and the stream is not open afterwards.
    bool opensOrCloses = false;
    // What the stream does once its error state is cleared, if anything.
    std::function<void(Files&)> after = nullptr;
};

constexpr int64_t kWindow = static_cast<int64_t>(SegyStream::kWindowBytes);

void OpenMapped(Files& f) {
    ASSERT_TRUE(f.in.OpenRead(f.Input().c_str()));
    ASSERT_TRUE(f.in.MapForReading(true));
    ASSERT_NE(f.in.ReadView(1000), nullptr); // maps the first window
    f.subject = &f.in;
}

// At the end of the first window: the next read needs the next one.
void OpenMappedAtWindowEnd(Files& f) {
    OpenMapped(f);
    ASSERT_TRUE(f.in.Seek(kWindow - 10));
}

void OpenOutput(Files& f) {
    ASSERT_TRUE(f.in.OpenRead(f.Input().c_str()));
    ASSERT_TRUE(f.out.OpenWrite(f.Output().c_str()));
    f.subject = &f.out;
}

TEST(StreamFaults, EveryFailedCallIsReported) {
    TempDir dir;
    const std::string bytes = RandomBytes(SegyStream::kWindowBytes + (size_t{1} << 20), 1);
    fixture::WriteFile(dir / "in", bytes);

    const std::vector<Reported> cases = {
        // Mapped reads.
        {"munmap of the window a read moves on from",
         {{fault::kMunmap, ENOMEM}},
         ENOMEM,
         OpenMappedAtWindowEnd,
         [](Files& f) { return f.Read(100).size() == 100; },
         false,
         [](Files& f) { EXPECT_TRUE(f.Read(100) == f.Bytes(kWindow - 10, 100)); }},
        {"fstat of a read that needs the next window",
         {{fault::kFstat, EIO}},
         EIO,
         OpenMappedAtWindowEnd,
         [](Files& f) { return f.Read(100).size() == 100; },
         false,
         [](Files& f) { EXPECT_TRUE(f.Read(100) == f.Bytes(kWindow - 10, 100)); }},
        {"lseek back to buffered reads",
         {{fault::kLseek, EOVERFLOW}},
         EOVERFLOW,
         OpenMapped,
         [](Files& f) { return f.in.MapForReading(false); },
         false,
         [](Files& f) {
             EXPECT_TRUE(f.in.MappedForReading()); // still mapped, from where it was
             EXPECT_TRUE(f.Read(100) == f.Bytes(1000, 100));
         }},
        {"munmap back to buffered reads",
         {{fault::kMunmap, EINVAL}},
         EINVAL,
         OpenMapped,
         [](Files& f) { return f.in.MapForReading(false); },
         false,
         [](Files& f) {
             EXPECT_FALSE(f.in.MappedForReading()); // buffered, from where it was
             EXPECT_TRUE(f.Read(100) == f.Bytes(1000, 100));
         }},
        {"munmap on closing a mapped stream",
         {{fault::kMunmap, EINVAL}},
         EINVAL,
         OpenMapped,
         [](Files& f) { return f.in.Close(); },
         true},
        // Buffered reads.
        {"lseek of a seek past the buffer",
         {{fault::kLseek, EIO}},
         EIO,
         [](Files& f) {
             ASSERT_TRUE(f.in.OpenRead(f.Input().c_str()));
             f.subject = &f.in;
         },
         [](Files& f) { return f.in.Seek(5 << 20); },
         false,
         [](Files& f) { EXPECT_TRUE(f.Read(100) == f.Bytes(0, 100)); }},
        // Opening for writing.
        {"fstat on opening for writing",
         {{fault::kFstat, EOVERFLOW}},
         EOVERFLOW,
         [](Files& f) {
             fixture::WriteFile(f.Output(), "an older output, longer than the new one");
             f.subject = &f.out;
         },
         [](Files& f) { return f.out.OpenWrite(f.Output().c_str()); },
         true,
         nullptr},
        {"ftruncate on opening for writing",
         {{fault::kFtruncate, EIO}},
         EIO,
         [](Files& f) {
             fixture::WriteFile(f.Output(), "an older output");
             f.subject = &f.out;
         },
         [](Files& f) { return f.out.OpenWrite(f.Output().c_str()); },
         true,
         nullptr},
        // Writing out.
        {"writev of buffered bytes",
         {{fault::kWritev, ENOSPC}},
         ENOSPC,
         [](Files& f) {
             OpenOutput(f);
             ASSERT_TRUE(f.out.Write("header", 6));
         },
         [](Files& f) { return f.out.Close(); },
         true},
        // copy_file_range fails for a cause it cannot name the side of (EIO):
        // the copy goes on by pread and write, and a pread that fails too is
        // the source's failure.
        {"pread after copy_file_range failed",
         {{fault::kCopyFileRange, EIO, fault::kAlways}, {fault::kPread, EIO}},
         EIO,
         [](Files& f) {
             OpenOutput(f);
             ASSERT_TRUE(f.out.WriteCopy(f.in, 100, 5000));
         },
         [](Files& f) { return f.out.Close(); },
         true},
        {"pread of a range the files cannot copy_file_range",
         {{fault::kCopyFileRange, EXDEV, fault::kAlways}, {fault::kPread, EIO}},
         EIO,
         [](Files& f) {
             OpenOutput(f);
             ASSERT_TRUE(f.out.WriteCopy(f.in, 100, 5000));
         },
         [](Files& f) { return f.out.Close(); },
         true},
        {"lseek past a range the copy ahead put in place",
         {{fault::kLseek, EIO}},
         EIO,
         [](Files& f) {
             OpenOutput(f);
             ASSERT_TRUE(f.out.CopyAhead(f.in, 0, f.bytes.size()));
             ASSERT_TRUE(f.out.WriteCopy(f.in, 0, 5000));
         },
         [](Files& f) { return f.out.Close(); },
         true},
        {"ftruncate of what a copy ahead put past the end",
         {{fault::kFtruncate, EIO}},
         EIO,
         [](Files& f) {
             OpenOutput(f);
             ASSERT_TRUE(f.out.CopyAhead(f.in, 0, f.bytes.size()));
             ASSERT_TRUE(f.out.Write("header", 6));
         },
         [](Files& f) { return f.out.Close(); },
         true},
        {"close of the output",
         {{fault::kClose, EIO}},
         EIO,
         [](Files& f) {
             OpenOutput(f);
             ASSERT_TRUE(f.out.Write("header", 6));
         },
         [](Files& f) { return f.out.Close(); },
         true},
    };
    for (const Reported& c : cases) {
        SCOPED_TRACE(c.name);
        Files f{dir, bytes, {}, {}};
        c.before(f);
        ASSERT_NE(f.subject, nullptr);
        bool ok = true;
        {
            Armed armed(c.faults);
            ok = c.step(f);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(f.subject->Error(), std::strerror(c.reported));
        // Only a failed read of a copied range is the source's.
        const bool source = std::string(c.name).rfind("pread", 0) == 0;
        EXPECT_EQ(f.subject->SourceFailed(), source);
        if (c.opensOrCloses) {
            EXPECT_FALSE(f.subject->IsOpen());
        } else {
            EXPECT_TRUE(f.subject->Failed());
            EXPECT_TRUE(f.subject->IoError());
        }
        if (c.after) {
            f.subject->Clear();
            c.after(f);
        }
    }
}

struct WorkedAround {
    const char* name;
    std::vector<Injected> faults;
    bool ahead = true; // with a copy ahead of the whole input
};

// Bytes of the process and ranges of the input, some where a copy ahead puts
// them, one elsewhere, one longer than a bounce copy takes at a time: the
// output is the same whatever the system calls did that the stream can work
// around, and ends where the writing ended.
TEST(StreamFaults, WhatTheStreamWorksAroundLeavesTheSameBytes) {
    TempDir dir;
    const std::string source = RandomBytes(size_t{3} << 20, 2);
    fixture::WriteFile(dir / "in", source);
    const std::string head = RandomBytes(100, 3);
    const std::string tail = RandomBytes(5000, 4);
    const size_t kLong = (size_t{5} << 20) / 2;       // 2.5 MiB
    const size_t kLast = 100 + kLong + 5000 + 200000; // where the last range goes, in the input and the output
    const std::string expected =
        head + source.substr(100, kLong) + tail + source.substr(7000, 200000) + source.substr(kLast, 9000);

    std::vector<WorkedAround> cases = {
        {"nothing injected", {}},
        {"nothing injected, no copy ahead", {}, false},
        {"the copy ahead's first copy fails", {{fault::kCopyFileRange, EIO}}},
        {"copies interrupted", {{fault::kCopyFileRange, EINTR, 3}}, false},
        {"copies that fail for a cause of either side, gone by the retry",
         {{fault::kCopyFileRange, EIO, fault::kAlways}},
         false},
        {"writes interrupted", {{fault::kWritev, EINTR, 3}}},
        {"short writes", {{fault::kWritev, fault::kShort, 40}}},
    };
    for (const int err : {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, EBADF}) { // files that do not allow copy_file_range
        cases.push_back({"copy_file_range refused", {{fault::kCopyFileRange, err, fault::kAlways}}});
    }
    for (const WorkedAround& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.faults.empty() ? "" : std::strerror(c.faults[0].err));
        SegyStream in, out;
        ASSERT_TRUE(in.OpenRead((dir / "in").c_str()));
        ASSERT_TRUE(out.OpenWrite((dir / "out").c_str()));
        {
            Armed armed(c.faults);
            if (c.ahead) {
                ASSERT_TRUE(out.CopyAhead(in, 0, source.size()));
            }
            ASSERT_TRUE(out.Write(head.data(), head.size()));
            ASSERT_TRUE(out.WriteCopy(in, 100, kLong)); // where the copy ahead puts it
            ASSERT_TRUE(out.Write(tail.data(), tail.size()));
            ASSERT_TRUE(out.WriteCopy(in, 7000, 200000));                      // from elsewhere
            ASSERT_TRUE(out.WriteCopy(in, static_cast<int64_t>(kLast), 9000)); // in place again
            EXPECT_TRUE(out.Close()) << out.Error();
        }
        EXPECT_TRUE(fixture::ReadFile(dir / "out") == expected);
    }
}

} // namespace
