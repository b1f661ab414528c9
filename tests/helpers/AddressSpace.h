// SPDX-License-Identifier: GPL-3.0-or-later
// What a test needs to run code under a limit on the address space (so that
// an allocation, GSL's among them, is refused for real).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/resource.h>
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

// Why the address space cannot be limited for a test here; empty when it
// can (512 MiB of room above what the process holds).
inline std::string WhyNoAddressLimit() {
#if defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer reserves the address space a limit on it would need";
#endif
    rlimit hard{};
    if (getrlimit(RLIMIT_AS, &hard) != 0 ||
        (hard.rlim_max != RLIM_INFINITY && hard.rlim_max < AddressSpace() + (uint64_t{512} << 20))) {
        return "the address space is already limited";
    }
    return "";
}

// While it lives, the process may hold at most `room` bytes of address space
// more than it holds now; the limit as it was comes back after.
class AddressLimit {
public:
    explicit AddressLimit(uint64_t room) {
        getrlimit(RLIMIT_AS, &was);
        rlimit tight = was;
        tight.rlim_cur = AddressSpace() + room;
        ok = setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~AddressLimit() {
        if (ok) setrlimit(RLIMIT_AS, &was);
    }
    AddressLimit(const AddressLimit&) = delete;
    AddressLimit& operator=(const AddressLimit&) = delete;
    bool Ok() const { return ok; }

private:
    rlimit was{};
    bool ok = false;
};

} // namespace fixture
