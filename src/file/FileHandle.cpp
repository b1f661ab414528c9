// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/FileHandle.h"

#include <unistd.h>

namespace segy {

// The descriptor was opened read-only: a failed close can lose nothing, and
// whichever owner lets go last (the read stream, or a write stream done
// copying from it) has no use for the error.
FileHandle::~FileHandle() { ::close(fd); }

} // namespace segy
