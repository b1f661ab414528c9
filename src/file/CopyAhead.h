// SPDX-License-Identifier: GPL-3.0-or-later
// The copy ahead of a write stream: a thread that copies a range of an input
// file into the output at the same offsets (copy_file_range, file to file)
// while the stream's owner goes on with its work. The stream joins it before
// its own writes reach the file, then asks which input ranges are in place
// already and need no copy of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "file/FileHandle.h"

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
    // False when a copy is running already, `at` is negative, or no thread is
    // to be had (then nothing has changed).
    bool Start(std::shared_ptr<const FileHandle> source, int to, int64_t at, size_t n);
    // Waits for the copy (stopping it first when `halt`); afterwards Placed
    // says how far it got. Nothing to do when no copy is running.
    void Join(bool halt);
    // After Join: [at, at + n) of `from` sits at the same offsets of the
    // output, put there by the copy.
    bool Placed(const std::shared_ptr<const FileHandle>& from, int64_t at, size_t n) const {
        return from == source && at >= begin && at + static_cast<int64_t>(n) <= reached.load();
    }
    // A copy was started since the last Forget: the output may hold bytes
    // past what the stream wrote.
    bool Used() const { return used; }
    // After Join: lets go of the source file; the output is the stream's again.
    void Forget() {
        used = false;
        source.reset();
    }

private:
    std::shared_ptr<const FileHandle> source;
    int64_t begin = 0, end = 0;
    std::atomic<int64_t> reached{0}; // bytes in place: [begin, reached)
    std::atomic<bool> stop{false};
    std::thread thread;
    bool used = false; // the file may hold bytes past what was written
};

} // namespace segy
