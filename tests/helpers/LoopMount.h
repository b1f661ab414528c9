// SPDX-License-Identifier: GPL-3.0-or-later
// What every file system a test mounts from an image shares: a scratch
// folder holding the image and the mount point, the image on a loop device,
// and the teardown (unmounted, lazily if busy, and the loop device detached)
// when the fixture goes, whatever the test did. The file system's own fixture
// makes the image and mounts it; Why() says what was missing.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/mount.h>

#include "support/SegyFixture.h"

namespace fixture {

class LoopMount {
public:
    ~LoopMount() {
        if (mounted && umount2(mountPoint.c_str(), 0) != 0) umount2(mountPoint.c_str(), MNT_DETACH);
        if (!loop.empty()) Run("/usr/sbin/losetup -d '" + loop + "'");
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    // Empty when mounted; otherwise why not.
    const std::string& Why() const { return why; }
    const std::filesystem::path& path() const { return mountPoint; }
    // The loop device the image is on ("/dev/loop3").
    const std::string& Device() const { return loop; }
    std::filesystem::path operator/(const std::string& name) const { return mountPoint / name; }

protected:
    LoopMount() = default;

    // Makes the mount point; the image's path.
    std::string Prepare() {
        mountPoint = files / "mnt";
        std::filesystem::create_directory(mountPoint);
        return (files / "image").string();
    }
    // Puts `image` on a free loop device; false, with `why`, when none is.
    bool Attach(const std::string& image) {
        std::string out;
        if (!Run("/usr/sbin/losetup -f --show '" + image + "'", &out) || out.empty()) {
            why = "no free loop device (losetup -f failed)";
            return false;
        }
        loop = out;
        return true;
    }

    // Runs a shell command; `out` takes its first line of output.
    static bool Run(const std::string& command, std::string* out = nullptr) {
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) return false;
        char line[4096] = {};
        if (std::fgets(line, sizeof line, p) != nullptr && out != nullptr) {
            *out = line;
            while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
        }
        while (std::fgets(line, sizeof line, p) != nullptr) {
        }
        return pclose(p) == 0;
    }

    TempDir files;
    std::filesystem::path mountPoint;
    std::string loop;
    std::string why;
    bool mounted = false;
};

} // namespace fixture
