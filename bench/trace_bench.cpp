// SPDX-License-Identifier: GPL-3.0-or-later
// Per-trace cost of the trace filters and the envelope on typical lengths
// (2000 samples: a common sub-bottom record; 4096: a power of two). The FFT
// filter is timed beside a bare GSL forward + inverse pair on the same length
// with plans made beforehand: with its storage built the filter should cost
// that pair plus one multiply per sample, and nothing for allocation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gsl/gsl_fft_halfcomplex.h>
#include <gsl/gsl_fft_real.h>

#include "trace/Convolution.h"
#include "trace/SegyTrace.h"

namespace {

// Reflections on noise, 1 ms sampling.
std::vector<double> SeismicTrace(int n) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) {
        v[i] = 10.0 * noise(rng) + 500.0 * std::exp(-0.01 * std::abs(i - n / 3)) * std::cos(0.6 * i);
    }
    return v;
}

// A record as the reader leaves it: header count and interval set, arrays
// sized by ReAllocate.
void Prepare(CSegyTrace& t, int n) {
    t.ResetSamples(n);
    t.header->SampleInterval = 1000;
    t.ReAllocate();
}

// Every benchmark first copies the trace in, so each iteration filters the
// same data (filtering in place over and over would drift toward zero).
void BM_CopyOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = SeismicTrace(n);
    std::vector<double> x(n);
    for (auto _ : state) {
        std::memcpy(x.data(), src.data(), sizeof(double) * n);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}

void BM_BareGslPair(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const auto src = SeismicTrace(static_cast<int>(n));
    std::vector<double> x(n);
    const segy::RealWavetablePtr rw(gsl_fft_real_wavetable_alloc(n));
    const segy::HalfcomplexWavetablePtr hw(gsl_fft_halfcomplex_wavetable_alloc(n));
    const segy::RealWorkspacePtr ws(gsl_fft_real_workspace_alloc(n));
    for (auto _ : state) {
        std::memcpy(x.data(), src.data(), sizeof(double) * n);
        gsl_fft_real_transform(x.data(), 1, n, rw.get(), ws.get());
        gsl_fft_halfcomplex_inverse(x.data(), 1, n, hw.get(), ws.get());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}

// The same pair on a record's own samples with the plans SetFilter made:
// same memory, same plans, so any difference to BM_FFTFilter is the
// filter's own work (the gain multiply and its checks).
void BM_BareGslPairOnTrace(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = SeismicTrace(n);
    CSegyTrace t;
    Prepare(t, n);
    t.SetFilter(20, 200, 10);
    for (auto _ : state) {
        std::memcpy(t.data.get(), src.data(), sizeof(double) * n);
        gsl_fft_real_transform(t.data.get(), 1, n, t.realWavetable.get(), t.fftWorkspace.get());
        gsl_fft_halfcomplex_inverse(t.data.get(), 1, n, t.halfcomplexWavetable.get(), t.fftWorkspace.get());
        benchmark::DoNotOptimize(t.data.get());
        benchmark::ClobberMemory();
    }
}

void BM_FFTFilter(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = SeismicTrace(n);
    CSegyTrace t;
    Prepare(t, n);
    t.SetFilter(20, 200, 10); // storage built once, as for the first trace
    for (auto _ : state) {
        std::memcpy(t.data.get(), src.data(), sizeof(double) * n);
        t.FFTFilter(nullptr, 0, 20, 200, 10);
        benchmark::DoNotOptimize(t.data.get());
        benchmark::ClobberMemory();
    }
}

void BM_IirFilter(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = SeismicTrace(n);
    CSegyTrace t;
    Prepare(t, n);
    for (auto _ : state) {
        std::memcpy(t.data.get(), src.data(), sizeof(double) * n);
        t.IirFilter(nullptr, 0, 20, 200);
        benchmark::DoNotOptimize(t.data.get());
        benchmark::ClobberMemory();
    }
}

void BM_Envelope(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = SeismicTrace(n);
    CSegyTrace t;
    Prepare(t, n);
    const double p = state.range(1) / 2.0;
    for (auto _ : state) {
        std::memcpy(t.data.get(), src.data(), sizeof(double) * n);
        t.Envelope(p);
        benchmark::DoNotOptimize(t.data.get());
        benchmark::ClobberMemory();
    }
}

// The 61-tap transformer alone, no allocation: the bulk of Envelope.
void BM_Hilbert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = SeismicTrace(n);
    std::vector<double> q(n);
    for (auto _ : state) {
        hilbert(n, src.data(), q.data());
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_CopyOnly)->Arg(2000)->Arg(4096);
BENCHMARK(BM_BareGslPair)->Arg(2000)->Arg(4096);
BENCHMARK(BM_BareGslPairOnTrace)->Arg(2000)->Arg(4096);
BENCHMARK(BM_FFTFilter)->Arg(2000)->Arg(4096);
BENCHMARK(BM_Hilbert)->Arg(2000)->Arg(4096);
BENCHMARK(BM_IirFilter)->Arg(2000)->Arg(4096);
// Second argument: 2 x p (p = 1 envelope, p = 3 a general power).
BENCHMARK(BM_Envelope)->Args({2000, 2})->Args({4096, 2})->Args({4096, 3});
