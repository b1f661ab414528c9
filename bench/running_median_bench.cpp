// SPDX-License-Identifier: GPL-3.0-or-later
// The running median over a line of 4 million peaks (mostly around one
// level, a few spikes, as a line's trace peaks are), a full pass of Next()
// for windows of 5, 51 and 1001 traces, beside the whole-file median of the
// same store: what following the line's level costs over one level for the
// file. The per_trace counter is the time a trace.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>

#include "run/PeakMedian.h"
#include "run/PeakStore.h"
#include "run/RunningMedian.h"

namespace {

constexpr std::size_t kTraces = 4'000'000;

// Held as floats (wide = 0) or, with one peak a float does not hold, as
// doubles (wide = 1).
const sondrel::PeakStore& Line(bool wide) {
    static const auto make = [](bool asDoubles) {
        std::mt19937_64 rng(17);
        std::normal_distribution<float> level(1000.0f, 60.0f);
        std::uniform_int_distribution<int> spike(0, 999);
        sondrel::PeakStore s;
        for (std::size_t i = 0; i < kTraces; ++i) {
            const float p = level(rng);
            s.Append(spike(rng) < 3 ? p * 40.0f : p, true);
        }
        if (asDoubles) s.Append(0.1, true);
        return s;
    };
    static const sondrel::PeakStore narrow = make(false), doubles = make(true);
    return wide ? doubles : narrow;
}

// The time a trace (an inverted rate: seconds a trace).
void PerTrace(benchmark::State& state, std::size_t traces) {
    state.counters["per_trace"] = benchmark::Counter(
        static_cast<double>(traces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Baseline: the whole-file median of the line.
void BM_WholeFileMedian(benchmark::State& state) {
    const sondrel::PeakStore& peaks = Line(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(sondrel::MedianPeak(peaks));
    PerTrace(state, peaks.size());
}

void BM_RunningMedian(benchmark::State& state) {
    const sondrel::PeakStore& peaks = Line(state.range(0) != 0);
    const auto window = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        sondrel::RunningMedian m(peaks, window);
        double sum = 0;
        for (std::size_t i = 0; i < peaks.size(); ++i) sum += m.Next();
        benchmark::DoNotOptimize(sum);
    }
    PerTrace(state, peaks.size());
}

} // namespace

BENCHMARK(BM_WholeFileMedian)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningMedian)
    ->ArgNames({"wide", "N"})
    ->ArgsProduct({{0, 1}, {5, 51, 1001}})
    ->Unit(benchmark::kMillisecond);
