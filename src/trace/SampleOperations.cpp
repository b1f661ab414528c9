// SPDX-License-Identifier: GPL-3.0-or-later
// Operations on a trace's samples as numbers: power-of-two scaling, zero
// padding, decimation, FFT resampling, copies to and from caller buffers,
// amplitude histograms and the smallest sample step.
//
// Header fields touched (host order while in memory):
//   109-110 DelayRecordingTime, int16, ms
//   115-116 SampleCount, uint16 (low 16 bits of the count)
//   117-118 SampleInterval, int16, us
#include "trace/SegyTrace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "format/Truncate.h"
#include "trace/Fft.h"

void CSegyTrace::Scale(int b) {
    if (b == 0 || nSamples == 0) return;
    // Multiplying by 2^-b is exact, so any exponent is accepted. Beyond
    // +-2200 every finite sample ends up 0 or infinite anyway; clamping keeps
    // -b defined for INT_MIN.
    b = std::clamp(b, -4096, 4096);
    double* d = data.get();
    if (b >= -1022 && b <= 1022) {
        // 2^-b is a normal double: one correctly rounded multiply equals ldexp.
        const double f = std::ldexp(1.0, -b);
        for (uint32_t i = 0; i < nSamples; ++i) d[i] *= f;
    } else {
        for (uint32_t i = 0; i < nSamples; ++i) d[i] = std::ldexp(d[i], -b);
    }
}

void CSegyTrace::Pad(int PreN, int PostN) {
    // Negative padding would cut into the samples; it is not a padding.
    if (PreN < 0 || PostN < 0 || header == nullptr) return;
    // Below 2^33, so exact in 64 bits; NewSamples refuses a result past
    // kMaxArrayLength before anything changes.
    const uint64_t m = uint64_t{nSamples} + static_cast<uint64_t>(PreN) + static_cast<uint64_t>(PostN);
    segy::SampleArray padded = NewSamples(m);
    std::fill_n(padded.get(), PreN, 0.0);
    if (nSamples > 0) std::copy_n(data.get(), nSamples, padded.get() + PreN);
    std::fill_n(padded.get() + PreN + nSamples, PostN, 0.0);
    nSamples = static_cast<uint32_t>(m);
    data = std::move(padded);
    header->SampleCount = static_cast<uint16_t>(m); // low 16 bits

    // Move the delay back by the duration of the PreN new samples so the old
    // first sample keeps its time (to the whole millisecond, truncated).
    const int32_t s = header->SampleInterval;
    if (s != 0) {
        // s x PreN is a 32-bit product; wrap it as such rather than overflow.
        const auto prod = static_cast<int32_t>(static_cast<int64_t>(s) * PreN);
        const double delay = header->DelayRecordingTime - prod / 1000.0;
        header->DelayRecordingTime = static_cast<int16_t>(segy::SaturatingTruncInt32(delay));
    }
}

void CSegyTrace::Decimate(int n) {
    if (n < 2) return;
    const uint32_t m = nSamples / static_cast<uint32_t>(n);
    double* d = data.get();
    // No anti-alias filter: plain subsampling, in place, ascending.
    for (uint32_t i = 1; i < m; ++i) d[i] = d[static_cast<uint64_t>(i) * static_cast<uint32_t>(n)];
    nSamples = m;
    if (header == nullptr) return;
    header->SampleCount = static_cast<uint16_t>(m);
    // Low 16 bits of the 32-bit product interval x n.
    header->SampleInterval = static_cast<int16_t>(static_cast<int64_t>(header->SampleInterval) * n);
}

bool CSegyTrace::ReSample(double NewInterval) {
    if (header == nullptr) return false;
    const uint32_t N = SampleCount();
    // Nothing to do for an empty trace, a non-positive (or NaN) interval on
    // either side, or a new count below one sample.
    if (N == 0 || header->SampleInterval <= 0 || !(NewInterval > 0.0)) return false;
    const double r = header->SampleInterval / NewInterval;
    const double nr = N * r;
    if (!(nr >= 1.0)) return false;
    // Checked on the double, before it is truncated to 32 bits (infinity
    // included).
    if (!(nr < static_cast<double>(kMaxArrayLength + 1))) {
        throw segy::RangeError("resampling " + std::to_string(N) + " samples would give more than " +
                               std::to_string(kMaxArrayLength));
    }
    const auto M = static_cast<uint32_t>(nr); // N x r truncated toward zero

    // The plans first: a plan GSL cannot make stops the resampling before
    // any work, the trace untouched. Both transforms run on work arrays, so
    // a refusal of either leaves the samples as they are too.
    namespace fft = segy::detail;
    const segy::RealWorkspacePtr forwardWork = fft::NewRealWorkspace(N);
    const segy::RealWavetablePtr forward = fft::NewRealWavetable(N);
    if (!forwardWork || !forward) return FftFailed(fft::PlanFailure(N));
    const segy::RealWorkspacePtr inverseWork = fft::NewRealWorkspace(M);
    const segy::HalfcomplexWavetablePtr inverse = fft::NewHalfcomplexWavetable(M);
    if (!inverseWork || !inverse) return FftFailed(fft::PlanFailure(M));

    // Work array A: the first N samples; a header count above nSamples reads
    // zeros past the end, as indexing does.
    segy::SampleArray a = NewSamples(N);
    const uint32_t have = std::min(N, nSamples);
    if (have > 0) std::copy_n(data.get(), have, a.get());
    std::fill(a.get() + have, a.get() + N, 0.0);
    const int status = fft::RealTransform(a.get(), N, forward.get(), forwardWork.get());
    if (status != GSL_SUCCESS) return FftFailed(status);

    // Keep the half-complex coefficients below the new Nyquist frequency, or
    // extend with zeros. The forward transform is unscaled and the inverse
    // divides by M, so the coefficients are scaled by M / N to keep the
    // amplitude: a constant trace stays the same constant.
    segy::SampleArray b = NewSamples(M);
    const uint32_t kept = std::min(N, M);
    const double scale = static_cast<double>(M) / static_cast<double>(N);
    for (uint32_t i = 0; i < kept; ++i) b[i] = a[i] * scale;
    std::fill(b.get() + kept, b.get() + M, 0.0);
    // At the cut one real part changes role: a Nyquist term (even length,
    // last element) counts once in the inverse, every other bin twice.
    if (M < N && M % 2 == 0) b[M - 1] *= 2.0; // a bin of N becomes the Nyquist term of M
    if (N < M && N % 2 == 0) b[N - 1] *= 0.5; // the Nyquist term of N becomes a bin of M
    a.reset();
    const int back = fft::HalfcomplexInverse(b.get(), M, inverse.get(), inverseWork.get());
    if (back != GSL_SUCCESS) return FftFailed(back);

    // The header and then the arrays; should ReAllocate fail to allocate, the
    // header goes back to what it was (the trace is then left without
    // samples, as ReAllocate leaves it).
    const int16_t oldInterval = header->SampleInterval;
    const uint16_t oldCount = header->SampleCount;
    header->SampleInterval = static_cast<int16_t>(segy::SaturatingTruncInt32(NewInterval));
    header->SampleCount = static_cast<uint16_t>(M); // bytes 115-116, low 16 bits
    try {
        ReAllocate();
    } catch (...) {
        header->SampleInterval = oldInterval;
        header->SampleCount = oldCount;
        throw;
    }
    if (nSamples != M) {
        // ReAllocate keeps the arrays when allocatedSamples already equals the
        // header count, and the header holds only the low 16 bits of M; in
        // either case the array may be too short for M samples.
        nSamples = M;
        data = std::move(b);
        return true;
    }
    std::copy_n(b.get(), M, data.get());
    return true;
}

void CSegyTrace::LoadTo(double* d) const {
    if (nSamples > 0) std::copy_n(data.get(), nSamples, d);
}

void CSegyTrace::LoadTo(int32_t* d) const {
    // NaN becomes 0 and magnitudes beyond the int32 range saturate.
    for (uint32_t i = 0; i < nSamples; ++i) d[i] = segy::SaturatingTruncInt32(data[i]);
}

void CSegyTrace::LoadTo(int16_t* d) const {
    // Low 16 bits of the (saturated) 32-bit value: 40000.7 gives -25536.
    for (uint32_t i = 0; i < nSamples; ++i) d[i] = static_cast<int16_t>(segy::SaturatingTruncInt32(data[i]));
}

void CSegyTrace::LoadFrom(const double* d) {
    if (nSamples > 0) std::copy_n(d, nSamples, data.get());
}

void CSegyTrace::LoadFrom(const int32_t* d) {
    for (uint32_t i = 0; i < nSamples; ++i) data[i] = d[i];
}

void CSegyTrace::LoadFrom(const int16_t* d) {
    for (uint32_t i = 0; i < nSamples; ++i) data[i] = d[i];
}

void CSegyTrace::Histogram(int* hist, int n0) {
    if (hist == nullptr) return;
    // Octave classes: counter k holds magnitudes v with 2^(k-1) <= v < 2^k
    // after truncation, counter 0 the magnitudes below 1. A negative n0,
    // taken as unsigned, starts past the end.
    for (uint32_t i = static_cast<uint32_t>(n0); i < nSamples; ++i) {
        const double a = std::fabs(data[i]);
        if (!(a < 2147483648.0)) continue; // NaN or beyond counter 31: not binned
        ++hist[std::bit_width(static_cast<uint32_t>(a))];
    }
}

void CSegyTrace::StackHistogram(int* hist, int n, double max) {
    // A zero full scale bins nothing (x / 0 is infinite or NaN).
    if (hist == nullptr || n < 1 || max == 0.0) return;
    const double scale = n - 1;
    for (uint32_t i = 0; i < nSamples; ++i) {
        const double q = std::fabs(data[i] / max) * scale;
        // k = trunc(q) lies in 0..n-1 exactly when q < n; NaN (0/0, NaN
        // samples) and magnitudes above max are not binned.
        if (!(q < static_cast<double>(n))) continue;
        ++hist[static_cast<int>(q)];
    }
}

double CSegyTrace::Percentile(int* hist, int n, double max, double percentile) {
    // With fewer than two counters there is no counter width: the full scale
    // is the only bound to give.
    if (hist == nullptr || n < 2) return max;
    double total = 0.0;
    for (int j = 0; j < n; ++j) total += hist[j];
    const double target = total * percentile;
    int k = n - 1;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        sum += hist[j];
        if (sum > target) {
            k = j;
            break;
        }
    }
    if (k == 0) k = 1;
    return k * max / (n - 1);
}

double CSegyTrace::GetMinDerivative() {
    double best = kNoStep;
    if (nSamples < 2) return best;
    const double* d = data.get();
    double previous = d[0];
    for (uint32_t i = 1; i < nSamples; ++i) {
        const double step = std::fabs(d[i] - previous);
        // Small steps count as no change; NaN fails both tests.
        if (step > kNoChange && step < best) best = step;
        previous = d[i];
    }
    return best;
}
