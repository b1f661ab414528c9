// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/Convolution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kHalf = 30;            // half-length of the Hilbert transformer
constexpr int kTaps = 2 * kHalf + 1; // h(-30) .. h(30)
constexpr double kPi = 3.141592653589793;

// h(k) for k = -30..30 at element k + 30: h(0) = 0, h(k) = -2 w(k) / (pi k)
// for odd k and 0 for even k, h(-k) = -h(k), with the Hamming window
// w(k) = 0.54 + 0.46 cos(pi k / 30) (0.08 at k = 30).
std::array<double, kTaps> MakeHilbertTable() {
    std::array<double, kTaps> h{};
    h[kHalf] = 0.0;
    for (int k = 1; k <= kHalf; ++k) {
        const double w = 0.54 + 0.46 * std::cos(kPi * k / kHalf);
        const double v = w * (-2.0 * (k % 2)) / (kPi * k);
        h[kHalf + k] = v;
        h[kHalf - k] = -v;
    }
    return h;
}

// Output samples per block of the full-overlap part: the block of z stays in
// L1 while every tap is swept over it.
constexpr int64_t kBlock = 512;

} // namespace

void conv(int lx, int ifx, const double* x, int ly, int ify, const double* y, int lz, int ifz, double* z) {
    // 64-bit index arithmetic: first index + length may pass INT_MAX.
    const int64_t ilx = int64_t{ifx} + lx - 1;
    const int64_t ily = int64_t{ify} + ly - 1;
    const int64_t ilz = int64_t{ifz} + lz - 1;
    if (ilz < ifz) return;

    // z(i) = sum over j = jlow..jhigh of x(j) y(i - j), added in ascending j
    // from 0.0, with jlow = max(ifx, i - ily) and jhigh = min(ilx, i - ify).
    auto direct = [&](int64_t i) {
        const int64_t jlow = std::max<int64_t>(ifx, i - ily);
        const int64_t jhigh = std::min<int64_t>(ilx, i - ify);
        double sum = 0.0;
        for (int64_t j = jlow; j <= jhigh; ++j) sum += x[j - ifx] * y[i - j - ify];
        z[i - ifz] = sum;
    };

    // Outputs for which the whole of x overlaps y (jlow = ifx and
    // jhigh = ilx) are computed taps-outer, outputs-inner: each output still
    // gets its products added in ascending j from 0.0, so the sums are the
    // same as above, while the inner loop runs over neighbouring outputs and
    // vectorises.
    const int64_t fullLo = std::max<int64_t>(ifz, ilx + ify);
    const int64_t fullHi = std::min<int64_t>(ilz, int64_t{ifx} + ily);
    if (lx < 1 || ly < 1 || fullLo > fullHi) {
        for (int64_t i = ifz; i <= ilz; ++i) direct(i);
        return;
    }
    for (int64_t i = ifz; i < fullLo; ++i) direct(i);
    for (int64_t b0 = fullLo; b0 <= fullHi; b0 += kBlock) {
        const int64_t b1 = std::min(fullHi, b0 + kBlock - 1);
        double* __restrict zb = z + (b0 - ifz);
        const int64_t len = b1 - b0 + 1;
        std::fill_n(zb, len, 0.0);
        for (int64_t j = ifx; j <= ilx; ++j) {
            const double xj = x[j - ifx];
            const double* __restrict yb = y + (b0 - j - ify);
            for (int64_t t = 0; t < len; ++t) zb[t] += xj * yb[t];
        }
    }
    for (int64_t i = fullHi + 1; i <= ilz; ++i) direct(i);
}

void hilbert(int n, const double* x, double* y) {
    // Built on the first call, once for the process (thread-safe static
    // initialisation), and never changed afterwards.
    static const std::array<double, kTaps> h = MakeHilbertTable();
    conv(kTaps, -kHalf, h.data(), n, 0, x, n, 0, y);
}
