// SPDX-License-Identifier: GPL-3.0-or-later
// Envelope (instantaneous amplitude) of a trace raised to a power p:
// s(i) <- (q(i)^2 + s(i)^2)^(p/2), q being the Hilbert transform of s.
#include "trace/SegyTrace.h"

#include <cmath>
#include <memory>

#include "trace/Convolution.h"

void CSegyTrace::Envelope(double p) {
    if (nSamples == 0) return;
    const int n = static_cast<int>(nSamples);
    auto q = std::make_unique_for_overwrite<double[]>(nSamples);
    hilbert(n, data.get(), q.get());
    double* s = data.get();
    // p = 1 (envelope) and p = 2 (instantaneous power) are the common cases;
    // sqrt and the identity give pow(a, 0.5) and pow(a, 1) for a >= 0 and
    // vectorise, where pow does not.
    if (p == 1.0) {
        for (uint32_t i = 0; i < nSamples; ++i) s[i] = std::sqrt(q[i] * q[i] + s[i] * s[i]);
    } else if (p == 2.0) {
        for (uint32_t i = 0; i < nSamples; ++i) s[i] = q[i] * q[i] + s[i] * s[i];
    } else {
        const double e = p * 0.5;
        for (uint32_t i = 0; i < nSamples; ++i) s[i] = std::pow(q[i] * q[i] + s[i] * s[i], e);
    }
}
