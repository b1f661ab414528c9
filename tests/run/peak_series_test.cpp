// SPDX-License-Identifier: GPL-3.0-or-later
// A file's peaks as its chart keeps them: the traces kept as a line cut to
// a fixed number of columns, every zeroed trace as a mark, and the text form
// the cleaner hands to the program that draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "helpers/RecordingFrontEnd.h"
#include "run/Cleaning.h"
#include "run/PeakSeries.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<PeakPoint> Points(std::initializer_list<std::pair<double, double>> list) {
    std::vector<PeakPoint> points;
    for (const auto& [trace, peak] : list) points.push_back({trace, peak});
    return points;
}

// NaN compares unequal to itself: the peaks are compared by their bits.
bool Same(const std::vector<PeakPoint>& a, const std::vector<PeakPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].trace != b[i].trace) return false;
        if (!(a[i].peak == b[i].peak || (std::isnan(a[i].peak) && std::isnan(b[i].peak)))) return false;
    }
    return true;
}

TEST(PeakSeries, ShortLinesKeepEveryTraceAndMarkTheZeroedOnes) {
    struct Case {
        const char* what;
        std::vector<double> peaks;
        double threshold;
        std::vector<PeakPoint> line, zeroed;
        double smallest, largest;
        bool notPositive, infinite;
    } cases[] = {
        {"nothing cut", {5, 1, 9}, nan, Points({{0, 5}, {1, 1}, {2, 9}}), {}, 1, 9, false, false},
        {"two spikes",
         {5, 900, 1, 9, 700},
         100,
         Points({{0, 5}, {2, 1}, {3, 9}}),
         Points({{1, 900}, {4, 700}}),
         1,
         900,
         false,
         false},
        {"a peak on the threshold stays",
         {5, 100, 3},
         100,
         Points({{0, 5}, {1, 100}, {2, 3}}),
         {},
         3,
         100,
         false,
         false},
        {"dead and NaN traces stay in the line",
         {0, nan, 4, -2},
         50,
         Points({{0, 0}, {1, nan}, {2, 4}, {3, -2}}),
         {},
         4,
         4,
         true,
         false},
        {"an infinite peak is zeroed",
         {3, inf, 4},
         30,
         Points({{0, 3}, {2, 4}}),
         Points({{1, inf}}),
         3,
         4,
         false,
         true},
        {"empty file", {}, nan, {}, {}, inf, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PeakSeries s = MakePeakSeries(c.peaks, c.threshold);
        EXPECT_EQ(s.traces, static_cast<long>(c.peaks.size()));
        EXPECT_TRUE(Same(s.line, c.line));
        EXPECT_TRUE(Same(s.zeroed, c.zeroed));
        EXPECT_TRUE(s.threshold == c.threshold || (std::isnan(s.threshold) && std::isnan(c.threshold)));
        EXPECT_EQ(s.smallestPositive, c.smallest);
        EXPECT_EQ(s.largestFinite, c.largest);
        EXPECT_EQ(s.anyNotPositive, c.notPositive);
        EXPECT_EQ(s.anyInfinite, c.infinite);
    }
}

// A survey line: a million traces with 1 % spikes, a dead stretch and a
// slow gain change. The line stays the band of the kept traces, cut to the
// fixed columns; every spike is a mark.
TEST(PeakSeries, ALongLineIsABandOfTheKeptTracesAndAMarkPerSpike) {
    const size_t n = 1'000'003; // not a multiple of the columns
    std::mt19937 rng(5);
    std::lognormal_distribution<double> body(std::log(300.0), 0.3);
    std::vector<double> peaks(n);
    for (size_t i = 0; i < n; ++i) {
        peaks[i] = body(rng) * (1.0 + 0.5 * std::sin(double(i) / 50'000.0));
        if (i % 100 == 37) peaks[i] = 1e6 + double(i);
        if (i >= 600'000 && i < 600'500) peaks[i] = 0.0;
    }
    const double threshold = 3e4;
    const PeakSeries s = MakePeakSeries(peaks, threshold);

    std::vector<double> zeroed;
    for (size_t i = 0; i < n; ++i)
        if (peaks[i] > threshold) zeroed.push_back(double(i));
    ASSERT_EQ(s.zeroed.size(), zeroed.size());
    for (size_t k = 0; k < zeroed.size(); ++k) {
        EXPECT_EQ(s.zeroed[k].trace, zeroed[k]);
        EXPECT_EQ(s.zeroed[k].peak, peaks[static_cast<size_t>(zeroed[k])]);
    }

    ASSERT_LE(s.line.size(), 2 * PeakSeries::kColumns);
    EXPECT_GE(s.line.size(), 2 * PeakSeries::kColumns - 16);
    // Each column's pair is the smallest and the largest kept peak of its run
    // of traces, found again here the slow way.
    size_t at = 0;
    for (size_t c = 0; c < PeakSeries::kColumns; ++c) {
        const size_t b = c * n / PeakSeries::kColumns, e = (c + 1) * n / PeakSeries::kColumns;
        double lo = inf, hi = -1;
        for (size_t i = b; i < e; ++i) {
            if (peaks[i] > threshold) continue;
            lo = std::min(lo, peaks[i]);
            hi = std::max(hi, peaks[i]);
        }
        std::vector<double> got;
        while (at < s.line.size() && s.line[at].trace < double(e)) got.push_back(s.line[at++].peak);
        ASSERT_FALSE(got.empty()) << "column " << c;
        EXPECT_EQ(*std::min_element(got.begin(), got.end()), lo) << "column " << c;
        EXPECT_EQ(*std::max_element(got.begin(), got.end()), hi) << "column " << c;
    }
    EXPECT_EQ(at, s.line.size());
    for (const PeakPoint& p : s.line) EXPECT_LE(p.peak, threshold);
    EXPECT_TRUE(std::is_sorted(s.line.begin(), s.line.end(),
                               [](const PeakPoint& a, const PeakPoint& b) { return a.trace < b.trace; }));
    EXPECT_TRUE(s.anyNotPositive);
    EXPECT_EQ(s.largestFinite, *std::max_element(peaks.begin(), peaks.end()));

    // Small whatever the length: the line, and 16 bytes a zeroed trace.
    EXPECT_LE(s.Bytes(), sizeof(PeakSeries) + (2 * PeakSeries::kColumns + zeroed.size()) * sizeof(PeakPoint));
}

TEST(PeakSeries, TheTextFormReadsBackExactly) {
    std::vector<double> peaks = {0.1 + 0.2, 0, nan, inf, 5e-324, 1.7976931348623157e308, 3, 1e9};
    const PeakSeries s = MakePeakSeries(peaks, 1e8);
    const std::string text = s.Serialize();
    const std::optional<PeakSeries> back = PeakSeries::Parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->traces, s.traces);
    EXPECT_TRUE(Same(back->line, s.line));
    EXPECT_TRUE(Same(back->zeroed, s.zeroed));
    EXPECT_EQ(back->threshold, s.threshold);
    EXPECT_EQ(back->smallestPositive, s.smallestPositive);
    EXPECT_EQ(back->largestFinite, s.largestFinite);
    EXPECT_EQ(back->anyNotPositive, s.anyNotPositive);
    EXPECT_EQ(back->anyInfinite, s.anyInfinite);
    EXPECT_EQ(back->Serialize(), text);
    EXPECT_TRUE(std::isnan(PeakSeries::Parse(PeakSeries{}.Serialize())->threshold));

    // Anything else is refused, not half read.
    const std::string bad[] = {
        "",
        "sondrel-peak-series 2\n",
        text.substr(0, text.size() / 2),
        text.substr(0, text.rfind("end")),
        text + "x\n",
        "sondrel-peak-series 1\ntraces 3\nthreshold 1\nextremes 1 2 0 0\nline 1\n0 abc\nzeroed 0\nend\n",
        "sondrel-peak-series 1\ntraces 3\nthreshold 1\nextremes 1 2 0 0\nline 0\nzeroed 4\nend\n",
        "sondrel-peak-series 1\ntraces -3\nthreshold 1\nextremes 1 2 0 0\nline 0\nzeroed 0\nend\n",
        "sondrel-peak-series 1\ntraces 3\nthreshold 1\nextremes 1 2 2 0\nline 0\nzeroed 0\nend\n",
    };
    for (const std::string& t : bad) EXPECT_FALSE(PeakSeries::Parse(t).has_value()) << t;
}

// The run's summary carries the file's series: its marks are exactly the
// traces the second pass zeroed, its threshold the one it cut at; a dead
// majority cuts nothing and has no threshold.
TEST(PeakSeries, TheRunsSummaryChartsWhatItZeroed) {
    fixture::TempDir dir;
    fixture::Recipe spiky;
    for (int k = 0; k < 40; ++k) spiky.traces.push_back({1.0 + k % 3, -2.0, 0.5, 0.0});
    spiky.traces[7][1] = 1e5;
    spiky.traces[31][2] = -4e5;
    fixture::WriteFile(dir / "spiky.sgy", fixture::Build(spiky));
    fixture::Recipe dead;
    dead.traces = {{0, 0}, {0, 0}, {0, 0}, {4, 1}, {9, 2}};
    fixture::WriteFile(dir / "dead.sgy", fixture::Build(dead));

    RecordingFrontEnd ui;
    ui.chosen = {(dir / "spiky.sgy").string(), (dir / "dead.sgy").string()};
    {
        WorkingDirectory cd(dir.path());
        ui.Run();
    }
    ASSERT_EQ(ui.cleaned.size(), 2u);
    const CleanedFileSummary& s = ui.cleaned[0];
    EXPECT_EQ(s.chart.traces, 40);
    EXPECT_EQ(s.chart.threshold, s.threshold);
    ASSERT_EQ(s.chart.zeroed.size(), s.zeroedTraces.size());
    ASSERT_EQ(s.zeroedTraces.size(), 2u);
    for (size_t k = 0; k < s.zeroedTraces.size(); ++k) {
        EXPECT_EQ(s.chart.zeroed[k].trace, double(s.zeroedTraces[k].position - 1));
        EXPECT_EQ(s.chart.zeroed[k].peak, s.zeroedTraces[k].peak);
    }
    EXPECT_EQ(s.chart.line.size(), 38u);

    const CleanedFileSummary& d = ui.cleaned[1];
    EXPECT_TRUE(std::isnan(d.chart.threshold));
    EXPECT_TRUE(d.chart.zeroed.empty());
    EXPECT_EQ(d.chart.line.size(), 5u);
}

} // namespace
