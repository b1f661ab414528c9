// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/UnnamedOutput.h"

#include <utility>

namespace sondrel {

UnnamedOutput::UnnamedOutput(std::unique_ptr<TemporaryOutput> file, TemporaryOutput::Naming naming,
                             std::string finalPath, std::function<std::string()> inputChange)
    : file(std::move(file)), naming(naming), finalPath(std::move(finalPath)), inputChange(std::move(inputChange)) {}

bool UnnamedOutput::InputUnchanged() {
    // Compared with its stamp one last time: nothing takes the final name
    // that the input no longer backs.
    changed = inputChange ? inputChange() : std::string();
    return changed.empty();
}

GroupMember UnnamedOutput::Member() {
    return {file.get(), naming, [this] { return InputUnchanged(); }};
}

void UnnamedOutput::Commit() {
    file->Commit(naming, [this] { return InputUnchanged(); });
}

std::optional<UnnamedOutput::Failure> UnnamedOutput::Failed() const {
    if (!changed.empty()) return Failure{FailureKind::Changed, changed};
    switch (file->LastFailure()) {
    case TemporaryOutput::Failure::None: return std::nullopt;
    case TemporaryOutput::Failure::NameTaken:
        // A name that was free when the run was planned and is taken now (or
        // is one name with another in a folder that folds case) is a clash
        // found late: the file there is left as it is.
        return Failure{FailureKind::NameClash, "its output " + finalPath +
                                                   " was taken by another file after the run was planned (a drive "
                                                   "that folds case takes names that differ only in case as one)"};
    default: return Failure{FailureKind::OutputError, "output " + finalPath + " " + file->Error()};
    }
}

void UnnamedOutput::Settle(FileResult& result) const {
    const std::optional<Failure> failure = Failed();
    if (!failure) return;
    FileResult failed;
    failed.input = std::move(result.input);
    failed.status = FileStatus::Failed;
    failed.failureKind = failure->kind;
    failed.reason = failure->reason;
    result = std::move(failed);
}

} // namespace sondrel
