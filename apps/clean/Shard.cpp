// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/Shard.h"

#include <algorithm>

namespace sondrel {

namespace {

// A whole number from 1, of at most 9 digits: no sign, no spaces.
std::optional<unsigned> Count(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const auto n = static_cast<unsigned>(std::stoul(text));
    if (n == 0) return std::nullopt;
    return n;
}

} // namespace

std::optional<Shard> Shard::Parse(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::optional<unsigned> k = Count(text.substr(0, slash));
    const std::optional<unsigned> n = Count(text.substr(slash + 1));
    if (!k || !n || *k > *n) return std::nullopt;
    return Shard{*k, *n};
}

// L lines in N shards: L / N lines each, and the first L % N shards one
// more.
size_t Shard::First(size_t lines) const {
    const size_t before = index - 1;
    return before * (lines / count) + std::min<size_t>(before, lines % count);
}

size_t Shard::Size(size_t lines) const { return lines / count + (index <= lines % count ? 1 : 0); }

} // namespace sondrel
