// SPDX-License-Identifier: GPL-3.0-or-later
// A preview of other settings from a line's peaks read again: the traces it
// says would go, its figures and its chart are those a run with the same
// settings gives, on lines whose level holds, moves, dies away in a stretch
// or across most of the line.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "helpers/RecordingFrontEnd.h"
#include "run/EditPreview.h"
#include "run/PeakReading.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

// Each trace's peak as its last sample, of a four-sample float trace.
void WriteLine(const fs::path& file, const std::vector<double>& peaks) {
    Recipe s;
    s.format = kFormatIeeeFloat;
    for (double p : peaks) s.traces.push_back({p / 4, -p / 2, 0.0, p});
    fixture::WriteFile(file, fixture::Build(s));
}

std::vector<double> Level(std::size_t n, double (*level)(std::size_t), std::vector<std::size_t> spikes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(0.8, 1.25);
    std::vector<double> peaks(n);
    for (std::size_t i = 0; i < n; ++i) peaks[i] = level(i) * jitter(rng);
    for (std::size_t s : spikes) peaks[s] *= 1000.0;
    return peaks;
}

// Two charts alike in every figure, NaN thresholds (no cut there) and all:
// their text forms hold every double exactly.
void ExpectSameChart(const PeakSeries& a, const PeakSeries& b) {
    EXPECT_EQ(a.zeroed, b.zeroed);
    EXPECT_EQ(a.Serialize(), b.Serialize());
}

TEST(EditPreview, SaysWhatARunWithTheSameSettingsZeroes) {
    std::vector<double> stretch = Level(400, [](std::size_t) { return 50.0; }, {20, 380});
    for (std::size_t i = 150; i < 210; ++i) stretch[i] = 0.0;
    stretch[180] = 1e7; // a spike inside the dead stretch
    std::vector<double> dead(300, 0.0);
    for (std::size_t i = 0; i < 100; ++i) dead[i * 3] = 10.0 + double(i);
    const struct Line {
        const char* what;
        std::vector<double> peaks;
    } lines[] = {
        {"a steady line", Level(1000, [](std::size_t) { return 300.0; }, {3, 250, 251, 999})},
        {"a gain ramp", Level(3000, [](std::size_t i) { return std::pow(10.0, 5.0 * double(i) / 3000.0); }, {7, 1500})},
        {"a dead stretch", stretch},
        {"mostly dead", dead},
        // Longer than the chart's columns: the chart keeps each column's
        // extremes and the curve each column's range.
        {"a long ramp", Level(9000, [](std::size_t i) { return 1.0 + double(i); }, {5, 4000, 8999})},
    };
    const struct Settings {
        double factor;
        std::size_t window;
    } settings[] = {{100.0, 0}, {100.0, 5}, {100.0, 17}, {3.0, 0}, {3.0, 51}, {1.5, 1001}};
    for (const Line& line : lines) {
        TempDir dir;
        WriteLine(dir / "line.sgy", line.peaks);
        const std::atomic<bool> stop{false};
        const PeakReading read = ReadPeaks((dir / "line.sgy").string(), stop);
        ASSERT_NE(read.peaks, nullptr) << read.error;
        for (const Settings& s : settings) {
            SCOPED_TRACE(testing::Message() << line.what << ", factor " << s.factor << ", window " << s.window);
            CleaningOptions options;
            options.thresholdFactor = s.factor;
            options.runningMedian = s.window;
            options.dryRun = true;
            RecordingFrontEnd ui;
            ui.navFix = false;
            ui.chosen = {(dir / "line.sgy").string()};
            ASSERT_TRUE(ui.Run(options, dir.path().string()));
            ASSERT_EQ(ui.cleaned.size(), 1u);
            const CleanedFileSummary& run = ui.cleaned[0];
            const EditPreview p = PreviewEdit(*read.peaks, options);
            EXPECT_EQ(p.traces, run.tracesRead);
            EXPECT_EQ(p.zeroed, run.tracesZeroed);
            EXPECT_EQ(p.median, run.medianPeak);
            EXPECT_EQ(p.deadMajority, run.medianPeak == 0.0);
            ExpectSameChart(p.chart, run.chart);
        }
    }
}

// The peaks are read like any input, whatever stands where its output would
// go, and nothing is written; a file that is no SEG-Y says why; a reading
// asked to stop gives nothing and no error.
TEST(PeakReading, ReadsWithoutWritingAndSaysWhyNot) {
    TempDir dir;
    WriteLine(dir / "line.sgy", {1, 2, 3, 400, 5});
    fs::create_directory(dir / "line_cln.sgy"); // an output there could not be made
    std::ofstream(dir / "notes.txt") << "not a seismic file at all\n";
    const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());

    const std::atomic<bool> go{false}, stopped{true};
    const PeakReading read = ReadPeaks((dir / "line.sgy").string(), go);
    ASSERT_NE(read.peaks, nullptr) << read.error;
    EXPECT_EQ(read.peaks->ToVector(), (std::vector<double>{1, 2, 3, 400, 5}));
    EXPECT_TRUE(read.error.empty());

    const PeakReading text = ReadPeaks((dir / "notes.txt").string(), go);
    EXPECT_EQ(text.peaks, nullptr);
    EXPECT_FALSE(text.error.empty());

    const PeakReading missing = ReadPeaks((dir / "gone.sgy").string(), go);
    EXPECT_EQ(missing.peaks, nullptr);
    EXPECT_NE(missing.error.find("cannot be opened"), std::string::npos) << missing.error;

    const PeakReading halted = ReadPeaks((dir / "line.sgy").string(), stopped);
    EXPECT_EQ(halted.peaks, nullptr);
    EXPECT_TRUE(halted.error.empty());

    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
    EXPECT_TRUE(fs::is_empty(dir / "line_cln.sgy"));
}

} // namespace
