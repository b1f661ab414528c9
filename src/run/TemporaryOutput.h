// SPDX-License-Identifier: GPL-3.0-or-later
// A file that appears under its final name only when it is complete and
// stored. It is made as an unnamed file in the final name's folder
// (O_TMPFILE), so that a run killed in the long part of its work, or a power
// cut, leaves nothing behind; Commit syncs its data, gives it the final name
// and syncs the folder. Where the file system has no unnamed files, or where
// this process could never give one a name (no capability for linkat's
// AT_EMPTY_PATH and no /proc), it is a hidden ".sondrel-XXXXXX" beside the
// final name instead, removed again unless committed.
//
// The file is written through its descriptor (a writer dup()s it), never
// through a path: nothing here needs /proc.
//
// Every temporary holds an exclusive flock for its whole life, so that
// Leftovers can tell a hidden file of a run still at work from one that a
// killed run left.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sondrel {

class TemporaryOutput {
public:
    // How the final name may be taken. The caller knows whether the name
    // held a regular file when the run was planned: a name that was free
    // then must not replace what appeared there since (another program's
    // file, or, on a file system that folds case, a file whose name differs
    // only in case).
    enum class Naming { MustBeFree, MayReplace };
    // Why the last Commit returned false.
    enum class Failure {
        None,
        Store,      // the data could not be synced, or there was no file
        NameTaken,  // MustBeFree, and something holds the final name
        Name,       // the name could not be given for another reason
        FolderSync, // named and stored, but its folder could not be synced
    };

    // Creates the file. `durable`: Commit syncs the data before the file
    // takes its name, and the folder after (off only for scratch work).
    explicit TemporaryOutput(const std::string& finalPath, bool durable = true);
    // Removes the file unless it was committed (an unnamed one simply goes
    // when its descriptor is closed).
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool Created() const { return fd >= 0; }
    const std::string& Error() const { return error; }
    // The file has no name until Commit.
    bool Unnamed() const { return unnamed; }
    // The open descriptor (write only), for writers to dup() and for another
    // program to write the file through. It holds the file's lock: it stays
    // open as long as this object lives.
    int Descriptor() const { return fd; }
    // Writes all of `text` at the file's position (a small file made whole
    // at once); false when a write fails.
    bool Write(std::string_view text);

    // Syncs the data (when durable), asks `stillValid` whether the file may
    // still take its name, gives it the final name as `naming` allows and
    // syncs the folder (when durable). False, with LastFailure() and Error()
    // set, when any step fails (a `stillValid` that says no leaves both at
    // None and empty). Until the name is given nothing of this file stands
    // under the final name; once it is, it stays there: a folder that cannot
    // be synced is FolderSync, with the stored file under its name (the name
    // may have replaced an older file, which is then gone: taking the new
    // one away as well would leave nothing).
    bool Commit(Naming naming, const std::function<bool()>& stillValid = {});
    Failure LastFailure() const { return failure; }

    // Commit's steps one by one, for files stored and named together
    // (OutputGroup), each setting LastFailure() and Error() as Commit does.
    // Starts writing the data back to the disk without waiting for it (when
    // durable; sync_file_range, which alone stores nothing for good: Store
    // must follow).
    void StartStoring();
    // Syncs the data (when durable).
    bool Store();
    // Asks `stillValid`, then gives the final name as `naming` allows. The
    // data must be stored first.
    bool TakeName(Naming naming, const std::function<bool()>& stillValid = {});
    bool Durable() const { return durable; }
    // The folder that holds the final name, as a device and inode (for a
    // group to sync each folder once); false when it cannot be opened. It
    // is opened once, when the data starts going out or when first needed,
    // and held: the folder synced is the one the file was made in.
    bool FolderIdentity(dev_t& device, ino_t& inode);
    // Syncs that folder, which holds the name once it is taken: 0, or the
    // errno of its open or its fsync.
    int SyncFolder();
    // The folder could not be synced (errno `err`) once the name was taken:
    // FolderSync, the file staying under its name. Always false.
    bool FolderNotSynced(int err);

    // Hidden ".sondrel-*" regular files in `folder` (empty: the current
    // folder), as paths, that no live run holds: temporary files a run left
    // when it was killed on a file system without unnamed files. A file that
    // cannot be opened or tested, or whose lock is held (by this process
    // too), is not named. Sondrel names them; it does not delete what it did
    // not create.
    static std::vector<std::string> Leftovers(const std::string& folder);
    // The folder of a path, as given ("" for a bare name, "/" for the root).
    static std::string FolderOf(const std::string& path);

private:
    bool Fail(Failure kind, const std::string& what, int err);
    // Gives the unnamed file the name `to` (never replacing): linkat with
    // AT_EMPTY_PATH, else through /proc/self/fd. 0, or the errno.
    int LinkUnnamed(const std::string& to) const;
    // Makes the named fallback: a hidden file made with O_EXCL, so that the
    // kernel applies the umask as to any new file.
    void CreateNamed();
    // Gives the file the final name as `naming` allows.
    bool Name(Naming naming);
    bool NameNamedFree();
    void OpenFolder();

    std::string finalPath;
    std::string folder; // the final name's folder, "." for the current one
    std::string hidden; // the named fallback's name while it has one
    std::string error;
    Failure failure = Failure::None;
    int fd = -1;
    int folderFd = -1; // opened by OpenFolder
    int folderErr = 0; // why it could not be
    bool unnamed = false;
    bool durable = true;
    bool committed = false;
};

} // namespace sondrel
