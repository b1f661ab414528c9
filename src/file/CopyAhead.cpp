// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/CopyAhead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "file/BlockSharing.h"

namespace segy {

bool CopyAhead::Start(std::shared_ptr<const FileHandle> from, int to, int64_t at, size_t n, bool share,
                      bool writeBack) {
    if (thread.Joinable() || at < 0) return false;
    source = std::move(from);
    begin = at;
    end = at + static_cast<int64_t>(n);
    reached = at;
    stop = false;
    used = true;
    cloned = false;
    const int fromFd = source->fd;
    try {
        thread.Start([this, fromFd, to, share, writeBack] { Copy(fromFd, to, share, writeBack); });
    } catch (const std::system_error&) { // no thread to be had: the plain copies will do
        Forget();
        return false;
    }
    return true;
}

void CopyAhead::Copy(int fromFd, int to, bool share, bool writeBack) {
    // Pieces of a few MiB (a clone's of 1 GiB), so that a stop is heard
    // soon.
    constexpr size_t kPiece = size_t{16} << 20;
    constexpr int64_t kClonePiece = int64_t{1} << 30;
    if (share) {
        // Whole blocks from offset 0: the output lays everything from the
        // binary header on at the input's offsets, and the file header the
        // stream writes over the first block where it differs. The last,
        // partial block is copied below. Any failure (EOPNOTSUPP: no shared
        // blocks here; EXDEV: the input is on another file system; EINVAL:
        // offsets the file system will not take; ENOSPC, EIO, ...) leaves
        // the copy to do the work as without sharing: the output's bytes are
        // the same either way, and a fault that persists is met there, by
        // the copy or by the stream's own writes, and reported.
        const int64_t block = CloneBlockBytes(to);
        const int64_t whole = block > 0 ? end - end % block : 0;
        int64_t shared = 0;
        while (shared < whole && !stop.load()) {
            const int64_t n = std::min(kClonePiece, whole - shared);
            if (CloneRange(fromFd, to, shared, n) != 0) break;
            shared += n;
        }
        if (shared > 0) {
            // In place: [0, shared). A clone that stopped part way is as
            // good as far as it went.
            begin = 0;
            reached = shared;
            counts.cloned += shared;
            cloned = true;
        }
    }
    // Where the files do not allow copy_file_range, or a copy fails, the
    // copy ahead just ends: WriteCopy makes whatever it did not put in place,
    // and so meets (and reports) a failure that persists.
    auto in = static_cast<off_t>(std::max(begin, reached.load()));
    unsigned char bounce[kSmallestBlock * 8 - 1]; // one byte short, so the copy goes on unaligned
    while (in < end && !stop.load()) {
        const size_t want = std::min<size_t>(kPiece, static_cast<size_t>(end - in));
        if (!share && MayClone(in, in)) {
            // copy_file_range would clone here: this piece goes through the
            // process, and the next starts where no block does.
            bool sourceFailed = false;
            const int64_t r =
                CopyThrough(fromFd, to, in, in, std::min(want, sizeof bounce), bounce, sizeof bounce, sourceFailed);
            if (r <= 0) break;
            in += r;
            counts.copied += r;
            reached = in;
            continue;
        }
        const auto at = in;
        auto out = in;
        const ssize_t r = ::copy_file_range(fromFd, &in, to, &out, want, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        counts.copied += r;
        reached = in;
        // Its pages go to the disk while the run goes on, not all at the
        // sync. Only a hint: the sync still waits for every page, and
        // reports any failure to write one.
        if (writeBack) ::sync_file_range(to, at, r, SYNC_FILE_RANGE_WRITE);
    }
}

void CopyAhead::Join(bool halt) {
    if (!thread.Joinable()) return;
    if (halt) stop = true;
    thread.Join();
}

} // namespace segy
