// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/MappedWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace segy {

MappedWindow::~MappedWindow() { Release(); }

bool MappedWindow::Release() {
    if (base == nullptr) return true;
    const int r = ::munmap(const_cast<unsigned char*>(base), length);
    base = nullptr;
    length = 0;
    offset = 0;
    return r == 0;
}

MappedWindow::Span MappedWindow::Reach(int fd, int64_t at, size_t want, size_t span) {
    if (Covers(at, want)) return Span{Span::Kind::kMapped, want, 0};
    // The file's length now: a file that has shrunk ends here, as a read would.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Span{Span::Kind::kFailed, 0, errno};
    const int64_t size = st.st_size;
    if (at >= size) return Span{Span::Kind::kMapped, 0, 0};
    const auto have = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), size - at));
    if (Covers(at, have)) return Span{Span::Kind::kMapped, have, 0};
    static const int64_t page = ::sysconf(_SC_PAGESIZE);
    const int64_t start = at - at % page;
    const int64_t end =
        std::max(at + static_cast<int64_t>(have), std::min<int64_t>(size, start + static_cast<int64_t>(span)));
    if (!Release()) return Span{Span::Kind::kFailed, 0, errno};
    // MAP_POPULATE maps every page of the window in one go (a fault per page
    // would cost more than the bytes' use); the next window is read ahead
    // meanwhile, so a file not yet in the page cache is read while this one
    // is worked on. A longer span (a trace longer than a window) is mapped
    // page by page as it is touched, and its reader lets go of what it has
    // worked on (Drop), so that its pages need not all be resident at once.
    const auto bytes = static_cast<size_t>(end - start);
    const int populate = bytes <= kBytes ? MAP_POPULATE : 0;
    void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | populate, fd, static_cast<off_t>(start));
    if (p == MAP_FAILED) return Span{Span::Kind::kNotMappable, 0, 0};
    base = static_cast<const unsigned char*>(p);
    length = static_cast<size_t>(end - start);
    offset = start;
    if (end < size && span >= kBytes) {
        ::posix_fadvise(fd, static_cast<off_t>(end), static_cast<off_t>(kBytes), POSIX_FADV_WILLNEED);
    }
    return Span{Span::Kind::kMapped, have, 0};
}

void MappedWindow::Drop(const unsigned char* from, size_t n) const {
    if (base == nullptr || from < base || from + n > base + length) return;
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The whole pages inside [from, from + n): the bytes around them may
    // still be wanted.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(from) + n) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace segy
