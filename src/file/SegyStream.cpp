#include "file/SegyStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>

// A mapped window of a file opened for reading; unmapped with its last owner.
struct SegyStream::Window {
    const unsigned char* base = nullptr;
    size_t length = 0;
    int64_t offset = 0; // file offset of base[0], a multiple of the page size
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    Window(const unsigned char* b, size_t n, int64_t at) : base(b), length(n), offset(at) {}
    ~Window() { ::munmap(const_cast<unsigned char*>(base), length); }
};

struct SegyStream::Handle {
    int fd;
    explicit Handle(int f) : fd(f) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::close(fd); }
};

namespace {

// SIGBUS from a mapped window. A file that shrinks while it is mapped loses
// the pages past its new end; reading one raises SIGBUS at that instruction.
// A thread that reads a window inside Touch leaves a guard here: the handler
// jumps back to Touch when the fault lies in the guarded window, and passes
// every other SIGBUS on to the handler that was there before (by default the
// process ends, as it would have). The guard is per thread, so each thread's
// stream is guarded on its own; the handler is installed once per process,
// as signal dispositions are the process's.
struct FaultGuard {
    sigjmp_buf env;
    const unsigned char* lo;
    const unsigned char* hi;
};

thread_local FaultGuard* tGuard = nullptr;

struct PreviousAction {
    struct sigaction action {};
};

PreviousAction& Previous() {
    static PreviousAction previous; // written once, under the once flag, before the handler can run
    return previous;
}

void OnSigbus(int sig, siginfo_t* info, void* context) {
    FaultGuard* g = tGuard;
    const auto* at = static_cast<const unsigned char*>(info->si_addr);
    if (g != nullptr && at >= g->lo && at < g->hi) siglongjmp(g->env, 1);
    const struct sigaction& old = Previous().action;
    if ((old.sa_flags & SA_SIGINFO) != 0 && old.sa_sigaction != nullptr) {
        old.sa_sigaction(sig, info, context);
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler != nullptr) {
        old.sa_handler(sig);
    } else {
        // Back to the default action; returning re-runs the faulting access.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGBUS, &dfl, nullptr);
    }
}

void InstallSigbusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = OnSigbus;
        // SA_NODEFER: SIGBUS stays unblocked in the handler, so the jump back
        // (which does not restore the signal mask) leaves it unblocked.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &Previous().action);
    });
}

// Runs fn(ctx) with SIGBUS in [lo, lo + n) turned into a false return. The
// jump back skips only fn's own frames, which hold no resources.
bool RunGuarded(const unsigned char* lo, size_t n, void (*fn)(void*), void* ctx) {
    InstallSigbusHandler();
    FaultGuard guard;
    guard.lo = lo;
    guard.hi = lo + n;
    FaultGuard* const outer = tGuard;
    if (sigsetjmp(guard.env, 0) != 0) {
        tGuard = outer;
        return false;
    }
    tGuard = &guard;
    fn(ctx);
    tGuard = outer;
    return true;
}

constexpr const char* kShrank = "the file changed while it was read (it was cut short)";

// read(2) until n bytes or the end of the file; -1 on an error.
ssize_t ReadFully(int fd, unsigned char* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool WriteFully(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

void SegyStream::SetOsError(int err) { error = err != 0 ? std::strerror(err) : "unknown error"; }

void SegyStream::SetFailed(bool io, int err) {
    failed = true;
    ioError = io;
    if (io) SetOsError(err);
}

bool SegyStream::Open(const char* path, bool forWriting) {
    Close();
    failed = false;
    ioError = false;
    error.clear();
    // Reading opens without blocking: a named pipe with no writer would
    // otherwise wait forever here.
    // Writing truncates only a file that holds something: ext4 flushes a file
    // truncated to nothing when it is closed (so that a rewrite is never lost
    // as a zero-length file), and closing a freshly written 1 GiB then waits
    // for half a second of writeback. An empty file (a temporary output just
    // made) is written as it is.
    const int f = forWriting ? ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666)
                             : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f < 0) {
        SetOsError(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(f);
        SetOsError(EISDIR);
        return false;
    }
    if (forWriting && S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(f, 0) != 0) {
        const int err = errno;
        ::close(f);
        SetOsError(err);
        return false;
    }
    if (!forWriting) {
        // Only files that can be measured and positioned in can be read: not
        // pipes, sockets or character devices (a terminal, /dev/zero).
        if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
            ::close(f);
            error = "not a regular file";
            return false;
        }
        ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
    }
    if (!buffer) buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferBytes);
    fd = f;
    if (!forWriting) readHandle = std::make_shared<const Handle>(f);
    writing = forWriting;
    mapped = false;
    bufferStart = 0;
    pos = len = 0;
    return true;
}

bool SegyStream::OpenRead(const char* path) { return Open(path, false); }

bool SegyStream::OpenWrite(const char* path) { return Open(path, true); }

SegyStream::~SegyStream() {
    JoinAhead(true);
    Close();
}

bool SegyStream::Close() {
    if (fd < 0) return true;
    bool ok = true;
    if (writing) {
        ok = Flush();
        JoinAhead(false);
        // A copy ahead may have put bytes past the end of what was written.
        const int64_t end = bufferStart;
        if (ahead.used && ok && ::ftruncate(fd, static_cast<off_t>(end)) != 0) {
            SetOsError(errno);
            ok = false;
        }
        ahead.used = false;
        ahead.source.reset();
        if (::close(fd) != 0 && ok) {
            SetOsError(errno);
            ok = false;
        }
    }
    readHandle.reset(); // the read descriptor is closed with its last owner
    fd = -1;
    pos = len = 0;
    mapped = false;
    window.reset();
    segments.clear();
    pendingRanges = 0;
    return ok;
}

void SegyStream::AddBuffered(const unsigned char* p, size_t n) {
    if (!segments.empty() && segments.back().p != nullptr && segments.back().p + segments.back().n == p) {
        segments.back().n += n;
    } else {
        segments.push_back(Segment{p, n, 0, nullptr});
    }
}

bool SegyStream::CopyRange(int from, int64_t at, size_t n) {
    auto off = static_cast<off_t>(at);
    bool plain = false; // the files do not allow copy_file_range: read and write
    while (n > 0 && !plain) {
        const ssize_t r = ::copy_file_range(from, &off, fd, nullptr, n, 0);
        if (r > 0) {
            n -= static_cast<size_t>(r);
        } else if (r == 0) {
            SetFailed(true, 0);
            error = "the file copied from ended before the bytes to copy";
            return false;
        } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) {
            plain = true;
        } else if (errno != EINTR) {
            SetFailed(true, errno);
            return false;
        }
    }
    if (n > 0 && !bounce) bounce = std::make_unique_for_overwrite<unsigned char[]>(kBufferBytes);
    while (n > 0) {
        const size_t take = std::min(n, kBufferBytes);
        const ssize_t r = ::pread(from, bounce.get(), take, off);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            SetFailed(true, r < 0 ? errno : 0);
            if (r == 0) error = "the file copied from ended before the bytes to copy";
            return false;
        }
        if (!WriteFully(fd, bounce.get(), static_cast<size_t>(r))) {
            SetFailed(true, errno);
            return false;
        }
        off += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool SegyStream::Flush() {
    // Runs of buffer bytes go out by writev (IOV_MAX pieces at a time, a
    // short write going on where it stopped), source ranges by CopyRange or,
    // where the copy ahead has put them already, by a seek past them.
    if (segments.empty()) {
        len = 0;
        return true;
    }
    JoinAhead(false);
    std::vector<iovec> iov;
    int64_t total = 0;
    bool ok = true;
    size_t k = 0;
    while (ok && k < segments.size()) {
        if (segments[k].p == nullptr) {
            const Segment& g = segments[k];
            const int64_t here = bufferStart + total;
            const bool inPlace = g.source == ahead.source && g.at == here && g.at >= ahead.begin &&
                                 g.at + static_cast<int64_t>(g.n) <= ahead.reached.load();
            if (inPlace) {
                if (::lseek(fd, static_cast<off_t>(g.n), SEEK_CUR) < 0) {
                    SetFailed(true, errno);
                    ok = false;
                }
            } else {
                ok = CopyRange(g.source->fd, g.at, g.n);
            }
            if (ok) total += static_cast<int64_t>(g.n);
            ++k;
            continue;
        }
        iov.clear();
        size_t end = k;
        while (end < segments.size() && segments[end].p != nullptr && iov.size() < IOV_MAX) {
            iov.push_back(iovec{const_cast<unsigned char*>(segments[end].p), segments[end].n});
            ++end;
        }
        size_t first = 0;
        while (first < iov.size()) {
            const ssize_t w = ::writev(fd, iov.data() + first, static_cast<int>(iov.size() - first));
            if (w < 0) {
                if (errno == EINTR) continue;
                SetFailed(true, errno);
                ok = false;
                break;
            }
            total += w;
            auto done = static_cast<size_t>(w);
            while (first < iov.size() && done >= iov[first].iov_len) {
                done -= iov[first].iov_len;
                ++first;
            }
            if (first < iov.size()) {
                iov[first].iov_base = static_cast<unsigned char*>(iov[first].iov_base) + done;
                iov[first].iov_len -= done;
            }
        }
        k = end;
    }
    bufferStart += total;
    segments.clear();
    pendingRanges = 0;
    len = 0;
    return ok;
}

size_t SegyStream::Fill(size_t n) {
    size_t avail = len - pos;
    if (avail >= n) return avail;
    // Keep the unread tail at the front and read after it.
    std::memmove(buffer.get(), buffer.get() + pos, avail);
    bufferStart += static_cast<int64_t>(pos);
    pos = 0;
    len = avail;
    const ssize_t r = ReadFully(fd, buffer.get() + len, kBufferBytes - len);
    if (r < 0) {
        SetFailed(true, errno);
        return len;
    }
    len += static_cast<size_t>(r);
    return len;
}

size_t SegyStream::Read(void* out, size_t n) {
    if (fd < 0 || writing) {
        failed = true;
        ioError = true;
        error = "stream not open for reading";
        return 0;
    }
    if (failed) return 0;
    auto* dst = static_cast<unsigned char*>(out);
    size_t got = 0;
    if (mapped) {
        while (got < n) {
            const size_t take = MapSpan(std::min(n - got, kWindowBytes));
            if (!mapped) return got + Read(dst + got, n - got); // see MapSpan: buffered from here on
            if (take == 0 || failed) break;
            struct Copy {
                unsigned char* to;
                const unsigned char* from;
                size_t n;
                void operator()() const { std::memcpy(to, from, n); }
            } copy{dst + got, Here(), take};
            if (!Touch(copy)) return got;
            bufferStart += static_cast<int64_t>(take);
            got += take;
        }
        if (got < n && !failed) SetFailed(false, 0);
        return got;
    }
    while (got < n) {
        if (pos == len && (Fill(1) == 0 || failed)) break;
        const size_t take = std::min(n - got, len - pos);
        std::memcpy(dst + got, buffer.get() + pos, take);
        pos += take;
        got += take;
    }
    if (got < n && !failed) SetFailed(false, 0); // the end of the file
    return got;
}

const unsigned char* SegyStream::ReadView(size_t n) {
    if (fd < 0 || writing || failed || n > kBufferBytes) {
        if (fd < 0 || writing) {
            failed = true;
            ioError = true;
            error = "stream not open for reading";
        }
        return nullptr;
    }
    if (mapped) {
        const size_t have = MapSpan(n);
        if (!mapped) return ReadView(n); // see MapSpan: buffered from here on
        if (failed) return nullptr;
        if (have < n) {
            bufferStart += static_cast<int64_t>(have); // a short view consumes what is left, like a short read
            SetFailed(false, 0);
            return nullptr;
        }
        const unsigned char* p = Here();
        bufferStart += static_cast<int64_t>(n);
        return p;
    }
    if (Fill(n) < n) {
        // Like a short read: what is left is consumed.
        pos = len;
        if (!failed) SetFailed(false, 0);
        return nullptr;
    }
    const unsigned char* p = buffer.get() + pos;
    pos += n;
    return p;
}

bool SegyStream::Write(const void* in, size_t n) {
    if (fd < 0 || !writing || failed) {
        if (fd < 0 || !writing) {
            failed = true;
            ioError = true;
            error = "stream not open for writing";
        }
        return false;
    }
    // Through the buffer, a buffer's worth at a time (records are far
    // smaller: a file header, a text block, a trace header).
    const auto* src = static_cast<const unsigned char*>(in);
    while (n > 0) {
        if (len == kBufferBytes && !Flush()) return false;
        const size_t take = std::min(n, kBufferBytes - len);
        std::memcpy(buffer.get() + len, src, take);
        AddBuffered(buffer.get() + len, take);
        len += take;
        src += take;
        n -= take;
    }
    return true;
}

bool SegyStream::CopyAhead(const SegyStream& source, int64_t at, size_t n) {
    if (fd < 0 || !writing || failed || !source.readHandle || ahead.thread.joinable() || at < 0) return false;
    ahead.source = source.readHandle;
    ahead.begin = at;
    ahead.end = at + static_cast<int64_t>(n);
    ahead.reached = at;
    ahead.stop = false;
    ahead.used = true;
    const int from = source.readHandle->fd;
    const int to = fd;
    try {
        ahead.thread = std::thread([this, from, to] {
            // Pieces of a few MiB, so that a stop is heard soon. Where the
            // files do not allow copy_file_range the copy ahead just ends:
            // WriteCopy makes whatever it did not put in place.
            constexpr size_t kPiece = size_t{16} << 20;
            auto in = static_cast<off_t>(ahead.begin);
            auto out = in;
            while (in < ahead.end && !ahead.stop.load()) {
                const size_t want = std::min<size_t>(kPiece, static_cast<size_t>(ahead.end - in));
                const ssize_t r = ::copy_file_range(from, &in, to, &out, want, 0);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                ahead.reached = in;
            }
        });
    } catch (const std::system_error&) { // no thread to be had: the plain copies will do
        ahead.used = false;
        ahead.source.reset();
        return false;
    }
    return true;
}

void SegyStream::JoinAhead(bool stop) {
    if (!ahead.thread.joinable()) return;
    if (stop) ahead.stop = true;
    ahead.thread.join();
}

bool SegyStream::WriteCopy(const SegyStream& source, int64_t at, size_t n) {
    if (fd < 0 || !writing || failed || !source.readHandle) {
        if (fd < 0 || !writing || !source.readHandle) {
            failed = true;
            ioError = true;
            error = !source.readHandle ? "no file open for reading to copy from" : "stream not open for writing";
        }
        return false;
    }
    if (n == 0) return true;
    if (!segments.empty() && segments.back().p == nullptr && segments.back().source == source.readHandle &&
        segments.back().at + static_cast<int64_t>(segments.back().n) == at) {
        segments.back().n += n; // the next bytes of the same file: one copy
    } else {
        segments.push_back(Segment{nullptr, n, at, source.readHandle});
    }
    pendingRanges += n;
    if (segments.size() >= IOV_MAX) return Flush();
    return true;
}

unsigned char* SegyStream::WriteView(size_t n) {
    if (fd < 0 || !writing || failed || n > kBufferBytes) {
        if (fd < 0 || !writing) {
            failed = true;
            ioError = true;
            error = "stream not open for writing";
        }
        return nullptr;
    }
    if (kBufferBytes - len < n && !Flush()) return nullptr;
    unsigned char* p = buffer.get() + len;
    AddBuffered(p, n);
    len += n;
    return p;
}

bool SegyStream::Seek(int64_t offset, int whence) {
    if (fd < 0 || failed) return false;
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target = Tell() + offset;
    } else if (whence == SEEK_END) {
        struct stat st {};
        if (writing && !Flush()) return false;
        if (::fstat(fd, &st) != 0) {
            SetFailed(true, errno);
            return false;
        }
        target = static_cast<int64_t>(st.st_size) + offset;
    }
    if (target < 0) {
        SetFailed(true, EINVAL);
        return false;
    }
    if (mapped) { // mapped reads go by offset
        bufferStart = target;
        return true;
    }
    if (writing && target == Tell()) return true; // already there: nothing to write out yet
    if (!writing && target >= bufferStart && target <= bufferStart + static_cast<int64_t>(len)) {
        pos = static_cast<size_t>(target - bufferStart); // within what is buffered
        return true;
    }
    if (writing && !Flush()) return false;
    if (::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        SetFailed(true, errno);
        return false;
    }
    bufferStart = target;
    pos = len = 0;
    return true;
}

int64_t SegyStream::Tell() const {
    if (fd < 0 || failed) return -1;
    return bufferStart + static_cast<int64_t>(writing ? len + pendingRanges : pos);
}

bool SegyStream::GetStamp(Stamp& stamp) const {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool SegyStream::MapForReading(bool on) {
    if (fd < 0 || writing) return false;
    if (on == mapped) return true;
    if (on) {
        mapped = true;
        bufferStart += static_cast<int64_t>(pos); // the read position
        pos = len = 0;
        return true;
    }
    // Buffered reads go on from the file descriptor's own position.
    if (::lseek(fd, static_cast<off_t>(bufferStart), SEEK_SET) < 0) return false;
    mapped = false;
    window.reset();
    pos = len = 0;
    return true;
}

const unsigned char* SegyStream::Here() const { return window->base + (bufferStart - window->offset); }

size_t SegyStream::MapSpan(size_t want) {
    const int64_t at = bufferStart;
    if (window && at >= window->offset &&
        at + static_cast<int64_t>(want) <= window->offset + static_cast<int64_t>(window->length)) {
        return want;
    }
    // The file's length now: a file that has shrunk ends here, as a read would.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        SetFailed(true, errno);
        return 0;
    }
    const int64_t size = st.st_size;
    if (at >= size) return 0;
    const auto have = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), size - at));
    if (window && at + static_cast<int64_t>(have) <= window->offset + static_cast<int64_t>(window->length) &&
        at >= window->offset) {
        return have;
    }
    static const int64_t page = ::sysconf(_SC_PAGESIZE);
    const int64_t start = at - at % page;
    const int64_t end =
        std::max(at + static_cast<int64_t>(have), std::min<int64_t>(size, start + static_cast<int64_t>(kWindowBytes)));
    window.reset(); // unmapped here unless a write stream still holds it
    // MAP_POPULATE maps every page of the window in one go (a fault per page
    // would cost more than the bytes' use); the next window is read ahead
    // meanwhile, so a file not yet in the page cache is read while this one
    // is worked on.
    void* p = ::mmap(nullptr, static_cast<size_t>(end - start), PROT_READ, MAP_SHARED | MAP_POPULATE, fd,
                     static_cast<off_t>(start));
    if (p == MAP_FAILED) {
        // A file system that cannot map the file: read it through the buffer.
        if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) SetFailed(true, errno);
        mapped = false;
        pos = len = 0;
        return 0;
    }
    window =
        std::make_shared<const Window>(static_cast<const unsigned char*>(p), static_cast<size_t>(end - start), start);
    if (end < size) {
        ::posix_fadvise(fd, static_cast<off_t>(end), static_cast<off_t>(kWindowBytes), POSIX_FADV_WILLNEED);
    }
    return have;
}

bool SegyStream::TouchWith(void (*fn)(void*), void* ctx) {
    if (!mapped || !window) {
        fn(ctx);
        return true;
    }
    if (RunGuarded(window->base, window->length, fn, ctx)) return true;
    window.reset(); // the next read maps the file as long as it is now
    failed = true;
    ioError = true;
    error = kShrank;
    return false;
}

void SegyStream::Clear() {
    failed = false;
    ioError = false;
}
