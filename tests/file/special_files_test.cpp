// SPDX-License-Identifier: GPL-3.0-or-later
// Paths that are not regular files: the reader refuses them at once with a
// reason instead of waiting (a named pipe without a writer) or reading
// something without an end or a size (character devices).
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "file/SegyFileIn.h"
#include "support/SegyFixture.h"

namespace {

struct Opening {
    bool ok = true;
    std::string error;
};

// Opens `path` on another thread; a named pipe that blocks it is given a
// writer after the deadline so that the test ends either way.
Opening OpenWithin(const std::string& path, bool pipe, bool& inTime) {
    std::promise<Opening> done;
    auto result = done.get_future();
    std::thread t([&] {
        CSegyFileIn in;
        Opening o;
        o.ok = in.Open(path.c_str());
        o.error = in.LastError();
        done.set_value(o);
    });
    inTime = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    int writer = -1;
    if (!inTime && pipe) writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    t.join();
    if (writer >= 0) close(writer);
    return result.get();
}

TEST(SpecialFiles, RefusedAtOnceWithAReason) {
    fixture::TempDir dir;
    const std::string fifo = (dir / "pipe.sgy").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool pipe;
    } cases[] = {{fifo, true}, {"/dev/zero", false}, {"/dev/null", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        bool inTime = false;
        const Opening o = OpenWithin(c.path, c.pipe, inTime);
        EXPECT_TRUE(inTime) << "opening waited";
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, "cannot be opened: not a regular file");
    }
}

} // namespace
