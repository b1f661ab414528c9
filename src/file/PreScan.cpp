// SPDX-License-Identifier: GPL-3.0-or-later
// Pre-scan of an input file: one pass over the traces (two for the
// percentile) that keeps the file-wide peak amplitude, delay range, finest
// sample step, source position extents and the first and last trace times.
// Also the first-arrival search in one trace.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "file/SegyFileIn.h"
#include "file/SourcePosition.h"

namespace {

// minDerivative until a step is found (99999999999, not 1e11), the file's
// figure for "no step"; a trace's own is CSegyTrace::kNoStep.
constexpr double kNoFileStep = 99999999999.0;
// Coordinates within this of 0 are taken as "no navigation".
constexpr double kNoPosition = 0.000001;

} // namespace

double CSegyFileIn::TraceStamp(const SegyHeaderType& h) {
    // Year*1e9 + DayOfYear*1e6 + Hour*1e4 + Minute*100 + Second (bytes
    // 157-166). Each field is a signed 16-bit number; the sum is exact in a
    // double (year 32767 gives about 3.3e13, far below 2^53).
    return static_cast<double>(h.Year) * 1000000000.0 + static_cast<double>(h.DayOfYear) * 1000000.0 +
           static_cast<double>(h.Hour) * 10000.0 + static_cast<double>(h.Minute) * 100.0 +
           static_cast<double>(h.Second);
}

void CSegyFileIn::ResetStatistics() {
    maxValue = 0.0;
    minDelay = 1000000.0;
    maxDelay = 0.0;
    minDerivative = kNoFileStep;
    minLat = 1e38;
    maxLat = -1e38;
    minLon = 1e38;
    maxLon = -1e38;
}

bool CSegyFileIn::ScanFailed(const ScanStart& before) {
    if (!bReadError) return false;
    ResetStatistics();
    firstTraceStamp = before.firstTraceStamp;
    nTraces = before.nTraces;
    return true;
}

void CSegyFileIn::EnterTrace(CSegyTrace& scan, double x, double y, bool bSkipZero) {
    double peak = 0.0, step = 0.0;
    CSegyTrace::Figures(scan.data.get(), scan.nSamples, peak, step);
    if (peak > maxValue) maxValue = peak;

    const double d = scan.header->DelayRecordingTime; // bytes 109-110, ms, unscaled
    if (d < minDelay) minDelay = d;
    if (d > maxDelay) maxDelay = d;

    // A trace without a step gives CSegyTrace::kNoStep, above any file figure.
    if (step < minDerivative) minDerivative = step;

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
    const segy::Position p = segy::SourcePosition(*scan.header);
    EnterTrace(scan, p.x, p.y, true);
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
    // the last whole trace again, leaving the file just after it. After a
    // read error the data ends there and stays ended (bEOF, bReadError), and
    // the traces read are not the file's.
    const bool bFailed = bReadError;
    stream.Clear();
    if (bFailed) return lastStamp;
    if (count > 0 && lastStart >= 0) {
        const int64_t next = currentTrace; // the re-read must not count the trace twice
        if (stream.Seek(lastStart)) Read(scan, -1);
        currentTrace = next;
    }
    nTraces = count;
    return lastStamp;
}

// Every trace from here to the end of the data into the statistics, which
// are valid only when the scan was not cut by a failed read.
void CSegyFileIn::ScanWhole() {
    const ScanStart before{firstTraceStamp, nTraces};
    CSegyTrace scan(static_cast<int>(samplesPerTrace));
    const double lastStamp = ScanToEnd(scan, false);
    if (ScanFailed(before)) return;
    lastTraceStamp = lastStamp;
    bStatisticsValid = true;
}

void CSegyFileIn::PreScan() {
    if (bStatisticsValid) return;
    ResetStatistics();
    ScanWhole();
}

void CSegyFileIn::PreScan(bool bFilter) {
    bPreFilter = bFilter;
    if (bStatisticsValid) return;
    ResetStatistics();
    // Gives up on files of varying trace lengths; the statistics stay invalid.
    if (!bConstantLength) return;
    ScanWhole();
}

void CSegyFileIn::PreScan(bool bFilter, double percentile) {
    bPreFilter = bFilter;
    if (bStatisticsValid) return;
    ResetStatistics();
    const ScanStart before{firstTraceStamp, nTraces};
    CSegyTrace scan(static_cast<int>(samplesPerTrace));

    // First pass: the peak (and everything else), as the plain variant.
    minStartTime = 1e38;
    maxEndTime = -1e38;
    const double lastStamp = ScanToEnd(scan, true);
    if (ScanFailed(before)) return;

    // With a peak of 0 (no traces, or only zero samples) there is no scale
    // to bin by: the percentile is the peak, 0. The file stays after its last
    // trace, where the second pass would have left it.
    const double peak = maxValue;
    if (!(peak > 0.0)) {
        lastTraceStamp = lastStamp;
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
            if (ScanFailed(before)) return;
            stream.Clear();
            break;
        }
        scan.StackHistogram(hist, bins, peak);
    }

    const double v = scan.Percentile(hist, bins, peak, percentile);
    lastTraceStamp = lastStamp;
    percentileRatio = v / peak;
    maxValue = v;
    bStatisticsValid = true;
}

void CSegyFileIn::PreScan(int count) {
    if (bStatisticsValid) return;
    ResetStatistics();
    const ScanStart before{firstTraceStamp, nTraces};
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
    if (ScanFailed(before)) return;
    lastTraceStamp = lastStamp;
    bStatisticsValid = true;
}

// A statistic, pre-scanning first when the statistics are not valid.
double CSegyFileIn::Scanned(const double& figure) {
    if (!bStatisticsValid) PreScan();
    return figure;
}

double CSegyFileIn::GetMaxValue() { return Scanned(maxValue); }

double CSegyFileIn::GetMinDelay() { return Scanned(minDelay); }

double CSegyFileIn::GetMaxDelay() { return Scanned(maxDelay); }

double CSegyFileIn::GetMinDerivativeValue() { return Scanned(minDerivative); }

double CSegyFileIn::getMaxLat() { return Scanned(maxLat); }

double CSegyFileIn::getMaxLon() { return Scanned(maxLon); }

double CSegyFileIn::getMinLat() { return Scanned(minLat); }

double CSegyFileIn::getMinLon() { return Scanned(minLon); }

int32_t CSegyFileIn::getPrecision() {
    if (!bStatisticsValid) PreScan();
    // No peak, or no step between samples found: there is no range to span.
    if (!(maxValue > 0.0) || !(minDerivative > 0.0) || minDerivative == kNoFileStep) return 0;
    const double bits = std::ceil(std::log10(maxValue / minDerivative) / std::log10(2.0));
    // An infinite peak (IEEE samples) gives no finite count either.
    if (!std::isfinite(bits) || bits < std::numeric_limits<int32_t>::min() ||
        bits >= std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(bits) + 1;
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
