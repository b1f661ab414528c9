// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-clean's --help as GNU tools write theirs, through CLI11's own
// formatter: a usage line first, then what the program does, the options in
// their groups with each argument named ("-o, --output-dir=DIR") and its
// default in words in the description, every line within 80 columns, and a
// closing paragraph (the exit status, where the manual is).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace sondrel {

class HelpFormatter : public CLI::Formatter {
public:
    // `usage`: the text after "Usage: "; `groups`: the option groups in the
    // order shown; `footer`: the closing paragraphs.
    HelpFormatter(std::string usage, std::vector<std::string> groups, std::string footer);

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_option(const CLI::Option* opt, bool isPositional) const override;

    // `text` wrapped at `width` columns, every line after the first indented
    // by `indent` spaces (a word longer than the room stays whole).
    static std::string Wrap(const std::string& text, size_t width, size_t indent, size_t firstColumn);

    static constexpr size_t kWidth = 80;
    static constexpr size_t kDescriptionColumn = 26;

private:
    std::string usage;
    std::vector<std::string> groups;
    std::string footer;
};

} // namespace sondrel
