// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/SegyStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/SigbusGuard.h"

static_assert(segy::OutputSegments::kBounceBytes == SegyStream::kBufferBytes);

namespace {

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

} // namespace

void SegyStream::SetOsError(int err) { error = err != 0 ? std::strerror(err) : "unknown error"; }

void SegyStream::SetFailed(bool io, int err) {
    failed = true;
    ioError = io;
    if (io) SetOsError(err);
}

bool SegyStream::Open(const char* path, bool forWriting) {
    // Reading opens without blocking: a named pipe with no writer would
    // otherwise wait forever here.
    Close();
    failed = false;
    sourceFailed = false;
    ioError = false;
    error.clear();
    const int f = forWriting ? ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666)
                             : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f < 0) {
        SetOsError(errno);
        return false;
    }
    return Adopt(f, forWriting);
}

bool SegyStream::OpenWriteDescriptor(int given) {
    Close();
    failed = false;
    sourceFailed = false;
    ioError = false;
    error.clear();
    // A copy of its own: the stream closes what it opened, and the caller's
    // descriptor (and a lock held on it) stays the caller's.
    const int f = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
    if (f < 0) {
        SetOsError(errno);
        return false;
    }
    // The copy shares the file position with the caller's descriptor: the
    // stream counts its offsets from 0.
    struct stat st {};
    if (::fstat(f, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(f, 0, SEEK_SET) < 0) {
        const int err = errno;
        ::close(f);
        SetOsError(err);
        return false;
    }
    return Adopt(f, true);
}

bool SegyStream::Adopt(int f, bool forWriting) {
    // Without the file's type and length an output would not be emptied
    // (a shorter one would keep the old one's tail): no open.
    struct stat st {};
    if (::fstat(f, &st) != 0) {
        const int err = errno;
        ::close(f);
        SetOsError(err);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(f);
        SetOsError(EISDIR);
        return false;
    }
    // Writing truncates only a file that holds something: ext4 flushes a file
    // truncated to nothing when it is closed (so that a rewrite is never lost
    // as a zero-length file), and closing a freshly written 1 GiB then waits
    // for half a second of writeback. An empty file (a temporary output just
    // made) is written as it is.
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
    bytesStored = bytesCloned = 0;
    if (!forWriting) readHandle = std::make_shared<const segy::FileHandle>(f);
    writing = forWriting;
    mapped = false;
    windowSpan = kWindowBytes;
    bufferStart = 0;
    pos = len = 0;
    return true;
}

bool SegyStream::OpenRead(const char* path) { return Open(path, false); }

bool SegyStream::OpenWrite(const char* path) { return Open(path, true); }

SegyStream::~SegyStream() {
    ahead.Join(true);
    writeAhead.Join(true);
    Close();
}

bool SegyStream::Close() {
    if (fd < 0) return true;
    bool ok = true;
    if (writing) {
        ok = Flush();
        ahead.Join(false);
        writeAhead.Join(false);
        const segy::CopyAhead::Counts copies = ahead.Counted();
        bytesStored += copies.copied + writeAhead.Written();
        // A copy ahead or a write-ahead may have put bytes past the end of
        // what was written (a clone reaches the input's last whole block).
        const int64_t end = bufferStart;
        bytesCloned = std::min(bytesCloned + copies.cloned, end);
        if ((ahead.Used() || writeAhead.Used()) && ok && ::ftruncate(fd, static_cast<off_t>(end)) != 0) {
            SetOsError(errno);
            ok = false;
        }
        ahead.Forget();
        writeAhead.Forget();
        if (::close(fd) != 0 && ok) {
            SetOsError(errno);
            ok = false;
        }
    }
    readHandle.reset(); // the read descriptor is closed with its last owner
    fd = -1;
    pos = len = 0;
    mapped = false;
    if (!window.Release() && ok) {
        SetOsError(errno);
        ok = false;
    }
    segments.Clear();
    return ok;
}

bool SegyStream::Flush() {
    if (segments.Empty()) {
        len = 0;
        return true;
    }
    ahead.Join(false);
    writeAhead.Join(false);
    const segy::OutputSegments::Written w = segments.WriteTo(fd, bufferStart, ahead);
    bytesStored += w.stored;
    if (!w.ok) {
        SetFailed(true, w.err);
        if (w.text != nullptr) error = w.text;
        sourceFailed = w.source;
    }
    bufferStart += w.bytes;
    len = 0;
    return w.ok;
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
    // A mapped read views any length; a buffered one what the buffer holds.
    if (fd < 0 || writing || failed || (n > kBufferBytes && !mapped)) {
        if (fd < 0 || writing) {
            failed = true;
            ioError = true;
            error = "stream not open for reading";
        } else if (!failed) {
            failed = true;
            ioError = true;
            error = "a view of " + std::to_string(n) + " bytes is longer than the " + std::to_string(kBufferBytes) +
                    "-byte buffer of a read that cannot map the file";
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

const unsigned char* SegyStream::MappedAhead(size_t least, size_t& have) {
    have = 0;
    if (fd < 0 || writing || failed || !mapped) return nullptr;
    const size_t reached = MapSpan(least);
    if (!mapped || failed || reached == 0) return nullptr;
    have = static_cast<size_t>(window.End() - bufferStart);
    return Here();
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
        segments.AddBuffered(buffer.get() + len, take);
        len += take;
        src += take;
        n -= take;
    }
    return true;
}

bool SegyStream::CopyAhead(const SegyStream& source, int64_t at, size_t n) {
    if (fd < 0 || !writing || failed || !source.readHandle) return false;
    return ahead.Start(source.readHandle, fd, at, n, share, writeBack);
}

bool SegyStream::ReadAt(void* buf, size_t n, int64_t at) const {
    if (fd < 0 || writing) return false;
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += r;
    }
    return true;
}

bool SegyStream::StartWriteAhead(int64_t at) {
    if (fd < 0 || !writing || failed) return false;
    return writeAhead.Start(fd, at, writeBack);
}

void SegyStream::DisownAhead() {
    writeAhead.Join(true);
    writeAhead.Disown();
}

bool SegyStream::Placed(size_t n) {
    if (fd < 0 || !writing || failed || n == 0) return false;
    writeAhead.Join(false);
    return writeAhead.Placed(Tell(), n);
}

bool SegyStream::PassPlaced(size_t n) {
    if (!Placed(n)) return false;
    segments.AddPlaced(n);
    if (segments.Full()) Flush(); // a failure sets the error state, which the next write meets
    return true;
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
    segments.AddRange(source.readHandle, at, n);
    if (segments.Full()) return Flush();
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
    segments.AddBuffered(p, n);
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
    return bufferStart + static_cast<int64_t>(writing ? len + segments.RangeBytes() : pos);
}

bool SegyStream::GetStamp(Stamp& stamp) const { return StampOf(fd, stamp); }

bool SegyStream::StampOf(int fd, Stamp& stamp) {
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
    if (::lseek(fd, static_cast<off_t>(bufferStart), SEEK_SET) < 0) {
        SetFailed(true, errno);
        return false;
    }
    mapped = false;
    pos = len = 0;
    if (!window.Release()) {
        SetFailed(true, errno);
        return false;
    }
    return true;
}

size_t SegyStream::MapSpan(size_t want) {
    const segy::MappedWindow::Span span = window.Reach(fd, bufferStart, want, windowSpan);
    switch (span.kind) {
    case segy::MappedWindow::Span::Kind::kMapped: return span.have;
    case segy::MappedWindow::Span::Kind::kFailed: SetFailed(true, span.err); return 0;
    case segy::MappedWindow::Span::Kind::kNotMappable: break;
    }
    // A file system that cannot map the file: read it through the buffer.
    if (::lseek(fd, static_cast<off_t>(bufferStart), SEEK_SET) < 0) SetFailed(true, errno);
    mapped = false;
    pos = len = 0;
    return 0;
}

bool SegyStream::TouchWith(void (*fn)(void*), void* ctx) {
    if (!mapped || !window.Held()) {
        fn(ctx);
        return true;
    }
    if (segy::RunGuarded(window.Begin(), window.Length(), fn, ctx)) return true;
    // The next read maps the file as long as it is now. The shrink is what
    // went wrong, whatever the unmapping says.
    window.Release();
    failed = true;
    ioError = true;
    error = kShrank;
    return false;
}

void SegyStream::Clear() {
    failed = false;
    sourceFailed = false;
    ioError = false;
}
