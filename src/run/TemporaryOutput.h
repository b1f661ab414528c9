// A file written under a temporary name beside its final name and renamed
// into place only when complete, so a failed or stopped run never leaves a
// partial file under the final name nor destroys an earlier one.
#pragma once

#include <string>

namespace sondrel {

class TemporaryOutput {
public:
    // Creates the temporary file. Its name is short and hidden
    // (".sondrel-XXXXXX" in the final name's folder): it fits wherever the
    // final name does, and it is on the same file system, so the rename is
    // atomic.
    explicit TemporaryOutput(const std::string& finalPath);
    // Removes the temporary file unless it was committed.
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool Created() const { return !path.empty(); }
    const std::string& Path() const { return path; }
    const std::string& Error() const { return error; }

    // Moves the finished file under its final name (replacing an earlier one).
    bool Commit();

private:
    std::string finalPath;
    std::string path;
    std::string error;
};

} // namespace sondrel
