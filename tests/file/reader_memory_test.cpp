// SPDX-License-Identifier: GPL-3.0-or-later
// Headers that claim the largest sizes must not make the reader allocate more
// than one trace of 65535 samples needs. A counting operator new (this test
// program's, passing through to malloc) measures the peak of the memory held
// while a file is opened and read to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "support/SegyFixture.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> live{0};
std::atomic<long long> peak{0};
std::atomic<long long> largest{0};

void* Allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) {
        const auto size = static_cast<long long>(malloc_usable_size(p));
        const long long now = live.fetch_add(size) + size;
        long long p0 = peak.load();
        while (now > p0 && !peak.compare_exchange_weak(p0, now)) {
        }
        long long l0 = largest.load();
        while (static_cast<long long>(n) > l0 && !largest.compare_exchange_weak(l0, static_cast<long long>(n))) {
        }
    }
    return p;
}

void Release(void* p) noexcept {
    if (p == nullptr) return;
    if (counting.load(std::memory_order_relaxed)) live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

struct Measured {
    long long peak = 0;
    long long largest = 0;
    long long traces = 0;
};

// Opens and reads every trace as the cleaning run does, counting every byte
// the reader and the working trace hold. Everything is made and released
// inside the window, so the counts start and end at zero.
Measured OpenAndReadAll(const std::string& path) {
    live = 0;
    peak = 0;
    largest = 0;
    long long traces = 0;
    counting = true;
    {
        CSegyFileIn in;
        in.Open(path.c_str());
        CSegyTrace trace(static_cast<int>(in.GetSamples()));
        while (!in.bEOF) {
            in.Read(trace, -1);
            if (in.bEOF) break;
            ++traces;
        }
        in.Rewind();
        in.Read(trace, -1);
    }
    counting = false;
    return {peak.load(), largest.load(), traces};
}

} // namespace

void* TestAllocate(std::size_t n) { return Allocate(n); }

#include "helpers/ReplacedNew.h"
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using fixture::Recipe;
using fixture::TempDir;

constexpr long long kMaxSamples = 65535;
// One trace of 65535 samples: its sample array and its filter response (two
// spare elements each), and the raw bytes of its samples as stored (4 each).
constexpr long long kOneTrace = 2 * (kMaxSamples + 2) * 8 + kMaxSamples * 4;
// What any open reader holds whatever the file: the stream's buffer, the
// histogram, the header records and small change.
constexpr long long kFixed = SegyStream::kBufferBytes + 10000 * 4 + 64 * 1024;

TEST(ReaderMemory, LargestClaimsStayWithinOneTrace) {
    TempDir dir;
    struct Case {
        std::string what;
        Recipe recipe;
        std::function<std::string(std::string)> cut; // shortens the file, or nothing
        long long traces;
    };
    auto claims = [](uint16_t reel, uint16_t each) {
        Recipe s;
        s.format = kFormatIbmFloat;
        s.binarySamples = reel;
        s.traces = fixture::Ramp(4, 8);
        s.editHeader = [each](int, SegyHeaderType& h) { h.SampleCount = each; };
        return s;
    };
    Recipe honest;
    honest.format = kFormatIbmFloat;
    honest.traces = fixture::Ramp(3, static_cast<int>(kMaxSamples));
    Recipe alternating;
    alternating.format = kFormatInt8; // 1-byte samples: the raw block is the smallest
    for (int k = 0; k < 6; ++k) alternating.traces.push_back(fixture::Ramp(1, k % 2 ? 1 : 65535)[0]);
    Recipe manyTraces; // a long file of tiny traces: nothing grows with the count
    manyTraces.traces = fixture::Ramp(20000, 1);

    std::vector<Case> cases;
    cases.push_back({"65535 samples, honestly", honest, nullptr, 3});
    cases.push_back({"every header claims 65535, the file holds 8", claims(65535, 65535), nullptr, 0});
    cases.push_back({"binary header claims 65535, the traces say 0", claims(65535, 0), nullptr, 0});
    cases.push_back({"traces claim 65535, binary header 8", claims(8, 65535), nullptr, 0});
    cases.push_back({"lengths alternate between 65535 and 1", alternating, nullptr, 6});
    cases.push_back(
        {"the last of them cut short", alternating, [](std::string b) { return b.substr(0, b.size() - 100); }, 5});
    cases.push_back({"20000 traces of one sample", manyTraces, nullptr, 20000});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = fixture::Build(c.recipe);
        if (c.cut) bytes = c.cut(bytes);
        const auto path = dir / "f.sgy";
        fixture::WriteFile(path, bytes);
        const Measured m = OpenAndReadAll(path.string());
        EXPECT_EQ(m.traces, c.traces);
        EXPECT_LE(m.peak, kOneTrace + kFixed);
        // No single block beyond the stream's buffer or one trace's samples.
        EXPECT_LE(m.largest, std::max<long long>(SegyStream::kBufferBytes, (kMaxSamples + 2) * 8));
    }
}

// The counting itself works: a trace of 65535 samples is seen at its size.
TEST(ReaderMemory, CountsWhatATraceHolds) {
    live = 0;
    peak = 0;
    counting = true;
    { CSegyTrace t(static_cast<int>(kMaxSamples)); }
    counting = false;
    EXPECT_GE(peak.load(), 2 * (kMaxSamples + 2) * 8);
    // malloc may round a large block up to whole pages.
    EXPECT_LT(peak.load(), 2 * (kMaxSamples + 2) * 8 + 16384);
}

} // namespace
