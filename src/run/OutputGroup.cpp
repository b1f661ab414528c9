// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/OutputGroup.h"

#include <map>
#include <sys/types.h>
#include <utility>

namespace sondrel {

std::vector<bool> StoreTogether(const std::vector<TemporaryOutput*>& files) {
    // All of the writeback is started before anything is waited for: the
    // disk then gets the group's blocks at once, and the file system
    // records their allocation in one journal commit.
    for (TemporaryOutput* f : files) f->StartStoring();
    std::vector<bool> stored;
    stored.reserve(files.size());
    for (TemporaryOutput* f : files) stored.push_back(f->Store());
    return stored;
}

std::vector<bool> NameTogether(const std::vector<GroupMember>& members) {
    std::vector<bool> named(members.size(), false);
    // Each folder that took a name, by its identity, so that two spellings
    // of one folder are synced once, with the members it named in order. A
    // folder that cannot be looked at is a folder of its own (its sync then
    // fails, and says why).
    std::map<std::pair<dev_t, ino_t>, std::vector<size_t>> folders;
    std::vector<size_t> unknown;
    for (size_t i = 0; i < members.size(); ++i) {
        TemporaryOutput& f = *members[i].file;
        if (!f.TakeName(members[i].naming, members[i].stillValid)) continue;
        named[i] = true;
        if (!f.Durable()) continue;
        dev_t device = 0;
        ino_t inode = 0;
        if (f.FolderIdentity(device, inode)) {
            folders[{device, inode}].push_back(i);
        } else {
            unknown.push_back(i);
        }
    }
    auto sync = [&](const std::vector<size_t>& which) {
        const int err = members[which.front()].file->SyncFolder();
        if (err == 0) return;
        for (const size_t i : which) {
            members[i].file->FolderNotSynced(err);
            named[i] = false;
        }
    };
    for (const auto& [folder, which] : folders) sync(which);
    for (const size_t i : unknown) sync({i});
    return named;
}

} // namespace sondrel
