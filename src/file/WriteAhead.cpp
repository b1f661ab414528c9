// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/WriteAhead.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <unistd.h>

namespace segy {

namespace {

// pwrite until every byte is out, a short write going on where it stopped.
bool WriteFullyAt(int fd, const unsigned char* p, size_t n, int64_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return true;
}

// The buffers of write-aheads that have ended, for the next ones of the
// process: as many as a few files cleaned at once use, no more.
class BufferPool {
public:
    using Buffer = std::unique_ptr<unsigned char[]>;
    static constexpr size_t kKept = 4 * WriteAhead::kBuffers;

    Buffer Take() {
        {
            const std::lock_guard<std::mutex> held(lock);
            if (!kept.empty()) {
                Buffer b = std::move(kept.back());
                kept.pop_back();
                return b;
            }
        }
        return std::make_unique_for_overwrite<unsigned char[]>(WriteAhead::kBufferBytes);
    }
    void Give(Buffer b) {
        if (!b) return;
        const std::lock_guard<std::mutex> held(lock);
        if (kept.size() < kKept) kept.push_back(std::move(b));
    }

private:
    std::mutex lock;
    std::vector<Buffer> kept;
};

BufferPool& Pool() {
    // Never destroyed: a write-ahead destroyed late in the process's exit
    // still finds it.
    static BufferPool* const pool = new BufferPool;
    return *pool;
}

} // namespace

WriteAhead::~WriteAhead() {
    Join(true);
    for (auto& b : buffers) Pool().Give(std::move(b));
}

bool WriteAhead::Start(int to, int64_t at, bool writeBack) {
    if (thread.Joinable() || at < 0) return false;
    try {
        buffers.resize(kBuffers);
        for (auto& b : buffers) {
            if (!b) b = Pool().Take();
        }
    } catch (const std::bad_alloc&) { // no buffers: the second pass writes everything
        return false;
    }
    queue.clear();
    idle.clear();
    for (size_t k = 1; k < kBuffers; ++k) idle.push_back(k);
    filling = 0;
    fillAt = at;
    fillBytes = 0;
    finish = halt = failed = false;
    begin = reached = at;
    try {
        thread.Start([this, to, writeBack] { Write(to, writeBack); });
    } catch (const std::system_error&) { // no thread to be had: the second pass writes everything
        return false;
    }
    taking = true;
    used = true;
    return true;
}

void WriteAhead::Write(int to, bool writeBack) {
    std::unique_lock<std::mutex> held(lock);
    int64_t unsent = begin; // written, its writeback not yet started
    for (;;) {
        change.wait(held, [this] { return halt || finish || !queue.empty(); });
        if (halt || queue.empty()) break; // halted, or finished with nothing left
        const Filled f = queue.front();
        queue.pop_front();
        held.unlock();
        // A write that fails ends the thread: the stream writes whatever is
        // not in place itself, and so meets (and reports) a failure that
        // persists.
        const bool ok = WriteFullyAt(to, buffers[f.buffer].get(), f.n, f.at);
        // Only a hint, as the copy ahead's: the sync still waits for every
        // page, and reports any failure to write one.
        const int64_t done = f.at + static_cast<int64_t>(f.n);
        if (ok && writeBack && done - unsent >= kWriteBackBytes) {
            ::sync_file_range(to, unsent, done - unsent, SYNC_FILE_RANGE_WRITE);
            unsent = done;
        }
        held.lock();
        if (!ok) {
            failed = true;
            break;
        }
        reached = f.at + static_cast<int64_t>(f.n);
        written += static_cast<int64_t>(f.n);
        idle.push_back(f.buffer);
        change.notify_all();
    }
    change.notify_all();
}

void WriteAhead::HandOver() {
    if (fillBytes == 0) return;
    queue.push_back(Filled{filling, fillAt, fillBytes});
    fillAt += static_cast<int64_t>(fillBytes);
    fillBytes = 0;
    change.notify_all();
}

unsigned char* WriteAhead::Room(int64_t at, size_t n) {
    if (!taking || n > kBufferBytes || at != fillAt + static_cast<int64_t>(fillBytes)) return nullptr;
    if (fillBytes + n > kBufferBytes) {
        std::unique_lock<std::mutex> held(lock);
        HandOver();
        change.wait(held, [this] { return failed || !idle.empty(); });
        if (failed) {
            taking = false;
            return nullptr;
        }
        filling = idle.back();
        idle.pop_back();
    }
    unsigned char* p = buffers[filling].get() + fillBytes;
    fillBytes += n;
    return p;
}

void WriteAhead::Join(bool stop) {
    if (!thread.Joinable()) return;
    {
        const std::lock_guard<std::mutex> held(lock);
        if (stop) {
            halt = true;
        } else {
            HandOver();
        }
        finish = true;
    }
    change.notify_all();
    thread.Join();
    taking = false;
}

} // namespace segy
