// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "trace/SegyTrace.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;

// A trace holding exactly these samples, with the given interval (us).
void Fill(CSegyTrace& t, const std::vector<double>& v, int16_t interval = 1000) {
    t.ResetSamples(static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) t[static_cast<unsigned>(i)] = v[i];
    t.header->SampleInterval = interval;
}

std::vector<double> Samples(const CSegyTrace& t) {
    std::vector<double> v(t.nSamples);
    for (unsigned i = 0; i < t.nSamples; ++i) v[i] = t[i];
    return v;
}

TEST(SampleOperations, ScaleIsAnExactPowerOfTwoForAnyExponent) {
    struct Case {
        int b;
        std::vector<double> in, out;
    };
    const std::vector<Case> cases = {
        {1, {4.0, -6.0}, {2.0, -3.0}},
        {-3, {1.5, -2.0}, {12.0, -16.0}},
        {0, {1.1, kNaN}, {1.1, kNaN}},
        {30, {0x1p30, 3.0}, {1.0, 0x1.8p-29}},
        // Outside -30..30 the factor is still exactly 2^-b.
        {40, {0x1p40, 3.0}, {1.0, 0x1.8p-39}},
        {-1023, {1.0, 0x1p-100}, {0x1p1023, 0x1p923}},
        {1074, {1.0, 0x1p1000}, {0x1p-1074, 0x1p-74}},
        {INT_MIN, {1.0, 0.0, -1.0}, {kInf, 0.0, -kInf}},
        {INT_MAX, {1.0, -3.0}, {0.0, -0.0}},
    };
    for (const auto& c : cases) {
        CSegyTrace t;
        Fill(t, c.in);
        t.Scale(c.b);
        const auto got = Samples(t);
        for (size_t i = 0; i < c.out.size(); ++i) {
            if (std::isnan(c.out[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << "b=" << c.b;
            } else {
                EXPECT_EQ(got[i], c.out[i]) << "b=" << c.b << " i=" << i;
                EXPECT_EQ(std::signbit(got[i]), std::signbit(c.out[i]));
            }
        }
    }
}

TEST(SampleOperations, PadAddsZerosAndMovesTheDelay) {
    struct Case {
        int16_t delay, interval, newDelay;
    };
    // 10 x 250 us = 2.5 ms earlier, truncated toward zero.
    for (const Case c : {Case{100, 250, 97}, Case{0, 250, -2}, Case{100, 0, 100}, Case{-5, 1000, -15}}) {
        CSegyTrace t(100);
        for (unsigned i = 0; i < 100; ++i) t[i] = i + 1.0;
        t.header->DelayRecordingTime = c.delay;
        t.header->SampleInterval = c.interval;
        t.Pad(10, 5);
        ASSERT_EQ(t.nSamples, 115u);
        EXPECT_EQ(t.header->SampleCount, 115);
        EXPECT_EQ(t.header->DelayRecordingTime, c.newDelay) << c.delay << " " << c.interval;
        EXPECT_EQ(t.header->SampleInterval, c.interval);
        for (unsigned i = 0; i < 115; ++i) {
            const double want = (i >= 10 && i < 110) ? i - 9.0 : 0.0;
            ASSERT_EQ(t[i], want) << i;
        }
    }

    // A count past 16 bits keeps only its low bits in the header; negative
    // padding is refused.
    CSegyTrace t(65530);
    t.Pad(0, 10);
    EXPECT_EQ(t.nSamples, 65540u);
    EXPECT_EQ(t.header->SampleCount, 4);
    t.Pad(-1, 3);
    t.Pad(3, -1);
    EXPECT_EQ(t.nSamples, 65540u);
}

TEST(SampleOperations, DecimateSubsamplesAndScalesTheInterval) {
    CSegyTrace t;
    Fill(t, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int n : {1, 0, -4}) {
        t.Decimate(n);
        EXPECT_EQ(t.nSamples, 10u);
        EXPECT_EQ(t.header->SampleInterval, 1000);
    }
    t.Decimate(3);
    EXPECT_EQ(t.nSamples, 3u);
    EXPECT_EQ(t.header->SampleCount, 3);
    EXPECT_EQ(t.header->SampleInterval, 3000);
    EXPECT_EQ(Samples(t), (std::vector<double>{0, 3, 6}));

    // The interval keeps the low 16 bits of the product: 30000 x 3 = 90000.
    Fill(t, {1, 2, 3, 4, 5, 6}, 30000);
    t.Decimate(3);
    EXPECT_EQ(t.header->SampleInterval, static_cast<int16_t>(90000 - 65536));
    EXPECT_EQ(Samples(t), (std::vector<double>{1, 4}));
}

TEST(SampleOperations, ReSampleKeepsTheAmplitudeOfTheBandLimitedSignal) {
    // A cosine of 5 cycles per record is band-limited at every new rate used
    // here; resampled it stays cos(2 pi 5 i / M), and a constant c stays c
    // (a constant resampled to half the samples must not come out doubled).
    struct Case {
        double newInterval;
        uint32_t m;
    };
    for (const Case c : {Case{2000, 500}, Case{500, 2000}, Case{1500, 666}, Case{1000, 1000}, Case{999.5, 1000}}) {
        const uint32_t n = 1000;
        for (const bool constant : {true, false}) {
            CSegyTrace t(n);
            t.header->SampleInterval = 1000;
            t.ReAllocate();
            for (unsigned i = 0; i < n; ++i) t[i] = constant ? 3.0 : std::cos(kTwoPi * 5 * i / n);
            ASSERT_TRUE(t.SetFilter(0, 100, 0)); // builds FFT storage for 1000 points
            ASSERT_TRUE(t.ReSample(c.newInterval));
            ASSERT_EQ(t.nSamples, c.m) << c.newInterval;
            EXPECT_EQ(t.header->SampleCount, c.m);
            EXPECT_EQ(t.header->SampleInterval, static_cast<int16_t>(c.newInterval));
            EXPECT_EQ(t.fftWorkspace != nullptr, c.m == n); // dropped with the old length
            for (unsigned i = 0; i < c.m; ++i) {
                const double want = constant ? 3.0 : std::cos(kTwoPi * 5 * i / c.m);
                ASSERT_NEAR(t[i], want, 1e-9) << c.newInterval << " i=" << i;
            }
        }
    }
}

TEST(SampleOperations, ReSampleCarriesTheCoefficientAtTheCut) {
    // The last half-complex element kept is the real part of one bin, read
    // by the other length as Nyquist or as a full bin:
    // - 1000 -> 500 samples: cos(pi i / 2) is bin 250 of 1000 (real part
    //   N / 2 = 500 at element 499), which the 500-point inverse takes as its
    //   Nyquist term 500 (-1)^i / 500;
    // - 1000 -> 2000 samples: (-1)^i is the Nyquist term of 1000 (element
    //   999 = 1000), which the 2000-point inverse takes as the real part of
    //   bin 500: 2 x 1000 cos(2 pi 500 i / 2000) / 2000.
    struct Case {
        double newInterval;
        uint32_t m;
        double (*in)(unsigned);
        double (*out)(unsigned);
    };
    const Case cases[] = {
        {2000, 500, [](unsigned i) { return std::cos(kTwoPi * i / 4); }, [](unsigned i) { return i % 2 ? -1.0 : 1.0; }},
        {500, 2000, [](unsigned i) { return i % 2 ? -1.0 : 1.0; }, [](unsigned i) { return std::cos(kTwoPi * i / 4); }},
    };
    for (const auto& c : cases) {
        CSegyTrace t(1000);
        t.header->SampleInterval = 1000;
        for (unsigned i = 0; i < 1000; ++i) t[i] = c.in(i);
        t.ReSample(c.newInterval);
        ASSERT_EQ(t.nSamples, c.m);
        for (unsigned i = 0; i < c.m; ++i) ASSERT_NEAR(t[i], c.out(i), 1e-9) << c.newInterval << " i=" << i;
    }
}

TEST(SampleOperations, ReSampleWithoutAUsableCountOrIntervalChangesNothing) {
    struct Case {
        int16_t interval;
        double newInterval;
    };
    for (const Case c : {Case{1000, 0.0}, Case{1000, -500.0}, Case{1000, kNaN}, Case{0, 500.0}, Case{-1000, 500.0},
                         Case{1000, 1e9}}) { // the last: M = 10 x 1e-6 = 0
        CSegyTrace t;
        Fill(t, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, c.interval);
        EXPECT_FALSE(t.ReSample(c.newInterval));
        EXPECT_EQ(t.fftError, 0);
        EXPECT_EQ(t.nSamples, 10u);
        EXPECT_EQ(t.header->SampleCount, 10);
        EXPECT_EQ(t.header->SampleInterval, c.interval);
        EXPECT_EQ(Samples(t), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
}

TEST(SampleOperations, ReSampleGrowsTheArrayWhenReAllocateKeepsIt) {
    // The record was last sized for 1000 samples, then cut to 10 by SetN.
    // Resampling back to 1000 makes ReAllocate keep the (10-entry) array,
    // and a result of 100000 samples does not fit the 16-bit header count;
    // in both cases the samples must still land in an array of their size.
    struct Case {
        double newInterval;
        uint32_t m;
        uint16_t headerCount;
    };
    for (const Case c : {Case{10.0, 1000, 1000}, Case{0.1, 100000, 100000 - 65536}}) {
        CSegyTrace t(1000);
        t.header->SampleInterval = 1000;
        t.ReAllocate();
        t.SetN(10);
        for (unsigned i = 0; i < 10; ++i) t[i] = 2.0;
        t.ReSample(c.newInterval);
        ASSERT_EQ(t.nSamples, c.m);
        EXPECT_EQ(t.header->SampleCount, c.headerCount);
        const double want = 2.0; // a constant keeps its value
        for (unsigned i = 0; i < c.m; i += 97) ASSERT_NEAR(t[i], want, 1e-12) << i;
        EXPECT_NEAR(t[c.m - 1], want, 1e-12);
    }
}

TEST(SampleOperations, LoadToTruncatesAndSaturatesLoadFromConvertsExactly) {
    struct Case {
        double in;
        int32_t i32;
        int16_t i16;
    };
    const std::vector<Case> cases = {
        {1.9, 1, 1},
        {-1.9, -1, -1},
        {40000.7, 40000, -25536},
        {-0.5, 0, 0},
        {2147483647.9, INT32_MAX, -1},
        // NaN has no integer: 0. Beyond the int32 range: its nearest end.
        {kNaN, 0, 0},
        {1e10, INT32_MAX, -1},
        {-1e10, INT32_MIN, 0},
        {kInf, INT32_MAX, -1},
        {-kInf, INT32_MIN, 0},
    };
    std::vector<double> in;
    for (const auto& c : cases) in.push_back(c.in);
    CSegyTrace t;
    Fill(t, in);
    std::vector<int32_t> i32(in.size());
    std::vector<int16_t> i16(in.size());
    std::vector<double> f64(in.size());
    t.LoadTo(i32.data());
    t.LoadTo(i16.data());
    t.LoadTo(f64.data());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(i32[i], cases[i].i32) << cases[i].in;
        EXPECT_EQ(i16[i], cases[i].i16) << cases[i].in;
        if (!std::isnan(in[i])) {
            EXPECT_EQ(f64[i], in[i]);
        }
    }
    EXPECT_EQ(t.nSamples, cases.size());
    EXPECT_EQ(t.header->SampleCount, cases.size());

    const std::vector<int32_t> a = {INT32_MIN, -1, 0, 7, INT32_MAX};
    const std::vector<int16_t> b = {INT16_MIN, -2, 0, 9, INT16_MAX};
    const std::vector<double> d = {-0.25, 1e300, 0.0, -kInf, 5.5};
    CSegyTrace u;
    Fill(u, {0, 0, 0, 0, 0});
    u.LoadFrom(a.data());
    EXPECT_EQ(Samples(u), (std::vector<double>{-2147483648.0, -1, 0, 7, 2147483647.0}));
    u.LoadFrom(b.data());
    EXPECT_EQ(Samples(u), (std::vector<double>{-32768, -2, 0, 9, 32767}));
    u.LoadFrom(d.data());
    EXPECT_EQ(Samples(u), d);
    EXPECT_EQ(u.nSamples, 5u);
}

TEST(SampleOperations, HistogramCountsOctavesAndLeavesOutWhatCannotBeBinned) {
    CSegyTrace t;
    Fill(t, {0, 0.9, 1, 3, -4, 1000, 2147483647.5, -2147483648.0, kNaN, kInf});
    std::vector<int> hist(32, 0);
    hist[5] = 7; // counters are only added to
    t.Histogram(hist.data(), 0);
    std::vector<int> want(32, 0);
    want[0] = 2;
    want[1] = want[2] = want[3] = want[10] = 1;
    want[5] = 7;
    want[31] = 1; // 2^31 - 0.5 truncates to 2^31 - 1
    EXPECT_EQ(hist, want);

    // From n0 on only; a negative n0 counts nothing.
    std::vector<int> tail(32, 0);
    t.Histogram(tail.data(), 4);
    EXPECT_EQ(tail[3] + tail[10] + tail[31], 3);
    std::vector<int> none(32, 0);
    t.Histogram(none.data(), -1);
    t.Histogram(none.data(), 100);
    t.Histogram(nullptr, 0);
    EXPECT_EQ(none, std::vector<int>(32, 0));
}

TEST(SampleOperations, StackHistogramBinsRelativeToFullScale) {
    CSegyTrace t;
    Fill(t, {-7.5, 10, 0, 0.99, -10, 10.5, 11.5, kNaN});
    std::vector<int> hist(11, 0);
    t.StackHistogram(hist.data(), 11, 10.0);
    // 10.5 still truncates to the last counter; 11.5 would need counter 11
    // and NaN has no counter: both are left out.
    EXPECT_EQ(hist, (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 3}));

    // q = |x / max| (n - 1) = 5 exactly would need a sixth counter.
    Fill(t, {5, 4, -1});
    std::vector<int> five(6, 0);
    t.StackHistogram(five.data(), 5, 4.0);
    EXPECT_EQ(five, (std::vector<int>{0, 1, 0, 0, 1, 0}));

    std::vector<int> none(11, 0);
    t.StackHistogram(none.data(), 11, 0.0);
    t.StackHistogram(none.data(), 0, 10.0);
    t.StackHistogram(nullptr, 11, 10.0);
    EXPECT_EQ(none, std::vector<int>(11, 0));
}

TEST(SampleOperations, PercentileReturnsTheLowerEdgeOfItsCounter) {
    struct Case {
        std::vector<int> hist;
        double max, percentile, want;
    };
    const std::vector<Case> cases = {
        {{0, 5, 3, 2}, 3.0, 0.5, 2.0},
        {{0, 5, 3, 2}, 3.0, 1.0, 3.0},
        {{0, 5, 3, 2}, 3.0, 0.0, 1.0},
        {{4, 0, 0, 0, 1}, 8.0, 0.1, 2.0}, // counter 0 is raised to 1
        {{0, 0, 0}, 4.0, 0.5, 4.0},       // nothing counted: last counter
        {{1, 1}, 6.0, kNaN, 6.0},
        // Fewer than two counters have no width: the full scale.
        {{9}, 5.0, 0.5, 5.0},
        {{}, 5.0, 0.5, 5.0},
    };
    CSegyTrace t;
    for (auto c : cases) {
        const auto before = c.hist;
        const int n = static_cast<int>(c.hist.size());
        EXPECT_DOUBLE_EQ(t.Percentile(c.hist.data(), n, c.max, c.percentile), c.want) << n << " " << c.percentile;
        EXPECT_EQ(c.hist, before);
    }
}

TEST(SampleOperations, MinDerivativeIgnoresStepsOf1e8OrLess) {
    struct Case {
        std::vector<double> v;
        double want;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0.5, 0.25, 1.25}, 0.25},
        {{4, 4, 4, 4}, 9.9e30},
        {{4}, 9.9e30},
        {{}, 9.9e30},
        {{0, 1e-8, 0, 1}, 1.0},
        {{0, 5e-9, 0.5}, 0.5 - 5e-9},
        {{0, kNaN, 1, 1.5}, 0.5},
        {{-3, 2, -3}, 5.0},
    };
    for (const auto& c : cases) {
        CSegyTrace t;
        Fill(t, c.v);
        EXPECT_DOUBLE_EQ(t.GetMinDerivative(), c.want) << c.v.size();
    }
}

} // namespace
