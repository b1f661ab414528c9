// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "trace/Convolution.h"
#include "trace/SegyTrace.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSentinel = -12345.0;

// Full convolution by definition: every pair of stored values adds its
// product at the sum of their indices; then cut to the output window.
std::vector<double> ReferenceConv(const std::vector<double>& x, int ifx, const std::vector<double>& y, int ify, int lz,
                                  int ifz) {
    std::map<long, double> full;
    for (size_t a = 0; a < x.size(); ++a) {
        for (size_t b = 0; b < y.size(); ++b)
            full[ifx + static_cast<long>(a) + ify + static_cast<long>(b)] += x[a] * y[b];
    }
    std::vector<double> z(lz > 0 ? lz : 0, 0.0);
    for (int i = 0; i < lz; ++i) {
        const auto it = full.find(ifz + i);
        if (it != full.end()) z[i] = it->second;
    }
    return z;
}

std::vector<double> RunConv(const std::vector<double>& x, int ifx, const std::vector<double>& y, int ify, int lz,
                            int ifz) {
    std::vector<double> z(lz + 2, kSentinel);
    conv(static_cast<int>(x.size()), ifx, x.data(), static_cast<int>(y.size()), ify, y.data(), lz, ifz, z.data() + 1);
    EXPECT_EQ(z.front(), kSentinel);
    EXPECT_EQ(z.back(), kSentinel);
    return {z.begin() + 1, z.end() - 1};
}

TEST(Conv, SmallWindowsWithAnyFirstIndex) {
    struct Case {
        std::vector<double> x;
        int ifx;
        std::vector<double> y;
        int ify, lz, ifz;
        std::vector<double> z;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3}, 0, {1, 1}, 0, 4, 0, {1, 3, 5, 3}},
        {{1, 2, 3}, 0, {1, 1}, 0, 3, 1, {3, 5, 3}},
        {{1, 2, 3}, 0, {1, 1}, 0, 6, -1, {0, 1, 3, 5, 3, 0}},
        {{1, 2, 3}, -2, {1, 1}, 5, 4, 3, {1, 3, 5, 3}},
        {{1, 2, 3}, 0, {1, 1}, 0, 3, 10, {0, 0, 0}}, // out of reach: zeros
        {{1, 2, 3}, 0, {1, 1}, 0, 0, 0, {}},         // nothing written
        {{}, 0, {1, 1}, 0, 2, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunConv(c.x, c.ifx, c.y, c.ify, c.lz, c.ifz), c.z) << c.ifx << " " << c.ify << " " << c.ifz;
    }
}

TEST(Conv, MatchesTheDefinitionOnLongSeries) {
    // Long y against short x takes the blocked path in the middle of the
    // output; windows that start before, end after, or sit inside the full
    // result cover its joins with the edge parts.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    auto series = [&](int n) {
        std::vector<double> v(n);
        for (auto& e : v) e = u(rng);
        return v;
    };
    struct Case {
        int lx, ifx, ly, ify, lz, ifz;
    };
    const std::vector<Case> cases = {
        {61, -30, 2000, 0, 2000, 0}, {61, -30, 1100, 0, 1300, -100}, {7, 3, 1500, -20, 400, 700},
        {61, -30, 61, 0, 61, 0},     {1, 0, 1030, 5, 1040, 0},       {300, 0, 100, 0, 399, 0},
    };
    for (const auto& c : cases) {
        const auto x = series(c.lx), y = series(c.ly);
        const auto got = RunConv(x, c.ifx, y, c.ify, c.lz, c.ifz);
        const auto want = ReferenceConv(x, c.ifx, y, c.ify, c.lz, c.ifz);
        for (int i = 0; i < c.lz; ++i) ASSERT_NEAR(got[i], want[i], 1e-12) << c.lx << "/" << c.ly << " i=" << i;
    }
}

TEST(Hilbert, CoefficientTable) {
    // The response to a unit impulse at sample 30 of 61 is the table itself:
    // output i = h(i - 30).
    std::vector<double> x(61, 0.0), h(61, kSentinel);
    x[30] = 1.0;
    hilbert(61, x.data(), h.data());
    struct Check {
        int k;
        double h;
    };
    for (const Check c : {Check{1, -0.6350155362946999}, Check{3, -0.20742897107275193}, Check{5, -0.11947719379450367},
                          Check{29, -0.0018115109607685553}}) {
        EXPECT_NEAR(h[30 + c.k], c.h, 1e-16) << c.k;
        EXPECT_NEAR(h[30 - c.k], -c.h, 1e-16) << c.k;
    }
    for (int k = 0; k <= 30; k += 2) {
        EXPECT_EQ(h[30 + k], 0.0) << k;
        EXPECT_EQ(h[30 - k], 0.0) << k;
    }

    // n = 0 writes nothing.
    double out = kSentinel;
    hilbert(0, x.data(), &out);
    EXPECT_EQ(out, kSentinel);
}

TEST(Hilbert, CosineGivesNegatedSineAwayFromTheEnds) {
    const int n = 400;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) x[i] = std::cos(2 * kPi * 0.05 * i);
    hilbert(n, x.data(), y.data());
    for (int i = 30; i < n - 30; ++i) ASSERT_NEAR(y[i], -std::sin(2 * kPi * 0.05 * i), 0.01) << i;
}

// ---------------------------------------------------------------- Envelope

TEST(Envelope, OfTwoCosine) {
    CSegyTrace t(200);
    for (unsigned i = 0; i < 200; ++i) t[i] = 2 * std::cos(2 * kPi * 0.05 * i);
    t.Envelope(1.0);
    EXPECT_NEAR(t[95], 2.0039, 1e-4);
    EXPECT_NEAR(t[0], 2.33, 0.01); // the transformer is cut off at the ends
    for (unsigned i = 30; i < 170; ++i) ASSERT_NEAR(t[i], 2.0, 0.01) << i;
}

TEST(Envelope, PowerOfTheModulus) {
    // Reference: p = 1 envelope m(i); p gives m(i)^p.
    CSegyTrace ref(200);
    for (unsigned i = 0; i < 200; ++i) ref[i] = 2 * std::cos(2 * kPi * 0.05 * i) + 0.3 * std::sin(0.9 * i);
    std::vector<double> in(200);
    ref.LoadTo(in.data());
    ref.Envelope(1.0);
    for (const double p : {2.0, 0.0, 3.0, 0.5, -1.0}) {
        CSegyTrace t(200);
        t.LoadFrom(in.data());
        t.Envelope(p);
        for (unsigned i = 0; i < 200; ++i) {
            ASSERT_NEAR(t[i], std::pow(ref[i], p), 1e-12 * std::max(1.0, std::pow(ref[i], p))) << p << " i=" << i;
        }
    }
    // No samples: nothing happens.
    CSegyTrace e(0);
    e.Envelope(1.0);
    EXPECT_EQ(e.nSamples, 0u);
}

} // namespace
