// SPDX-License-Identifier: GPL-3.0-or-later
// What a test needs to run code under a limit on the address space (so that
// an allocation, GSL's among them, is refused for real).
#pragma once

#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace fixture {

// Bytes of address space the process holds now.
inline uint64_t AddressSpace() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long pages = 0;
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace fixture
