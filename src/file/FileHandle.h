// SPDX-License-Identifier: GPL-3.0-or-later
// A file descriptor shared by the streams that use it, closed with its last
// owner: a read stream's file stays open for the write streams that still
// have ranges of it to copy, after the read stream itself is closed.
#pragma once

namespace segy {

class FileHandle {
public:
    explicit FileHandle(int f) : fd(f) {}
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    const int fd;
};

} // namespace segy
