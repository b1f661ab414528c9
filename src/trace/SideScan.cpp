// SPDX-License-Identifier: GPL-3.0-or-later
// Side-scan sonar operations: joining a port and a starboard channel into one
// trace, and removing each channel's low-frequency floor.
#include <cstring>
#include <vector>

#include "trace/SegyTrace.h"

bool CSegyTrace::FlipSidescan(CSegyTrace& port, CSegyTrace& stbd) {
    const uint64_t k = port.nSamples;
    if (stbd.nSamples != k || uint64_t{nSamples} != 2 * k) return false;
    // A trace without a header record or without its samples (after Delete)
    // cannot be joined either; nothing is changed.
    if (header == nullptr || port.header == nullptr) return false;
    if (k > 0 && (data == nullptr || port.data == nullptr || stbd.data == nullptr)) return false;

    // The output may share its header record with the port trace.
    std::memmove(header, port.header, sizeof(SegyHeaderType));
    nSamples = static_cast<uint32_t>(2 * k);
    header->SampleCount = static_cast<uint16_t>(2 * k); // bytes 115-116, low 16 bits

    // Port mirrored in time, so both channels start at the middle.
    const double* p = port.data.get();
    const double* s = stbd.data.get();
    double* out = data.get();
    for (uint64_t i = 0; i < k; ++i) out[i] = p[k - 1 - i];
    for (uint64_t i = 0; i < k; ++i) out[k + i] = s[i];
    return true;
}

namespace {

// Smallest value of a 0-200 Hz recursive low-pass of the samples [first,
// first + w.size()) of t, or 1.0e8 when none is smaller (NaN is passed over).
// The filter starts in its steady state on the first sample: started from
// rest, its start-up ramp would be taken for the floor. With a zero low
// corner it passes a constant unchanged (DC gain 1), so it filters the
// samples less the first one from rest, and the first one is added back:
// a constant channel has exactly its own value as its floor.
double SmoothedFloor(CSegyTrace& t, uint32_t first, std::vector<double>& w) {
    const double start = t[first];
    for (uint32_t i = 0; i < w.size(); ++i) w[i] = t[first + i] - start; // past nSamples reads 0.0
    t.IirFilter(w.data(), static_cast<int>(w.size()), 0.0, 200.0);
    double best = 1.0e8;
    for (double v : w) {
        if (v + start < best) best = v + start;
    }
    return best;
}

} // namespace

void CSegyTrace::SideScanShift(bool bBoth) {
    if (header == nullptr) return;
    uint32_t h = SampleCount(); // bytes 115-116; one channel per half when bBoth
    if (bBoth) h /= 2;
    // A channel of fewer than two samples has nothing to smooth and is left
    // as it is.
    if (h < 2) return;

    std::vector<double> w(h);
    const double first = SmoothedFloor(*this, 0, w);
    for (uint32_t i = 0; i < h; ++i) (*this)[i] -= first; // stores past nSamples are discarded

    if (bBoth) {
        const double second = SmoothedFloor(*this, h, w);
        // Up to the last sample, which with an odd count took no part in the
        // filtering.
        for (uint32_t i = h; i < nSamples; ++i) (*this)[i] -= second;
    }
}
