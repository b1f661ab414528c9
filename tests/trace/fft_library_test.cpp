// SPDX-License-Identifier: GPL-3.0-or-later
// GSL's FFT under the trace layer: GSL's error handler, which aborts the
// process by default, is off before the trace layer's first FFT call, and
// what GSL refuses comes back as a status code and a false result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gsl/gsl_errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include "helpers/AddressSpace.h"
#include "trace/Fft.h"
#include "trace/SegyTrace.h"

namespace {

double Pattern(uint32_t i) { return static_cast<double>(i % 7) - 3.0; }

// A record of n samples at 1 ms holding Pattern, with the header count and
// arrays a read gives it (the header keeps the low 16 bits of n).
void Prepare(CSegyTrace& t, uint32_t n) {
    t.ResetSamples(static_cast<int>(n));
    t.header->SampleInterval = 1000;
    for (uint32_t i = 0; i < n; ++i) t[i] = Pattern(i);
}

bool HoldsPattern(const double* x, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (x[i] != Pattern(i)) return false;
    }
    return true;
}

// Each of these is the trace layer's first FFT call in a process.
const std::vector<std::pair<std::string, std::function<void()>>>& FirstFftCalls() {
    static const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"SetFilter",
         [] {
             CSegyTrace t;
             Prepare(t, 64);
             t.SetFilter(10, 100, 5);
         }},
        {"FFTFilter",
         [] {
             CSegyTrace t;
             Prepare(t, 64);
             t.FFTFilter(nullptr, 0, 10, 100, 5);
         }},
        {"ReSample",
         [] {
             CSegyTrace t;
             Prepare(t, 64);
             t.ReSample(500);
         }},
        // The helpers themselves, with what GSL refuses: a plan and a
        // transform of 0 points.
        {"a plan of 0 points", [] { segy::detail::NewRealWavetable(0); }},
        {"a transform of 0 points",
         [] {
             const auto plan = segy::detail::NewRealWavetable(4);
             const auto work = segy::detail::NewRealWorkspace(4);
             double x[4] = {};
             segy::detail::RealTransform(x, 0, plan.get(), work.get());
         }},
    };
    return calls;
}

// Each case runs in a new process (the threadsafe style runs the program
// again for it), where GSL's handler is still its default, which aborts.
TEST(FftLibrary, TheTraceLayerSwitchesTheAbortOffBeforeItsFirstFftCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [name, call] : FirstFftCalls()) {
        EXPECT_EXIT(
            {
                call();
                // GSL refuses a plan of 0 points; under the default handler
                // this aborts instead of returning null.
                std::_Exit(gsl_fft_real_wavetable_alloc(0) == nullptr ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << name;
    }
}

int handlerCalls = 0;
void CountingHandler(const char*, const char*, int, int) { ++handlerCalls; }

// Once only: a handler the program sets after the trace layer started is
// still the one GSL calls after later FFT calls of the trace layer.
TEST(FftLibrary, AHandlerSetLaterIsLeftAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CSegyTrace t;
            Prepare(t, 64);
            t.SetFilter(10, 100, 5);
            gsl_set_error_handler(&CountingHandler);
            CSegyTrace u;
            Prepare(u, 48);
            u.SetFilter(10, 100, 5);
            u.ReSample(250);
            gsl_fft_real_wavetable_alloc(0);
            std::_Exit(handlerCalls == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FftLibrary, TransformsReportWhatGslRefusesAndLeaveTheArray) {
    namespace fft = segy::detail;
    const auto forward8 = fft::NewRealWavetable(8);
    const auto forward4 = fft::NewRealWavetable(4);
    const auto inverse8 = fft::NewHalfcomplexWavetable(8);
    const auto inverse4 = fft::NewHalfcomplexWavetable(4);
    const auto work8 = fft::NewRealWorkspace(8);
    const auto work4 = fft::NewRealWorkspace(4);
    ASSERT_TRUE(forward8 && forward4 && inverse8 && inverse4 && work8 && work4);

    struct Case {
        const char* what;
        bool array;
        size_t n;
        const gsl_fft_real_wavetable* forward;
        const gsl_fft_halfcomplex_wavetable* inverse;
        gsl_fft_real_workspace* work;
        int status;
    };
    const Case cases[] = {
        {"0 points", true, 0, forward8.get(), inverse8.get(), work8.get(), GSL_EDOM},
        {"plan of 4 for 8 points", true, 8, forward4.get(), inverse4.get(), work8.get(), GSL_EINVAL},
        {"workspace of 4 for 8 points", true, 8, forward8.get(), inverse8.get(), work4.get(), GSL_EINVAL},
        {"no plan", true, 8, nullptr, nullptr, work8.get(), GSL_EFAULT},
        {"no workspace", true, 8, forward8.get(), inverse8.get(), nullptr, GSL_EFAULT},
        {"no array", false, 8, forward8.get(), inverse8.get(), work8.get(), GSL_EFAULT},
    };
    for (const auto& c : cases) {
        std::vector<double> x(8);
        for (uint32_t i = 0; i < 8; ++i) x[i] = Pattern(i);
        double* p = c.array ? x.data() : nullptr;
        EXPECT_EQ(fft::RealTransform(p, c.n, c.forward, c.work), c.status) << c.what;
        EXPECT_TRUE(HoldsPattern(x.data(), 8)) << c.what;
        EXPECT_EQ(fft::HalfcomplexInverse(p, c.n, c.inverse, c.work), c.status) << c.what;
        EXPECT_TRUE(HoldsPattern(x.data(), 8)) << c.what;
    }

    // Plans of 0 points are refused; with fitting plans the pair gives the
    // array back.
    EXPECT_EQ(fft::NewRealWavetable(0), nullptr);
    EXPECT_EQ(fft::NewHalfcomplexWavetable(0), nullptr);
    EXPECT_EQ(fft::NewRealWorkspace(0), nullptr);
    std::vector<double> x(8);
    for (uint32_t i = 0; i < 8; ++i) x[i] = Pattern(i);
    ASSERT_EQ(fft::RealTransform(x.data(), 8, forward8.get(), work8.get()), GSL_SUCCESS);
    EXPECT_EQ(x[0], -3.0); // bin 0: the sum of the samples
    ASSERT_EQ(fft::HalfcomplexInverse(x.data(), 8, inverse8.get(), work8.get()), GSL_SUCCESS);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_NEAR(x[i], Pattern(i), 1e-12) << i;
}

// GSL allocates its plans with malloc; under a limit on the address space of
// 256 KiB above what the process holds, plans of 65535 points (512 KiB) or
// more cannot be had, while everything else the operations need was made
// beforehand. Each operation then returns false with GSL_ENOMEM in fftError,
// holds no plan, and has left the samples as they were; once the memory is
// there again it succeeds, and fftError still tells of the first failure.
TEST(FftLibrary, PlansGslCannotMakeAreReportedAndChangeNothing) {
    if (const std::string why = fixture::WhyNoAddressLimit(); !why.empty()) GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t kBig = 1u << 22; // 4M points, 32 MiB a plan
    struct Case {
        const char* name;
        uint32_t samples;
        std::function<bool(CSegyTrace&, std::vector<double>&)> op;
        bool callerArray;
    };
    const std::vector<Case> cases = {
        {"SetFilter", kBig, [](CSegyTrace& t, std::vector<double>&) { return t.SetFilter(10, 100, 5); }, false},
        // The header count must match: the most it holds.
        {"FFTFilter on the trace's samples", 65535,
         [](CSegyTrace& t, std::vector<double>&) { return t.FFTFilter(nullptr, 0, 10, 100, 5); }, false},
        {"FFTFilter on a caller's array", kBig,
         [](CSegyTrace& t, std::vector<double>& x) {
             return t.FFTFilter(x.data(), static_cast<int>(x.size()), 10, 100, 5);
         },
         true},
        // 1000 samples at 1 ms to 0.25 us: 4M points for the inverse.
        {"ReSample", 1000, [](CSegyTrace& t, std::vector<double>&) { return t.ReSample(0.25); }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                CSegyTrace t;
                Prepare(t, c.samples);
                std::vector<double> x;
                if (c.callerArray) {
                    x.resize(c.samples);
                    for (uint32_t i = 0; i < c.samples; ++i) x[i] = Pattern(i);
                }
                const uint16_t count = t.header->SampleCount;
                const int16_t interval = t.header->SampleInterval;

                bool done = false;
                {
                    const fixture::AddressLimit limit(uint64_t{256} << 10);
                    if (!limit.Ok()) {
                        std::fputs("the address space could not be limited", stderr);
                        std::_Exit(2);
                    }
                    done = c.op(t, x);
                }

                std::string wrong;
                if (done) wrong += " returned true;";
                if (t.fftError != GSL_ENOMEM) wrong += " fftError " + std::to_string(t.fftError) + ";";
                if (t.fftWorkspace || t.realWavetable || t.halfcomplexWavetable) wrong += " holds a plan;";
                if (t.nSamples != c.samples || !HoldsPattern(t.data.get(), c.samples)) wrong += " samples changed;";
                if (c.callerArray && !HoldsPattern(x.data(), c.samples)) wrong += " caller's array changed;";
                if (t.header->SampleCount != count || t.header->SampleInterval != interval) {
                    wrong += " header changed;";
                }
                if (!c.op(t, x)) wrong += " false with the memory there;";
                if (t.fftError != GSL_ENOMEM) wrong += " first failure forgotten;";
                std::fputs(wrong.c_str(), stderr);
                std::_Exit(wrong.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

} // namespace
