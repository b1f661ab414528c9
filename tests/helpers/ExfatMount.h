// SPDX-License-Identifier: GPL-3.0-or-later
// An exFAT file system over FUSE, mounted for one test: where a user meets
// a file system without unnamed files (O_TMPFILE), that folds case ("Abc"
// and "ABC" are one name) and refuses link() and renameat2's
// RENAME_NOREPLACE. Made from an image file on a loop device; unmounted and
// detached again when the fixture goes. Needs root, a loop device, FUSE and
// exfat-fuse with exfatprogs (scripts/install-deps.sh); Why() says what was
// missing, for the test to skip with.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "support/SegyFixture.h"

namespace fixture {

class ExfatMount {
public:
    // `size`: the image's size as truncate takes it (sparse: only what is
    // written takes room).
    explicit ExfatMount(const std::string& size = "32M") {
        if (geteuid() != 0) {
            why = "mounting an exFAT file system needs root";
            return;
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "no /dev/fuse: FUSE is not available here";
            return;
        }
        for (const char* tool : {"/usr/sbin/mount.exfat-fuse", "/usr/sbin/mkfs.exfat", "/usr/sbin/losetup"}) {
            if (access(tool, X_OK) != 0) {
                why = std::string(tool) + " is missing (scripts/install-deps.sh installs exfat-fuse and exfatprogs)";
                return;
            }
        }
        const std::string image = (files / "image").string();
        mountPoint = files / "mnt";
        std::filesystem::create_directory(mountPoint);
        if (!Run("truncate -s " + size + " '" + image + "' && /usr/sbin/mkfs.exfat '" + image + "' >/dev/null 2>&1")) {
            why = "mkfs.exfat failed";
            return;
        }
        std::string out;
        if (!Run("/usr/sbin/losetup -f --show '" + image + "'", &out) || out.empty()) {
            why = "no free loop device (losetup -f failed)";
            return;
        }
        loop = out;
        if (!Run("/usr/sbin/mount.exfat-fuse '" + loop + "' '" + mountPoint.string() + "' >/dev/null 2>&1")) {
            why = "mount.exfat-fuse failed";
            return;
        }
        mounted = true;
    }
    ~ExfatMount() {
        if (mounted && umount2(mountPoint.c_str(), 0) != 0) umount2(mountPoint.c_str(), MNT_DETACH);
        if (!loop.empty()) Run("/usr/sbin/losetup -d '" + loop + "'");
    }
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    // Empty when mounted; otherwise why not.
    const std::string& Why() const { return why; }
    const std::filesystem::path& path() const { return mountPoint; }
    std::filesystem::path operator/(const std::string& name) const { return mountPoint / name; }

private:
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
