// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/HelpFormatter.h"

#include <sstream>

namespace sondrel {

HelpFormatter::HelpFormatter(std::string usage, std::vector<std::string> groups, std::string footer)
    : usage(std::move(usage)), groups(std::move(groups)), footer(std::move(footer)) {}

// Fills lines greedily word by word, with `column` tracking where the next character lands;
// `firstColumn` says where the text starts on a line already begun. Runs of whitespace become
// single spaces, and empty text gives an empty string.
std::string HelpFormatter::Wrap(const std::string& text, size_t width, size_t indent, size_t firstColumn) {
    std::string out;
    size_t column = firstColumn;
    std::istringstream words(text);
    std::string word;
    bool first = true;
    while (words >> word) {
        // The 1 is the separating space. The first word never breaks, even when it overflows. For
        // example, at column 75 with width 80, a 10-letter word needs 86 columns, so it goes on a
        // new line at column `indent`.
        if (!first && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out;
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool isPositional) const {
    // "-o, --output-dir=DIR": short names first, then long ones, the
    // argument's name after the last (none for a flag).
    std::string names;
    for (const std::string& s : opt->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : opt->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    if (isPositional) names = opt->get_name(true, false);
    if (!isPositional && opt->get_type_size() != 0 && !opt->get_type_name().empty()) {
        names += "=" + opt->get_type_name();
    }
    std::string line = "  " + names;
    // Names needing more than 24 columns push the description to its own line at column 26. "
    // --output-dir=DIR" is 18 characters, so it gets 8 spaces of padding. At least two spaces
    // always separate names from description.
    if (line.size() + 2 > kDescriptionColumn) {
        line += "\n" + std::string(kDescriptionColumn, ' ');
    } else {
        line += std::string(kDescriptionColumn - line.size(), ' ');
    }
    // Wrap starts at column 26, because the description begins there.
    return line + Wrap(opt->get_description(), kWidth, kDescriptionColumn, kDescriptionColumn) + "\n";
}

// Only options in the listed groups appear, group by group in that order. Positional options and
// empty groups are left out. `name` and `mode` are ignored.
std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
    std::string out = "Usage: " + usage + "\n";
    out += Wrap(app->get_description(), kWidth, 0, 0) + "\n";
    for (const std::string& group : groups) {
        const auto options =
            app->get_options([&](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
        if (!options.empty()) out += make_group(group, false, options);
    }
    out += "\n";
    std::istringstream paragraphs(footer);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) out += Wrap(paragraph, kWidth, 0, 0) + "\n";
    return out;
}

} // namespace sondrel
