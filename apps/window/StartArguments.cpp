// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/StartArguments.h"

#include <filesystem>
#include <system_error>

namespace sondrel {

std::vector<std::string> FilesToOpen(int argc, const char* const* argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i] != nullptr ? argv[i] : "";
        if (!path.empty() && path.front() != '/') {
            // Only the prefix is added; the path is not normalised, since
            // "dir/../x" through a symbolic link is not "x".
            std::error_code ec;
            const std::filesystem::path full = std::filesystem::absolute(path, ec);
            if (!ec) path = full.string();
        }
        files.push_back(std::move(path));
    }
    return files;
}

} // namespace sondrel
