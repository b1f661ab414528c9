// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/SegyTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

CSegyTrace::CSegyTrace() { zero_class(); }

CSegyTrace::CSegyTrace(SegyHeaderType* head) {
    zero_class();
    header = head;
}

CSegyTrace::CSegyTrace(int samples) {
    zero_class();
    nSamples = static_cast<uint32_t>(samples);
    Allocate();
}

CSegyTrace::~CSegyTrace() { Delete(); }

segy::SampleArray CSegyTrace::NewSamples(uint64_t n) {
    if (n > kMaxArrayLength) {
        throw segy::RangeError("an array of " + std::to_string(n) + " samples: a trace holds at most " +
                               std::to_string(kMaxArrayLength));
    }
    // Sample and gain arrays are not cleared: every caller fills them.
    return std::make_unique_for_overwrite<double[]>(static_cast<size_t>(n));
}

CSegyTrace::Storage CSegyTrace::NewStorage(uint32_t n) {
    Storage s;
    s.samples = NewSamples(uint64_t{n} + 2);
    s.gains = NewSamples(uint64_t{n} + 2);
    s.header = std::make_unique<SegyHeaderType>();    // all 240 bytes zero
    s.header->SampleCount = static_cast<uint16_t>(n); // bytes 115-116, low 16 bits
    return s;
}

void CSegyTrace::Install(Storage s, uint32_t n) noexcept {
    // Storage this trace already owns is released here; a borrowed header
    // record is simply let go (it is not ours to release).
    ownedHeader = std::move(s.header);
    header = ownedHeader.get();
    data = std::move(s.samples);
    filterResponse = std::move(s.gains);
    nSamples = n;
    filterLength = static_cast<int32_t>(n);
    bAllocated = true;
}

bool CSegyTrace::FftFailed(int status) {
    if (fftError == 0) fftError = status;
    return false;
}

void CSegyTrace::ReleaseFft() {
    realWavetable.reset();
    fftWorkspace.reset();
    halfcomplexWavetable.reset();
}

void CSegyTrace::zero_class() {
    bAllocated = false;
    nSamples = 0;
    data.reset();
    filterResponse.reset();
    filterLength = 0;
    ReleaseFft();
    bFilter = false;
    bEnvelope = false;
    fftError = 0;
}

void CSegyTrace::Allocate() { Install(NewStorage(nSamples), nSamples); }

void CSegyTrace::ReAllocate() { ReAllocate(header->SampleCount); }

void CSegyTrace::ReAllocate(uint32_t h) {
    if (allocatedSamples >= 0 && static_cast<uint32_t>(allocatedSamples) == h)
        return; // same length: arrays and FFT plans stay
    // The old arrays go first, so that reading a file never holds two
    // traces' arrays at once. Should the new ones not be had, the trace is
    // left without samples, and the next ReAllocate tries again.
    data.reset();
    filterResponse.reset();
    ReleaseFft();
    nSamples = 0;
    filterLength = 0;
    allocatedSamples = -1;
    data = NewSamples(uint64_t{h} + 2);
    filterResponse = NewSamples(uint64_t{h} + 2);
    nSamples = h;
    filterLength = h;
    bAllocated = true;
    allocatedSamples = static_cast<int32_t>(h);
}

void CSegyTrace::Delete() {
    if (bAllocated) {
        data.reset();
        if (ownedHeader) ownedHeader.reset();
        filterResponse.reset();
        ReleaseFft();
        header = nullptr;
    }
    bAllocated = false;
}

void CSegyTrace::ResetSamples(int samples) {
    const auto n = static_cast<uint32_t>(samples);
    Storage s = NewStorage(n);
    Delete();
    Install(std::move(s), n);
}

void CSegyTrace::SetN(unsigned n) {
    if (header == nullptr) {
        Install(NewStorage(n), n);
        return;
    }
    segy::SampleArray samples = NewSamples(n);
    data = std::move(samples);
    nSamples = n;
    header->SampleCount = static_cast<uint16_t>(n); // bytes 115-116, low 16 bits
    bAllocated = true;
}

CSegyTrace& CSegyTrace::operator=(const CSegyTrace& SegyIn) {
    if (this == &SegyIn || nSamples != SegyIn.nSamples) return *this;
    if (header != nullptr && SegyIn.header != nullptr) {
        std::memcpy(header, SegyIn.header, sizeof(SegyHeaderType));
    }
    if (nSamples > 0) std::copy_n(SegyIn.data.get(), nSamples, data.get());
    return *this;
}

namespace {

using V4d = double __attribute__((vector_size(32)));
using V4u = uint64_t __attribute__((vector_size(32)));

// Largest |d[i]|, starting from 0.0 and taking only strictly larger
// magnitudes, so NaN samples are passed over. Partial maxima per lane combine
// to the same value as one running maximum.
__attribute__((target_clones("avx2", "default"))) double PeakMagnitude(const double* d, uint32_t n) {
    V4d m0 = {}, m1 = {};
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        V4d a0, a1;
        std::memcpy(&a0, d + i, sizeof a0);
        std::memcpy(&a1, d + i + 4, sizeof a1);
        a0 = reinterpret_cast<V4d>(reinterpret_cast<V4u>(a0) & 0x7fffffffffffffffULL); // |x|
        a1 = reinterpret_cast<V4d>(reinterpret_cast<V4u>(a1) & 0x7fffffffffffffffULL);
        m0 = a0 > m0 ? a0 : m0;
        m1 = a1 > m1 ? a1 : m1;
    }
    m0 = m1 > m0 ? m1 : m0;
    double m = 0.0;
    for (int l = 0; l < 4; ++l) m = m0[l] > m ? m0[l] : m;
    for (; i < n; ++i) {
        const double a = std::fabs(d[i]);
        m = a > m ? a : m;
    }
    return m;
}

// The figures kernel. Each figure is a maximum or a minimum over a set of
// values that holds no NaN once the tests have run, so the order of
// comparison cannot change it: the samples are taken in vectors of L
// doubles, with four independent accumulators of each kind so that the max
// and min chains (a few cycles of latency each) do not hold up the loop.
// max(a, m) is a > m ? a : m and min(t, b) is t < b ? t : b, lane by lane: a
// NaN in the first operand gives the second, as in the reference.
constexpr int kAccumulators = 4;

// The reference, one sample at a time from index i on (also the tail of the
// vector loops).
void FiguresScalar(const double* d, uint32_t i, uint32_t n, double& peak, double& step) {
    for (; i < n; ++i) {
        const double a = std::fabs(d[i]);
        peak = a > peak ? a : peak;
        const double s = std::fabs(d[i] - d[i - 1]);
        if (s > CSegyTrace::kNoChange && s < step) step = s; // NaN fails both tests
    }
}

// Vectors of L samples from index i on; returns the first index left for
// the reference.
using V2d = double __attribute__((vector_size(16)));
using V2u = uint64_t __attribute__((vector_size(16)));

template <typename V, typename U>
[[gnu::always_inline]] inline uint32_t FiguresVector(const double* d, uint32_t i, uint32_t n, double& peak,
                                                     double& step) {
    constexpr int L = sizeof(V) / sizeof(double);
    V m[kAccumulators], b[kAccumulators];
    for (int j = 0; j < kAccumulators; ++j) {
        m[j] = V{} + 0.0;
        b[j] = V{} + CSegyTrace::kNoStep;
    }
    const V noChange = V{} + CSegyTrace::kNoChange;
    const V none = V{} + CSegyTrace::kNoStep;
    for (; i + L * kAccumulators <= n; i += L * kAccumulators) {
        for (int j = 0; j < kAccumulators; ++j) {
            V x, before;
            std::memcpy(&x, d + i + L * j, sizeof x);
            std::memcpy(&before, d + i + L * j - 1, sizeof before);
            const V a = reinterpret_cast<V>(reinterpret_cast<U>(x) & 0x7fffffffffffffffULL); // |x|
            m[j] = a > m[j] ? a : m[j];
            const V s = reinterpret_cast<V>(reinterpret_cast<U>(x - before) & 0x7fffffffffffffffULL);
            const V t = s > noChange ? s : none; // NaN: no step
            b[j] = t < b[j] ? t : b[j];
        }
    }
    for (int j = 0; j < kAccumulators; ++j) {
        for (int k = 0; k < L; ++k) {
            peak = m[j][k] > peak ? m[j][k] : peak;
            step = b[j][k] < step ? b[j][k] : step;
        }
    }
    return i;
}

__attribute__((target_clones("avx2", "default"))) void FiguresOf(const double* d, uint32_t n, double& peak,
                                                                 double& step, int lanes) {
    const double a0 = std::fabs(d[0]);
    peak = a0 > 0.0 ? a0 : 0.0;
    uint32_t i = 1; // steps end at samples 1 .. n-1
    if (lanes == 2) i = FiguresVector<V2d, V2u>(d, i, n, peak, step);
    if (lanes == 0 || lanes >= 4) i = FiguresVector<V4d, V4u>(d, i, n, peak, step);
    FiguresScalar(d, i, n, peak, step);
}

} // namespace

double CSegyTrace::GetMaxValue() const { return nSamples == 0 ? 0.0 : PeakMagnitude(data.get(), nSamples); }

void CSegyTrace::Figures(const double* d, uint32_t n, double& peak, double& step, int lanes) {
    peak = 0.0;
    step = kNoStep;
    if (d == nullptr || n == 0) return;
    FiguresOf(d, n, peak, step, lanes);
}
