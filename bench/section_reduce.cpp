// SPDX-License-Identifier: GPL-3.0-or-later
// Reduces a line to a section grid as the window and --plot do, and says how
// long each step took: for bench/section_bench.sh, which times it under
// /usr/bin/time -v for its peak resident memory.
//
// usage: section_reduce FILE WIDTH HEIGHT [FIRST END TOP BOTTOM]...
//
// Opens FILE (the walk over its trace headers for the extent), reduces the
// whole line at WIDTH x HEIGHT (the first image), then each further range
// of four numbers (traces FIRST to END from 0, TOP to BOTTOM in the line's
// unit; a zoom) at the same size. Prints one line a step: its name and its
// seconds.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/SectionReduction.h"

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 4) % 4 != 0) {
        std::fprintf(stderr, "usage: section_reduce FILE WIDTH HEIGHT [FIRST END TOP BOTTOM]...\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const std::atomic<bool> go{false};
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    const auto start = Clock::now();
    sondrel::SectionSource source;
    if (!source.Open(argv[1], go)) {
        std::fprintf(stderr, "section_reduce: %s\n", source.Error().c_str());
        return 1;
    }
    std::printf("open %.4f\n", seconds(start));
    sondrel::SectionRequest request;
    request.width = std::atoi(argv[2]);
    request.height = std::atoi(argv[3]);
    auto t = Clock::now();
    sondrel::SectionGrid grid = source.Reduce(request, go);
    if (!grid.Complete()) return std::fprintf(stderr, "section_reduce: %s\n", grid.error.c_str()), 1;
    std::printf("whole %.4f\n", seconds(t));
    std::printf("first_image %.4f\n", seconds(start));
    for (int i = 4; i + 3 < argc; i += 4) {
        request.firstTrace = std::atoll(argv[i]);
        request.endTrace = std::atoll(argv[i + 1]);
        request.top = std::atof(argv[i + 2]);
        request.bottom = std::atof(argv[i + 3]);
        t = Clock::now();
        grid = source.Reduce(request, go);
        if (!grid.Complete()) return std::fprintf(stderr, "section_reduce: %s\n", grid.error.c_str()), 1;
        std::printf("zoom %.4f\n", seconds(t));
    }
    return 0;
}
