// SPDX-License-Identifier: GPL-3.0-or-later
// What a write stream writes out next, in order: runs of bytes of its buffer,
// ranges of files open for reading that the system copies file to file
// (copy_file_range), so that none of their bytes passes through the process,
// and runs that a write-ahead has put in the file already, passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "file/CopyAhead.h"
#include "file/FileHandle.h"

namespace segy {

class OutputSegments {
public:
    // Bytes a range is copied through at a time where the files do not allow
    // copy_file_range (the size of the stream's buffer).
    static constexpr size_t kBounceBytes = size_t{1} << 20;

    // n bytes of the buffer at p; joined to the last run when they follow it.
    void AddBuffered(const unsigned char* p, size_t n);
    // [at, at + n) of `source`; joined to the last range when it is the next
    // bytes of the same file (one copy). `source` stays open until the range
    // is written out.
    void AddRange(const std::shared_ptr<const FileHandle>& source, int64_t at, size_t n);
    // n bytes that are in the file already (a write-ahead wrote them): passed
    // over by a seek. Joined to the last run of such bytes when it follows it.
    void AddPlaced(size_t n);
    bool Empty() const { return segments.empty(); }
    // As many segments as one writev takes: time to write them out, so the
    // list does not grow without bound between writes.
    bool Full() const;
    // Bytes of source ranges and placed runs among the segments (not yet
    // passed in the file).
    size_t RangeBytes() const { return rangeBytes; }
    // Forgets every segment (the buffer bytes they point at are the stream's).
    void Clear();
    // Off: no copy of a range may share blocks with its source (see
    // BlockSharing.h); on by default, where copy_file_range decides.
    void ShareBlocks(bool on) { share = on; }

    // How a write-out went.
    struct Written {
        int64_t bytes = 0;  // written, or passed over where the copy ahead put them; also when it failed
        int64_t stored = 0; // of those, written or copied into the file here (not passed over)
        bool ok = true;
        int err = 0;                // failed: the system's error number (0 when it gave none)
        const char* text = nullptr; // failed: a better account than err's, where there is one
        bool source = false;        // failed reading a source file's range, not writing this file
    };
    // Writes the segments in order to `fd`, whose position is output offset
    // `at`, and forgets them. Runs of buffer bytes go out by writev; a range
    // goes by CopyRange or, where `ahead` (joined) has put it in place
    // already, by a seek past it; a placed run by a seek. Stops at the first
    // failure.
    Written WriteTo(int fd, int64_t at, const CopyAhead& ahead);

private:
    struct Segment {
        const unsigned char* p; // in the buffer; null for a range of `source` or a placed run
        size_t n;
        int64_t at = 0;
        std::shared_ptr<const FileHandle> source; // null for buffer bytes and placed runs
    };
    // Copies [at, at + n) of `from` to `to` at its position, output offset
    // `out`: copy_file_range, or pread and write through the bounce buffer
    // where the files do not allow it (or where it could share blocks that
    // must not be). False, with `w` saying why, on a failure.
    bool CopyRange(int from, int to, int64_t at, int64_t out, size_t n, Written& w);
    // The block size of the file open as fd, where it is at most kMostBlock;
    // 0 otherwise.
    static int64_t BlockBytes(int fd);
    // Reads [at, at + n) of `source` (n at most kMostBlock) into the edge
    // buffer `which` (0: a head, 1: a tail); false when they cannot all be
    // read.
    bool ReadSource(const FileHandle& source, int64_t at, size_t n, int which);
    static constexpr size_t kMostBlock = size_t{64} << 10;

    std::vector<Segment> segments;
    size_t rangeBytes = 0;
    bool share = true;
    std::unique_ptr<unsigned char[]> bounce; // CopyRange without copy_file_range
    std::unique_ptr<unsigned char[]> edges;  // a head and a tail read again to write whole blocks
};

} // namespace segy
