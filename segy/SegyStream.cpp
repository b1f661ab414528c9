/*
 * Implements the buffered stream on one heap buffer whose meaning depends on the mode. In read
 * mode, bytes pos to len are unread file data and buffer[0] sits at file offset bufferStart; in
 * write mode, bytes 0 to len wait for Flush. Read and ReadView pull data through Fill; Write and
 * WriteView push it out through Flush. Seek either moves pos inside the buffer or flushes and
 * calls lseek. Any failure sets failed, after which reads, seeks and Tell refuse until Clear.
 */
#include "segy/SegyStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// read(2) until n bytes or the end of the file; -1 on an error.
ssize_t ReadFully(int fd, unsigned char* p, size_t n) {
    // read(2) may return fewer bytes than asked, so this loops; a result below n therefore means
    // the end of the file was reached.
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
        // write(2) may take only part of the block, so p advances by what was written; EINTR
        // retries.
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

// strerror gives the system's text; err 0 gives "unknown error".
void SegyStream::SetOsError(int err) { error = err != 0 ? std::strerror(err) : "unknown error"; }

// With io false (end of file), the previous error text is left as it is.
void SegyStream::SetFailed(bool io, int err) {
    failed = true;
    ioError = io;
    if (io) SetOsError(err);
}

bool SegyStream::Open(const char* path, bool forWriting) {
    Close();
    // Reopening clears any failure left by the previous file.
    failed = false;
    ioError = false;
    error.clear();
    // Reading opens without blocking: a named pipe with no writer would
    // otherwise wait forever here.
    const int f = forWriting ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                             : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f < 0) {
        SetOsError(errno);
        return false;
    }
    struct stat st {};
    // If fstat fails, st stays zeroed, so an open for reading is then refused as not a regular
    // file.
    if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(f);
        SetOsError(EISDIR);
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
    // The buffer is allocated once and kept across reopens; its contents are never read beyond
    // len.
    if (!buffer) buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferBytes);
    fd = f;
    writing = forWriting;
    bufferStart = 0;
    pos = len = 0;
    return true;
}

bool SegyStream::OpenRead(const char* path) { return Open(path, false); }

bool SegyStream::OpenWrite(const char* path) { return Open(path, true); }

bool SegyStream::Close() {
    if (fd < 0) return true;
    // A close error is reported only when the flush succeeded, so the first failure's text is
    // kept.
    bool ok = !writing || Flush();
    if (::close(fd) != 0 && ok) {
        SetOsError(errno);
        ok = false;
    }
    fd = -1;
    pos = len = 0;
    return ok;
}

bool SegyStream::Flush() {
    if (len == 0) return true;
    if (!WriteFully(fd, buffer.get(), len)) {
        SetFailed(true, errno);
        len = 0;
        return false;
    }
    // bufferStart moves past the written bytes, so Tell (bufferStart + len) keeps giving the file
    // position.
    bufferStart += static_cast<int64_t>(len);
    len = 0;
    return true;
}

size_t SegyStream::Fill(size_t n) {
    size_t avail = len - pos;
    if (avail >= n) return avail;
    // Keep the unread tail at the front and read after it.
    std::memmove(buffer.get(), buffer.get() + pos, avail);
    // Example: with pos 900 and len 1000, a Fill(200) moves the 100 unread bytes to the front,
    // raises bufferStart by 900, then reads up to kBufferBytes - 100 more.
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
    while (got < n) {
        if (pos == len) {
            // When the buffer is empty and at least a whole buffer's worth remains, the data is
            // read straight into dst, skipping a copy.
            if (n - got >= kBufferBytes) {
                // Large reads go straight to the caller.
                bufferStart += static_cast<int64_t>(len);
                pos = len = 0;
                const ssize_t r = ReadFully(fd, dst + got, n - got);
                if (r < 0) {
                    SetFailed(true, errno);
                    return got;
                }
                bufferStart += r;
                got += static_cast<size_t>(r);
                break;
            }
            // Fill(1) returns 0 only at the end of the file.
            if (Fill(1) == 0 || failed) break;
        }
        const size_t take = std::min(n - got, len - pos);
        std::memcpy(dst + got, buffer.get() + pos, take);
        pos += take;
        got += take;
    }
    // Example: asking for 100 bytes with 60 left returns 60 and sets failed with IoError() false,
    // so Tell then gives -1.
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
    const auto* src = static_cast<const unsigned char*>(in);
    if (n >= kBufferBytes) {
        if (!Flush()) return false;
        if (!WriteFully(fd, src, n)) {
            SetFailed(true, errno);
            return false;
        }
        bufferStart += static_cast<int64_t>(n);
        return true;
    }
    // Flushes only when n no longer fits; since n is below kBufferBytes, it always fits after the
    // flush.
    if (kBufferBytes - len < n && !Flush()) return false;
    std::memcpy(buffer.get() + len, src, n);
    len += n;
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
    // A later Flush reuses this space, so the view must be filled before the next call.
    if (kBufferBytes - len < n && !Flush()) return nullptr;
    unsigned char* p = buffer.get() + len;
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
        // Flushes first so the file size includes the buffered bytes.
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
    // In read mode, a target inside the buffered range (its end included) only moves pos and keeps
    // the data; write mode always flushes.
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
    // In write mode the position is the end of the buffered output; in read mode it is the next
    // unread byte.
    return bufferStart + static_cast<int64_t>(writing ? len : pos);
}

void SegyStream::Clear() {
    // The error text is kept for messages.
    failed = false;
    ioError = false;
}
