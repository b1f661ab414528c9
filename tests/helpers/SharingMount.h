// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that shares blocks between files (XFS made with reflink=1,
// or btrfs), mounted for one test from a sparse image on a loop device, and
// unmounted and detached again when the fixture goes, whatever the test did.
// Needs root, a loop device, the kernel's XFS or btrfs and xfsprogs or
// btrfs-progs (scripts/install-deps.sh); Why() says what was missing, for
// the test to skip with (where it is not root) or fail with.
//
// SharedExtents reads which bytes of a file share their blocks with another
// file, as FIEMAP reports them (FIEMAP_EXTENT_SHARED).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "helpers/LoopMount.h"
#include "support/SegyFixture.h"

namespace fixture {

enum class SharingFs { Xfs, Btrfs };

inline const char* NameOf(SharingFs fs) { return fs == SharingFs::Xfs ? "XFS (reflink=1)" : "btrfs"; }

class SharingMount : public LoopMount {
public:
    explicit SharingMount(SharingFs fs) {
        const bool xfs = fs == SharingFs::Xfs;
        if (geteuid() != 0) {
            why = std::string("mounting ") + NameOf(fs) + " on a loop device needs root";
            return;
        }
        const char* mkfs = xfs ? "/usr/sbin/mkfs.xfs" : "/usr/sbin/mkfs.btrfs";
        for (const char* tool : {mkfs, "/usr/sbin/losetup"}) {
            if (access(tool, X_OK) != 0) {
                why = std::string(tool) + " is missing (scripts/install-deps.sh installs xfsprogs and btrfs-progs)";
                return;
            }
        }
        // XFS wants 300 MB at least; the image is sparse, so only what is
        // written takes room.
        const std::string image = Prepare();
        const std::string make =
            xfs ? std::string(mkfs) + " -q -m reflink=1 '" + image + "'" : std::string(mkfs) + " -q '" + image + "'";
        if (!Run("truncate -s 320M '" + image + "' && " + make + " >/dev/null 2>&1")) {
            why = std::string(mkfs) + " failed";
            return;
        }
        if (!Attach(image)) return;
        if (::mount(loop.c_str(), mountPoint.c_str(), xfs ? "xfs" : "btrfs", 0, nullptr) != 0) {
            why = std::string("mounting ") + NameOf(fs) + " failed: " + std::strerror(errno) +
                  " (the kernel may lack it)";
            return;
        }
        mounted = true;
    }
};

// The blocks of `block` bytes of a file (by index from offset 0) that do not
// share their storage with another file: not covered by an extent that
// FIEMAP marks shared (holes and the part past the last extent included).
// The file's dirty pages are written out first (FIEMAP_FLAG_SYNC).
inline std::set<int64_t> OwnBlocks(const std::filesystem::path& path, int64_t block) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::set<int64_t> own;
    if (fd < 0) return own;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    const int64_t blocks = (size + block - 1) / block;
    std::vector<bool> shared(static_cast<size_t>(blocks), false);
    constexpr unsigned kExtents = 256;
    std::vector<unsigned char> room(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    uint64_t from = 0;
    bool last = false;
    while (!last && from < static_cast<uint64_t>(size)) {
        std::fill(room.begin(), room.end(), 0);
        auto* map = reinterpret_cast<fiemap*>(room.data());
        map->fm_start = from;
        map->fm_length = FIEMAP_MAX_OFFSET - from;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) break;
        for (unsigned k = 0; k < map->fm_mapped_extents; ++k) {
            const fiemap_extent& e = map->fm_extents[k];
            if ((e.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                // Only blocks the extent covers whole.
                const auto first = static_cast<int64_t>((e.fe_logical + static_cast<uint64_t>(block) - 1) /
                                                        static_cast<uint64_t>(block));
                const auto end = static_cast<int64_t>((e.fe_logical + e.fe_length) / static_cast<uint64_t>(block));
                for (int64_t b = first; b < end && b < blocks; ++b) shared[static_cast<size_t>(b)] = true;
                // A shared extent that ends at the end of the file covers
                // its last, partial block.
                if (e.fe_logical + e.fe_length >= static_cast<uint64_t>(size) && end < blocks) {
                    shared[static_cast<size_t>(blocks - 1)] = true;
                }
            }
            from = e.fe_logical + e.fe_length;
            if ((e.fe_flags & FIEMAP_EXTENT_LAST) != 0) last = true;
        }
    }
    ::close(fd);
    for (int64_t b = 0; b < blocks; ++b) {
        if (!shared[static_cast<size_t>(b)]) own.insert(b);
    }
    return own;
}

} // namespace fixture
