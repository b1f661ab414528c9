// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "trace/SegyTrace.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A record of n samples at dt microseconds, sized as a read would size it.
void Prepare(CSegyTrace& t, uint16_t n, int16_t dt) {
    t.ResetSamples(n);
    t.header->SampleInterval = dt;
    t.ReAllocate();
}

std::vector<double> Samples(const CSegyTrace& t) {
    std::vector<double> v(t.nSamples);
    for (unsigned i = 0; i < t.nSamples; ++i) v[i] = t[i];
    return v;
}

void Load(CSegyTrace& t, const std::function<double(unsigned)>& f) {
    for (unsigned i = 0; i < t.nSamples; ++i) t[i] = f(i);
}

// ---------------------------------------------------------------- IirFilter

TEST(IirFilter, ImpulseResponseAtTenToHundredHertz) {
    CSegyTrace t;
    Prepare(t, 64, 1000); // fs = 1000 Hz
    Load(t, [](unsigned i) { return i == 0 ? 1.0 : 0.0; });
    t.IirFilter(nullptr, 0, 10, 100);
    const double want[] = {0.237765, 0.344424, 0.147398, 0.048720, 0.000049};
    for (unsigned i = 0; i < 5; ++i) EXPECT_NEAR(t[i], want[i], 5e-7) << i;
}

TEST(IirFilter, LowPassOnlyWhenLowIsZero) {
    CSegyTrace t;
    Prepare(t, 400, 1000);
    Load(t, [](unsigned) { return 3.0; });
    t.IirFilter(nullptr, 0, 0, 200);
    const double tt = std::tan(0.2 * kPi);
    EXPECT_NEAR(t[0], 3.0 * tt / (1 + tt), 1e-15);
    EXPECT_NEAR(t[399], 3.0, 1e-12); // passes 0 Hz with gain 1
}

// A revision 2 trace of more than 65535 samples, whose bytes 115-116 hold
// only the low 16 bits of its count, is filtered to its last sample: a
// steady level is taken out by the low cut everywhere, not in the first
// 4465 samples alone.
TEST(IirFilter, FiltersATraceLongerThan65535Samples) {
    CSegyTrace t;
    t.ResetSamples(70001);
    t.header->SampleInterval = 1000;
    ASSERT_EQ(t.header->SampleCount, 70001 & 0xFFFF);
    EXPECT_EQ(t.SampleCount(), 70001u);
    Load(t, [](unsigned) { return 3.0; });
    t.IirFilter(nullptr, 0, 10, 200);
    EXPECT_NEAR(t[5000], 0.0, 1e-9);
    EXPECT_NEAR(t[70000], 0.0, 1e-9);
}

TEST(IirFilter, SteadyStateFollowsTheTransferFunction) {
    // Expected response built from the two first-order sections the filter is
    // made of, evaluated on the unit circle: high-pass
    // (1 - z^-1) / ((1 + tl) - (1 - tl) z^-1) times low-pass
    // th (1 + z^-1) / ((1 + th) - (1 - th) z^-1), tl = tan(pi low / fs) and
    // th = tan(pi high / fs). A cosine input settles to |H| cos(w i + arg H).
    struct Case {
        int16_t dt;
        double low, high, f;
    };
    const std::vector<Case> cases = {
        {1000, 10, 100, 5},   {1000, 10, 100, 30}, {1000, 10, 100, 100}, {1000, 10, 100, 400},
        {250, 50, 1500, 700}, {250, 0, 300, 20},   {1000, 0, 200, 200},
    };
    for (const auto& c : cases) {
        const double fs = 1e6 / c.dt;
        const double tl = std::tan(kPi * c.low / fs), th = std::tan(kPi * c.high / fs);
        const double w = 2 * kPi * c.f / fs;
        const std::complex<double> zi = std::polar(1.0, -w);
        const auto H = (1.0 - zi) / ((1 + tl) - (1 - tl) * zi) * th * (1.0 + zi) / ((1 + th) - (1 - th) * zi);

        CSegyTrace t;
        Prepare(t, 6000, c.dt);
        Load(t, [&](unsigned i) { return std::cos(w * i); });
        t.IirFilter(nullptr, 0, c.low, c.high);
        for (unsigned i = 5000; i < 6000; ++i) {
            ASSERT_NEAR(t[i], std::abs(H) * std::cos(w * i + std::arg(H)), 1e-9) << c.f << " Hz, i=" << i;
        }
    }
}

TEST(IirFilter, LimitsHeaderRecordAndCallerArray) {
    CSegyTrace t;
    Prepare(t, 16, 1000);
    Load(t, [](unsigned i) { return i + 1.0; });
    t.header->HighCutFrequency = 11;
    t.header->HighCutSlope = 22;
    // high above Nyquist becomes 500 Hz, i.e. th = tan(pi/2): the same as
    // filtering with high = 500 directly; a negative low becomes 0.
    CSegyTrace ref;
    Prepare(ref, 16, 1000);
    Load(ref, [](unsigned i) { return i + 1.0; });
    ref.IirFilter(nullptr, 0, 0, 500);
    t.IirFilter(nullptr, 0, -7, 2000);
    EXPECT_EQ(Samples(t), Samples(ref));
    EXPECT_EQ(t.header->LowCutFrequency, 0);
    EXPECT_EQ(t.header->LowCutSlope, 500); // the high corner, bytes 153-154
    EXPECT_EQ(t.header->HighCutFrequency, 11);
    EXPECT_EQ(t.header->HighCutSlope, 22);

    // The caller's array is filtered over n values; trace and header stay.
    CSegyTrace u;
    Prepare(u, 8, 1000);
    Load(u, [](unsigned) { return 5.0; });
    std::vector<double> x = {1, 0, 0, 0};
    u.IirFilter(x.data(), 4, 10, 100);
    EXPECT_NEAR(x[0], 0.237765, 5e-7);
    EXPECT_NEAR(x[3], 0.048720, 5e-7);
    EXPECT_EQ(Samples(u), std::vector<double>(8, 5.0));
    EXPECT_EQ(u.header->LowCutFrequency, 0);
    EXPECT_EQ(u.header->LowCutSlope, 0);

    // One sample is just the first step, y[0] = K x[0]; none is nothing.
    std::vector<double> one = {1.0, 99.0};
    u.IirFilter(one.data(), 1, 10, 100);
    EXPECT_NEAR(one[0], 0.237765, 5e-7);
    EXPECT_EQ(one[1], 99.0);
    u.IirFilter(one.data(), 0, 10, 100);
    u.IirFilter(one.data(), -3, 10, 100);
    EXPECT_NEAR(one[0], 0.237765, 5e-7);
}

// ---------------------------------------------------------------- FFT gains

TEST(FftGains, HalfComplexTableForEvenAndOddCounts) {
    struct Case {
        uint16_t nh;
        int16_t dt;
        double low, high, taper;
        // expected gain per bin
        std::function<double(int64_t)> g;
    };
    const std::vector<Case> cases = {
        // nh = 1000 at 1 ms: m = 500, one bin per hertz. T = 20, L = 50,
        // H = 200: 0 up to bin 30, 0.05 .. 0.95 over 31..49, 1 over 50..200,
        // 0.95 .. 0.05 over 201..219, 0 from 220 on.
        {1000, 1000, 50, 200, 20,
         [](int64_t k) {
             if (k <= 30) return 0.0;
             if (k <= 49) return 0.05 * (k - 30);
             if (k <= 200) return 1.0;
             if (k <= 219) return 1.0 - 0.05 * (k - 200);
             return 0.0;
         }},
        // Odd nh = 999: m = 500, bins from frequency x 1000 / fs, so the same
        // bin numbers as above.
        {999, 1000, 50, 200, 20,
         [](int64_t k) {
             if (k <= 30) return 0.0;
             if (k <= 49) return 0.05 * (k - 30);
             if (k <= 200) return 1.0;
             if (k <= 219) return 1.0 - 0.05 * (k - 200);
             return 0.0;
         }},
        // 500 us, nh = 400: fs = 2000, m = 200, bin = frequency / 5.
        // low 103 -> L = 20, high 351 -> H = 70, taper 27 -> T = 5.
        {400, 500, 103, 351, 27,
         [](int64_t k) {
             if (k < 15) return 0.0;
             if (k < 20) return (k - 15) / 5.0;
             if (k <= 70) return 1.0;
             if (k <= 75) return 1.0 - (k - 70) / 5.0;
             return 0.0;
         }},
        // Taper narrower than a bin: hard edges; L = 0 passes the mean.
        {1000, 1000, 0, 100, 0.5, [](int64_t k) { return k <= 100 ? 1.0 : 0.0; }},
        // Low corner at twice Nyquist: L = 1000 > m, so no low cut at all.
        {1000, 1000, 1000, 100, 0, [](int64_t k) { return k <= 100 ? 1.0 : 0.0; }},
        // High below one bin is raised to bin 1.
        {1000, 1000, 0, 0.3, 0, [](int64_t k) { return k <= 1 ? 1.0 : 0.0; }},
        // A negative taper of -5 bins (10000 samples, 0.1 Hz per bin) moves
        // the start of the band up by 5 bins and leaves a hard high edge.
        {10000, 1000, 50, 200, -0.5, [](int64_t k) { return (k >= 505 && k <= 2000) ? 1.0 : 0.0; }},
    };
    for (const auto& c : cases) {
        CSegyTrace t;
        Prepare(t, c.nh, c.dt);
        // Sentinels in the two spare entries: no bin may write past nh - 1.
        t.filterResponse[c.nh] = -7.0;
        t.filterResponse[c.nh + 1] = -7.0;
        t.SetFilter(c.low, c.high, c.taper);
        ASSERT_NE(t.fftWorkspace, nullptr);
        EXPECT_TRUE(t.bFilter);
        for (int64_t i = 0; i < c.nh; ++i) {
            const int64_t k = (i + 1) / 2; // bin of element i: 0 | 1 1 | 2 2 | ...
            ASSERT_NEAR(t.filterResponse[i], c.g(k), 1e-12) << "nh=" << c.nh << " element " << i;
        }
        EXPECT_EQ(t.filterResponse[c.nh], -7.0);
        EXPECT_EQ(t.filterResponse[c.nh + 1], -7.0);
    }
}

// ---------------------------------------------------------------- FFTFilter

TEST(FftFilter, AllPassReturnsTheInputAndRecordsTheLimitedCorners) {
    CSegyTrace t;
    Prepare(t, 1000, 1000);
    Load(t, [](unsigned i) { return std::sin(0.37 * i) + 0.01 * i; });
    const auto in = Samples(t);
    t.FFTFilter(nullptr, 0, -3, 1000, 0);
    for (unsigned i = 0; i < 1000; ++i) ASSERT_NEAR(t[i], in[i], 1e-12) << i;
    EXPECT_EQ(t.filterLow, 0.0);
    EXPECT_EQ(t.filterHigh, 500.0);
    EXPECT_EQ(t.header->LowCutFrequency, 0);  // 149-150 low
    EXPECT_EQ(t.header->HighCutFrequency, 0); // 151-152 taper
    EXPECT_EQ(t.header->LowCutSlope, 500);    // 153-154 high
    EXPECT_EQ(t.header->HighCutSlope, 0);     // 155-156 taper
}

TEST(FftFilter, BandPassScalesEachBinByItsGain) {
    // Cosines on exact bins k (frequency k fs / nh) come out scaled by the
    // gain of their bin, phase unchanged: 0 below L - T, the ramp values on
    // the tapers, 1 in the band. low 50, high 200, taper 20 -> L 50, H 200,
    // T 20 for both counts (one bin per hertz-equivalent, m = 500).
    struct Component {
        int k;
        double amp, phase, gain;
    };
    const std::vector<Component> comps = {
        {0, 0.5, 0, 0},      {10, 1, 0.2, 0},      {40, 1, 0.3, 0.5}, {49, 2, 1.0, 0.95},
        {100, 1, -0.4, 1.0}, {210, 1.5, 0.1, 0.5}, {230, 1, 0, 0},    {300, 0.7, 2.0, 0},
    };
    for (const uint16_t nh : {uint16_t{1000}, uint16_t{999}}) {
        CSegyTrace t;
        Prepare(t, nh, 1000);
        auto signal = [&](unsigned i, bool filtered) {
            double s = 0;
            for (const auto& c : comps) {
                s += (filtered ? c.gain : 1.0) * c.amp * std::cos(2 * kPi * c.k * i / nh + c.phase);
            }
            return s;
        };
        Load(t, [&](unsigned i) { return signal(i, false); });
        t.FFTFilter(nullptr, 0, 50, 200, 20);
        for (unsigned i = 0; i < nh; ++i) ASSERT_NEAR(t[i], signal(i, true), 1e-10) << nh << " i=" << i;
        EXPECT_EQ(t.header->HighCutFrequency, 20);
        EXPECT_EQ(t.header->LowCutSlope, 200);
    }
}

TEST(FftFilter, StorageIsReusedUntilTheLengthChanges) {
    CSegyTrace t;
    Prepare(t, 1000, 1000);
    auto tone = [](int k, unsigned n) { return [=](unsigned i) { return std::cos(2 * kPi * k * i / n); }; };

    Load(t, tone(100, 1000));
    t.FFTFilter(nullptr, 0, 50, 200, 0);
    const auto* plan = t.fftWorkspace.get();
    const auto* gains = t.filterResponse.get();
    EXPECT_NEAR(t[0], 1.0, 1e-12);

    // A second call with another band filters with the first band (bin 100
    // passes), while the header records the new corners.
    Load(t, tone(100, 1000));
    t.FFTFilter(nullptr, 0, 300, 400, 7.9);
    EXPECT_NEAR(t[0], 1.0, 1e-12);
    EXPECT_EQ(t.fftWorkspace.get(), plan);
    EXPECT_EQ(t.filterResponse.get(), gains);
    EXPECT_EQ(t.header->LowCutFrequency, 300);
    EXPECT_EQ(t.header->LowCutSlope, 400);
    EXPECT_EQ(t.header->HighCutSlope, 7);
    EXPECT_EQ(t.filterLow, 50.0);

    // A new trace of the same length read into the record keeps everything.
    t.ReAllocate();
    EXPECT_EQ(t.fftWorkspace.get(), plan);

    // Another length drops the storage; the next call builds it from its own
    // band for the new length.
    t.header->SampleCount = 800;
    t.ReAllocate();
    EXPECT_EQ(t.fftWorkspace, nullptr);
    Load(t, tone(100, 800)); // 125 Hz at 800 samples
    t.FFTFilter(nullptr, 0, 300, 400, 0);
    ASSERT_NE(t.fftWorkspace, nullptr);
    EXPECT_EQ(t.fftWorkspace->n, 800u);
    EXPECT_EQ(t.realWavetable->n, 800u);
    EXPECT_EQ(t.halfcomplexWavetable->n, 800u);
    for (unsigned i = 0; i < 800; ++i) ASSERT_NEAR(t[i], 0.0, 1e-12);
}

TEST(FftFilter, CallerArrayAndUnusableStorageLeaveDataAlone) {
    CSegyTrace t;
    Prepare(t, 64, 1000);
    Load(t, [](unsigned i) { return i % 3 + 1.0; });
    const auto in = Samples(t);

    // Caller array of nSamples values: filtered; the record's samples and
    // header stay. A custom response that keeps only the mean (the band
    // rules never stop at bin 0: H is at least 1).
    std::vector<double> x(in);
    double mean = 0;
    for (double v : in) mean += v / 64;
    EXPECT_TRUE(t.SetFilter(0, 500, 0));
    for (int i = 1; i < 64; ++i) t.SetFilterValues(i, 0.0);
    EXPECT_TRUE(t.FFTFilter(x.data(), 64, 0, 0, 0));
    for (double v : x) ASSERT_NEAR(v, mean, 1e-12);
    EXPECT_EQ(Samples(t), in);
    EXPECT_EQ(t.header->LowCutSlope, 0);

    // A count that is not the plans' length: nothing happens, the result
    // says so, and it is no failure of the FFT library.
    std::vector<double> y(in);
    EXPECT_FALSE(t.FFTFilter(y.data(), 63, 0, 500, 0));
    EXPECT_FALSE(t.FFTFilter(y.data(), 0, 0, 500, 0));
    EXPECT_FALSE(t.FFTFilter(y.data(), -1, 0, 500, 0));
    EXPECT_EQ(y, in);
    EXPECT_EQ(t.fftError, 0);
    // The header's count no longer matches the samples held.
    t.SetN(32);
    Load(t, [](unsigned i) { return i + 0.5; });
    const auto cut = Samples(t);
    t.header->SampleCount = 64;
    EXPECT_FALSE(t.FFTFilter(nullptr, 0, 0, 500, 0));
    EXPECT_EQ(Samples(t), cut);

    // A header count below nSamples: the gains cover elements 0 .. nh - 1
    // (bins 0 .. 15 of the 64-point spectrum here); the elements past nh
    // stand for no bin of the header's count and get gain 0.
    CSegyTrace h;
    Prepare(h, 64, 1000);
    h.header->SampleCount = 32;
    h.SetFilter(0, 500, 0);
    std::vector<double> z(64);
    for (unsigned i = 0; i < 64; ++i) z[i] = std::cos(2 * kPi * 5 * i / 64) + std::cos(2 * kPi * 20 * i / 64);
    h.FFTFilter(z.data(), 64, 0, 500, 0);
    for (unsigned i = 0; i < 64; ++i) ASSERT_NEAR(z[i], std::cos(2 * kPi * 5 * i / 64), 1e-12) << i;

    // No storage: a taper of -0.9 or less builds none, and nothing changes.
    CSegyTrace u;
    Prepare(u, 64, 1000);
    Load(u, [](unsigned i) { return i * 1.0; });
    const auto uin = Samples(u);
    EXPECT_FALSE(u.FFTFilter(nullptr, 0, 10, 100, -0.9));
    EXPECT_EQ(u.fftWorkspace, nullptr);
    EXPECT_EQ(u.fftError, 0);
    EXPECT_EQ(Samples(u), uin);
    EXPECT_EQ(u.header->LowCutFrequency, 10); // still recorded

    // No samples at all: no plan for zero points.
    CSegyTrace e;
    Prepare(e, 0, 1000);
    EXPECT_FALSE(e.FFTFilter(nullptr, 0, 10, 100, 5));
    EXPECT_EQ(e.fftWorkspace, nullptr);
    EXPECT_EQ(e.fftError, 0);
}

TEST(FftFilter, SetFilterValuesAndATaperThatBuildsNothing) {
    CSegyTrace t;
    Prepare(t, 100, 1000);
    t.SetFilter(0, 500, 0);
    t.SetFilterValues(5, 0.25);
    // Out-of-range indices change nothing (sentinels in the spare entries).
    t.filterResponse[100] = -7.0;
    t.filterResponse[101] = -7.0;
    t.SetFilterValues(-1, 9.0);
    t.SetFilterValues(100, 9.0);
    t.SetFilterValues(101, 9.0);
    EXPECT_EQ(t.filterResponse[100], -7.0);
    EXPECT_EQ(t.filterResponse[101], -7.0);
    EXPECT_EQ(t.filterResponse[5], 0.25);

    // A taper of -1 stores the band but builds nothing and keeps the gains.
    EXPECT_FALSE(t.SetFilter(10, 20, -1));
    EXPECT_EQ(t.filterLow, 10.0);
    EXPECT_EQ(t.filterHigh, 20.0);
    EXPECT_EQ(t.filterTaper, -1.0);
    EXPECT_EQ(t.filterResponse[5], 0.25);
    EXPECT_EQ(t.filterResponse[7], 1.0);
}

TEST(FftFilter, InitializeFilterStartsOverWithAFreshBuild) {
    CSegyTrace t;
    Prepare(t, 200, 1000);
    t.SetFilter(0, 20, 0);
    t.InitializeFilter();
    EXPECT_EQ(t.fftWorkspace, nullptr);
    EXPECT_EQ(t.realWavetable, nullptr);
    EXPECT_EQ(t.halfcomplexWavetable, nullptr);
    EXPECT_EQ(t.filterResponse, nullptr);
    EXPECT_EQ(t.filterLength, 0);
    t.SetFilterValues(3, 1.0); // no gain array: ignored
    // The next FFTFilter builds plans and gains again (the gain array
    // included) and filters with its own band: 1 kHz / 200 = 5 Hz per bin.
    Load(t, [](unsigned i) { return std::cos(2 * kPi * 10 * i / 200) + std::cos(2 * kPi * 60 * i / 200); });
    t.FFTFilter(nullptr, 0, 100, 400, 0); // bins 20 .. 80
    ASSERT_NE(t.filterResponse, nullptr);
    for (unsigned i = 0; i < 200; ++i) ASSERT_NEAR(t[i], std::cos(2 * kPi * 60 * i / 200), 1e-12) << i;
}

} // namespace
