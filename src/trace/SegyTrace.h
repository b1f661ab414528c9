// One seismic trace in memory: its 240-byte trace header (host byte order)
// and its samples as 64-bit floats, plus the per-trace FFT filter state.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include <gsl/gsl_fft_halfcomplex.h>
#include <gsl/gsl_fft_real.h>

#include "format/SegyLayout.h"

namespace segy_detail {
struct RealWavetableFree {
    void operator()(gsl_fft_real_wavetable* p) const { gsl_fft_real_wavetable_free(p); }
};
struct HalfcomplexWavetableFree {
    void operator()(gsl_fft_halfcomplex_wavetable* p) const { gsl_fft_halfcomplex_wavetable_free(p); }
};
struct RealWorkspaceFree {
    void operator()(gsl_fft_real_workspace* p) const { gsl_fft_real_workspace_free(p); }
};
} // namespace segy_detail

using RealWavetablePtr = std::unique_ptr<gsl_fft_real_wavetable, segy_detail::RealWavetableFree>;
using HalfcomplexWavetablePtr = std::unique_ptr<gsl_fft_halfcomplex_wavetable, segy_detail::HalfcomplexWavetableFree>;
using RealWorkspacePtr = std::unique_ptr<gsl_fft_real_workspace, segy_detail::RealWorkspaceFree>;
using SampleArray = std::unique_ptr<double[]>;

class CSegyTrace {
public:
    CSegyTrace();
    explicit CSegyTrace(SegyHeaderType* head); // borrows the caller's record
    explicit CSegyTrace(int samples);
    virtual ~CSegyTrace();

    CSegyTrace(const CSegyTrace&) = delete;
    CSegyTrace& operator=(const CSegyTrace& SegyIn); // copies header and samples when counts agree

    // --- record ---
    void zero_class();
    void Allocate();
    void ReAllocate();
    void Delete();
    void ResetSamples(int samples);
    void SetN(unsigned n);

    // Index at or past nSamples reads 0.0 and a store there is discarded.
    double& operator[](unsigned i) {
        if (i < nSamples) return data[i];
        scratch = 0.0;
        return scratch;
    }
    const double& operator[](unsigned i) const {
        if (i < nSamples) return data[i];
        scratch = 0.0;
        return scratch;
    }

    uint32_t GetSamples() const { return nSamples; }
    double GetDelay() const { return static_cast<double>(header->DelayRecordingTime); }
    double GetMaxValue() const;
    // The two figures of a trace that the pre-scan keeps, in one pass over
    // d[0..n): the peak magnitude (GetMaxValue: the largest |x|, from 0, NaN
    // passed over) and the smallest step between neighbouring samples larger
    // than kNoChange (GetMinDerivative; kNoStep when there is none). `lanes`
    // picks the path: 1 the sample-by-sample reference, 2 or 4 vectors of
    // that many doubles, 0 the widest (4; one AVX2 register where the
    // processor has it).
    static void Figures(const double* d, uint32_t n, double& peak, double& step, int lanes = 0);
    static constexpr double kNoChange = 1e-8; // steps of this or less are no change
    static constexpr double kNoStep = 9.9e30; // the smallest step when there is none

    void SaveTime(tm* tm);
    void SaveTime(const time_t* t);
    int64_t* ReadTime();

    // --- byte order ---
    static uint16_t Swap(uint16_t v);
    static int16_t Swap(int16_t v);
    static int32_t Swap(int32_t v);
    static uint32_t Swap(uint32_t v);
    static void SwapN(int16_t* a, int n);
    static void SwapN(uint16_t* a, int n);
    static void SwapN(int32_t* a, int n);
    static void SwapN(uint32_t* a, int n);
    static void SwapN(float* a, int n);
    void SwapHeader();

    // --- sample operations ---
    void Scale(int b);
    void Pad(int PreN, int PostN);
    void Decimate(int n);
    void ReSample(double NewInterval);
    void LoadTo(double* d) const;
    void LoadTo(int32_t* d) const;
    void LoadTo(int16_t* d) const;
    void LoadFrom(const double* d);
    void LoadFrom(const int32_t* d);
    void LoadFrom(const int16_t* d);
    void Histogram(int* hist, int n0);
    void StackHistogram(int* hist, int n, double max);
    double Percentile(int* hist, int n, double max, double percentile);
    double GetMinDerivative();

    // --- filters ---
    void IirFilter(double* InData, int n, double low, double high);
    void FFTFilter(double* InData, int n, double low, double high, double taper);
    void SetFilter(double low_frequency, double high_frequency, double taper_frequency);
    void SetFilterStorage();
    void SetFilterValues(int i, double amp);
    void InitializeFilter();

    // --- envelope ---
    void Envelope(double p);
    void SetEnvelope(bool b) { bEnvelope = b; }

    // --- side-scan ---
    bool FlipSidescan(CSegyTrace& port, CSegyTrace& stbd);
    void SideScanShift(bool bBoth);

    // Fields, in the record's order.
    SegyHeaderType* header = nullptr;
    int64_t traceTime = 0;
    SampleArray data;
    bool bEnvelope = false;
    double filterHigh = 0.0;
    double filterLow = 0.0;
    double filterTaper = 0.0;
    bool bFilter = false;
    int32_t allocatedSamples = -1;
    uint32_t nSamples = 0;
    bool bAllocated = false;
    RealWavetablePtr realWavetable;
    HalfcomplexWavetablePtr halfcomplexWavetable;
    RealWorkspacePtr fftWorkspace;
    SampleArray filterResponse;
    int32_t filterLength = 0;

private:
    // Makes a new, uncleared array of n doubles; a size whose byte count does
    // not fit in 32 bits is an out-of-memory error.
    static SampleArray NewSamples(uint64_t n);
    void ReleaseFft();

    // The header record when the trace made it itself. A borrowed record is
    // never held here, so no operation of the trace can release it.
    std::unique_ptr<SegyHeaderType> ownedHeader;
    mutable double scratch = 0.0; // target of out-of-range indexing
};
