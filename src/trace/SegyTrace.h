// SPDX-License-Identifier: GPL-3.0-or-later
// One seismic trace in memory: its 240-byte trace header (host byte order)
// and its samples as 64-bit floats, plus the per-trace FFT filter state.
//
// How a trace reports what went wrong (nothing here logs, and nothing
// aborts the process):
//
// - A length that no trace array can have throws segy::RangeError, a
//   std::length_error: more than kMaxArrayLength = 536870911 doubles, the
//   most whose byte count fits in 32 bits. Allocate (and so the count
//   constructor, ResetSamples and SetN without a header) and the gain array
//   of SetFilterStorage keep two spare values past the samples, so they
//   refuse counts above 536870909; SetN with a header, Pad and ReSample
//   refuse results above 536870911. A negative count passed as int is taken
//   as unsigned, and so refused too.
// - Memory the heap cannot give throws std::bad_alloc. It is the only other
//   exception a trace throws.
// - After either exception the samples, the arrays, the header and the FFT
//   storage are as they were before the call: every length is checked and
//   every new array made before anything is released or written. FFTFilter
//   alone has recorded its corners in header bytes 149-156 by then, as it
//   does whether it filters or not. The exception is a re-size by
//   ReAllocate (and so by ReSample): it releases the old arrays first, so
//   that reading a file never holds two traces' arrays at once, and when the
//   new ones cannot be had it throws std::bad_alloc with the trace holding
//   no samples (nSamples 0), for the next ReAllocate to size again.
// - The FFT library (GSL) calls its error handler on a failure, and the
//   default handler aborts. The trace layer switches that handler off, for
//   the whole process and once, before its first FFT call (every GSL call
//   goes through trace/Fft.h), and checks every status and every plan GSL
//   makes. When GSL refuses (in practice: memory for a plan), SetFilter,
//   SetFilterStorage, FFTFilter and ReSample return false, leave the
//   samples, the header (FFTFilter's corners aside) and the FFT storage as
//   they were, and keep the GSL status code in fftError (gsl_strerror names
//   it). fftError holds the first failure until zero_class or the caller
//   sets it back to 0, so one look after many traces tells whether any
//   failed.
// - Inputs that define no operation are not errors: the operation leaves
//   the samples as they are and, where it returns bool (FlipSidescan,
//   FFTFilter, ReSample, SetFilter, SetFilterStorage), returns false with
//   fftError untouched. true always means the operation was done.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>

#include <gsl/gsl_fft_halfcomplex.h>
#include <gsl/gsl_fft_real.h>

#include "format/SegyLayout.h"

namespace segy {

// A sample count or array length beyond what a trace can hold (see above).
class RangeError : public std::length_error {
public:
    using std::length_error::length_error;
};

} // namespace segy

namespace segy::detail {
struct RealWavetableFree {
    void operator()(gsl_fft_real_wavetable* p) const { gsl_fft_real_wavetable_free(p); }
};
struct HalfcomplexWavetableFree {
    void operator()(gsl_fft_halfcomplex_wavetable* p) const { gsl_fft_halfcomplex_wavetable_free(p); }
};
struct RealWorkspaceFree {
    void operator()(gsl_fft_real_workspace* p) const { gsl_fft_real_workspace_free(p); }
};
} // namespace segy::detail

namespace segy {
// The trace's FFT plans and sample arrays, each released with its owner.
using RealWavetablePtr = std::unique_ptr<gsl_fft_real_wavetable, detail::RealWavetableFree>;
using HalfcomplexWavetablePtr = std::unique_ptr<gsl_fft_halfcomplex_wavetable, detail::HalfcomplexWavetableFree>;
using RealWorkspacePtr = std::unique_ptr<gsl_fft_real_workspace, detail::RealWorkspaceFree>;
using SampleArray = std::unique_ptr<double[]>;
} // namespace segy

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
    // As ReAllocate, for n samples rather than the header's count: a
    // revision 2 trace may hold more than bytes 115-116 can count.
    void ReAllocate(uint32_t n);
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
    // The trace's sample count: bytes 115-116 of the header; but for a trace
    // that holds more than 65535 samples (revision 2, extended counts) the
    // count it holds, since those 16 bits can only hold 0 or its low bits.
    uint32_t SampleCount() const { return nSamples > 0xFFFFu || header == nullptr ? nSamples : header->SampleCount; }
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
    // The longest array of doubles a trace makes: 8 x 536870911 bytes is the
    // largest byte count below 2^32.
    static constexpr uint64_t kMaxArrayLength = 0xFFFFFFFFu / sizeof(double);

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
    // Band-limited resampling to NewInterval us through the FFT: false when
    // there was nothing to resample (no header, no samples, an interval not
    // above 0, a result below one sample) or GSL refused.
    bool ReSample(double NewInterval);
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
    // Filters InData[0..n), or the trace's own samples when InData is null:
    // true when it did. False without a header, or without plans and gains
    // for that count (see SetFilterStorage), or when GSL refused.
    bool FFTFilter(double* InData, int n, double low, double high, double taper);
    bool SetFilter(double low_frequency, double high_frequency, double taper_frequency);
    // Builds the plans and gains for nSamples points: true when built. False
    // for a taper of -0.9 or less (no FFT filter), a trace without header or
    // samples, or when GSL refused.
    bool SetFilterStorage();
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
    segy::SampleArray data;
    bool bEnvelope = false;
    double filterHigh = 0.0;
    double filterLow = 0.0;
    double filterTaper = 0.0;
    bool bFilter = false;
    int32_t allocatedSamples = -1;
    uint32_t nSamples = 0;
    bool bAllocated = false;
    segy::RealWavetablePtr realWavetable;
    segy::HalfcomplexWavetablePtr halfcomplexWavetable;
    segy::RealWorkspacePtr fftWorkspace;
    segy::SampleArray filterResponse;
    int32_t filterLength = 0;
    // 0 (GSL_SUCCESS), or the GSL status code of the first FFT failure since
    // zero_class or since the caller set it back to 0 (see above).
    int fftError = 0;

private:
    // Makes a new, uncleared array of n doubles; more than kMaxArrayLength is
    // a segy::RangeError.
    static segy::SampleArray NewSamples(uint64_t n);
    // What Allocate installs for n samples: a header record (all zero but the
    // count) and sample and gain arrays of n + 2 values. Made whole before
    // Install releases anything, so a failure leaves the trace as it was.
    struct Storage {
        std::unique_ptr<SegyHeaderType> header;
        segy::SampleArray samples;
        segy::SampleArray gains;
    };
    static Storage NewStorage(uint32_t n);
    void Install(Storage s, uint32_t n) noexcept;
    void ReleaseFft();
    // Records a GSL status in fftError (the first one is kept); returns false
    // for the operation to pass on.
    bool FftFailed(int status);

    // The header record when the trace made it itself. A borrowed record is
    // never held here, so no operation of the trace can release it.
    std::unique_ptr<SegyHeaderType> ownedHeader;
    mutable double scratch = 0.0; // target of out-of-range indexing
};
