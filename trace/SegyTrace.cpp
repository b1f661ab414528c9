#include "trace/SegyTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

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

SampleArray CSegyTrace::NewSamples(uint64_t n) {
    if (n > std::numeric_limits<uint32_t>::max() / sizeof(double)) throw std::bad_alloc();
    // Sample and gain arrays are not cleared: every caller fills them.
    return std::make_unique_for_overwrite<double[]>(static_cast<size_t>(n));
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
}

void CSegyTrace::Allocate() {
    // Storage this trace already owns is released first; a borrowed header
    // record is simply let go (it is not ours to release).
    data.reset();
    filterResponse.reset();
    ownedHeader = std::make_unique<SegyHeaderType>(); // all 240 bytes zero
    header = ownedHeader.get();
    header->SampleCount = static_cast<uint16_t>(nSamples); // low 16 bits
    filterLength = static_cast<int32_t>(nSamples);
    filterResponse = NewSamples(uint64_t{nSamples} + 2);
    data = NewSamples(uint64_t{nSamples} + 2);
    bAllocated = true;
}

void CSegyTrace::ReAllocate() {
    const uint16_t h = header->SampleCount;
    if (allocatedSamples == h) return; // same length: arrays and FFT plans stay
    data.reset();
    ReleaseFft();
    filterResponse.reset();
    nSamples = h;
    filterLength = h;
    filterResponse = NewSamples(uint64_t{h} + 2);
    data = NewSamples(uint64_t{h} + 2);
    bAllocated = true;
    allocatedSamples = h;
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
    Delete();
    nSamples = static_cast<uint32_t>(samples);
    Allocate();
}

void CSegyTrace::SetN(unsigned n) {
    data.reset();
    nSamples = n;
    if (header == nullptr) {
        Allocate();
        return;
    }
    header->SampleCount = static_cast<uint16_t>(n); // low 16 bits
    data = NewSamples(n);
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

double CSegyTrace::GetMaxValue() const {
    // Largest |sample|, starting from 0.0 and taking only strictly larger
    // magnitudes, so NaN samples are passed over. The four partial maxima
    // combine to the same value as one running maximum.
    const double* d = data.get();
    const uint32_t n = nSamples;
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const double a0 = std::fabs(d[i]), a1 = std::fabs(d[i + 1]);
        const double a2 = std::fabs(d[i + 2]), a3 = std::fabs(d[i + 3]);
        m0 = a0 > m0 ? a0 : m0;
        m1 = a1 > m1 ? a1 : m1;
        m2 = a2 > m2 ? a2 : m2;
        m3 = a3 > m3 ? a3 : m3;
    }
    for (; i < n; ++i) {
        const double a = std::fabs(d[i]);
        m0 = a > m0 ? a : m0;
    }
    m0 = m1 > m0 ? m1 : m0;
    m0 = m2 > m0 ? m2 : m0;
    m0 = m3 > m0 ? m3 : m0;
    return m0;
}
