// SPDX-License-Identifier: GPL-3.0-or-later
// The pre-scan of a 256 MiB format-1 big-endian file (2000 samples per trace,
// read from the page cache) beside the plain Read loop over the same file:
// the statistics should add little to the cost of reading.
#include <benchmark/benchmark.h>

#include <string>

#include "file/SegyFileIn.h"
#include "support/BenchSurvey.h"

namespace {

constexpr int64_t kTraceBytes = fixture::BenchSurvey::kTraceBytes;

const std::string& BenchFile() {
    // Navigation and delays that vary, so every statistic has work to do.
    static const fixture::BenchSurvey survey("prescan-bench", 256, [](int k, SegyHeaderType& h) {
        h.DelayRecordingTime = static_cast<int16_t>(10 * k);
        h.CoordinateScalar = -100;
        h.CoordinateUnits = 2;
        h.SourceX = 1800000 + 100 * k;
        h.SourceY = 18000000 - 100 * k;
    });
    return survey.path;
}

// Baseline: every trace read into one trace record, nothing else.
void BM_ReadLoop(benchmark::State& state) {
    const std::string& path = BenchFile();
    int64_t traces = 0;
    for (auto _ : state) traces += fixture::ReadEveryTrace(path);
    state.SetBytesProcessed(traces * kTraceBytes);
}

void BM_PreScan(benchmark::State& state) {
    const std::string& path = BenchFile();
    int64_t traces = 0;
    for (auto _ : state) {
        CSegyFileIn in;
        in.Open(path.c_str());
        in.PreScan();
        benchmark::DoNotOptimize(in.maxValue);
        traces += in.nTraces;
    }
    state.SetBytesProcessed(traces * kTraceBytes);
}

// Two passes: the peak, then the amplitude histogram.
void BM_PreScanPercentile(benchmark::State& state) {
    const std::string& path = BenchFile();
    int64_t traces = 0;
    for (auto _ : state) {
        CSegyFileIn in;
        in.Open(path.c_str());
        in.PreScan(false, 0.99);
        benchmark::DoNotOptimize(in.maxValue);
        traces += in.nTraces;
    }
    state.SetBytesProcessed(traces * kTraceBytes);
}

} // namespace

BENCHMARK(BM_ReadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreScanPercentile)->Unit(benchmark::kMillisecond);
