// SPDX-License-Identifier: GPL-3.0-or-later
// Band-pass filters of a trace: a recursive second-order filter (first-order
// high-pass times first-order low-pass, bilinear transform with prewarping)
// and an FFT filter with linear tapers whose GSL plans and gains live in the
// trace record and are reused for every trace of the same length.
//
// The sample interval comes from trace header bytes 117-118 (int16, us), so
// fs = 1e6 / dt Hz. Corner frequencies go to bytes 149-156 when the trace's
// own samples are filtered.
#include "trace/SegyTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "format/Truncate.h"
#include "trace/Fft.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Sampling frequency in Hz from the header's interval in microseconds. A zero
// interval gives an infinite rate (every corner is then 0 bins from 0 Hz).
double SamplingFrequency(const SegyHeaderType& h) {
    if (h.SampleInterval == 0) return std::numeric_limits<double>::infinity();
    return 1000000.0 / h.SampleInterval;
}

// A header field of 16 bits holds the low 16 bits of the truncated value.
int16_t HeaderValue(double v) { return static_cast<int16_t>(segy::SaturatingTruncInt32(v)); }

} // namespace

void CSegyTrace::IirFilter(double* InData, int n, double low, double high) {
    if (header == nullptr) return;
    const double fs = SamplingFrequency(*header);
    const double fN = fs * 0.5;
    if (high > fN) high = fN;
    if (low < 0) low = 0;

    const double tl = std::tan(kPi * low / fs);
    const double th = std::tan(kPi * high / fs);
    const double D = (1 + tl) * (1 + th);
    const double K = th / D;
    const double B1 = ((1 - th) * (1 + tl) + (1 - tl) * (1 + th)) / D;
    const double B2 = (1 - tl) * (1 - th) / D;

    double* x = InData;
    uint32_t count = 0;
    if (InData == nullptr) {
        x = data.get();
        // The header's count, but never past the samples the trace holds.
        count = std::min<uint32_t>(SampleCount(), nSamples);
        header->LowCutFrequency = HeaderValue(low); // 149-150
        header->LowCutSlope = HeaderValue(high);    // 153-154: high side corner
    } else {
        count = n > 0 ? static_cast<uint32_t>(n) : 0;
    }

    // y[i] = K (x[i] - x[i-2]) + B1 y[i-1] - B2 y[i-2], everything before
    // index 0 being 0. One and zero samples are simply the first steps.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        const double xi = x[i];
        const double yi = K * (xi - x2) + B1 * y1 - B2 * y2;
        x2 = x1;
        x1 = xi;
        y2 = y1;
        y1 = yi;
        x[i] = yi;
    }
}

bool CSegyTrace::FFTFilter(double* InData, int n, double low, double high, double taper) {
    if (header == nullptr) return false;
    const double fN = SamplingFrequency(*header) * 0.5;
    if (high > fN) high = fN;
    if (low < 0) low = 0;

    double* x = InData;
    int64_t count = n;
    if (InData == nullptr) {
        x = data.get();
        count = SampleCount();
        header->LowCutFrequency = HeaderValue(low);    // 149-150
        header->HighCutFrequency = HeaderValue(taper); // 151-152: low side taper
        header->LowCutSlope = HeaderValue(high);       // 153-154: high side corner
        header->HighCutSlope = HeaderValue(taper);     // 155-156: high side taper
    }

    if (!fftWorkspace) {
        filterLow = low;
        filterHigh = high;
        filterTaper = taper;
        bFilter = true;
        SetFilterStorage(); // what it could not build is refused below
    }

    // Without storage, or when the count is not the length the plans and
    // gains were made for, there is no defined filter: leave the samples.
    if (x == nullptr || count < 1 || count != nSamples || !fftWorkspace || !realWavetable || !halfcomplexWavetable ||
        !filterResponse || filterLength < count) {
        return false;
    }
    const auto len = static_cast<size_t>(count);
    if (fftWorkspace->n != len || realWavetable->n != len || halfcomplexWavetable->n != len) return false;

    // GSL refuses a transform only for its length or its plans, before it
    // touches x, and those were checked above. The statuses are checked all
    // the same; only a refusal of the inverse could leave x changed (holding
    // the filtered spectrum), and the checks above rule that out.
    const int status = segy::detail::RealTransform(x, len, realWavetable.get(), fftWorkspace.get());
    if (status != GSL_SUCCESS) return FftFailed(status);
    const double* g = filterResponse.get();
    for (size_t i = 0; i < len; ++i) x[i] *= g[i];
    const int back = segy::detail::HalfcomplexInverse(x, len, halfcomplexWavetable.get(), fftWorkspace.get());
    if (back != GSL_SUCCESS) return FftFailed(back);
    return true;
}

bool CSegyTrace::SetFilter(double low_frequency, double high_frequency, double taper_frequency) {
    filterLow = low_frequency;
    filterHigh = high_frequency;
    filterTaper = taper_frequency;
    bFilter = true;
    return SetFilterStorage();
}

bool CSegyTrace::SetFilterStorage() {
    // A taper of -0.9 or less (or NaN) means: no FFT filter storage.
    if (!(filterTaper > -0.9)) return false;
    // No plan can be made for zero points, and the bins need the header.
    if (header == nullptr || nSamples == 0) return false;

    const double fN = SamplingFrequency(*header) * 0.5;
    const uint32_t nh = SampleCount();
    const int64_t m = (nh + 1) / 2; // highest bin the gains cover

    // Corners and taper as whole bins, truncated toward zero. For even nh
    // this is frequency x nh / fs, for odd nh frequency x (nh+1) / fs.
    const int64_t T = segy::SaturatingTruncInt32(m * filterTaper / fN);
    int64_t L = segy::SaturatingTruncInt32(filterLow * m / fN);
    int64_t H = segy::SaturatingTruncInt32(filterHigh * m / fN);
    if (L > m) {
        L = 0; // a low corner above Nyquist switches the low cut off
    } else if (L < 0) {
        L = 0;
    }
    if (H > m) H = m;
    if (H < 1) H = 1;

    // Everything new is made before anything held is replaced, so that a
    // range error, an allocation failure or a plan GSL refuses leaves the
    // storage as it was.
    //
    // The gain array must cover the header's count (the bins written) and
    // nSamples (the elements FFTFilter multiplies). filterResponse holds
    // filterLength + 2 values whenever it exists.
    const uint32_t need = std::max(nh, nSamples);
    segy::SampleArray gains;
    if (!filterResponse || filterLength < static_cast<int64_t>(need)) gains = NewSamples(uint64_t{need} + 2);

    // Plans of another length (the count changed without a re-size) cannot
    // serve this trace; make them again for nSamples points.
    segy::RealWorkspacePtr work;
    segy::RealWavetablePtr forward;
    segy::HalfcomplexWavetablePtr inverse;
    if (!fftWorkspace || fftWorkspace->n != nSamples) {
        work = segy::detail::NewRealWorkspace(nSamples);
        if (!work) return FftFailed(segy::detail::PlanFailure(nSamples));
    }
    if (!realWavetable || realWavetable->n != nSamples) {
        forward = segy::detail::NewRealWavetable(nSamples);
        if (!forward) return FftFailed(segy::detail::PlanFailure(nSamples));
    }
    if (!halfcomplexWavetable || halfcomplexWavetable->n != nSamples) {
        inverse = segy::detail::NewHalfcomplexWavetable(nSamples);
        if (!inverse) return FftFailed(segy::detail::PlanFailure(nSamples));
    }
    if (gains) {
        filterResponse = std::move(gains);
        filterLength = static_cast<int32_t>(need);
    }
    if (work) fftWorkspace = std::move(work);
    if (forward) realWavetable = std::move(forward);
    if (inverse) halfcomplexWavetable = std::move(inverse);

    // Half-complex layout: bin k occupies elements 2k-1 (real) and 2k
    // (imaginary); bin 0 only element 0, the Nyquist bin of an even count only
    // element nh-1. Both parts get the same gain, so no phase changes.
    double* g = filterResponse.get();
    for (int64_t k = 0; k <= m; ++k) {
        double gain = 0.0;
        if (k < L - T) {
            gain = 0.0;
        } else if (k < L) {
            gain = static_cast<double>(k - (L - T)) / static_cast<double>(T);
        } else if (k <= H) {
            gain = 1.0;
        } else if (k <= H + T) {
            gain = 1.0 - static_cast<double>(k - H) / static_cast<double>(T);
        }
        if (k >= 1 && 2 * k - 1 < nh) g[2 * k - 1] = gain;
        if (2 * k < nh) g[2 * k] = gain;
    }
    // Elements past the header's count stand for no bin of it; a zero gain
    // there keeps them from ever being read unset.
    if (nSamples > nh) std::fill(g + nh, g + nSamples, 0.0);
    return true;
}

void CSegyTrace::SetFilterValues(int i, double amp) {
    if (header == nullptr || !filterResponse) return;
    if (i < 0 || static_cast<uint32_t>(i) >= SampleCount()) return;
    if (static_cast<int64_t>(i) >= int64_t{filterLength} + 2) return; // past the array
    filterResponse[static_cast<size_t>(i)] = amp;
}

void CSegyTrace::InitializeFilter() {
    // The storage is marked absent; what the record held is released here,
    // so nothing is leaked by starting over.
    realWavetable.reset();
    halfcomplexWavetable.reset();
    fftWorkspace.reset();
    filterResponse.reset();
    filterLength = 0;
}
