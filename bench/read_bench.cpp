// SPDX-License-Identifier: GPL-3.0-or-later
// Reading every trace of a 256 MiB format-1 big-endian file (2000 samples per
// trace) from the page cache, beside a plain sequential read of the same file
// into a buffer. Reading is half of the cleaning run's work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "support/BenchSurvey.h"

namespace {

constexpr int64_t kTraceBytes = fixture::BenchSurvey::kTraceBytes;

const std::string& BenchFile() {
    static const fixture::BenchSurvey survey("read-bench", 256);
    return survey.path;
}

void BM_PlainSequentialRead(benchmark::State& state) {
    const std::string& path = BenchFile();
    std::vector<char> buf(1 << 20);
    int64_t total = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t got;
        while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
            total += static_cast<int64_t>(got);
            benchmark::DoNotOptimize(buf.data());
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(total);
}

void BM_ReadEveryTrace(benchmark::State& state) {
    const std::string& path = BenchFile();
    int64_t traces = 0;
    for (auto _ : state) traces += fixture::ReadEveryTrace(path);
    state.SetBytesProcessed(traces * kTraceBytes);
    state.counters["traces"] = static_cast<double>(traces) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryTrace)->Unit(benchmark::kMillisecond);
