// SPDX-License-Identifier: GPL-3.0-or-later
// The window's preview of other settings on a line of a million traces: the
// traces that would go, the figures and the chart, from the peaks held, for
// the whole-file median and running medians of 51 and 1001 traces. The
// window redraws it each time the factor or the median changes, so it must
// stay well under a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>

#include "run/EditPreview.h"
#include "run/PeakStore.h"

namespace {

const sondrel::PeakStore& Line() {
    static const sondrel::PeakStore line = [] {
        std::mt19937_64 rng(5);
        std::lognormal_distribution<float> level(7.0f, 0.3f);
        std::uniform_int_distribution<int> spike(0, 999);
        sondrel::PeakStore s;
        for (std::size_t i = 0; i < 1'000'000; ++i) {
            const float gain = std::pow(10.0f, 3.0f * static_cast<float>(i) / 1e6f); // gain along the line
            const float p = level(rng) * gain;
            s.Append(spike(rng) < 2 ? p * 1000.0f : p, true);
        }
        return s;
    }();
    return line;
}

void Preview(benchmark::State& state) {
    const sondrel::PeakStore& line = Line();
    sondrel::CleaningOptions options;
    options.runningMedian = static_cast<std::size_t>(state.range(0));
    long zeroed = 0;
    for (auto _ : state) {
        const sondrel::EditPreview p = sondrel::PreviewEdit(line, options);
        zeroed = p.zeroed;
        benchmark::DoNotOptimize(p.chart.line.data());
    }
    state.counters["zeroed"] = static_cast<double>(zeroed);
}
BENCHMARK(Preview)->ArgName("N")->Arg(0)->Arg(51)->Arg(1001)->Unit(benchmark::kMillisecond);

} // namespace
