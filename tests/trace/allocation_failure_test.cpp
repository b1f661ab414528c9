// SPDX-License-Identifier: GPL-3.0-or-later
// Allocations the heap refuses. This program's operator new refuses, while a
// test arms it, every request of at least a given size, as a heap out of
// memory would; the failure must come out as std::bad_alloc (not as a range
// error) and leave the trace as the error contract of SegyTrace.h says.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "trace/SegyTrace.h"

namespace {

std::atomic<size_t> refuseFrom{std::numeric_limits<size_t>::max()};

void* Allocate(size_t n) {
    if (n >= refuseFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Arms the refusal for the lifetime of the object.
struct RefuseFrom {
    explicit RefuseFrom(size_t bytes) { refuseFrom = bytes; }
    ~RefuseFrom() { refuseFrom = std::numeric_limits<size_t>::max(); }
    RefuseFrom(const RefuseFrom&) = delete;
    RefuseFrom& operator=(const RefuseFrom&) = delete;
};

} // namespace

void* TestAllocate(std::size_t n) { return Allocate(n); }

#include "helpers/ReplacedNew.h"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr uint32_t kSamples = 200;
// Arrays of 125 doubles or more are refused; the trace's own (202 doubles)
// are made before.
constexpr size_t kRefused = 1000;

// Everything an operation might change, to compare before and after.
struct Snapshot {
    SegyHeaderType header{};
    const SegyHeaderType* record;
    uint32_t nSamples;
    const double* data;
    const double* gains;
    int32_t filterLength;
    const void* plan;
    std::vector<double> samples;

    explicit Snapshot(const CSegyTrace& t)
        : record(t.header), nSamples(t.nSamples), data(t.data.get()), gains(t.filterResponse.get()),
          filterLength(t.filterLength), plan(t.fftWorkspace.get()) {
        if (record != nullptr) header = *record;
        if (data != nullptr) samples.assign(data, data + nSamples);
    }

    bool operator==(const Snapshot& o) const {
        return record == o.record && std::memcmp(&header, &o.header, sizeof header) == 0 && nSamples == o.nSamples &&
               data == o.data && gains == o.gains && filterLength == o.filterLength && plan == o.plan &&
               samples == o.samples;
    }
};

// 200 samples at 1 ms, sized as a read sizes them, with FFT storage built.
void Prepare(CSegyTrace& t) {
    t.ResetSamples(static_cast<int>(kSamples));
    t.header->SampleInterval = 1000;
    t.header->DelayRecordingTime = 40;
    t.ReAllocate();
    for (uint32_t i = 0; i < kSamples; ++i) t[i] = (i % 5) + 1.0;
    ASSERT_TRUE(t.SetFilter(0, 100, 0));
}

TEST(AllocationFailure, IsABadAllocThatLeavesTheTraceAsItWas) {
    struct Case {
        const char* what;
        std::function<void(CSegyTrace&)> before; // unarmed
        std::function<void(CSegyTrace&)> op;     // armed
    };
    const auto nothing = [](CSegyTrace&) {};
    const std::vector<Case> cases = {
        {"ResetSamples", nothing, [](CSegyTrace& t) { t.ResetSamples(1000); }},
        {"SetN", nothing, [](CSegyTrace& t) { t.SetN(1000); }},
        {"Pad", nothing, [](CSegyTrace& t) { t.Pad(100, 100); }},
        // 200 samples at 1000 us to 100 us: 2000 new samples.
        {"ReSample", nothing, [](CSegyTrace& t) { t.ReSample(100); }},
        {"Envelope", nothing, [](CSegyTrace& t) { t.Envelope(1.0); }},
        {"SideScanShift", nothing, [](CSegyTrace& t) { t.SideScanShift(false); }},
        // More samples than the gains cover: SetFilter needs a new gain array.
        {"SetFilter", [](CSegyTrace& t) { t.SetN(300); }, [](CSegyTrace& t) { t.SetFilter(0, 50, 0); }},
        // FFTFilter records its corners in any case (bytes 153-154 the high
        // one); they are set beforehand to what it records.
        {"FFTFilter",
         [](CSegyTrace& t) {
             t.SetN(300);
             t.InitializeFilter();
             t.header->LowCutSlope = 50;
         },
         [](CSegyTrace& t) { t.FFTFilter(nullptr, 0, 0, 50, 0); }},
    };
    for (const auto& c : cases) {
        CSegyTrace t;
        Prepare(t);
        c.before(t);
        const Snapshot was(t);
        {
            RefuseFrom refuse(kRefused);
            EXPECT_THROW(c.op(t), std::bad_alloc) << c.what;
        }
        EXPECT_TRUE(Snapshot(t) == was) << c.what;
    }
}

// A re-size releases the old arrays first; refused, it leaves a trace
// without samples that the next ReAllocate sizes.
TEST(AllocationFailure, ReAllocateLeavesATraceWithoutSamples) {
    CSegyTrace t;
    Prepare(t);
    t.header->SampleCount = 300;
    {
        RefuseFrom refuse(kRefused);
        EXPECT_THROW(t.ReAllocate(), std::bad_alloc);
    }
    EXPECT_EQ(t.nSamples, 0u);
    EXPECT_EQ(t.data, nullptr);
    EXPECT_EQ(t.filterResponse, nullptr);
    EXPECT_EQ(t.filterLength, 0);
    EXPECT_EQ(t.fftWorkspace, nullptr);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t.GetMaxValue(), 0.0);
    EXPECT_FALSE(t.FFTFilter(nullptr, 0, 0, 50, 0));

    t.ReAllocate();
    EXPECT_EQ(t.nSamples, 300u);
    EXPECT_EQ(t.filterLength, 300);
    ASSERT_NE(t.data, nullptr);
    t[299] = 1.0;
    EXPECT_EQ(t[299], 1.0);
}

} // namespace
