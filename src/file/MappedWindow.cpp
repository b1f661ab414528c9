// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/MappedWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace segy {

MappedWindow::~MappedWindow() { Release(); }

bool MappedWindow::Release() {
    if (base == nullptr) return true;
    const int r = read ? 0 : ::munmap(const_cast<unsigned char*>(base), length);
    read = false;
    base = nullptr;
    length = 0;
    offset = 0;
    filled = 0;
    return r == 0;
}

MappedWindow::Span MappedWindow::Map(int fd, int64_t at, size_t want, size_t span) {
    // The file's length now: a file that has shrunk ends here, as a read would.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Span{Span::Kind::kFailed, 0, errno};
    const int64_t size = st.st_size;
    if (at >= size) return Span{Span::Kind::kMapped, 0, 0};
    const auto have = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), size - at));
    if (Covers(at, have)) {
        if (at + static_cast<int64_t>(have) > filled) Fill(at, at + static_cast<int64_t>(have));
        return Span{Span::Kind::kMapped, have, 0};
    }
    static const int64_t page = ::sysconf(_SC_PAGESIZE);
    const int64_t start = at - at % page;
    const int64_t end =
        std::max(at + static_cast<int64_t>(have), std::min<int64_t>(size, start + static_cast<int64_t>(span)));
    if (!Release()) return Span{Span::Kind::kFailed, 0, errno};
    if (span < kBytes) {
        // What the read wants and a little after it (a trace's samples after
        // its header), not the whole span: a copy costs by the byte.
        const int64_t readEnd = std::min(size, at + std::max<int64_t>(static_cast<int64_t>(have), kReadAtLeast));
        if (readEnd - at <= static_cast<int64_t>(kMostRead)) return Read(fd, at, readEnd, have);
    }
    // The pages are mapped ahead of their reads (a fault per page would cost
    // more than the bytes' use), but not all at once: a window for reads in
    // order is filled a step at a time (Fill), starting with what this read
    // wants, so that the work on its first bytes (a file's open, the copy it
    // starts) does not wait for the rest to be mapped. A window for
    // scattered reads too long to be read is mapped whole. A longer span (a
    // trace longer than a window) is mapped page by page as it is touched,
    // and its reader lets go of what it has worked on (Drop), so that its
    // pages need not all be resident at once.
    const auto bytes = static_cast<size_t>(end - start);
    const int populate = span < kBytes && bytes <= kBytes ? MAP_POPULATE : 0;
    void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | populate, fd, static_cast<off_t>(start));
    if (p == MAP_FAILED) return Span{Span::Kind::kNotMappable, 0, 0};
    base = static_cast<const unsigned char*>(p);
    length = bytes;
    offset = start;
    filled = populate != 0 || bytes > kBytes ? end : start;
    if (filled < at + static_cast<int64_t>(have)) Fill(at, at + static_cast<int64_t>(have));
    // The next window's bytes are read ahead meanwhile, so that a file not
    // yet in the page cache is read while this one is worked on. Asking
    // costs a look-up per page even where all are there (about 150 us for
    // 8 MiB), so it is asked only where the next window's last byte is not
    // in the page cache yet (a read of it that may not wait says so).
    if (end < size && span >= kBytes) {
        const int64_t next = std::min<int64_t>(size, end + static_cast<int64_t>(kBytes));
        unsigned char last = 0;
        iovec v{&last, 1};
        if (::preadv2(fd, &v, 1, static_cast<off_t>(next - 1), RWF_NOWAIT) != 1) {
            ::posix_fadvise(fd, static_cast<off_t>(end), static_cast<off_t>(next - end), POSIX_FADV_WILLNEED);
        }
    }
    return Span{Span::Kind::kMapped, have, 0};
}

MappedWindow::Span MappedWindow::Read(int fd, int64_t at, int64_t end, size_t want) {
    const auto bytes = static_cast<size_t>(end - at);
    if (copyBytes < bytes) {
        // Kept for the windows after it.
        const size_t need = std::max(bytes, static_cast<size_t>(kReadAtLeast));
        copy.reset();
        copyBytes = 0;
        try {
            copy = std::make_unique_for_overwrite<unsigned char[]>(need);
        } catch (const std::bad_alloc&) {
            return Span{Span::Kind::kFailed, 0, ENOMEM};
        }
        copyBytes = need;
    }
    size_t got = 0;
    while (got < bytes) {
        const ssize_t r = ::pread(fd, copy.get() + got, bytes - got, static_cast<off_t>(at) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Span{Span::Kind::kFailed, 0, errno};
        if (r == 0) break; // the file is shorter now: it ends here, as a read would
        got += static_cast<size_t>(r);
    }
    if (got == 0) return Span{Span::Kind::kMapped, 0, 0};
    base = copy.get();
    length = got;
    offset = at;
    filled = at + static_cast<int64_t>(got);
    read = true;
    return Span{Span::Kind::kMapped, std::min(want, got), 0};
}

void MappedWindow::Fill(int64_t at, int64_t to) {
    static const int64_t page = ::sysconf(_SC_PAGESIZE);
    auto populate = [&](int64_t from, int64_t until) {
        // A failure (the file cut short under the window: no page there) is
        // left to the read, which meets it as a SIGBUS under its guard.
        if (until > from) {
            ::madvise(const_cast<unsigned char*>(At(from)), static_cast<size_t>(until - from), MADV_POPULATE_READ);
        }
    };
    const int64_t rounded = std::min(End(), (to + page - 1) / page * page);
    if (at >= filled + page) {
        // A read that jumps ahead (the open looking at the last trace): its
        // own pages only, the fill in order staying where it was.
        populate(at - at % page, rounded);
        return;
    }
    // The first fill is what the read wants; later ones a step past it.
    const int64_t from = filled;
    filled = from == offset ? rounded : std::min(End(), rounded + static_cast<int64_t>(kFillStep));
    populate(from, filled);
}

void MappedWindow::Drop(const unsigned char* from, size_t n) const {
    if (base == nullptr || read || from < base || from + n > base + length) return;
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The whole pages inside [from, from + n): the bytes around them may
    // still be wanted.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(from) + n) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace segy
