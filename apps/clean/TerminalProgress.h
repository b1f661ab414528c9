// SPDX-License-Identifier: GPL-3.0-or-later
// Progress of a batch on a terminal: one line per file in work, with the
// batch position, a bar, the percentage, MB/s and the time left, redrawn in
// place on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run/BatchClean.h"

namespace sondrel {

class TerminalProgress {
public:
    explicit TerminalProgress(std::FILE* out) : out(out) {}

    // Replaces the lines drawn last time by one line per file in work.
    void Draw(const std::vector<BatchProgress>& inWork, size_t batchSize);
    // Removes the lines, so that other output can be printed; Draw puts them back.
    void Clear();

    // "[3/120] line07.sgy [=======>      ]  52%  81.2 MB/s  0:14 left"
    static std::string Line(const BatchProgress& p, size_t batchSize, int width = 80);

private:
    std::FILE* out;
    int drawn = 0;
};

} // namespace sondrel
