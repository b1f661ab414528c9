// SPDX-License-Identifier: GPL-3.0-or-later
// Reads of a file opened read-only through windows of it mapped into memory:
// a window covers up to kBytes of the file from a page boundary, the next
// window's bytes are read ahead while this one is worked on, and views of the
// bytes point into the page cache, so nothing is copied. Reads that jump
// from place to place and take a little at each are served from a small
// window read into memory of its own instead (kMostRead).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace segy {

class MappedWindow {
public:
    // Bytes mapped at once (the window is page-aligned and at most this long,
    // longer only for a span that crosses its end).
    static constexpr size_t kBytes = size_t{8} << 20;
    // A window for reads in order is filled (its pages mapped) a step at a
    // time, ahead of the reads: at first only what the first read asks for
    // (an open wants a file header, not the whole window), then this much
    // past each read that goes beyond what is filled.
    static constexpr size_t kFillStep = size_t{1} << 20;
    // A window for scattered reads (a span shorter than kBytes) of at most
    // this many bytes is read into memory of its own rather than mapped:
    // unmapping a window that is in use costs every other processor running
    // a thread of this process an interrupt (a TLB shootdown), and a read
    // here and there would pay one each time.
    static constexpr size_t kMostRead = size_t{1} << 20;
    // Such a window holds the bytes the read wants and those after it up to
    // this many (a trace's header and, mostly, its samples).
    static constexpr int64_t kReadAtLeast = int64_t{16} << 10;

    MappedWindow() = default;
    // Unmaps what is still mapped (Release first to hear of a failure).
    ~MappedWindow();
    MappedWindow(const MappedWindow&) = delete;
    MappedWindow& operator=(const MappedWindow&) = delete;

    // What Reach found at a file offset.
    struct Span {
        enum class Kind {
            kMapped,     // `have` bytes are mapped there: fewer than asked at the end of the file, 0 past it
            kFailed,     // a system call failed with `err`; the window is as it was or released
            kNotMappable // the file cannot be mapped (read it some other way); no window held
        };
        Kind kind = Kind::kMapped;
        size_t have = 0;
        int err = 0;
    };
    // Makes [at, at + up to want) of the file open read-only as fd readable
    // at At(at), mapping a new window when the one held does not cover it.
    // The file's length is looked up then, so a file that has shrunk ends
    // where it ends now, as a read would. A new window covers `span` bytes
    // from the page of `at` (and at least the bytes asked for): kBytes, with
    // the next window's bytes read ahead, for reads that go on in order;
    // less, reading nothing ahead, for reads that jump from place to place,
    // and those read, not mapped: the bytes asked for and up to
    // kReadAtLeast from `at`, where that is at most kMostRead.
    Span Reach(int fd, int64_t at, size_t want, size_t span = kBytes) {
        if (Covers(at, want)) {
            if (at + static_cast<int64_t>(want) > filled) Fill(at, at + static_cast<int64_t>(want));
            return Span{Span::Kind::kMapped, want, 0};
        }
        return Map(fd, at, want, span);
    }

    // The mapped byte at file offset `at`, which a Reach has made readable.
    const unsigned char* At(int64_t at) const { return base + (at - offset); }
    bool Held() const { return base != nullptr; }
    // The file offset just past the window's last byte.
    int64_t End() const { return offset + static_cast<int64_t>(length); }
    // The window's bytes, for a guard over them.
    const unsigned char* Begin() const { return base; }
    size_t Length() const { return length; }

    // Lets go of the whole pages of [from, from + n) in the window: they
    // leave this process's resident memory (the page cache keeps them, and a
    // later touch maps them again). Nothing outside the window, nor for a
    // window that was read rather than mapped.
    void Drop(const unsigned char* from, size_t n) const;

    // Unmaps the window (the next Reach maps afresh). False, with errno set,
    // when munmap fails; the window is let go of all the same. A window that
    // was read is let go of; its memory is kept for the next.
    bool Release();

private:
    Span Map(int fd, int64_t at, size_t want, size_t span);
    // Reads [at, end) of the file into `copy` as the window, for a read of
    // `want` bytes at `at` (fewer where the file now ends sooner).
    Span Read(int fd, int64_t at, int64_t end, size_t want);
    // Maps the window's pages of [at, to), and those up to kFillStep past it
    // when the read goes on from what is filled (only a hint: a page not
    // mapped is mapped when it is touched).
    void Fill(int64_t at, int64_t to);

    bool Covers(int64_t at, size_t n) const {
        return base != nullptr && at >= offset && at + static_cast<int64_t>(n) <= offset + static_cast<int64_t>(length);
    }

    const unsigned char* base = nullptr;
    size_t length = 0;
    int64_t offset = 0; // file offset of base[0], a multiple of the page size
    int64_t filled = 0; // file offset up to which the window's pages are mapped
    // The window's bytes when they were read, not mapped (base points here).
    std::unique_ptr<unsigned char[]> copy;
    size_t copyBytes = 0;
    bool read = false;
};

} // namespace segy
