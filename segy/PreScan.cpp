// Pre-scan of an input file: one pass over the traces (two for the
// percentile) that keeps the file-wide peak amplitude, delay range, finest
// sample step, source position extents and the first and last trace times.
// Also the two reading options that Read applies (FFT pre-filter, envelope)
// and the first-arrival search.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "segy/SegyFileIn.h"

namespace {

// A step between neighbouring samples must exceed this to count.
constexpr double kMinAmp = 1e-38;
// minDerivative until a step is found (99999999999, not 1e11).
constexpr double kNoStep = 99999999999.0;
// Coordinates within this of 0 are taken as "no navigation".
constexpr double kNoPosition = 0.000001;

// SEG-Y coordinate units, trace header bytes 89-90.
constexpr int16_t kUnitsArcSeconds = 2;
constexpr int16_t kUnitsDms = 4;

// +-DDDMMSS(.ss) to decimal degrees, keeping the sign.
double DmsToDegrees(double v) {
    const double a = std::fabs(v);
    const double d = std::floor(a / 10000.0);
    const double m = std::floor(a / 100.0) - 100.0 * d;
    const double s = a - 10000.0 * d - 100.0 * m;
    const double deg = d + m / 60.0 + s / 3600.0;
    return v < 0 ? -deg : deg;
}

// Kernels of TraceFigures: the peak magnitude and the smallest step between
// neighbouring samples of one trace, in a single pass, the same figures as
// CSegyTrace::GetMaxValue (largest |sample|, from 0, NaN passed over) and
// CSegyTrace::GetMinDerivative (smallest |d[i] - d[i-1]| above 1e-8, else
// 9.9e30). Each is a maximum or a minimum over a set of values that holds no
// NaN once the tests have run, so the order of comparison cannot change it:
// the samples are taken in vector registers, with four independent
// accumulators of each kind so that the max and min chains (a few cycles of
// latency each) do not hold up the loop. In the packed forms, max(a, m) is
// a > m ? a : m and min(t, b) is t < b ? t : b lane by lane, a NaN in the
// first operand giving the second.
constexpr double kNoChange = 1e-8; // steps of this or less are no change
constexpr double kFlat = 9.9e30;   // no step found
constexpr int kAccumulators = 4;

// One sample at a time, from index i on (the tail of the vector loops).
void FiguresScalar(const double* d, uint32_t i, uint32_t n, double& peak, double& step) {
    for (; i < n; ++i) {
        const double a = std::fabs(d[i]);
        peak = a > peak ? a : peak;
        const double s = std::fabs(d[i] - d[i - 1]);
        if (s > kNoChange && s < step) step = s; // NaN fails both tests
    }
}

void FoldLanes(const double* m, const double* b, int lanes, double& peak, double& step) {
    for (int k = 0; k < lanes; ++k) {
        peak = m[k] > peak ? m[k] : peak;
        step = b[k] < step ? b[k] : step;
    }
}

#if defined(__x86_64__)
// SSE2, part of every x86-64: two samples per register. Returns the index
// of the first sample left for the scalar tail.
uint32_t FiguresSse2(const double* d, uint32_t i, uint32_t n, double& peak, double& step) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d noChange = _mm_set1_pd(kNoChange);
    const __m128d flat = _mm_set1_pd(kFlat);
    __m128d m[kAccumulators], b[kAccumulators];
    for (int j = 0; j < kAccumulators; ++j) {
        m[j] = _mm_setzero_pd();
        b[j] = flat;
    }
    for (; i + 2 * kAccumulators <= n; i += 2 * kAccumulators) {
        for (int j = 0; j < kAccumulators; ++j) {
            const double* x = d + i + 2 * j;
            const __m128d v = _mm_loadu_pd(x);
            m[j] = _mm_max_pd(_mm_and_pd(v, magnitude), m[j]);
            const __m128d s = _mm_and_pd(_mm_sub_pd(v, _mm_loadu_pd(x - 1)), magnitude);
            const __m128d counts = _mm_cmpgt_pd(s, noChange); // false for NaN
            const __m128d t = _mm_or_pd(_mm_and_pd(counts, s), _mm_andnot_pd(counts, flat));
            b[j] = _mm_min_pd(t, b[j]);
        }
    }
    alignas(16) double mm[2 * kAccumulators], bb[2 * kAccumulators];
    for (int j = 0; j < kAccumulators; ++j) {
        _mm_store_pd(mm + 2 * j, m[j]);
        _mm_store_pd(bb + 2 * j, b[j]);
    }
    FoldLanes(mm, bb, 2 * kAccumulators, peak, step);
    return i;
}

// AVX2: four samples per register, where the processor has it.
__attribute__((target("avx2"))) uint32_t FiguresAvx2(const double* d, uint32_t i, uint32_t n, double& peak,
                                                     double& step) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256d noChange = _mm256_set1_pd(kNoChange);
    const __m256d flat = _mm256_set1_pd(kFlat);
    __m256d m[kAccumulators], b[kAccumulators];
    for (int j = 0; j < kAccumulators; ++j) {
        m[j] = _mm256_setzero_pd();
        b[j] = flat;
    }
    for (; i + 4 * kAccumulators <= n; i += 4 * kAccumulators) {
        for (int j = 0; j < kAccumulators; ++j) {
            const double* x = d + i + 4 * j;
            const __m256d v = _mm256_loadu_pd(x);
            m[j] = _mm256_max_pd(_mm256_and_pd(v, magnitude), m[j]);
            const __m256d s = _mm256_and_pd(_mm256_sub_pd(v, _mm256_loadu_pd(x - 1)), magnitude);
            const __m256d counts = _mm256_cmp_pd(s, noChange, _CMP_GT_OQ); // false for NaN
            b[j] = _mm256_min_pd(_mm256_blendv_pd(flat, s, counts), b[j]);
        }
    }
    alignas(32) double mm[4 * kAccumulators], bb[4 * kAccumulators];
    for (int j = 0; j < kAccumulators; ++j) {
        _mm256_store_pd(mm + 4 * j, m[j]);
        _mm256_store_pd(bb + 4 * j, b[j]);
    }
    FoldLanes(mm, bb, 4 * kAccumulators, peak, step);
    return i;
}
#endif

} // namespace

void CSegyFileIn::TraceFigures(const double* d, uint32_t n, double& peak, double& step, int lanes) {
    peak = 0.0;
    step = kFlat;
    if (d == nullptr || n == 0) return;
    const double a0 = std::fabs(d[0]);
    peak = a0 > 0.0 ? a0 : 0.0;
    uint32_t i = 1; // steps end at samples 1 .. n-1
#if defined(__x86_64__)
    static const bool bAvx2 = __builtin_cpu_supports("avx2");
    if (lanes != 1) {
        const bool bWide = bAvx2 && (lanes == 0 || lanes >= 4);
        i = bWide ? FiguresAvx2(d, i, n, peak, step) : FiguresSse2(d, i, n, peak, step);
    }
#else
    (void)lanes;
#endif
    FiguresScalar(d, i, n, peak, step);
}

double CSegyFileIn::TraceStamp(const SegyHeaderType& h) {
    // Each field is a signed 16-bit number; the sum is exact in a double
    // (year 32767 gives about 3.3e13, far below 2^53).
    return static_cast<double>(h.Year) * 1000000000.0 + static_cast<double>(h.DayOfYear) * 1000000.0 +
           static_cast<double>(h.Hour) * 10000.0 + static_cast<double>(h.Minute) * 100.0 +
           static_cast<double>(h.Second);
}

void CSegyFileIn::ResetStatistics() {
    maxValue = 0.0;
    minDelay = 1000000.0;
    maxDelay = 0.0;
    minDerivative = kNoStep;
}

void CSegyFileIn::EnterTrace(CSegyTrace& scan, double x, double y, bool bSkipZero) {
    double peak = 0.0, step = 0.0;
    TraceFigures(scan.data.get(), scan.nSamples, peak, step);
    if (peak > maxValue) maxValue = peak;

    const double d = scan.header->DelayRecordingTime; // bytes 109-110, ms, unscaled
    if (d < minDelay) minDelay = d;
    if (d > maxDelay) maxDelay = d;

    if (step < minDerivative && step > kMinAmp) minDerivative = step;

    if (!bSkipZero || std::fabs(y) > kNoPosition) {
        if (y > maxLat) maxLat = y;
        if (y < minLat) minLat = y;
    }
    if (!bSkipZero || std::fabs(x) > kNoPosition) {
        if (x > maxLon) maxLon = x;
        if (x < minLon) minLon = x;
    }
}

void CSegyFileIn::EnterTraceFull(CSegyTrace& scan) {
    const SegyHeaderType& h = *scan.header;
    double x = h.SourceX; // bytes 73-76
    double y = h.SourceY; // bytes 77-80
    // Coordinate scalar, bytes 71-72: negative divides, positive multiplies.
    const int c = h.CoordinateScalar;
    if (c < 0) {
        x /= -c;
        y /= -c;
    } else if (c > 0) {
        x *= c;
        y *= c;
    }
    switch (h.CoordinateUnits) {
    case kUnitsArcSeconds:
        x /= 3600.0;
        y /= 3600.0;
        break;
    case kUnitsDms:
        y = DmsToDegrees(y);
        x = DmsToDegrees(x);
        break;
    default: break; // lengths, decimal degrees and unknown codes stay as they are
    }
    EnterTrace(scan, x, y, true);
}

double CSegyFileIn::ScanToEnd(CSegyTrace& scan, bool bFirstStamp) {
    double lastStamp = TraceStamp(*scan.header);
    if (bEOF) return lastStamp; // nothing to read, nTraces stands
    int64_t count = 0;
    int64_t lastStart = -1;
    for (;;) {
        const int64_t start = stream.Tell();
        Read(scan, -1);
        if (bEOF) break;
        lastStart = start;
        lastStamp = TraceStamp(*scan.header);
        if (count == 0 && bFirstStamp) firstTraceStamp = lastStamp;
        ++count;
        EnterTraceFull(scan);
    }
    // The read that ended the data may have left part of a header in scan and
    // the stream in its error state (or past a trailing partial trace): read
    // the last whole trace again, leaving the file just after it. After an
    // I/O error the data ends there and stays ended (bEOF, bReadError).
    const bool bFailed = bReadError;
    stream.Clear();
    if (count > 0 && lastStart >= 0 && !bFailed) {
        const int64_t next = currentTrace; // the re-read must not count the trace twice
        if (stream.Seek(lastStart)) Read(scan, -1);
        currentTrace = next;
    }
    nTraces = count;
    return lastStamp;
}

void CSegyFileIn::PreScan() {
    if (bStatisticsValid) return;
    ResetStatistics();
    CSegyTrace scan(static_cast<int>(samplesPerTrace));
    lastTraceStamp = ScanToEnd(scan, false);
    bStatisticsValid = true;
}

void CSegyFileIn::PreScan(bool bFilter) {
    bPreFilter = bFilter;
    if (bStatisticsValid) return;
    ResetStatistics();
    // Gives up on files of varying trace lengths; the statistics stay invalid.
    if (!bConstantLength) return;
    CSegyTrace scan(static_cast<int>(samplesPerTrace));
    lastTraceStamp = ScanToEnd(scan, false);
    bStatisticsValid = true;
}

void CSegyFileIn::PreScan(bool bFilter, double percentile) {
    bPreFilter = bFilter;
    if (bStatisticsValid) return;
    ResetStatistics();
    CSegyTrace scan(static_cast<int>(samplesPerTrace));

    // First pass: the peak (and everything else), as the plain variant.
    minStartTime = 1e38;
    maxEndTime = -1e38;
    lastTraceStamp = ScanToEnd(scan, true);

    // With a peak of 0 (no traces, or only zero samples) there is no scale
    // to bin by: the percentile is the peak, 0. The file stays after its last
    // trace, where the second pass would have left it.
    const double peak = maxValue;
    if (!(peak > 0.0)) {
        percentileRatio = 1.0;
        bStatisticsValid = true;
        return;
    }

    Rewind();
    const int32_t bins = std::min(histogramSize, kHistogramCapacity);
    int32_t* hist = histogram.get();
    if (hist != nullptr && bins > 0) std::fill_n(hist, bins, 0);

    // Second pass: the amplitude histogram of the same traces, scaled by the
    // peak. Read leaves currentTrace at the number of the next trace.
    for (int64_t i = 0; i < nTraces; ++i) {
        Read(scan, -1);
        if (bEOF) {
            stream.Clear();
            break;
        }
        scan.StackHistogram(hist, bins, peak);
    }

    const double v = scan.Percentile(hist, bins, peak, percentile);
    percentileRatio = v / peak;
    maxValue = v;
    bStatisticsValid = true;
}

void CSegyFileIn::PreScan(int count) {
    if (bStatisticsValid) return;
    ResetStatistics();
    CSegyTrace scan(static_cast<int>(samplesPerTrace));
    double lastStamp = TraceStamp(*scan.header);
    const int64_t n = std::min<int64_t>(count, nTraces);
    for (int64_t i = 0; i < n; ++i) {
        Read(scan, -1);
        // A read at the end of the data delivers no trace (and may have put
        // part of a header into scan): nothing further to enter.
        if (bEOF) break;
        lastStamp = TraceStamp(*scan.header);
        if (i == 0) firstTraceStamp = lastStamp;
        // Positions taken as millionths of a degree; scalar and units unused.
        EnterTrace(scan, scan.header->SourceX / 1000000.0, scan.header->SourceY / 1000000.0, false);
    }
    lastTraceStamp = lastStamp;
    bStatisticsValid = true;
}

double CSegyFileIn::GetMaxValue() {
    if (!bStatisticsValid) PreScan();
    return maxValue;
}

double CSegyFileIn::GetMinDelay() {
    if (!bStatisticsValid) PreScan();
    return minDelay;
}

double CSegyFileIn::GetMaxDelay() {
    if (!bStatisticsValid) PreScan();
    return maxDelay;
}

double CSegyFileIn::GetMinDerivativeValue() {
    if (!bStatisticsValid) PreScan();
    return minDerivative;
}

double CSegyFileIn::getMaxLat() {
    if (!bStatisticsValid) PreScan();
    return maxLat;
}

double CSegyFileIn::getMaxLon() {
    if (!bStatisticsValid) PreScan();
    return maxLon;
}

double CSegyFileIn::getMinLat() {
    if (!bStatisticsValid) PreScan();
    return minLat;
}

double CSegyFileIn::getMinLon() {
    if (!bStatisticsValid) PreScan();
    return minLon;
}

int32_t CSegyFileIn::getPrecision() {
    if (!bStatisticsValid) PreScan();
    // No peak, or no step between samples found: there is no range to span.
    if (!(maxValue > 0.0) || !(minDerivative > 0.0) || minDerivative == kNoStep) return 0;
    const double bits = std::ceil(std::log10(maxValue / minDerivative) / std::log10(2.0));
    // An infinite peak (IEEE samples) gives no finite count either.
    if (!std::isfinite(bits) || bits < std::numeric_limits<int32_t>::min() ||
        bits >= std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(bits) + 1;
}

void CSegyFileIn::SetPreFilter(double low, double high, double taper) {
    bPreFilter = true;
    preFilterLow = low;
    preFilterHigh = high;
    preFilterTaper = taper;
}

void CSegyFileIn::SetComputeEnvelope(bool on, double power) {
    bComputeEnvelope = on;
    envelopePower = power;
}

int32_t CSegyFileIn::GetShotTime(CSegyTrace& segy, double threshold) {
    const double* d = segy.data.get();
    if (d == nullptr) return 0;
    // Sample indices are returned as 32-bit numbers.
    const uint32_t n = std::min<uint32_t>(segy.nSamples, std::numeric_limits<int32_t>::max());
    // Opening level: the first 100 magnitudes over 100, also for shorter traces.
    double sum = 0.0;
    for (uint32_t k = 0; k < std::min<uint32_t>(n, 100); ++k) sum += std::fabs(d[k]);
    const double limit = sum / 100.0 * threshold;
    for (uint32_t k = 0; k < n; ++k) {
        if (std::fabs(d[k]) > limit) return static_cast<int32_t>(k);
    }
    return 0;
}
