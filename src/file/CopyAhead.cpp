// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/CopyAhead.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace segy {

bool CopyAhead::Start(std::shared_ptr<const FileHandle> from, int to, int64_t at, size_t n) {
    if (thread.joinable() || at < 0) return false;
    source = std::move(from);
    begin = at;
    end = at + static_cast<int64_t>(n);
    reached = at;
    stop = false;
    used = true;
    const int fromFd = source->fd;
    try {
        thread = std::thread([this, fromFd, to] {
            // Pieces of a few MiB, so that a stop is heard soon. Where the
            // files do not allow copy_file_range, or a copy fails, the copy
            // ahead just ends: WriteCopy makes whatever it did not put in
            // place, and so meets (and reports) a failure that persists.
            constexpr size_t kPiece = size_t{16} << 20;
            auto in = static_cast<off_t>(begin);
            auto out = in;
            while (in < end && !stop.load()) {
                const size_t want = std::min<size_t>(kPiece, static_cast<size_t>(end - in));
                const ssize_t r = ::copy_file_range(fromFd, &in, to, &out, want, 0);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                reached = in;
            }
        });
    } catch (const std::system_error&) { // no thread to be had: the plain copies will do
        Forget();
        return false;
    }
    return true;
}

void CopyAhead::Join(bool halt) {
    if (!thread.joinable()) return;
    if (halt) stop = true;
    thread.join();
}

} // namespace segy
