// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the fuzz targets: an in-memory file the reader can open by
// name, fresh scratch folders, and a check that stops the fuzzer with a
// message when a property of the code does not hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

// Stops the run (libFuzzer saves the input as a crash) when `ok` is false.
inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A file in memory (memfd) holding the current input; opened through
// /proc/self/fd it is an ordinary file to the reader, with no disk traffic.
class MemFile {
public:
    MemFile() {
        fd = memfd_create("sondrel-fuzz", 0);
        Check(fd >= 0, "memfd_create");
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~MemFile() { close(fd); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    void Set(const uint8_t* data, size_t size) {
        Check(ftruncate(fd, 0) == 0, "ftruncate");
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            Check(n > 0, "pwrite");
            done += static_cast<size_t>(n);
        }
    }
    const char* Path() const { return path.c_str(); }

private:
    int fd = -1;
    std::string path;
};

// Base folder for scratch files: memory-backed when the machine has one.
inline std::string ScratchBase() {
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* t = std::getenv("TMPDIR");
    return t != nullptr && *t != '\0' ? t : "/tmp";
}

} // namespace fuzz
