// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "trace/SegyTrace.h"

namespace {

bool AllZeroExceptCount(const SegyHeaderType& h) {
    SegyHeaderType z{};
    z.SampleCount = h.SampleCount;
    return std::memcmp(&z, &h, sizeof h) == 0;
}

TEST(TraceRecord, CountConstructorAndReAllocate) {
    CSegyTrace t(1000);
    EXPECT_TRUE(t.bAllocated);
    EXPECT_EQ(t.nSamples, 1000u);
    EXPECT_EQ(t.allocatedSamples, -1);
    EXPECT_EQ(t.filterLength, 1000);
    EXPECT_EQ(t.header->SampleCount, 0x03E8);
    EXPECT_TRUE(AllZeroExceptCount(*t.header));

    // The first ReAllocate re-sizes even for the same count (-1 differs).
    const double* before = t.data.get();
    t.ReAllocate();
    EXPECT_EQ(t.allocatedSamples, 1000);
    // A second one with the same count keeps arrays and samples.
    t[3] = 42.0;
    const double* kept = t.data.get();
    t.ReAllocate();
    EXPECT_EQ(t.data.get(), kept);
    EXPECT_EQ(t[3], 42.0);
    (void)before;

    t.header->SampleCount = 20;
    t.ReAllocate();
    EXPECT_EQ(t.nSamples, 20u);
    EXPECT_EQ(t.filterLength, 20);
    EXPECT_EQ(t.allocatedSamples, 20);
    EXPECT_EQ(t.fftWorkspace, nullptr);
}

TEST(TraceRecord, IndexingPastTheEnd) {
    CSegyTrace t(4);
    for (unsigned i = 0; i < 4; ++i) t[i] = i + 1.0;
    EXPECT_EQ(t[4], 0.0);
    t[4] = 5.0;
    EXPECT_EQ(t[4], 0.0); // also after an earlier store
    t[100] = 7.0;
    const CSegyTrace& c = t;
    EXPECT_EQ(c[100], 0.0);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(t[i], i + 1.0);
}

TEST(TraceRecord, MaxValue) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> samples;
        double peak;
    } cases[] = {
        {{-3.5, 2.0, nan}, 3.5},
        {{}, 0.0},
        {{-inf}, inf},
        {{0.0, -0.0, 0.0}, 0.0},
        {{nan, nan, nan, nan, nan}, 0.0},
        {{1, 2, 3, 4, 5, 6, 7, -8, 1}, 8.0},
        // Long enough for the vector lanes: NaNs inside them, the peak in a later block.
        {{nan, 1, nan, 2, 3, nan, 4, 5, 6, -7, 8, nan, 9, -12.5, 1, 2, 3}, 12.5},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -inf, 0}, inf},
    };
    for (const auto& c : cases) {
        CSegyTrace t(static_cast<int>(c.samples.size()));
        for (size_t i = 0; i < c.samples.size(); ++i) t[i] = c.samples[i];
        const double m = t.GetMaxValue();
        EXPECT_EQ(m, c.peak);
        EXPECT_FALSE(std::signbit(m));
    }
}

TEST(TraceRecord, AssignmentCopiesOnlyWhenCountsAgree) {
    CSegyTrace a(1000), b(1000), c(1001);
    for (unsigned i = 0; i < 1000; ++i) a[i] = i;
    a.header->SourceX = 99;
    a.traceTime = 1234;
    b.traceTime = 5;
    b = a;
    EXPECT_EQ(b[999], 999.0);
    EXPECT_EQ(b.header->SourceX, 99);
    EXPECT_EQ(b.traceTime, 5);
    EXPECT_NE(b.header, a.header);

    c.header->SourceX = 1;
    c[0] = -1;
    c = a;
    EXPECT_EQ(c.header->SourceX, 1);
    EXPECT_EQ(c[0], -1.0);
}

TEST(TraceRecord, ResetSamplesAndSetN) {
    CSegyTrace t(10);
    t.header->SourceX = 123;
    t.ResetSamples(500);
    EXPECT_EQ(t.nSamples, 500u);
    EXPECT_TRUE(AllZeroExceptCount(*t.header));
    EXPECT_EQ(t.header->SampleCount, 500);

    t.SetN(70000);
    EXPECT_EQ(t.nSamples, 70000u);
    EXPECT_EQ(t.header->SampleCount, 4464); // low 16 bits
    t[69999] = 1.0;
    EXPECT_EQ(t[69999], 1.0);

    CSegyTrace empty;
    empty.SetN(8); // no header: Allocate makes one
    ASSERT_NE(empty.header, nullptr);
    EXPECT_EQ(empty.header->SampleCount, 8);
    EXPECT_TRUE(empty.bAllocated);
}

// A count no trace array can hold is a range error, not an allocation
// failure, and is refused before anything changes.
static_assert(std::is_base_of_v<std::length_error, segy::RangeError>);
static_assert(!std::is_base_of_v<std::bad_alloc, segy::RangeError>);

TEST(TraceRecord, CountsNoArrayCanHoldAreRangeErrorsThatChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(CSegyTrace&)> op;
    };
    const std::vector<Case> cases = {
        // Two spare values past the samples: 536870909 is the most.
        {"ResetSamples(536870910)", [](CSegyTrace& t) { t.ResetSamples(536870910); }},
        {"ResetSamples(-1)", [](CSegyTrace& t) { t.ResetSamples(-1); }}, // 4294967295
        // With a header, SetN makes exactly n: 536870911 is the most.
        {"SetN(536870912)", [](CSegyTrace& t) { t.SetN(536870912); }},
        {"SetN(UINT_MAX)", [](CSegyTrace& t) { t.SetN(UINT_MAX); }},
        {"Pad to 536870912", [](CSegyTrace& t) { t.Pad(0, 536870912 - 16); }},
        {"Pad(INT_MAX, INT_MAX)", [](CSegyTrace& t) { t.Pad(INT_MAX, INT_MAX); }},
        // 16 samples at 1000 us to 1e-5 us: 1.6e9 samples.
        {"ReSample(1e-5)", [](CSegyTrace& t) { t.ReSample(1e-5); }},
        // 16 x 1000 / 5e-324 is infinite.
        {"ReSample(5e-324)", [](CSegyTrace& t) { t.ReSample(5e-324); }},
    };
    for (const auto& c : cases) {
        CSegyTrace t(16);
        for (unsigned i = 0; i < 16; ++i) t[i] = i + 1.0;
        t.header->SampleInterval = 1000;
        t.header->DelayRecordingTime = 40;
        const SegyHeaderType* head = t.header;
        const SegyHeaderType before = *t.header;
        const double* samples = t.data.get();
        const double* gains = t.filterResponse.get();

        EXPECT_THROW(c.op(t), segy::RangeError) << c.what;
        EXPECT_EQ(t.header, head) << c.what;
        EXPECT_EQ(std::memcmp(t.header, &before, sizeof before), 0) << c.what;
        EXPECT_EQ(t.nSamples, 16u) << c.what;
        EXPECT_EQ(t.data.get(), samples) << c.what;
        EXPECT_EQ(t.filterResponse.get(), gains) << c.what;
        EXPECT_EQ(t.filterLength, 16) << c.what;
        EXPECT_TRUE(t.bAllocated) << c.what;
        for (unsigned i = 0; i < 16; ++i) ASSERT_EQ(t[i], i + 1.0) << c.what << " i=" << i;
    }

    // Without a trace to keep: the count constructor, and SetN on a record
    // without a header (which makes one) leaves the record empty.
    EXPECT_THROW(CSegyTrace(536870910), segy::RangeError);
    EXPECT_THROW(CSegyTrace(-1), segy::RangeError);
    CSegyTrace empty;
    EXPECT_THROW(empty.SetN(536870910), segy::RangeError);
    EXPECT_EQ(empty.header, nullptr);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.nSamples, 0u);
    EXPECT_FALSE(empty.bAllocated);
}

// A borrowed header record is never released by the trace, whatever SetN,
// ReAllocate or Delete do (ASan reports a bad free otherwise).
TEST(TraceRecord, BorrowedHeaderIsNeverReleased) {
    auto* head = new SegyHeaderType{};
    head->SampleCount = 16;
    {
        CSegyTrace t(head);
        EXPECT_FALSE(t.bAllocated);
        EXPECT_EQ(t.header, head);
        t.ReAllocate();
        EXPECT_TRUE(t.bAllocated);
        t.SetN(8);
        EXPECT_EQ(head->SampleCount, 8);
        t.Delete();
        EXPECT_EQ(t.header, nullptr);
        t.Delete();
    }
    EXPECT_EQ(head->SampleCount, 8);
    delete head;
}

TEST(TraceRecord, DeleteEmptiesAndAllocateOnOwningTraceDoesNotLeak) {
    CSegyTrace t(32);
    t.Allocate(); // already owning: the old storage is released first
    t.Delete();
    EXPECT_FALSE(t.bAllocated);
    EXPECT_EQ(t.header, nullptr);
    EXPECT_EQ(t.data, nullptr);
    EXPECT_EQ(t.nSamples, 32u); // left as it was
    t.ResetSamples(4);
    EXPECT_TRUE(t.bAllocated);
}

} // namespace
