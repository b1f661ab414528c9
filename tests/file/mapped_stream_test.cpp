// SPDX-License-Identifier: GPL-3.0-or-later
// The stream's mapped reads and file-to-file copies: the same bytes as the
// buffered reads and plain writes, and a file that shrinks under a mapped
// window is an I/O error, never a crash.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file/SegyStream.h"
#include "support/SegyFixture.h"

namespace {

using fixture::TempDir;

using fixture::RandomBytes;

// Reads the file from `base` to its end in pieces of varying size, by Read
// and ReadView in turn, with a seek back now and then; returns what was read.
std::string ReadInPieces(SegyStream& s, int64_t base, size_t size) {
    std::mt19937 rng(3);
    std::string got;
    int step = 0;
    while (got.size() < size) {
        const size_t n = std::min<size_t>(1 + rng() % 300000, size - got.size());
        EXPECT_EQ(s.Tell(), base + static_cast<int64_t>(got.size()));
        if (++step % 2 == 0) {
            const unsigned char* v = s.ReadView(n);
            if (v == nullptr) break;
            got.append(reinterpret_cast<const char*>(v), n);
        } else {
            std::string part(n, '\0');
            if (s.Read(part.data(), n) != n) break;
            got += part;
        }
        if (step % 7 == 0 && got.size() > 1000) { // back over a window boundary, at times
            got.resize(got.size() - 1000);
            EXPECT_TRUE(s.Seek(base + static_cast<int64_t>(got.size())));
        }
    }
    return got;
}

TEST(MappedStream, ReadsTheSameBytesAsTheBuffer) {
    TempDir dir;
    // Longer than a window, not a whole number of pages.
    const std::string bytes = RandomBytes(SegyStream::kWindowBytes + 3 * SegyStream::kBufferBytes + 1234, 1);
    fixture::WriteFile(dir / "f", bytes);
    // Mapped windows of kWindowBytes, or for scattered reads of
    // kScatteredBytes, less than many of the reads.
    for (int mode : {0, 1, 2}) {
        const bool mapped = mode > 0;
        SCOPED_TRACE(mode == 0 ? "buffered" : mode == 1 ? "mapped" : "mapped, scattered");
        SegyStream s;
        ASSERT_TRUE(s.OpenRead((dir / "f").c_str()));
        ASSERT_TRUE(s.Seek(17));
        if (mapped) {
            ASSERT_TRUE(s.MapForReading(true));
        }
        s.ScatteredReads(mode == 2);
        const std::string got = ReadInPieces(s, 17, bytes.size() - 17);
        EXPECT_TRUE(got == bytes.substr(17));
        // At the end: a short read is the end of the file, not an error.
        char c;
        EXPECT_EQ(s.Read(&c, 1), 0u);
        EXPECT_TRUE(s.Failed());
        EXPECT_FALSE(s.IoError());
        // Back to buffered reads, from where a position is set.
        s.Clear();
        ASSERT_TRUE(s.Seek(5));
        ASSERT_TRUE(s.MapForReading(false));
        char five[5];
        ASSERT_EQ(s.Read(five, 5), 5u);
        EXPECT_EQ(std::string(five, 5), bytes.substr(5, 5));
    }
}

// The file is cut short while a view of its mapped window is held: reading
// the view past the new end (a SIGBUS) ends Touch with an I/O error. Bytes
// before the cut still read, and a fault outside a guard still ends the process.
TEST(MappedStream, AFileThatShrinksUnderAViewIsAnIoError) {
    TempDir dir;
    const std::string bytes = RandomBytes(size_t{2} << 20, 2);
    const std::string path = (dir / "f").string();
    fixture::WriteFile(path, bytes);
    SegyStream s;
    ASSERT_TRUE(s.OpenRead(path.c_str()));
    ASSERT_TRUE(s.MapForReading(true));
    const unsigned char* view = s.ReadView(size_t{1} << 20);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(truncate(path.c_str(), 8192), 0);

    unsigned sum = 0;
    EXPECT_TRUE(s.Touch([&] {
        for (size_t i = 0; i < 8192; ++i) sum += view[i];
    }));
    EXPECT_FALSE(s.Failed());
    EXPECT_FALSE(s.Touch([&] {
        for (size_t i = 0; i < (size_t{1} << 20); i += 4096) sum += view[i];
    }));
    EXPECT_TRUE(s.Failed());
    EXPECT_TRUE(s.IoError());
    EXPECT_NE(s.Error().find("cut short"), std::string::npos) << s.Error();
    // The next read after a rewind finds the new end.
    s.Clear();
    ASSERT_TRUE(s.Seek(4096));
    std::string rest(8192, '\0');
    EXPECT_EQ(s.Read(rest.data(), rest.size()), 4096u);
    EXPECT_FALSE(s.IoError());
    // Past the stream's guard a SIGBUS is not the stream's to handle: it
    // reaches the handler that was there before (here: the default, death).
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* other = mmap(nullptr, size_t{1} << 20, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(other, MAP_FAILED);
    EXPECT_DEATH(
        {
            volatile unsigned char x = static_cast<const unsigned char*>(other)[1 << 19];
            (void)x;
        },
        "");
    munmap(other, size_t{1} << 20);
}

// A SIGBUS that no fault raised (sent with kill, as a user or another
// program may) is not a shrinking file, even while a guarded read runs: it
// takes the action there was before the stream's guard (here the default
// one, which ends the process by SIGBUS). It is never swallowed, and the
// guard stays in force for later reads.
// The action that was there before the guard: the default one ends the
// process by SIGBUS; under AddressSanitizer its own handler reports and aborts.
bool DiedByTheEarlierAction(int status) {
#if defined(__SANITIZE_ADDRESS__)
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
#else
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
#endif
}

TEST(MappedStream, ASentSigbusIsPassedOnNeverSwallowed) {
    TempDir dir;
    const std::string path = (dir / "f").string();
    fixture::WriteFile(path, RandomBytes(size_t{1} << 20, 3));
    SegyStream s;
    ASSERT_TRUE(s.OpenRead(path.c_str()));
    ASSERT_TRUE(s.MapForReading(true));
    const unsigned char* view = s.ReadView(4096);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(s.Touch([] {})); // the guard's handler is in place from here on

    struct Case {
        const char* what;
        bool insideGuard;
    } cases[] = {{"sent outside a guarded read", false}, {"sent during a guarded read", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                if (c.insideGuard) {
                    s.Touch([] { ::kill(::getpid(), SIGBUS); });
                } else {
                    ::kill(::getpid(), SIGBUS);
                }
                std::exit(0); // swallowed
            },
            DiedByTheEarlierAction, "");
    }
    // A truncation after a sent signal is still caught by the guard.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_FALSE(s.Touch([&] {
        volatile unsigned char x = view[100];
        (void)x;
    }));
    EXPECT_TRUE(s.IoError());
}

TEST(MappedStream, CopiesFromAnotherFileAmongWrites) {
    TempDir dir;
    const std::string source = RandomBytes(3 << 20, 4);
    fixture::WriteFile(dir / "in", source);
    SegyStream in;
    ASSERT_TRUE(in.OpenRead((dir / "in").c_str()));
    std::string expected;
    {
        SegyStream out;
        ASSERT_TRUE(out.OpenWrite((dir / "out").c_str()));
        std::mt19937 rng(5);
        int64_t at = 0;
        for (int k = 0; k < 400; ++k) {
            const size_t n = rng() % 20000;
            if (k % 3 == 0) { // bytes of the process
                const std::string mine = RandomBytes(n, static_cast<uint32_t>(k));
                ASSERT_TRUE(out.Write(mine.data(), mine.size()));
                expected += mine;
            } else { // bytes of the input, sometimes right after the last ones copied
                if (k % 3 == 1) at = static_cast<int64_t>(rng() % (source.size() - 20000));
                ASSERT_TRUE(out.WriteCopy(in, at, n));
                expected += source.substr(static_cast<size_t>(at), n);
                at += static_cast<int64_t>(n);
            }
            ASSERT_EQ(out.Tell(), static_cast<int64_t>(expected.size()));
        }
        in.Close(); // the copies still to be made keep the input open
        ASSERT_TRUE(out.Close());
    }
    EXPECT_TRUE(fixture::ReadFile(dir / "out") == expected);

    // A source that ends before the bytes to copy: a write error.
    SegyStream again, out;
    ASSERT_TRUE(again.OpenRead((dir / "in").c_str()));
    ASSERT_TRUE(out.OpenWrite((dir / "out2").c_str()));
    ASSERT_TRUE(out.WriteCopy(again, 0, 1000));
    ASSERT_EQ(truncate((dir / "in").c_str(), 500), 0);
    EXPECT_FALSE(out.Close());
    EXPECT_TRUE(out.IoError());
}

// A copy ahead puts the input's bytes in place while the caller goes on; the
// writes that follow replace some of them, the copies of the rest find them
// there, and the output ends where the writing ended. A stream closed early
// stops its copy ahead.
TEST(MappedStream, CopiesAheadAndWritesWhatDiffers) {
    TempDir dir;
    const std::string source = RandomBytes(40 << 20, 6);
    fixture::WriteFile(dir / "in", source);
    SegyStream in;
    ASSERT_TRUE(in.OpenRead((dir / "in").c_str()));
    std::string expected = source.substr(0, 30 << 20);
    {
        SegyStream out;
        ASSERT_TRUE(out.OpenWrite((dir / "out").c_str()));
        ASSERT_TRUE(out.CopyAhead(in, 3600, source.size() - 3600));
        const std::string head = RandomBytes(3600, 7);
        ASSERT_TRUE(out.Seek(0));
        ASSERT_TRUE(out.Write(head.data(), head.size()));
        expected.replace(0, 3600, head);
        std::mt19937 rng(8);
        int64_t at = 3600;
        while (at < static_cast<int64_t>(expected.size())) {
            const size_t n = std::min<size_t>(1 + rng() % 300000, expected.size() - static_cast<size_t>(at));
            const uint32_t kind = rng() % 8;
            if (kind < 2) { // written: differs from the input
                const std::string mine = RandomBytes(n, static_cast<uint32_t>(at));
                ASSERT_TRUE(out.Write(mine.data(), n));
                expected.replace(static_cast<size_t>(at), n, mine);
            } else if (kind == 2) { // copied from elsewhere in the input: not in place
                ASSERT_TRUE(out.WriteCopy(in, at + 1000, n));
                expected.replace(static_cast<size_t>(at), n, source.substr(static_cast<size_t>(at) + 1000, n));
            } else {
                ASSERT_TRUE(out.WriteCopy(in, at, n));
            }
            at += static_cast<int64_t>(n);
        }
        ASSERT_TRUE(out.Close());
    }
    EXPECT_TRUE(fixture::ReadFile(dir / "out") == expected);

    // Closed at once: the copy ahead stops, and what the file holds is the
    // stream's (the caller removes it).
    SegyStream early;
    ASSERT_TRUE(early.OpenWrite((dir / "early").c_str()));
    ASSERT_TRUE(early.CopyAhead(in, 0, source.size()));
}

// A file that already holds something is emptied when opened for writing;
// an empty one is written as it is.
TEST(MappedStream, OpeningForWritingEmptiesTheFile) {
    TempDir dir;
    fixture::WriteFile(dir / "old", "something longer than what follows");
    SegyStream out;
    ASSERT_TRUE(out.OpenWrite((dir / "old").c_str()));
    ASSERT_TRUE(out.Write("new", 3));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(fixture::ReadFile(dir / "old"), "new");
}

} // namespace
