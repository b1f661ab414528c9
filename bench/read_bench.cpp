// Reading every trace of a 256 MiB format-1 big-endian file (2000 samples per
// trace) from the page cache, beside a plain sequential read of the same file
// into a buffer. Reading is half of the cleaning run's work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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
                               ("sondrel-read-bench-" + std::to_string(getpid()) + ".sgy")).string();
        fixture::Spec s;
        s.format = kFormatIbmFloat;
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0.0, 50.0);
        s.traces.assign(16, std::vector<double>(kSamples));
        for (auto& t : s.traces)
            for (double& v : t) v = noise(rng);
        const std::string sixteen = fixture::Build(s);
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(sixteen.data(), 3600);
        for (int64_t k = 0; k < kTraces; ++k) {
            f.write(sixteen.data() + 3600 + (k % 16) * kTraceBytes, kTraceBytes);
        }
        std::atexit([] { std::filesystem::remove(BenchFile()); });
        return p;
    }();
    return path;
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
    state.counters["traces"] = static_cast<double>(traces) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryTrace)->Unit(benchmark::kMillisecond);
