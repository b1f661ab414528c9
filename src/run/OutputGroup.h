// SPDX-License-Identifier: GPL-3.0-or-later
// Complete outputs without names, stored and named together. Committed one
// by one, each durable output costs the file system two journal commits of
// its own: one for its data (fdatasync, which records its new blocks), one
// for its folder (fsync, which records its name). A group shares them: the
// writeback of every member is started first, then each member's data is
// waited for (the first fdatasync commits the journal with the blocks of
// all of them, and the others find theirs already recorded), then each
// member takes its name, then each folder that took a name is synced once.
//
// Each member keeps the promise of TemporaryOutput::Commit: a name only
// once its data is stored, nothing under the name when it is not, and a
// named member is stored for good only once its folder is synced. Each
// member's TemporaryOutput says afterwards what became of it (LastFailure,
// Error), as its own Commit would have; one member's failure touches no
// other. Never syncfs: it would write out every other program's data on
// the disk as well.
#pragma once

#include <functional>
#include <vector>

#include "run/TemporaryOutput.h"

namespace sondrel {

// Stores the data of every file: writeback started for all, then each
// synced. For each file, whether it is stored.
std::vector<bool> StoreTogether(const std::vector<TemporaryOutput*>& files);

struct GroupMember {
    TemporaryOutput* file = nullptr; // stored (StoreTogether)
    TemporaryOutput::Naming naming = TemporaryOutput::Naming::MustBeFree;
    // Asked just before the member takes its name: false leaves it unnamed.
    std::function<bool()> stillValid;
};

// Names each member in turn (each one's `stillValid` asked just before),
// then syncs once each distinct folder that took a name. For each member,
// whether it stands under its name and its folder is synced.
std::vector<bool> NameTogether(const std::vector<GroupMember>& members);

} // namespace sondrel
