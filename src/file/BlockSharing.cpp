// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/BlockSharing.h"

#include <algorithm>
#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace segy {

// Both a failed fstatfs and a block size that is not positive give 0, which CopyAhead reads as
// "nothing to clone in".
int64_t CloneBlockBytes(int fd) {
    struct statfs st {};
    if (::fstatfs(fd, &st) != 0 || st.f_bsize <= 0) return 0;
    return static_cast<int64_t>(st.f_bsize);
}

int CloneRange(int from, int to, int64_t at, int64_t n) {
    file_clone_range range{};
    range.src_fd = from;
    range.src_offset = static_cast<uint64_t>(at);
    range.src_length = static_cast<uint64_t>(n); // never 0, which would mean "to the end"
    range.dest_offset = static_cast<uint64_t>(at);
    // This check comes after the range is filled, but before any ioctl, so a length of 0 or less
    // never reaches the clone.
    if (n <= 0) return EINVAL;
    // An interrupted clone is tried again; any other errno is handed back as it is.
    while (::ioctl(to, FICLONERANGE, &range) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int64_t CopyThrough(int from, int to, int64_t in, int64_t out, size_t n, unsigned char* bounce, size_t bounceBytes,
                    bool& sourceFailed) {
    int64_t done = 0;
    // Reads at most bounceBytes at a time and writes out everything each read gave before reading
    // again, so `done` moves both offsets together. For example, n = 10000 with a 4095-byte bounce
    // reads 4095, 4095, then 1810.
    while (n > 0) {
        const size_t take = std::min(n, bounceBytes);
        const ssize_t r = ::pread(from, bounce, take, static_cast<off_t>(in + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            sourceFailed = true;
            return -1;
        }
        if (r == 0) break;
        for (ssize_t put = 0; put < r;) {
            const ssize_t w = ::pwrite(to, bounce + put, static_cast<size_t>(r - put), static_cast<off_t>(out + done));
            if (w < 0 && errno == EINTR) continue;
            // A write of 0 bytes gets EIO so the caller still has an errno, and sourceFailed false
            // puts the blame on the output.
            if (w <= 0) {
                sourceFailed = false;
                if (w == 0) errno = EIO;
                return -1;
            }
            put += w;
            done += w;
        }
        n -= static_cast<size_t>(r);
    }
    return done;
}

} // namespace segy
