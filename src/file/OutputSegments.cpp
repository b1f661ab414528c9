// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/OutputSegments.h"

#include "file/BlockSharing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace segy {

namespace {

constexpr const char* kSourceEnded = "the file copied from ended before the bytes to copy";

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

// writev until every piece is out, a short write going on where it stopped;
// `total` counts the bytes written. False (errno set) on a failure.
bool WriteVector(int fd, std::vector<iovec>& iov, int64_t& total) {
    size_t first = 0;
    while (first < iov.size()) {
        const ssize_t w = ::writev(fd, iov.data() + first, static_cast<int>(iov.size() - first));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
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
    return true;
}

bool Fail(OutputSegments::Written& w, int err, const char* text = nullptr) {
    w.ok = false;
    w.err = err;
    w.text = text;
    return false;
}

} // namespace

void OutputSegments::AddBuffered(const unsigned char* p, size_t n) {
    if (!segments.empty() && segments.back().p != nullptr && segments.back().p + segments.back().n == p) {
        segments.back().n += n;
    } else {
        segments.push_back(Segment{p, n, 0, nullptr});
    }
}

void OutputSegments::AddRange(const std::shared_ptr<const FileHandle>& source, int64_t at, size_t n) {
    if (!segments.empty() && segments.back().p == nullptr && segments.back().source == source &&
        segments.back().at + static_cast<int64_t>(segments.back().n) == at) {
        segments.back().n += n; // the next bytes of the same file: one copy
    } else {
        segments.push_back(Segment{nullptr, n, at, source});
    }
    rangeBytes += n;
}

void OutputSegments::AddPlaced(size_t n) {
    if (!segments.empty() && segments.back().p == nullptr && segments.back().source == nullptr) {
        segments.back().n += n;
    } else {
        segments.push_back(Segment{nullptr, n, 0, nullptr});
    }
    rangeBytes += n;
}

bool OutputSegments::Full() const { return segments.size() >= IOV_MAX; }

void OutputSegments::Clear() {
    segments.clear();
    rangeBytes = 0;
}

bool OutputSegments::CopyRange(int from, int to, int64_t at, int64_t out, size_t n, Written& w) {
    auto off = static_cast<off_t>(at);
    // copy_file_range does both sides in one call, so an error it gives
    // (EIO) may be the source's or this file's. The rest then goes by pread
    // and write, which tell them apart (and a passing fault goes by).
    bool plain = false;
    while (n > 0) {
        // Where blocks must not be shared and both offsets could start one,
        // a piece one byte short of the bounce buffer goes through the
        // process, and copy_file_range goes on from where no block starts.
        const bool mayClone = !share && MayClone(off, out + (off - at));
        if (!plain && !mayClone) {
            const ssize_t r = ::copy_file_range(from, &off, to, nullptr, n, 0);
            if (r > 0) {
                n -= static_cast<size_t>(r);
                w.stored += r;
            } else if (r == 0) {
                w.source = true;
                return Fail(w, 0, kSourceEnded);
            } else if (errno != EINTR) {
                plain = true;
            }
            continue;
        }
        if (!bounce) bounce = std::make_unique_for_overwrite<unsigned char[]>(kBounceBytes);
        const size_t take = std::min(n, plain ? kBounceBytes : kBounceBytes - 1);
        const ssize_t r = ::pread(from, bounce.get(), take, off);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            w.source = true;
            return r < 0 ? Fail(w, errno) : Fail(w, 0, kSourceEnded);
        }
        if (!WriteFully(to, bounce.get(), static_cast<size_t>(r))) return Fail(w, errno);
        w.stored += r;
        off += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

OutputSegments::Written OutputSegments::WriteTo(int fd, int64_t at, const CopyAhead& ahead) {
    Written w;
    std::vector<iovec> iov;
    // Where buffer bytes begin or end inside a block whose other bytes the
    // copy ahead put in place, those bytes go out with them, read again from
    // the source (the same bytes at the same offsets), so that the block is
    // written whole. A block the copy ahead cloned is on the disk only, not
    // in the page cache, and a write of part of it reads it from the disk
    // first: on a shared copy, two reads a zeroed trace. (Where the copy
    // ahead copied, its blocks are in the page cache, and nothing is read.)
    const int64_t block = ahead.Cloned() ? BlockBytes(fd) : 0;
    // The last range passed over: its source and how many of its last bytes.
    const FileHandle* skippedFrom = nullptr;
    size_t skipped = 0;
    size_t k = 0;
    while (w.ok && k < segments.size()) {
        if (segments[k].p == nullptr) {
            const Segment& g = segments[k];
            // A range at its own offset whose bytes the copy ahead put in
            // place (all, or all but a head it did not copy) is passed over.
            const size_t placed = g.source == nullptr    ? g.n
                                  : g.at == at + w.bytes ? ahead.PlacedTail(g.source, g.at, g.n)
                                                         : 0;
            if (placed < g.n) CopyRange(g.source->fd, fd, g.at, at + w.bytes, g.n - placed, w);
            if (w.ok && placed > 0 && ::lseek(fd, static_cast<off_t>(placed), SEEK_CUR) < 0) Fail(w, errno);
            if (w.ok) w.bytes += static_cast<int64_t>(g.n);
            skippedFrom = g.source != nullptr ? g.source.get() : nullptr;
            skipped = placed;
            ++k;
            continue;
        }
        // Runs of buffer bytes up to the next range, IOV_MAX pieces at a time
        // (two kept for a head and a tail).
        iov.clear();
        size_t end = k;
        while (end < segments.size() && segments[end].p != nullptr && iov.size() + 2 < IOV_MAX) {
            iov.push_back(iovec{const_cast<unsigned char*>(segments[end].p), segments[end].n});
            ++end;
        }
        const int64_t from = at + w.bytes;
        int64_t until = from;
        for (const iovec& v : iov) until += static_cast<int64_t>(v.iov_len);
        // The head: the bytes of the block before them, where the range
        // before was passed over that far.
        size_t head = block > 0 ? static_cast<size_t>(from % block) : 0;
        if (head > 0 && (skippedFrom == nullptr || skipped < head || !ReadSource(*skippedFrom, from - head, head, 0))) {
            head = 0;
        }
        // The tail: the bytes of the block after them, where the next range
        // is in place at its own offset that far.
        size_t tail = block > 0 && until % block != 0 ? static_cast<size_t>(block - until % block) : 0;
        if (tail > 0) {
            Segment* next = end < segments.size() && segments[end].p == nullptr ? &segments[end] : nullptr;
            if (next == nullptr || next->source == nullptr || next->at != until || next->n < tail ||
                !ahead.Placed(next->source, next->at, tail) || !ReadSource(*next->source, until, tail, 1)) {
                tail = 0;
            } else {
                // Written here: the range starts after them.
                next->at += static_cast<int64_t>(tail);
                next->n -= tail;
                rangeBytes -= tail;
            }
        }
        if (head > 0) {
            if (::lseek(fd, -static_cast<off_t>(head), SEEK_CUR) < 0) {
                Fail(w, errno);
                break;
            }
            iov.insert(iov.begin(), iovec{edges.get(), head});
        }
        if (tail > 0) iov.push_back(iovec{edges.get() + kMostBlock, tail});
        int64_t out = 0;
        if (!WriteVector(fd, iov, out)) Fail(w, errno);
        // The head and the tail are bytes in place already: neither is
        // counted as stored, and the head was counted as passed over.
        const int64_t fresh = std::max<int64_t>(0, out - static_cast<int64_t>(head));
        w.bytes += fresh;
        w.stored += std::max<int64_t>(0, fresh - static_cast<int64_t>(tail));
        skippedFrom = nullptr;
        skipped = 0;
        k = end;
    }
    Clear();
    return w;
}

int64_t OutputSegments::BlockBytes(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_blksize <= 0 || st.st_blksize > static_cast<blksize_t>(kMostBlock)) return 0;
    return st.st_blksize;
}

bool OutputSegments::ReadSource(const FileHandle& source, int64_t at, size_t n, int which) {
    if (!edges) {
        try {
            edges = std::make_unique_for_overwrite<unsigned char[]>(2 * kMostBlock);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    unsigned char* to = edges.get() + (which == 0 ? 0 : kMostBlock);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(source.fd, to + got, n - got, static_cast<off_t>(at) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false; // the write goes out without it, as before
        got += static_cast<size_t>(r);
    }
    return true;
}

} // namespace segy
