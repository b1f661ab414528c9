// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/TerminalProgress.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

std::string TerminalProgress::Line(const BatchProgress& p, size_t batchSize, int width) {
    char head[64];
    // `p.index` counts from 0 and is shown from 1.
    std::snprintf(head, sizeof head, "[%zu/%zu] ", p.index + 1, batchSize);
    const size_t slash = p.input.find_last_of('/');
    std::string name = slash == std::string::npos ? p.input : p.input.substr(slash + 1);

    const double fraction = std::clamp(p.fraction, 0.0, 1.0);
    const double rate = p.seconds > 0.0 ? static_cast<double>(p.bytes) / p.seconds : 0.0; // bytes/s
    char tail[64];
    if (rate > 0.0 && fraction > 0.0) {
        // Projects the elapsed time at the current pace. With 30 s elapsed at 0.6 done, 30 × 0.4 /
        // 0.6 gives 20 s, shown as "0:20".
        const double left = p.seconds * (1.0 - fraction) / fraction;
        const long s = std::lround(left);
        std::snprintf(tail, sizeof tail, " %3d%%  %6.1f MB/s  %ld:%02ld left", static_cast<int>(fraction * 100.0),
                      rate / 1e6, s / 60, s % 60);
    } else {
        std::snprintf(tail, sizeof tail, " %3d%%", static_cast<int>(fraction * 100.0));
    }

    const int barWidth = 20;
    std::string bar = "[";
    // Rounds down: 0.52 gives 10 '=' with '>' at position 10. At 1.0 all 20 cells are '=' and no
    // '>' is drawn.
    const int filled = static_cast<int>(fraction * barWidth);
    for (int i = 0; i < barWidth; ++i) bar += i < filled ? '=' : (i == filled ? '>' : ' ');
    bar += "]";

    // The name gives way when the line would not fit the terminal.
    const int room = width - static_cast<int>(std::string(head).size() + bar.size() + std::string(tail).size()) - 2;
    // If room is 10 and the name has 15 characters, the name becomes its first 7 characters plus
    // "...". When room is 3 or less, the name is dropped.
    if (room < static_cast<int>(name.size()))
        name = room > 3 ? name.substr(0, static_cast<size_t>(room - 3)) + "..." : "";
    return std::string(head) + name + " " + bar + tail;
}

void TerminalProgress::Clear() {
    // `drawn` counts the lines of the last Draw. Anything printed since then without Clear shifts
    // which lines are erased.
    for (int i = 0; i < drawn; ++i) std::fputs("\033[A\r\033[K", out); // up one line, clear it
    drawn = 0;
    std::fflush(out);
}

void TerminalProgress::Draw(const std::vector<BatchProgress>& inWork, size_t batchSize) {
    Clear();
    for (const BatchProgress& p : inWork) {
        // Lines are cut to the default width of 80, not the terminal's actual width.
        std::fprintf(out, "%s\n", Line(p, batchSize).c_str());
        ++drawn;
    }
    std::fflush(out);
}

} // namespace sondrel
