// The pre-scan of a 256 MiB format-1 big-endian file (2000 samples per trace,
// read from the page cache) beside the plain Read loop over the same file:
// the statistics should add little to the cost of reading.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "segy/SegyFileIn.h"
#include "support/SegyFixture.h"

namespace {

constexpr int kSamples = 2000;
constexpr int64_t kTraceBytes = 240 + 4 * kSamples;
constexpr int64_t kTraces = (int64_t{256} << 20) / kTraceBytes + 1;

const std::string& BenchFile() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("sondrel-prescan-bench-" + std::to_string(getpid()) + ".sgy")).string();
        fixture::Spec s;
        s.format = kFormatIbmFloat;
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0.0, 50.0);
        s.traces.assign(16, std::vector<double>(kSamples));
        for (auto& t : s.traces)
            for (double& v : t) v = noise(rng);
        // Navigation and delays that vary, so every statistic has work to do.
        s.editHeader = [](int k, SegyHeaderType& h) {
            h.DelayRecordingTime = static_cast<int16_t>(10 * k);
            h.CoordinateScalar = -100;
            h.CoordinateUnits = 2;
            h.SourceX = 1800000 + 100 * k;
            h.SourceY = 18000000 - 100 * k;
        };
        const std::string sixteen = fixture::Build(s);
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(sixteen.data(), 3600);
        for (int64_t k = 0; k < kTraces; ++k) f.write(sixteen.data() + 3600 + (k % 16) * kTraceBytes, kTraceBytes);
        std::atexit([] { std::filesystem::remove(BenchFile()); });
        return p;
    }();
    return path;
}

// Baseline: every trace read into one trace record, nothing else.
void BM_ReadLoop(benchmark::State& state) {
    const std::string& path = BenchFile();
    int64_t traces = 0;
    for (auto _ : state) {
        CSegyFileIn in;
        in.Open(path.c_str());
        CSegyTrace t(static_cast<int>(in.GetSamples()));
        double sum = 0;
        for (;;) {
            in.Read(t, -1);
            if (in.bEOF) break;
            sum += t[17];
            ++traces;
        }
        benchmark::DoNotOptimize(sum);
    }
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
