// SPDX-License-Identifier: GPL-3.0-or-later
// --shard=K/N: the K-th of N contiguous runs of the input list, in list
// order, so that N machines (a job array's tasks, GNU parallel's jobs) each
// clean one and their reports, concatenated in shard order, are the report
// of one run over the whole list. The runs differ in size by at most one
// line, the longer ones first, and depend only on the list's length: the
// same list gives the same shards every time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sondrel {

struct Shard {
    unsigned index = 1; // K, from 1
    unsigned count = 1; // N

    // "K/N" with 1 <= K <= N, whole numbers in decimal digits alone;
    // nothing for any other text.
    static std::optional<Shard> Parse(const std::string& text);

    // The shard's lines of a list of `lines`: [first, first + size).
    size_t First(size_t lines) const;
    size_t Size(size_t lines) const;
};

} // namespace sondrel
