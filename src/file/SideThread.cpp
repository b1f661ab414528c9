// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/SideThread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace segy {

struct SideThread::Kept {
    std::mutex lock;
    std::condition_variable change;
    std::function<void()> work; // posted, not yet taken
    bool running = false;       // posted and not yet ended
    bool busy = false;          // lent to a SideThread until its Join
    bool quit = false;          // its owner thread has ended

    void Loop() {
        std::unique_lock held(lock);
        for (;;) {
            change.wait(held, [&] { return quit || work; });
            if (!work) return; // quit, nothing posted
            std::function<void()> w = std::move(work);
            work = nullptr;
            held.unlock();
            w();
            held.lock();
            running = false;
            change.notify_all();
        }
    }
};

namespace {

// The calling thread's kept thread; made at its first use, ended with the
// calling thread.
struct Keeper {
    std::shared_ptr<SideThread::Kept> kept;
    std::thread thread;

    ~Keeper() {
        if (!thread.joinable()) return;
        bool busy;
        {
            const std::lock_guard held(kept->lock);
            kept->quit = true;
            busy = kept->busy;
        }
        kept->change.notify_all();
        // Lent out still (its borrower outlives this thread): it ends once
        // its work is done, and its borrower's Join waits for that alone.
        if (busy) {
            thread.detach();
        } else {
            thread.join();
        }
    }
};

thread_local Keeper keeper;

} // namespace

void SideThread::Start(std::function<void()> work) {
    if (!keeper.thread.joinable()) {
        auto kept = std::make_shared<Kept>();
        keeper.thread = std::thread([kept] { kept->Loop(); }); // throws: nothing kept, nothing runs
        keeper.kept = std::move(kept);
    }
    Kept& k = *keeper.kept;
    {
        const std::lock_guard held(k.lock);
        if (!k.busy) {
            k.busy = true;
            k.running = true;
            k.work = std::move(work);
            lent = keeper.kept;
        }
    }
    if (lent) {
        k.change.notify_all();
        return;
    }
    own = std::thread(std::move(work)); // throws: nothing runs
}

void SideThread::Join() {
    if (own.joinable()) own.join();
    if (!lent) return;
    {
        std::unique_lock held(lent->lock);
        lent->change.wait(held, [&] { return !lent->running; });
        lent->busy = false;
    }
    lent.reset();
}

} // namespace segy
