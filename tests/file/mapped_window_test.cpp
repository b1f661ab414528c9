// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a window a read maps into the process: an open's first reads
// map what they read, not the whole window, and reads in order map a step
// ahead of themselves. Pages mapped are those the kernel's page map shows
// present in this process (the file itself sits in the page cache).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "file/MappedWindow.h"
#include "support/SegyFixture.h"

namespace {

using fixture::TempDir;

// Pages of [from, from + n) present in this process's page tables.
size_t PresentPages(const unsigned char* from, size_t n) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SIZE_MAX;
    size_t present = 0;
    for (uintptr_t p = reinterpret_cast<uintptr_t>(from) / page; p < (reinterpret_cast<uintptr_t>(from) + n) / page;
         ++p) {
        uint64_t entry = 0;
        if (::pread(fd, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) == sizeof entry &&
            (entry >> 63) != 0) {
            ++present;
        }
    }
    ::close(fd);
    return present;
}

TEST(MappedWindow, ReadsInOrderMapWhatTheyReadAndAStepAhead) {
    TempDir dir;
    const size_t size = segy::MappedWindow::kBytes;
    fixture::WriteFile(dir / "f", fixture::RandomBytes(size, 5));
    const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The whole file in the page cache: every page the window fills is
    // there to map.
    std::string all(size, '\0');
    ASSERT_EQ(::pread(fd, all.data(), size, 0), static_cast<ssize_t>(size));
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t step = segy::MappedWindow::kFillStep / page;

    // The page cache may hold the file in folios of up to 2 MiB, and a
    // fill maps the whole folio of each page it maps.
    const size_t folio = (size_t{2} << 20) / page;
    const size_t window = size / page;

    segy::MappedWindow w;
    // An open: the file header.
    ASSERT_EQ(w.Reach(fd, 0, 3600).have, 3600U);
    ASSERT_EQ(w.Length(), size);
    const size_t opened = PresentPages(w.Begin(), size);
    EXPECT_GE(opened, 1U);
    EXPECT_LE(opened, folio);
    // The first trace, past the first page.
    ASSERT_EQ(w.Reach(fd, 3600, 600).have, 600U);
    const size_t afterHeaders = PresentPages(w.Begin(), size);
    EXPECT_GE(afterHeaders, 1U + step);
    EXPECT_LE(afterHeaders, std::max(folio, 2U + step));
    // A look at the end of the file maps that and leaves the rest.
    ASSERT_EQ(w.Reach(fd, static_cast<int64_t>(size - 240), 240).have, 240U);
    const size_t afterEnd = PresentPages(w.Begin(), size);
    EXPECT_GE(afterEnd, afterHeaders + 1);
    EXPECT_LE(afterEnd, afterHeaders + folio);
    // A read that goes on past what is filled maps the step past it, and
    // no more.
    const size_t reached = segy::MappedWindow::kFillStep / page + 4;
    ASSERT_EQ(w.Reach(fd, static_cast<int64_t>(segy::MappedWindow::kFillStep), 4 * page).have, 4 * page);
    const size_t further = PresentPages(w.Begin(), size);
    EXPECT_GE(further, reached + step);
    EXPECT_LE(further, reached + step + 2 * folio);
    EXPECT_LT(further, window);
    // And the bytes are the file's.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.At(0)), size), all);
    ::close(fd);
}

// Whether any part of `path` is mapped into this process.
bool Mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
    }
    return false;
}

TEST(MappedWindow, ScatteredReadsReadWhatTheyWantWithoutMappingTheFile) {
    // A trace here and there: each read gets its bytes, and the file is
    // never mapped (unmapping would interrupt every processor that runs a
    // thread of the process).
    TempDir dir;
    const size_t size = 3 * segy::MappedWindow::kBytes + 777;
    const std::string bytes = fixture::RandomBytes(size, 9);
    fixture::WriteFile(dir / "f", bytes);
    const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    segy::MappedWindow w;
    const size_t span = size_t{64} << 10;
    struct Case {
        int64_t at;
        size_t want, have;
    };
    const Case cases[] = {
        {3600, 240, 240},                             // a header
        {3840, 8000, 8000},                           // its samples, in the bytes read with it
        {static_cast<int64_t>(size) - 100, 240, 100}, // the end cuts it short
        {5 << 20, 300000, 300000},                    // longer than the span
        {static_cast<int64_t>(size) + 5, 10, 0},      // past the end
        {12345, static_cast<size_t>(segy::MappedWindow::kMostRead), segy::MappedWindow::kMostRead}, // the most read
    };
    for (const Case& c : cases) {
        const segy::MappedWindow::Span s = w.Reach(fd, c.at, c.want, span);
        ASSERT_EQ(s.kind, segy::MappedWindow::Span::Kind::kMapped) << c.at;
        ASSERT_EQ(s.have, c.have) << c.at;
        if (c.have > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.At(c.at)), c.have),
                      bytes.substr(static_cast<size_t>(c.at), c.have))
                << c.at;
        }
        EXPECT_FALSE(Mapped((dir / "f").string())) << c.at;
    }
    ::close(fd);
}

} // namespace
