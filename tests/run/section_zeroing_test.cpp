// SPDX-License-Identifier: GPL-3.0-or-later
// A section reduced once from the input, with the traces of each column's
// strongest pixels held apart, gives the section of the cleaned output
// without reading it: pixel for pixel and clip level for clip level what
// the output read back gives, for the traces a real run zeroed. Checked on
// lines of several sample formats and byte orders, long traces and short
// ones (fewer samples than rows), delays that move along the line, the
// reduction split over threads, and columns holding more zeroed traces than
// are held apart (read again from the input).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/RecordingFrontEnd.h"
#include "run/SectionReduction.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

using fixture::Recipe;
using fixture::TempDir;

const std::atomic<bool> kGo{false};

struct Case {
    const char* what;
    int format;
    bool bigEndian;
    int traces;
    int samples;
    int spikeEvery;    // a spike trace every so many (0: none), more where `burst` says
    int burst;         // this many spike traces in a row in the line's middle
    bool movingDelay;  // bytes 109-110 step along the line
    int holdPerColumn; // traces held apart a column
    int threads;
    int width, height; // the grid
};

// Bit for bit, NaN for NaN.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

TEST(SectionZeroing, TheHeldReductionGivesTheOutputsSection) {
    const Case cases[] = {
        {"IEEE big-endian, long traces, sparse spikes", kFormatIeeeFloat, true, 600, 300, 37, 0, false, 4, 1, 50, 40},
        {"IBM, delays moving along the line", kFormatIbmFloat, true, 500, 200, 23, 0, true, 4, 1, 60, 70},
        {"16-bit little-endian", kFormatInt16, false, 400, 120, 19, 0, false, 4, 1, 40, 30},
        {"short traces: fewer samples than rows", kFormatIeeeFloat, true, 900, 8, 29, 0, true, 4, 1, 30, 50},
        {"a burst: more zeroed in a column than held", kFormatIeeeFloat, true, 600, 100, 0, 40, false, 3, 1, 20, 25},
        {"one held a column, spikes everywhere", kFormatIbmFloat, true, 700, 64, 5, 0, false, 1, 1, 35, 20},
        {"split over threads", kFormatIeeeFloat, true, 12000, 16, 97, 30, false, 4, 3, 100, 20},
        {"nothing zeroed", kFormatIeeeFloat, true, 300, 50, 0, 0, false, 4, 1, 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 1.0);
        Recipe s;
        s.format = c.format;
        s.bigEndian = c.bigEndian;
        s.interval = 2000;
        const bool integers = c.format == kFormatInt16;
        const int middle = c.traces / 2;
        for (int k = 0; k < c.traces; ++k) {
            std::vector<double> t(static_cast<size_t>(c.samples));
            const bool spike = (c.spikeEvery > 0 && k % c.spikeEvery == 3) || (k >= middle && k < middle + c.burst);
            for (double& v : t) v = noise(rng) * (integers ? 20.0 : 1.0);
            // A spike: one sample far above the rest, of either sign.
            if (spike) t[static_cast<size_t>(k) % t.size()] = (k % 2 == 0 ? 1 : -1) * (integers ? 30000.0 : 5.0e4);
            if (integers) {
                for (double& v : t) v = std::round(v);
            }
            s.traces.push_back(std::move(t));
        }
        s.editHeader = [&](int k, SegyHeaderType& h) {
            if (c.movingDelay) h.DelayRecordingTime = static_cast<int16_t>((k / 7) % 11 * 3);
        };
        fixture::WriteFile(dir / "line.sgy", fixture::Build(s));

        RecordingFrontEnd ui;
        ui.navFix = false;
        ui.chosen = {(dir / "line.sgy").string()};
        ASSERT_TRUE(ui.Run({}, dir.path().string()));
        ASSERT_EQ(ui.cleaned.size(), 1u);
        std::vector<int64_t> zeroed;
        for (const ZeroedTrace& z : ui.cleaned[0].zeroedTraces) zeroed.push_back(z.position - 1);
        if (c.spikeEvery > 0 || c.burst > 0) {
            ASSERT_FALSE(zeroed.empty());
        } else {
            ASSERT_TRUE(zeroed.empty());
        }

        SectionRequest request;
        request.width = c.width;
        request.height = c.height;
        request.threads = c.threads;
        SectionSource input;
        ASSERT_TRUE(input.Open((dir / "line.sgy").string(), kGo)) << input.Error();
        SectionRequest holding = request;
        holding.holdPerColumn = c.holdPerColumn;
        const SectionGrid before = input.Reduce(holding, kGo);
        ASSERT_TRUE(before.Complete()) << before.error;
        ASSERT_NE(before.held, nullptr);
        const SectionGrid plain = input.Reduce(request, kGo);
        ASSERT_EQ(plain.values.size(), before.values.size());
        for (size_t i = 0; i < plain.values.size(); ++i) {
            ASSERT_TRUE(Same(before.values[i], plain.values[i])) << "before, pixel " << i;
        }
        EXPECT_EQ(before.clip, plain.clip);

        const SectionGrid after = input.WithZeroed(before, zeroed, kGo);
        ASSERT_TRUE(after.Complete()) << after.error;
        SectionSource output;
        ASSERT_TRUE(output.Open((dir / "line_cln.sgy").string(), kGo)) << output.Error();
        SectionRequest readBack = request;
        readBack.zeroed = zeroed;
        const SectionGrid written = output.Reduce(readBack, kGo);
        ASSERT_TRUE(written.Complete()) << written.error;
        ASSERT_EQ(after.values.size(), written.values.size());
        int differ = 0;
        for (size_t i = 0; i < written.values.size(); ++i) differ += Same(after.values[i], written.values[i]) ? 0 : 1;
        EXPECT_EQ(differ, 0) << "of " << written.values.size() << " pixels";
        EXPECT_EQ(after.clip, written.clip);
        EXPECT_EQ(after.axes.endTrace, written.axes.endTrace);
        EXPECT_EQ(after.axes.bottom, written.axes.bottom);
    }
}

// Held apart only where each column shows whole traces; a grid of more
// columns than traces holds nothing and says why it cannot be zeroed.
TEST(SectionZeroing, ZoomedInBeyondATraceAColumnNothingIsHeld) {
    TempDir dir;
    Recipe s;
    s.traces.assign(10, std::vector<double>(20, 1.0));
    fixture::WriteFile(dir / "line.sgy", fixture::Build(s));
    SectionSource input;
    ASSERT_TRUE(input.Open((dir / "line.sgy").string(), kGo)) << input.Error();
    SectionRequest request;
    request.width = 40;
    request.height = 10;
    request.holdPerColumn = 4;
    const SectionGrid grid = input.Reduce(request, kGo);
    ASSERT_TRUE(grid.Complete());
    EXPECT_EQ(grid.held, nullptr);
    const SectionGrid after = input.WithZeroed(grid, {3}, kGo);
    EXPECT_FALSE(after.error.empty());
    EXPECT_TRUE(after.values.empty());
}

} // namespace
