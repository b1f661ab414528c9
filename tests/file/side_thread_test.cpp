// SPDX-License-Identifier: GPL-3.0-or-later
// The thread a stream's side work runs on: kept for the next work of the
// thread that started it, and never a reason for work to wait on other work
// or for a thread's end to cut work short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "file/SideThread.h"

namespace {

using namespace std::chrono_literals;

TEST(SideThread, SuccessiveWorkOfOneThreadRunsOnTheThreadItKeeps) {
    // From a thread of the test's own, as a batch's worker starts one
    // file's copy after another.
    std::set<std::thread::id> ran;
    std::thread starter([&] {
        for (int k = 0; k < 5; ++k) {
            segy::SideThread side;
            side.Start([&] { ran.insert(std::this_thread::get_id()); });
            side.Join();
        }
    });
    const std::thread::id starterId = starter.get_id();
    starter.join();
    ASSERT_EQ(ran.size(), 1U);
    EXPECT_NE(*ran.begin(), starterId);
}

TEST(SideThread, WorkStartedWhileTheKeptThreadIsBusyRunsAtOnce) {
    // The first work waits for the second: queued behind it on one thread,
    // neither would end.
    std::promise<void> secondRan;
    std::shared_future<void> second = secondRan.get_future().share();
    std::atomic<bool> firstSawIt{false};
    segy::SideThread a, b;
    a.Start([&] { firstSawIt = second.wait_for(10s) == std::future_status::ready; });
    b.Start([&] { secondRan.set_value(); });
    b.Join();
    a.Join();
    EXPECT_TRUE(firstSawIt);
}

TEST(SideThread, WorkOutlivesTheThreadThatStartedIt) {
    // The starting thread ends while its kept thread still runs the work
    // (a stream handed to another thread): the work goes on to its end, and
    // its Join waits for it.
    std::atomic<bool> release{false}, done{false};
    segy::SideThread side;
    std::thread starter([&] {
        side.Start([&] {
            while (!release) std::this_thread::sleep_for(1ms);
            done = true;
        });
    });
    starter.join();
    EXPECT_FALSE(done);
    release = true;
    side.Join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(side.Joinable());
}

} // namespace
