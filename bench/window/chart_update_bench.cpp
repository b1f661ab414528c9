// SPDX-License-Identifier: GPL-3.0-or-later
// The chart update after a file's first pass: the window gets one peak per
// trace, then the threshold, and must show them. Measured from the call that
// hands over the peaks to a finished repaint of the chart, for a window-sized
// chart on Qt's offscreen platform.
//
//   BM_RunUpdate/N        what the window does now for a file of N traces
//                         with 1 % spikes: peaks, threshold (the spikes taken
//                         out of the line and marked), repaint
//   BM_RunUpdateBefore/N  the same calls on the chart as it was before it
//                         kept series and marks (bench/window/PeakChartBefore.h),
//                         in the same process: the baseline
//   BM_ShowSeries/N       selecting a file in the list: its kept series shown
//   BM_ChartUpdate        peaks alone, nothing cut (two points per pixel column)
//   BM_ChartUpdateAllPoints  baseline: every peak handed to the line series
//   BM_ReducePeaks        the cut alone
//
// Compare the two run updates in one run, interleaved (one command line):
//   bench_window_chart --benchmark_filter=RunUpdate --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <QApplication>
#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "PeakChartBefore.h"
#include "chart/ChartReduction.h"
#include "chart/PeakChart.h"
#include "run/PeakSeries.h"

namespace {

std::vector<double> Peaks(std::size_t n) {
    std::mt19937 rng(3);
    std::lognormal_distribution<double> amplitude(7.0, 0.4);
    std::vector<double> peaks(n);
    for (std::size_t i = 0; i < n; ++i) {
        peaks[i] = amplitude(rng);
        if (i % 9973 == 0) peaks[i] *= 1000.0;
        if (i % 7919 == 0) peaks[i] = 0.0;
    }
    return peaks;
}

// A survey line: a body of lognormal peaks with a slow gain change, 1 % of
// the traces spikes a thousand times higher, a few dead ones; and where the
// run would cut it (100 x the median).
struct Survey {
    std::vector<double> peaks;
    double threshold = 0.0;
};

Survey SurveyLine(std::size_t n) {
    std::mt19937 rng(5);
    std::lognormal_distribution<double> amplitude(7.0, 0.4);
    std::uniform_real_distribution<double> spike(500.0, 5000.0);
    Survey s;
    s.peaks.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.peaks[i] = amplitude(rng) * (1.0 + 0.5 * std::sin(double(i) / double(n) * 20.0));
        if (i % 100 == 17) s.peaks[i] *= spike(rng);
        if (i % 7919 == 0) s.peaks[i] = 0.0;
    }
    std::vector<double> sorted = s.peaks;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.end());
    s.threshold = sorted[n / 2] * 100.0;
    return s;
}

// A chart the size of the window's.
template <class View> struct Sized {
    View view;
    Sized() {
        view.resize(647, 270);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) std::abort();
    }
};
using Chart = Sized<sondrel::PeakChart>;

template <class View> void RunUpdate(benchmark::State& state) {
    const Survey line = SurveyLine(static_cast<std::size_t>(state.range(0)));
    Sized<View> chart;
    for (auto _ : state) {
        chart.view.SetPeaks(line.peaks);
        chart.view.SetThreshold(line.threshold);
        chart.view.RepaintNow();
    }
    state.counters["points drawn"] = static_cast<double>(chart.view.Series()->count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RunUpdate(benchmark::State& state) { RunUpdate<sondrel::PeakChart>(state); }
void BM_RunUpdateBefore(benchmark::State& state) { RunUpdate<sondrel::PeakChartBefore>(state); }

void BM_ShowSeries(benchmark::State& state) {
    const Survey line = SurveyLine(static_cast<std::size_t>(state.range(0)));
    const sondrel::PeakSeries series = sondrel::MakePeakSeries(line.peaks, line.threshold);
    Chart chart;
    for (auto _ : state) {
        chart.view.SetSeries(series);
        chart.view.RepaintNow();
    }
    state.counters["marks"] = static_cast<double>(series.zeroed.size());
    state.counters["series bytes"] = static_cast<double>(series.Bytes());
}

void BM_ChartUpdate(benchmark::State& state) {
    const auto peaks = Peaks(static_cast<std::size_t>(state.range(0)));
    Chart chart;
    for (auto _ : state) {
        chart.view.SetPeaks(peaks);
        chart.view.RepaintNow();
    }
    state.counters["points drawn"] = static_cast<double>(chart.view.Series()->count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChartUpdateAllPoints(benchmark::State& state) {
    const auto peaks = Peaks(static_cast<std::size_t>(state.range(0)));
    Chart chart;
    chart.view.SetPeaks(peaks); // axes as the window sets them
    const sondrel::LogAxisSpan span = chart.view.AmplitudeSpan();
    for (auto _ : state) {
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(peaks.size()));
        for (std::size_t i = 0; i < peaks.size(); ++i) points.append(QPointF(double(i), span.Place(peaks[i])));
        chart.view.Series()->replace(points);
        chart.view.RepaintNow();
    }
    state.counters["points drawn"] = static_cast<double>(chart.view.Series()->count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReducePeaks(benchmark::State& state) {
    const auto peaks = Peaks(static_cast<std::size_t>(state.range(0)));
    const sondrel::LogAxisSpan span = sondrel::LogSpanFor(peaks);
    for (auto _ : state) {
        auto points = sondrel::ReducePeaks(peaks, 647, span);
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RunUpdate)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunUpdateBefore)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowSeries)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartUpdate)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartUpdateAllPoints)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReducePeaks)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtWarningMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
