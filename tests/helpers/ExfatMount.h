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

#include "helpers/LoopMount.h"
#include "support/SegyFixture.h"

namespace fixture {

class ExfatMount : public LoopMount {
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
        const std::string image = Prepare();
        if (!Run("truncate -s " + size + " '" + image + "' && /usr/sbin/mkfs.exfat '" + image + "' >/dev/null 2>&1")) {
            why = "mkfs.exfat failed";
            return;
        }
        if (!Attach(image)) return;
        if (!Run("/usr/sbin/mount.exfat-fuse '" + loop + "' '" + mountPoint.string() + "' >/dev/null 2>&1")) {
            why = "mount.exfat-fuse failed";
            return;
        }
        mounted = true;
    }
};

} // namespace fixture
