// SPDX-License-Identifier: GPL-3.0-or-later
// The write-ahead: bytes handed over in pieces, through and around its few
// buffers, land at their offsets, and Placed claims exactly the run that is
// in the file; a gap, a halt and a write that fails leave nothing claimed
// that the file does not hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "file/WriteAhead.h"
#include "support/SegyFixture.h"

namespace {

using segy::WriteAhead;

// The byte that belongs at output offset `at`: a pattern whose period
// matches no piece or buffer size, so a byte written one place off shows.
unsigned char ByteAt(int64_t at) { return static_cast<unsigned char>((at * 7 + at / 251) & 0xFF); }

// Hands over pieces of the given sizes from `at` on, filled with ByteAt;
// returns the bytes handed over before the first refusal.
int64_t HandOver(WriteAhead& ahead, int64_t at, const std::vector<size_t>& pieces) {
    int64_t done = 0;
    for (size_t n : pieces) {
        unsigned char* room = ahead.Room(at + done, n);
        if (room == nullptr) break;
        for (size_t i = 0; i < n; ++i) room[i] = ByteAt(at + done + static_cast<int64_t>(i));
        done += static_cast<int64_t>(n);
    }
    return done;
}

// Trace-like pieces: a 240-byte header, then samples.
std::vector<size_t> Traces(int count, size_t sampleBytes) {
    std::vector<size_t> pieces;
    for (int k = 0; k < count; ++k) {
        pieces.push_back(240);
        pieces.push_back(sampleBytes);
    }
    return pieces;
}

TEST(WriteAhead, PiecesLandAtTheirOffsetsAndArePlacedExactly) {
    constexpr size_t kBuffer = WriteAhead::kBufferBytes;
    struct Row {
        const char* what;
        int64_t at;
        std::vector<size_t> pieces;
    } rows[] = {
        {"one trace header", 3600, {240}},
        // 6.4 MB: every buffer is filled and written more than once, and the
        // owner waits for a free one.
        {"traces through every buffer, again and again", 3600, Traces(800, 8000)},
        {"whole buffers", 0, {kBuffer, kBuffer, kBuffer, kBuffer, kBuffer, kBuffer}},
        {"a piece that just fits, then one that does not", 100, {kBuffer - 1, 1, 2, kBuffer}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fixture::TempDir dir;
        const std::string path = (dir / "out").string();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        WriteAhead ahead;
        ASSERT_TRUE(ahead.Start(fd, row.at));
        EXPECT_FALSE(ahead.Start(fd, row.at)) << "a second start while one runs";
        int64_t total = 0;
        for (size_t n : row.pieces) total += static_cast<int64_t>(n);
        EXPECT_EQ(HandOver(ahead, row.at, row.pieces), total);
        ahead.Join(false);
        EXPECT_TRUE(ahead.Used());
        EXPECT_TRUE(ahead.Placed(row.at, static_cast<size_t>(total)));
        EXPECT_FALSE(ahead.Placed(row.at, static_cast<size_t>(total) + 1));
        if (row.at > 0) {
            EXPECT_FALSE(ahead.Placed(row.at - 1, 1));
        }
        EXPECT_EQ(ahead.Room(row.at + total, 1), nullptr) << "room after the thread ended";
        ::close(fd);

        const std::string bytes = fixture::ReadFile(path);
        ASSERT_EQ(static_cast<int64_t>(bytes.size()), row.at + total);
        int64_t wrong = 0;
        for (int64_t i = row.at; i < row.at + total; ++i) {
            wrong += static_cast<unsigned char>(bytes[static_cast<size_t>(i)]) != ByteAt(i);
        }
        EXPECT_EQ(wrong, 0);

        ahead.Disown();
        EXPECT_FALSE(ahead.Placed(row.at, 1)) << "disowned bytes are not placed";
        ahead.Forget();
        EXPECT_FALSE(ahead.Used());
    }
}

TEST(WriteAhead, WhatItCannotPlaceIsNotClaimed) {
    constexpr int64_t kAt = 3600;
    struct Row {
        const char* what;
        bool writable; // else the file is open for reading only: every write fails
        std::vector<size_t> pieces;
        int64_t gapAfter; // > 0: a piece is then asked for one byte past where the run ends
        bool halt;
        bool refused;       // Room refuses before every piece is handed over
        int64_t placedMost; // Placed(kAt, n) holds for no n above this (-1: only what is in the file)
    } rows[] = {
        {"a piece after a gap", true, {240, 8000}, 8240, false, false, 8250},
        {"a file whose writes fail", false, Traces(800, 8000), 0, false, true, 0},
        {"halted with buffers queued", true, Traces(400, 8000), 0, true, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fixture::TempDir dir;
        const std::string path = (dir / "out").string();
        fixture::WriteFile(path, "");
        const int fd = ::open(path.c_str(), (row.writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        WriteAhead ahead;
        EXPECT_EQ(ahead.Room(kAt, 1), nullptr) << "room before a start";
        ASSERT_TRUE(ahead.Start(fd, kAt));
        int64_t total = 0;
        for (size_t n : row.pieces) total += static_cast<int64_t>(n);
        const int64_t handed = HandOver(ahead, kAt, row.pieces);
        EXPECT_EQ(handed < total, row.refused);
        if (row.gapAfter > 0) {
            EXPECT_EQ(ahead.Room(kAt + row.gapAfter + 1, 10), nullptr);
            const std::vector<size_t> more = {10};
            EXPECT_EQ(HandOver(ahead, kAt + row.gapAfter, more), 10) << "the run goes on where it ended";
            total += 10;
        }
        ahead.Join(row.halt);
        ::close(fd);
        const std::string bytes = fixture::ReadFile(path);
        if (row.placedMost >= 0) {
            EXPECT_EQ(ahead.Placed(kAt, static_cast<size_t>(row.placedMost) + 1), false);
            if (row.placedMost > 0) {
                EXPECT_TRUE(ahead.Placed(kAt, static_cast<size_t>(row.placedMost)));
            }
        }
        // Whatever is claimed is in the file, byte for byte.
        for (int64_t n = 1; n <= total; n = n * 2 + 1) {
            if (!ahead.Placed(kAt, static_cast<size_t>(n))) break;
            ASSERT_GE(static_cast<int64_t>(bytes.size()), kAt + n);
            int64_t wrong = 0;
            for (int64_t i = kAt; i < kAt + n; ++i)
                wrong += static_cast<unsigned char>(bytes[static_cast<size_t>(i)]) != ByteAt(i);
            EXPECT_EQ(wrong, 0) << n;
        }
    }
}

} // namespace
