// SPDX-License-Identifier: GPL-3.0-or-later
// A line reduced to a grid of pixels: each pixel is the signed sample of
// largest magnitude it covers, worked out here again sample by sample from
// the fixture's own numbers; a one-sample spike shows at every zoom; each
// trace starts at its own delay; a file cut short under the reduction is an
// error, and a stop ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "run/SectionReduction.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

using fixture::Recipe;
using fixture::TempDir;

const std::atomic<bool> kGo{false};

struct Line {
    std::vector<std::vector<double>> traces;
    std::vector<int16_t> delays; // ms, bytes 109-110
    int16_t interval = 1000;     // us
};

void Write(const std::filesystem::path& path, const Line& line, int format = kFormatIeeeFloat) {
    Recipe s;
    s.format = format;
    s.interval = line.interval;
    s.traces = line.traces;
    s.editHeader = [&](int k, SegyHeaderType& h) {
        if (!line.delays.empty()) h.DelayRecordingTime = line.delays[static_cast<size_t>(k)];
    };
    fixture::WriteFile(path, fixture::Build(s));
}

// The pixel (c, r) of a W x H grid over traces [t0, t1) and [top, bottom)
// ms, from the definition: the traces the column shows, the samples of each
// whose time span overlaps the row's, the one of largest magnitude (of two
// alike in magnitude, the positive one).
float Expected(const Line& line, int64_t t0, int64_t t1, double top, double bottom, int W, int H, int c, int r) {
    const int64_t n = t1 - t0;
    int64_t first = t0 + c * n / W;
    int64_t last = t0 + (c + 1) * n / W; // exclusive
    if (last <= first) last = first + 1; // zoomed in: the one trace
    const double y0 = top + (bottom - top) * r / H;
    const double y1 = top + (bottom - top) * (r + 1) / H;
    const double dt = line.interval / 1000.0;
    float best = std::numeric_limits<float>::quiet_NaN();
    for (int64_t k = first; k < last; ++k) {
        const auto& t = line.traces[static_cast<size_t>(k)];
        const double start = line.delays.empty() ? 0.0 : line.delays[static_cast<size_t>(k)];
        for (size_t j = 0; j < t.size(); ++j) {
            const double a = start + dt * static_cast<double>(j);
            if (a < y1 && a + dt > y0) {
                const auto v = static_cast<float>(t[j]);
                if (std::isnan(best) || std::fabs(v) > std::fabs(best) || (std::fabs(v) == std::fabs(best) && v > best))
                    best = v;
            }
        }
    }
    return best;
}

Line SmallLine() {
    Line line;
    line.interval = 2000; // 2 ms
    line.traces = {
        {1, -2, 3, -4, 5, -6},
        {0.5, 0.5, 0.5, 9, 0.5, 0.5},
        {7, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1},
    };
    line.delays = {0, 0, 4, 0}; // the third trace starts 4 ms late
    return line;
}

// Pixels worked out by hand on four traces of six 2 ms samples, the third
// delayed by 4 ms (the line spans 0-16 ms).
TEST(SectionReduction, PixelsOfASmallLineAsWorkedOutByHand) {
    TempDir dir;
    const Line line = SmallLine();
    Write(dir / "line.sgy", line);
    SectionSource source;
    ASSERT_TRUE(source.Open((dir / "line.sgy").string(), kGo)) << source.Error();
    EXPECT_EQ(source.Extent().traces, 4);
    EXPECT_EQ(source.Extent().unit, SectionUnit::Milliseconds);
    EXPECT_EQ(source.Extent().top, 0.0);
    EXPECT_EQ(source.Extent().bottom, 16.0);
    EXPECT_EQ(source.Extent().interval, 2.0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        int width, height, column, row;
        float value;
    } cases[] = {
        {"4 ms rows: samples 0-1 of the first trace", 4, 4, 0, 0, -2},
        {"4 ms rows: samples 4-5", 4, 4, 0, 2, -6},
        {"4 ms rows: past the first trace's end", 4, 4, 0, 3, nan},
        {"the delayed trace has no sample before 4 ms", 4, 4, 2, 0, nan},
        {"the delayed trace's first sample, at 4 ms", 4, 4, 2, 1, 7},
        {"the delayed trace reaches 16 ms", 4, 4, 2, 3, 1},
        {"16/3 ms rows: sample 2 (4-6 ms) crosses into row 0", 4, 3, 0, 0, 3},
        {"16/3 ms rows: row 1 takes samples 2-5", 4, 3, 0, 1, -6},
        {"two traces a column: the larger of both", 2, 4, 0, 1, 9},
        {"one column for the line", 1, 1, 0, 0, 9},
        {"zoomed in: 8 columns repeat each trace", 8, 4, 5, 1, 7},
        {"zoomed in: 32 rows repeat each sample", 4, 32, 0, 13, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SectionRequest request;
        request.width = c.width;
        request.height = c.height;
        const SectionGrid grid = source.Reduce(request, kGo);
        ASSERT_TRUE(grid.Complete()) << grid.error;
        ASSERT_EQ(grid.width, c.width);
        ASSERT_EQ(grid.height, c.height);
        const float v = grid.At(c.column, c.row);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << v;
        } else {
            EXPECT_EQ(v, c.value);
        }
        const float brute = Expected(line, 0, 4, 0, 16, c.width, c.height, c.column, c.row);
        EXPECT_TRUE(v == brute || (std::isnan(v) && std::isnan(brute))) << "the brute force gives " << brute;
    }
}

// A line of noise with delays that step along it (a sub-bottom profiler's
// window following the seabed), against the definition at every pixel, for
// whole-line, zoomed-out and zoomed-in grids over ranges of traces and time
// that do not divide evenly.
TEST(SectionReduction, EveryPixelAsTheDefinitionGivesIt) {
    TempDir dir;
    Line line;
    line.interval = 1500; // 1.5 ms: sample edges fall across pixel edges
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 100.0);
    for (int k = 0; k < 237; ++k) {
        std::vector<double> t(83);
        for (double& v : t) v = std::round(noise(rng));
        line.traces.push_back(t);
        line.delays.push_back(static_cast<int16_t>(10 * (k / 40) + (k % 7 == 3 ? 3 : 0)));
    }
    Write(dir / "line.sgy", line, kFormatInt32);
    SectionSource source;
    ASSERT_TRUE(source.Open((dir / "line.sgy").string(), kGo)) << source.Error();
    const SectionExtent& e = source.Extent();
    EXPECT_EQ(e.top, 0.0);
    EXPECT_EQ(e.bottom, 50.0 + 3.0 + 83 * 1.5); // trace 206: delay 53

    const struct {
        int64_t first, end;
        double top, bottom;
        int width, height;
    } zooms[] = {
        {0, -1, NAN, NAN, 50, 40},      // the whole line, zoomed out
        {0, -1, NAN, NAN, 237, 176},    // about a trace and a sample a pixel
        {30, 91, 12.25, 61.0, 17, 23},  // a window, uneven steps
        {100, 104, 40.0, 47.0, 13, 29}, // zoomed in on both axes
        {236, 237, -5.0, 200.0, 3, 7},  // the last trace, beyond the extent
    };
    for (const auto& z : zooms) {
        SectionRequest request;
        request.firstTrace = z.first;
        request.endTrace = z.end;
        request.top = z.top;
        request.bottom = z.bottom;
        request.width = z.width;
        request.height = z.height;
        const SectionGrid grid = source.Reduce(request, kGo);
        ASSERT_TRUE(grid.Complete()) << grid.error;
        const int64_t t1 = z.end < 0 ? 237 : z.end;
        const double top = std::isnan(z.top) ? e.top : z.top;
        const double bottom = std::isnan(z.bottom) ? e.bottom : z.bottom;
        EXPECT_EQ(grid.axes.firstTrace, z.first);
        EXPECT_EQ(grid.axes.endTrace, t1);
        EXPECT_EQ(grid.axes.top, top);
        EXPECT_EQ(grid.axes.bottom, bottom);
        int wrong = 0;
        for (int r = 0; r < z.height; ++r) {
            for (int c = 0; c < z.width; ++c) {
                const float want = Expected(line, z.first, t1, top, bottom, z.width, z.height, c, r);
                const float got = grid.At(c, r);
                if (!(want == got || (std::isnan(want) && std::isnan(got))) && ++wrong <= 5) {
                    ADD_FAILURE() << z.width << "x" << z.height << " from trace " << z.first << ": pixel " << c << ","
                                  << r << " is " << got << ", not " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// One sample of -5000 in a line of samples within +-1: it is the strongest
// pixel of every grid whose range holds it, by its sign and size, however
// many traces and samples share a pixel or pixels share a sample.
TEST(SectionReduction, ASpikeSampleShowsAtEveryZoom) {
    TempDir dir;
    Line line;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> small(-1.0, 1.0);
    for (int k = 0; k < 3001; ++k) {
        std::vector<double> t(400);
        for (double& v : t) v = small(rng);
        line.traces.push_back(t);
    }
    line.traces[1777][313] = -5000.0;
    Write(dir / "line.sgy", line, kFormatIbmFloat);
    SectionSource source;
    ASSERT_TRUE(source.Open((dir / "line.sgy").string(), kGo)) << source.Error();

    const struct {
        int64_t first, end;
        double top, bottom;
        int width, height;
    } zooms[] = {
        {0, -1, NAN, NAN, 1, 1},          // all of it in one pixel
        {0, -1, NAN, NAN, 1200, 350},     // the --plot pane
        {0, -1, NAN, NAN, 997, 211},      // counts that do not divide
        {1700, 1800, 300, 330, 640, 480}, // zoomed in on both axes
        {1777, 1778, 313, 314, 5, 9},     // the one sample over the whole grid
        {1000, 2900, 0, 400, 3, 1000},    // traces shared, samples repeated
    };
    for (const auto& z : zooms) {
        SectionRequest request;
        request.firstTrace = z.first;
        request.endTrace = z.end;
        request.top = z.top;
        request.bottom = z.bottom;
        request.width = z.width;
        request.height = z.height;
        const SectionGrid grid = source.Reduce(request, kGo);
        ASSERT_TRUE(grid.Complete()) << grid.error;
        EXPECT_EQ(source.Extent().unit, SectionUnit::Milliseconds);
        int spikes = 0;
        float strongest = 0;
        for (float v : grid.values) {
            if (v == -5000.0f) ++spikes;
            if (!std::isnan(v) && std::fabs(v) > std::fabs(strongest)) strongest = v;
        }
        EXPECT_EQ(strongest, -5000.0f) << z.width << "x" << z.height;
        // The pixels the sample covers, and no others: its columns by its
        // trace, its rows by its 1 ms.
        const int64_t t1 = z.end < 0 ? 3001 : z.end;
        const double top = std::isnan(z.top) ? 0.0 : z.top;
        const double bottom = std::isnan(z.bottom) ? 400.0 : z.bottom;
        const double perTrace = double(z.width) / double(t1 - z.first);
        const double perMs = z.height / (bottom - top);
        const int columns = perTrace <= 1 ? 1
                                          : int(std::ceil((1777 - z.first + 1) * perTrace)) -
                                                int(std::ceil((1777 - z.first) * perTrace));
        const int rows = int(std::ceil((314 - top) * perMs)) - int(std::floor((313 - top) * perMs));
        EXPECT_EQ(spikes, columns * std::min(rows, z.height)) << z.width << "x" << z.height;
    }
}

// Reduced on several threads, each through a reader of its own, a line
// gives the grid and clip level it gives on one, its spikes and the pixels
// that two parts share included.
TEST(SectionReduction, ThreadsGiveTheSameGrid) {
    TempDir dir;
    Line line;
    std::mt19937 rng(4);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (int k = 0; k < 12347; ++k) {
        std::vector<double> t(30);
        for (double& v : t) v = std::round(noise(rng));
        line.traces.push_back(t);
    }
    line.traces[4115][7] = 900;   // at the first part's end
    line.traces[8231][20] = -900; // at the second's
    Write(dir / "line.sgy", line, kFormatInt16);
    SectionSource source;
    ASSERT_TRUE(source.Open((dir / "line.sgy").string(), kGo)) << source.Error();
    for (const auto& [width, height] : {std::pair{333, 11}, std::pair{1200, 30}}) {
        SectionRequest request;
        request.width = width;
        request.height = height;
        request.zeroed = {17, 5000};
        const SectionGrid one = source.Reduce(request, kGo);
        request.threads = 3;
        const SectionGrid three = source.Reduce(request, kGo);
        ASSERT_TRUE(one.Complete() && three.Complete()) << one.error << three.error;
        EXPECT_EQ(one.values, three.values);
        EXPECT_EQ(one.clip, three.clip);
        EXPECT_EQ(*std::max_element(three.values.begin(), three.values.end()), 900.0f);
        EXPECT_EQ(*std::min_element(three.values.begin(), three.values.end()), -900.0f);
    }
}

// The clip level comes from the kept traces: zeroed traces' spikes do not
// raise it (with them it would be their level); a line all zero has none.
TEST(SectionReduction, ClipLevelOfTheKeptTraces) {
    TempDir dir;
    Line line;
    for (int k = 0; k < 100; ++k) {
        std::vector<double> t(200);
        for (size_t j = 0; j < t.size(); ++j) t[j] = double((j * 7 + static_cast<size_t>(k)) % 100); // 0-99 evenly
        line.traces.push_back(t);
    }
    for (double& v : line.traces[40]) v = 1e6;
    for (double& v : line.traces[41]) v = -1e6;
    Write(dir / "line.sgy", line);
    SectionSource source;
    ASSERT_TRUE(source.Open((dir / "line.sgy").string(), kGo)) << source.Error();
    SectionRequest request;
    request.width = 100;
    request.height = 200;
    request.zeroed = {40, 41};
    const SectionGrid kept = source.Reduce(request, kGo);
    EXPECT_EQ(kept.clip, 98.0);      // the nearest rank of 0-99, each as often
    EXPECT_EQ(kept.At(40, 0), 1e6f); // drawn as it is
    request.previewZeroed = true;
    const SectionGrid preview = source.Reduce(request, kGo);
    EXPECT_EQ(preview.At(40, 0), 0.0f);
    EXPECT_EQ(preview.clip, 98.0);
    request.zeroed.clear();
    request.previewZeroed = false;
    EXPECT_EQ(source.Reduce(request, kGo).clip, 1e6); // 2 % of the samples at 1e6

    Write(dir / "dead.sgy", Line{{{0, 0, 0}, {0, 0, 0}}, {}, 1000});
    SectionSource dead;
    ASSERT_TRUE(dead.Open((dir / "dead.sgy").string(), kGo)) << dead.Error();
    SectionRequest all;
    all.width = 10;
    all.height = 10;
    EXPECT_EQ(dead.Reduce(all, kGo).clip, 0.0);
}

// No sample interval: the vertical axis counts samples, and delays do not
// move the traces (they have no unit to move them in).
TEST(SectionReduction, WithoutAnIntervalTheAxisCountsSamples) {
    TempDir dir;
    Line line = SmallLine();
    line.interval = 0;
    Write(dir / "line.sgy", line);
    SectionSource source;
    ASSERT_TRUE(source.Open((dir / "line.sgy").string(), kGo)) << source.Error();
    EXPECT_EQ(source.Extent().unit, SectionUnit::Samples);
    EXPECT_EQ(source.Extent().top, 0.0);
    EXPECT_EQ(source.Extent().bottom, 6.0);
    SectionRequest request;
    request.width = 4;
    request.height = 6;
    const SectionGrid grid = source.Reduce(request, kGo);
    EXPECT_EQ(grid.axes.unit, SectionUnit::Samples);
    EXPECT_EQ(grid.At(2, 0), 7.0f); // the delayed trace's first sample at the top
    EXPECT_EQ(grid.At(0, 5), -6.0f);
}

// A file cut short after its section was opened and mapped: the reduction
// ends with an error that says so, the process goes on, and the pixels
// reduced before the cut stay.
TEST(SectionReduction, AFileCutShortIsAnErrorNotACrash) {
    TempDir dir;
    Line line;
    for (int k = 0; k < 2000; ++k) line.traces.push_back(std::vector<double>(500, double(k % 50) - 25.0));
    const auto path = dir / "line.sgy";
    Write(path, line); // about 4.5 MiB: one mapped window
    SectionSource source;
    ASSERT_TRUE(source.Open(path.string(), kGo)) << source.Error();
    SectionRequest request;
    request.width = 200;
    request.height = 100;
    ASSERT_TRUE(source.Reduce(request, kGo).Complete());
    ASSERT_EQ(truncate(path.c_str(), 1 << 20), 0);
    const SectionGrid grid = source.Reduce(request, kGo);
    EXPECT_FALSE(grid.Complete());
    EXPECT_FALSE(grid.stopped);
    EXPECT_NE(grid.error.find("cut short"), std::string::npos) << grid.error;
    EXPECT_EQ(grid.At(0, 0), -25.0f); // the first traces, read before the cut
    EXPECT_TRUE(std::isnan(grid.At(199, 0)));

    // Cut to less than a trace: opened again, there is nothing to show.
    ASSERT_EQ(truncate(path.c_str(), 3700), 0);
    SectionSource again;
    EXPECT_FALSE(again.Open(path.string(), kGo));
    EXPECT_FALSE(again.Error().empty());
}

// A stop set before or during a reduction ends it as stopped, not failed.
TEST(SectionReduction, AStopEndsTheReduction) {
    TempDir dir;
    Write(dir / "line.sgy", Line{fixture::Ramp(50, 20), {}, 1000});
    SectionSource source;
    std::atomic<bool> stop{true};
    EXPECT_FALSE(source.Open((dir / "line.sgy").string(), stop));
    EXPECT_TRUE(source.Error().empty());
    stop = false;
    ASSERT_TRUE(source.Open((dir / "line.sgy").string(), stop));
    stop = true;
    SectionRequest request;
    request.width = 10;
    request.height = 10;
    const SectionGrid grid = source.Reduce(request, stop);
    EXPECT_TRUE(grid.stopped);
    EXPECT_TRUE(grid.error.empty());
}

} // namespace
