// SPDX-License-Identifier: GPL-3.0-or-later
// A stream's side work (the copy ahead, the write-ahead) on a thread of its
// own while the stream's owner goes on. Each thread that starts such work
// keeps one thread for it, made at its first and kept until it ends: a
// batch of small files then starts no thread per file (making and joining
// one costs tens of microseconds, as much as the copy of a small line's
// header). Work started while that thread is lent out goes to a new thread
// of its own, as it would without one kept.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace segy {

class SideThread {
public:
    SideThread() = default;
    // Waits for work still running (the work's owner stops it first).
    ~SideThread() { Join(); }
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    // Runs `work` on the calling thread's kept thread, or on a new one when
    // that is busy. Throws std::system_error when no thread is to be had
    // (then nothing runs). Only while nothing runs (Joinable() false).
    void Start(std::function<void()> work);
    // Work was started and is not yet joined.
    bool Joinable() const { return lent != nullptr || own.joinable(); }
    // Waits for the work to end. Nothing to do when none was started.
    void Join();

    struct Kept; // a thread kept, shared by its owner thread and its borrower

private:
    std::shared_ptr<Kept> lent; // the kept thread, while it runs this work
    std::thread own;            // a thread of this work's own
};

} // namespace segy
