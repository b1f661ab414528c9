// SPDX-License-Identifier: GPL-3.0-or-later
// A cleaned file's output, complete in its folder but without its name yet:
// how it may take the name, what must still hold when it does (the input
// unchanged since it was cleaned), and what the file's result becomes when
// the naming fails. CleanFile names its output at once; a batch takes its
// outputs unnamed and stores and names them in groups (OutputGroup), each
// one as CleanFile would have.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "run/FileResult.h"
#include "run/OutputGroup.h"
#include "run/TemporaryOutput.h"

namespace sondrel {

class UnnamedOutput {
public:
    // `inputChange` says why the input is no longer the file that was
    // cleaned (empty while it is); it is asked just before the name is
    // taken.
    UnnamedOutput(std::unique_ptr<TemporaryOutput> file, TemporaryOutput::Naming naming, std::string finalPath,
                  std::function<std::string()> inputChange);
    UnnamedOutput(const UnnamedOutput&) = delete;
    UnnamedOutput& operator=(const UnnamedOutput&) = delete;

    TemporaryOutput& File() { return *file; }
    const std::string& FinalPath() const { return finalPath; }
    // The output as a member of a group that names it (OutputGroup); it
    // refers to this object, which must outlive the naming.
    GroupMember Member();
    // Stored, named and its folder synced, alone (TemporaryOutput::Commit).
    void Commit();

    // Why the file failed after all, once the output was to be named: the
    // input changed, the name was taken by another file after the run was
    // planned, the data or the folder could not be synced (then the stored
    // output stays under its name). Nothing when it stands stored under its
    // name.
    struct Failure {
        FailureKind kind;
        std::string reason;
    };
    std::optional<Failure> Failed() const;
    // The file's result, a cleaned one until the naming, as the naming left
    // it: failed, with nothing of the summary, when Failed() says so.
    void Settle(FileResult& result) const;

private:
    bool InputUnchanged();

    std::unique_ptr<TemporaryOutput> file;
    TemporaryOutput::Naming naming;
    std::string finalPath;
    std::function<std::string()> inputChange;
    std::string changed; // what inputChange said, when it said something
};

} // namespace sondrel
