// The chart update after a file's first pass: the window gets one peak per
// trace and must show them. Measured from the call that hands over the peaks
// to a finished repaint of the chart, for a window-sized chart on Qt's
// offscreen platform.
//
//   BM_ChartUpdate        what the window does: cut to two points per pixel column
//   BM_ChartUpdateAllPoints  baseline: every peak handed to the line series
//   BM_ReducePeaks        the cut alone
#include <QApplication>
#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "chart/ChartReduction.h"
#include "chart/PeakChart.h"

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

// A chart the size of the window's.
struct Chart {
    sondrel::PeakChart view;
    Chart() {
        view.resize(647, 270);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) std::abort();
    }
};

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
