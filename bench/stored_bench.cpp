// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning run's kernels on stored samples (format-1 big-endian traces of
// 2000 samples, 1 MiB of them, in cache), beside the plain path they replace
// (decode to doubles, then the trace's peak; decode then encode) and memcpy of
// the same bytes; and the peak of big-endian traces of every other format,
// by the vector kernels beside the word-by-word reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "format/SampleDecode.h"
#include "format/SampleEncode.h"
#include "format/SegyLayout.h"
#include "format/StoredSamples.h"
#include "support/SegyFixture.h"
#include "trace/SegyTrace.h"

namespace {

constexpr uint32_t kSamples = 2000;
constexpr int kTraces = 128; // 1 MiB of samples

std::vector<unsigned char> StoredTraces() {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<unsigned char> raw(size_t{kTraces} * kSamples * 4);
    for (size_t i = 0; i < raw.size() / 4; ++i) {
        const double v = noise(rng) * 100.0 * std::exp(-static_cast<double>(i % kSamples) / 800.0);
        const uint32_t w = __builtin_bswap32(fixture::IbmWord(v));
        std::memcpy(raw.data() + 4 * i, &w, 4);
    }
    return raw;
}

void Processed(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kTraces * kSamples * 4LL); }

void BM_Memcpy(benchmark::State& state) {
    const auto raw = StoredTraces();
    std::vector<unsigned char> out(raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), raw.data(), raw.size());
        benchmark::ClobberMemory();
    }
    Processed(state);
}

void BM_PlainPeak(benchmark::State& state) {
    const auto raw = StoredTraces();
    CSegyTrace t(static_cast<int>(kSamples));
    for (auto _ : state) {
        for (size_t k = 0; k < kTraces; ++k) {
            segy::DecodeSamples(kFormatIbmFloat, raw.data() + k * kSamples * 4, kSamples, true, t.data.get(), kSamples);
            benchmark::DoNotOptimize(t.GetMaxValue());
        }
    }
    Processed(state);
}

void BM_StoredPeak(benchmark::State& state) {
    const auto raw = StoredTraces();
    for (auto _ : state) {
        for (size_t k = 0; k < kTraces; ++k) {
            benchmark::DoNotOptimize(segy::StoredPeak(kFormatIbmFloat, raw.data() + k * kSamples * 4, kSamples, true));
        }
    }
    Processed(state);
}

void BM_StoredScan(benchmark::State& state) {
    const auto raw = StoredTraces();
    for (auto _ : state) {
        for (size_t k = 0; k < kTraces; ++k) {
            benchmark::DoNotOptimize(segy::StoredScan(kFormatIbmFloat, raw.data() + k * kSamples * 4, kSamples, true));
        }
    }
    Processed(state);
}

void BM_PlainRoundTrip(benchmark::State& state) {
    const auto raw = StoredTraces();
    std::vector<unsigned char> out(raw.size());
    CSegyTrace t(static_cast<int>(kSamples));
    for (auto _ : state) {
        for (size_t k = 0; k < kTraces; ++k) {
            const size_t at = k * kSamples * 4;
            segy::DecodeSamples(kFormatIbmFloat, raw.data() + at, kSamples, true, t.data.get(), kSamples);
            segy::EncodeSamples(kFormatIbmFloat, t.data.get(), kSamples, kSamples, true, out.data() + at);
        }
        benchmark::ClobberMemory();
    }
    Processed(state);
}

// A little-endian input: every kept word is byte-reversed on its way out.
void BM_EncodeStoredReversed(benchmark::State& state) {
    const auto raw = StoredTraces();
    std::vector<unsigned char> out(raw.size());
    for (auto _ : state) {
        for (size_t k = 0; k < kTraces; ++k) {
            const size_t at = k * kSamples * 4;
            segy::EncodeStored(kFormatIbmFloat, raw.data() + at, kSamples, true, false, out.data() + at);
        }
        benchmark::ClobberMemory();
    }
    Processed(state);
}

// 128 big-endian traces of 2000 random words of `format` (any bits: the
// integer kernels do not care what the words mean; for doubles, words of
// ordinary magnitudes).
std::vector<unsigned char> StoredTracesOf(int format) {
    std::mt19937_64 rng(5);
    const auto width = static_cast<size_t>(SegyRev2SampleBytes(format));
    std::vector<unsigned char> raw(size_t{kTraces} * kSamples * width);
    std::normal_distribution<double> noise(0.0, 100.0);
    for (size_t i = 0; i < raw.size() / width; ++i) {
        uint64_t w = rng();
        if (format == kFormatIeeeDouble) {
            const double d = noise(rng);
            std::memcpy(&w, &d, 8);
        }
        for (size_t j = 0; j < width; ++j) raw[i * width + j] = static_cast<unsigned char>(w >> (8 * (width - 1 - j)));
    }
    return raw;
}

// Arguments: the format code, and 1 for the vector path, 0 for the scalar one.
void BM_StoredPeakOf(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    const auto path = state.range(1) != 0 ? segy::StoredPath::Vector : segy::StoredPath::Scalar;
    const auto raw = StoredTracesOf(format);
    const size_t traceBytes = raw.size() / kTraces;
    for (auto _ : state) {
        for (size_t k = 0; k < kTraces; ++k) {
            benchmark::DoNotOptimize(segy::StoredPeak(format, raw.data() + k * traceBytes, kSamples, true, path));
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(raw.size()));
}

} // namespace

BENCHMARK(BM_StoredPeakOf)
    ->ArgNames({"format", "vector"})
    ->ArgsProduct({{kFormatIeeeDouble, kFormatInt24, kFormatInt64, kFormatUInt32, kFormatUInt16, kFormatUInt64,
                    kFormatUInt24, kFormatUInt8, kFormatInt32, kFormatInt16, kFormatInt8},
                   {1, 0}});
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_PlainPeak);
BENCHMARK(BM_StoredPeak);
BENCHMARK(BM_StoredScan);
BENCHMARK(BM_PlainRoundTrip);
BENCHMARK(BM_EncodeStoredReversed);
