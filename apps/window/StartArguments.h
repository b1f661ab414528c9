// SPDX-License-Identifier: GPL-3.0-or-later
// What the window does with its command-line arguments: every one of them is
// a file to clean, as a file manager passes them through the desktop entry.
#pragma once

#include <string>
#include <vector>

namespace sondrel {

// The files named by argv[1..argc-1], made absolute against the current
// folder as the Open dialog would give them. There are no options: an
// argument that starts with a dash ("-style", "--help") is a file name too,
// so nothing a user names is taken as an instruction to the toolkit.
std::vector<std::string> FilesToOpen(int argc, const char* const* argv);

} // namespace sondrel
