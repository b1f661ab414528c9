// SPDX-License-Identifier: GPL-3.0-or-later
// A file that appears under its final name only when it is complete and
// stored. It is made as an unnamed file in the final name's folder
// (O_TMPFILE), so that a run killed in the long part of its work, or a power
// cut, leaves nothing behind; Commit syncs its data, gives it the final name
// (replacing an earlier file of that name) and syncs the folder. Where the
// file system has no unnamed files it is a hidden ".sondrel-XXXXXX" beside
// the final name instead, removed again unless committed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sondrel {

class TemporaryOutput {
public:
    // Creates the file. `durable`: Commit syncs the data before the file
    // takes its name, and the folder after (off only for scratch work).
    explicit TemporaryOutput(const std::string& finalPath, bool durable = true);
    // Removes the file unless it was committed (an unnamed one simply goes
    // when its descriptor is closed).
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool Created() const { return fd >= 0; }
    // A path that opens the file for writing: /proc/self/fd/N for an
    // unnamed file, else its hidden name.
    const std::string& Path() const { return path; }
    const std::string& Error() const { return error; }
    // The file has no name until Commit.
    bool Unnamed() const { return unnamed; }
    // The open descriptor: for another program to write the file through
    // (a child process's own /proc/self/fd is not this one's).
    int Descriptor() const { return fd; }

    // Syncs the data (when durable), asks `stillValid` whether the file may
    // still take its name, gives it the final name (replacing an earlier
    // file there) and syncs the folder (when durable). False, with Error()
    // set, when any step fails; then nothing of this file stands under the
    // final name (a folder that could not be synced has the name removed
    // again), and a `stillValid` that says no leaves Error() empty.
    bool Commit(const std::function<bool()>& stillValid = {});

    // Hidden ".sondrel-*" files in `folder` (empty: the current folder), as
    // paths: temporary files an earlier run left when it was killed on a
    // file system without unnamed files. Sondrel names them; it does not
    // delete what it did not create.
    static std::vector<std::string> Leftovers(const std::string& folder);
    // The folder of a path, as given ("" for a bare name, "/" for the root).
    static std::string FolderOf(const std::string& path);

private:
    bool Fail(const char* what, int err);
    // Gives the file the final name: linkat for an unnamed file (through a
    // unique hidden name and a rename when the final name exists), rename
    // for a named one.
    bool Name();

    std::string finalPath;
    std::string folder; // the final name's folder, "." for the current one
    std::string path;
    std::string error;
    int fd = -1;
    bool unnamed = false;
    bool durable = true;
    bool committed = false;
};

} // namespace sondrel
