// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks that two files share on a file system that can (XFS with reflink,
// btrfs): a range of one file cloned into another at the same offsets, so
// that the copy costs no blocks of its own until one of them is written to.
// A shared copy is not a second physical copy: damage to a shared block
// reaches both files.
//
// A clone (FICLONERANGE) takes whole blocks of the file system at
// block-aligned offsets, and both files on one file system. copy_file_range
// clones too, silently, wherever both offsets are block-aligned; a copy that
// must be one of its own (--no-share) goes through the process there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace segy {

// The smallest block of any file system: an offset that is not a multiple
// of it starts no block, so copy_file_range from there cannot clone.
inline constexpr int64_t kSmallestBlock = 512;

// copy_file_range from `in` to `out` (byte offsets) might clone blocks
// rather than copy them.
inline bool MayClone(int64_t in, int64_t out) { return in % kSmallestBlock == 0 && out % kSmallestBlock == 0; }

// The file system's block of the file open as `fd` (statfs's f_bsize), the
// unit a clone is made in; 0 when it cannot be told.
int64_t CloneBlockBytes(int fd);

// Clones [at, at + n) of the file open as `from` into the file open for
// writing as `to`, at the same offsets (`at` and `n` whole blocks). 0, or
// the errno of the clone: EOPNOTSUPP (the file system shares no blocks:
// ext4, tmpfs, an XFS made without reflink), EXDEV (another file system),
// EINVAL (offsets not block-aligned, or a file system that refuses them),
// and whatever else the file system says.
int CloneRange(int from, int to, int64_t at, int64_t n);

// Copies n bytes at offset `in` of `from` to offset `out` of `to` through
// `bounce` (pread, pwrite). The bytes copied (fewer at the source's end);
// -1 with errno set on a failure, `sourceFailed` telling whose.
int64_t CopyThrough(int from, int to, int64_t in, int64_t out, size_t n, unsigned char* bounce, size_t bounceBytes,
                    bool& sourceFailed);

} // namespace segy
