// SPDX-License-Identifier: GPL-3.0-or-later
// The write-ahead of a write stream: bytes that the stream's owner makes
// before the stream's own writes reach them (a little-endian input's traces
// converted to the output's big-endian form while the first pass has them in
// the page cache) go into a few buffers, and a thread writes each buffer at
// its output offset (pwrite) while the owner goes on converting. The bytes
// handed over are one run from the offset the write-ahead started at, so
// what is in place is one range: the stream later passes over the part of
// it that it would write the same.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "file/SideThread.h"

namespace segy {

class WriteAhead {
public:
    // A buffer's bytes and their count: 2 MiB in all, one filled while the
    // other is written, 1 MiB a call (eight of 256 KiB took a tenth longer
    // on 1 GiB: twice the hand-overs, each a wake-up of the other thread).
    // The buffers outlive the write-ahead: the next one in the process (the
    // next file of a batch) takes them up again, so that a batch of small
    // files does not fault in fresh pages for every file.
    static constexpr size_t kBufferBytes = size_t{1} << 20;
    static constexpr size_t kBuffers = 2;

    WriteAhead() = default;
    // Bytes still queued are dropped.
    ~WriteAhead();
    WriteAhead(const WriteAhead&) = delete;
    WriteAhead& operator=(const WriteAhead&) = delete;

    // Starts the thread that writes to the file open for writing as `to`,
    // the first bytes going at output offset `at`. False when one runs
    // already, `at` is negative, or no thread or buffers are to be had
    // (then nothing has changed). With `writeBack`, the writeback of what
    // it wrote is started every kWriteBackBytes (see SegyStream::
    // WriteBackEarly).
    bool Start(int to, int64_t at, bool writeBack = false);
    static constexpr int64_t kWriteBackBytes = int64_t{8} << 20;
    // Room for the n bytes (n <= kBufferBytes) at output offset `at`, to be
    // filled before the next call; they are written some time after. Null
    // when the write-ahead takes no more: not running, `at` is not where the
    // bytes handed over so far end (the run would have a gap), or a write
    // failed (what was handed over after it is not written).
    unsigned char* Room(int64_t at, size_t n);
    // Ends the thread: with `halt` at once, the bytes still queued dropped;
    // otherwise once every byte handed over is written (or a write failed).
    // Nothing to do when no thread runs.
    void Join(bool halt);
    // After Join: the n output bytes from `at` were written by the thread.
    bool Placed(int64_t at, size_t n) const { return at >= begin && at + static_cast<int64_t>(n) <= reached; }
    // After Join: nothing of what was written counts as placed any more (the
    // bytes are wrong: the input was framed anew). The file still holds them.
    void Disown() { reached = begin; }
    // After Join: bytes written since the last call (counted again from 0).
    int64_t Written() {
        const int64_t n = written;
        written = 0;
        return n;
    }
    // Started since the last Forget: the file may hold bytes past what the
    // stream wrote.
    bool Used() const { return used; }
    // After Join: the output is the stream's alone again.
    void Forget() {
        used = false;
        begin = reached = 0;
    }

private:
    struct Filled {
        size_t buffer;
        int64_t at;
        size_t n;
    };
    void Write(int to, bool writeBack);
    // Under the lock: queues the buffer being filled, if it holds anything.
    void HandOver();

    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    SideThread thread;
    std::mutex lock;
    std::condition_variable change;
    // Under the lock: filled buffers in order, the free ones, and the state.
    std::deque<Filled> queue;
    std::vector<size_t> idle;
    bool finish = false; // write what is queued, then end
    bool halt = false;   // end now
    bool failed = false; // a write failed: the thread ended
    // The owner's: the buffer being filled, where its bytes go, how many.
    size_t filling = 0;
    int64_t fillAt = 0;
    size_t fillBytes = 0;
    bool taking = false; // Room hands out room
    // Written by the thread, read by the owner after Join.
    int64_t begin = 0, reached = 0; // [begin, reached) is in place
    int64_t written = 0;            // bytes the thread wrote
    bool used = false;
};

} // namespace segy
