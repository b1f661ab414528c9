// SPDX-License-Identifier: GPL-3.0-or-later
// The copy ahead of a write stream: a thread that copies a range of an input
// file into the output at the same offsets (copy_file_range, file to file)
// while the stream's owner goes on with its work. Where the file system can
// share blocks, it clones them instead: every whole block of the input from
// offset 0, so that the output costs no blocks of its own but those the
// stream then writes. The stream joins it before its own writes reach the
// file, then asks which input ranges are in place already and need no copy
// of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "file/FileHandle.h"
#include "file/SideThread.h"

namespace segy {

class CopyAhead {
public:
    CopyAhead() = default;
    // A copy still running is cut short.
    ~CopyAhead() { Join(true); }
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    // Starts copying [at, at + n) of `source` into the file open for writing
    // as `to`, at the same offsets, without moving either file's position.
    // With `share`, the whole blocks of [0, at + n) are cloned first (the
    // bytes before `at` too: the stream writes over those it makes
    // otherwise), and the rest copied; where the clone fails, for whatever
    // reason, the range is copied as without `share`. Without `share` no
    // block is shared: where both offsets of a copy_file_range could start
    // a block, the bytes go through the process. False when a copy is
    // running already, `at` is negative, or no thread is to be had (then
    // nothing has changed). With `writeBack`, the writeback of each piece
    // copied is started as soon as it is in place (see SegyStream::
    // WriteBackEarly).
    bool Start(std::shared_ptr<const FileHandle> source, int to, int64_t at, size_t n, bool share,
               bool writeBack = false);
    // Waits for the copy (stopping it first when `halt`); afterwards Placed
    // says how far it got. Nothing to do when no copy is running.
    void Join(bool halt);
    // After Join: [at, at + n) of `from` sits at the same offsets of the
    // output, put there by the copy.
    bool Placed(const std::shared_ptr<const FileHandle>& from, int64_t at, size_t n) const {
        return from == source && at >= begin && at + static_cast<int64_t>(n) <= reached.load();
    }
    // After Join: how many of the last bytes of [at, at + n) of `from` are
    // in place (n when all are, 0 when none): a range that begins before
    // what the copy put in place (the file header before the first trace)
    // needs a copy of its head only.
    size_t PlacedTail(const std::shared_ptr<const FileHandle>& from, int64_t at, size_t n) const {
        if (Placed(from, at, n)) return n;
        const int64_t last = at + static_cast<int64_t>(n);
        if (from != source || at >= begin || last <= begin || last > reached.load()) return 0;
        return static_cast<size_t>(last - begin);
    }
    // After Join: bytes the copies since the last Counted wrote into the
    // output (copy_file_range or through the process), and bytes they
    // cloned (blocks shared with the input); both then start again from 0.
    struct Counts {
        int64_t copied = 0;
        int64_t cloned = 0;
    };
    Counts Counted() {
        const Counts c = counts;
        counts = {};
        return c;
    }
    // After Join: the copy cloned blocks of the source (they are on the
    // disk, not in the output's page cache).
    bool Cloned() const { return cloned; }
    // A copy was started since the last Forget: the output may hold bytes
    // past what the stream wrote.
    bool Used() const { return used; }
    // After Join: lets go of the source file; the output is the stream's again.
    void Forget() {
        used = false;
        source.reset();
    }

private:
    // The thread's work: the clone, then the copy of what it left.
    void Copy(int fromFd, int to, bool share, bool writeBack);

    std::shared_ptr<const FileHandle> source;
    // [begin, reached) is in place; the thread moves begin to 0 when it
    // clones, and is joined before anyone reads it.
    int64_t begin = 0, end = 0;
    Counts counts;                   // the thread's, read after Join
    std::atomic<int64_t> reached{0}; // bytes in place: [begin, reached)
    std::atomic<bool> stop{false};
    SideThread thread;
    bool used = false;   // the file may hold bytes past what was written
    bool cloned = false; // the thread's, read after Join
};

} // namespace segy
