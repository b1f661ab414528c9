// SPDX-License-Identifier: GPL-3.0-or-later
// ibm2ieee / ieee2ibm over 1M realistic seismic words, beside memcpy of the
// same array: the conversion is the innermost loop of format-1 I/O.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "format/IbmFloat.h"

namespace {

// 2^20 = 1,048,576 words, so each buffer is 4 MiB.
constexpr int kWords = 1 << 20;

// Band-limited noise with a few large arrivals, amplitudes 1e-3 .. 1e5.
std::vector<uint32_t> SeismicIeeeWords() {
    // A fixed seed gives the same words each run, so results compare across builds.
    std::mt19937 rng(42);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<uint32_t> w(kWords);
    for (int i = 0; i < kWords; ++i) {
        // Each 2000-sample trace decays from a scale of 100 at its first sample to about 100 *
        // e^-2.5 ≈ 8.2 at sample 1999.
        float v = noise(rng) * 100.0f * std::exp(-static_cast<float>(i % 2000) / 800.0f);
        if (i % 2000 == 300) v *= 1000.0f;
        // Copies the float's bits into the word without type-punning through a pointer.
        std::memcpy(&w[i], &v, 4);
    }
    return w;
}

void BM_Memcpy(benchmark::State& state) {
    auto src = SeismicIeeeWords();
    std::vector<uint32_t> dst(kWords);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), 4 * kWords);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Bytes of one buffer per iteration, the same measure in all three, so throughputs compare
    // directly.
    state.SetBytesProcessed(state.iterations() * 4LL * kWords);
}

void BM_Ibm2Ieee(benchmark::State& state) {
    auto ieee = SeismicIeeeWords();
    std::vector<uint32_t> ibm(kWords), dst(kWords);
    // The IBM input is built once before the timed loop, so only ibm2ieee is measured.
    ieee2ibm(ibm.data(), ieee.data(), kWords);
    for (auto _ : state) {
        ibm2ieee(dst.data(), ibm.data(), kWords);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 4LL * kWords);
}

void BM_Ieee2Ibm(benchmark::State& state) {
    auto src = SeismicIeeeWords();
    std::vector<uint32_t> dst(kWords);
    for (auto _ : state) {
        ieee2ibm(dst.data(), src.data(), kWords);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 4LL * kWords);
}

} // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Ibm2Ieee);
BENCHMARK(BM_Ieee2Ibm);
