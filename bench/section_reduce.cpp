// SPDX-License-Identifier: GPL-3.0-or-later
// Reduces a line to a section grid as the window and --plot do, and says how
// long each step took: for bench/section_bench.sh, which runs it under
// /usr/bin/time for its peak resident memory.
//
// usage: section_reduce FILE WIDTH HEIGHT [THREADS [HOLD]]
//
// Opens FILE (the walk over its trace headers for the extent) and reduces
// the whole line at WIDTH x HEIGHT: the first image. Then zooms to full
// resolution in the middle of the line: WIDTH traces by HEIGHT samples, a
// trace and a sample a pixel. Prints one line a step, its name and seconds:
// open, whole, first_image (the two together), zoom. HOLD > 0 holds that
// many traces a column apart in the whole line's reduction, as --plot does.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/SectionReduction.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: section_reduce FILE WIDTH HEIGHT [THREADS [HOLD]]\n");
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
    request.threads = argc >= 5 ? std::atoi(argv[4]) : 1;
    request.holdPerColumn = argc == 6 ? std::atoi(argv[5]) : 0;
    auto t = Clock::now();
    sondrel::SectionGrid grid = source.Reduce(request, go);
    if (!grid.Complete()) return std::fprintf(stderr, "section_reduce: %s\n", grid.error.c_str()), 1;
    std::printf("whole %.4f\n", seconds(t));
    std::printf("first_image %.4f\n", seconds(start));

    const sondrel::SectionExtent& e = source.Extent();
    request.firstTrace = std::max<int64_t>(0, e.traces / 2 - request.width / 2);
    request.endTrace = std::min<int64_t>(e.traces, request.firstTrace + request.width);
    request.top = e.top + (e.bottom - e.top) / 3;
    request.bottom = request.top + e.interval * request.height;
    t = Clock::now();
    grid = source.Reduce(request, go);
    if (!grid.Complete()) return std::fprintf(stderr, "section_reduce: %s\n", grid.error.c_str()), 1;
    std::printf("zoom %.4f\n", seconds(t));
    return 0;
}
