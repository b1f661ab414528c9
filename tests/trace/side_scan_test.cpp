// SPDX-License-Identifier: GPL-3.0-or-later
// Joining port and starboard channels, and the smoothed-floor shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "trace/SegyTrace.h"

namespace {

void Fill(CSegyTrace& t, const std::vector<double>& v) {
    for (unsigned i = 0; i < v.size(); ++i) t[i] = v[i];
}

std::vector<double> Samples(const CSegyTrace& t) { return {t.data.get(), t.data.get() + t.nSamples}; }

TEST(FlipSidescan, MirrorsPortBeforeStarboard) {
    CSegyTrace port(3), stbd(3), out(6);
    Fill(port, {1, 2, 3});
    Fill(stbd, {4, 5, 6});
    port.header->FieldRecord = 77;
    port.header->SourceX = 123456;
    stbd.header->FieldRecord = 99; // the starboard header is not used
    out.header->TraceSequenceLine = 5;

    ASSERT_TRUE(out.FlipSidescan(port, stbd));
    EXPECT_EQ(Samples(out), (std::vector<double>{3, 2, 1, 4, 5, 6}));
    EXPECT_EQ(out.nSamples, 6u);
    EXPECT_EQ(out.header->SampleCount, 6);
    EXPECT_EQ(out.header->FieldRecord, 77);
    EXPECT_EQ(out.header->SourceX, 123456);
    EXPECT_EQ(out.header->TraceSequenceLine, 0); // all 240 bytes come from the port trace
    EXPECT_EQ(port.header->SampleCount, 3);      // the inputs stay as they were
    EXPECT_EQ(Samples(port), (std::vector<double>{1, 2, 3}));
}

TEST(FlipSidescan, RefusesCountsThatDoNotFit) {
    struct Case {
        int port, stbd, out;
    } cases[] = {{3, 3, 4}, {3, 4, 6}, {3, 3, 7}, {0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + "/" + std::to_string(c.stbd) + " into " + std::to_string(c.out));
        CSegyTrace port(c.port), stbd(c.stbd), out(c.out);
        for (int i = 0; i < c.out; ++i) out[static_cast<unsigned>(i)] = 10.0 + i;
        for (int i = 0; i < c.port; ++i) port[static_cast<unsigned>(i)] = i;
        port.header->FieldRecord = 77;
        out.header->FieldRecord = 5;
        const std::vector<double> before = Samples(out);
        EXPECT_FALSE(out.FlipSidescan(port, stbd));
        EXPECT_EQ(Samples(out), before);
        EXPECT_EQ(out.header->FieldRecord, 5);
        EXPECT_EQ(out.header->SampleCount, c.out);
    }
}

// Interval 1000 us, so the 0-200 Hz filter runs at fs = 1000 Hz. It starts
// in its steady state: a constant channel is its own floor.
std::unique_ptr<CSegyTrace> Trace(const std::vector<double>& v) {
    auto t = std::make_unique<CSegyTrace>(static_cast<int>(v.size()));
    t->header->SampleInterval = 1000;
    Fill(*t, v);
    return t;
}

TEST(SideScanShift, WholeTrace) {
    struct Case {
        const char* what;
        double level;
        double shift;
    } cases[] = {
        {"constant 5", 5.0, 5.0},
        // Every smoothed value is 1.0e8 or more: 1.0e8 is subtracted.
        {"above the starting floor", 3.0e8, 1.0e8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto trace = Trace(std::vector<double>(16, c.level));
        CSegyTrace& t = *trace;
        t.SideScanShift(false);
        for (unsigned i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(t[i], c.level - c.shift) << i;
        EXPECT_EQ(t.header->SampleCount, 16); // the filter ran on a copy
        EXPECT_EQ(t.header->LowCutFrequency, 0);
        EXPECT_EQ(t.header->LowCutSlope, 0);
    }
}

TEST(SideScanShift, TwoChannelsWithAnOddCount) {
    // Channels 0-2 and 3-5; sample 6 is shifted with the second channel but
    // takes no part in its filtering (its -100 would pull the floor below 0).
    auto trace = Trace({5, 5, 5, 10, 10, 10, -100});
    CSegyTrace& t = *trace;
    t.SideScanShift(true);
    const std::vector<double> want = {0, 0, 0, 0, 0, 0, -110.0};
    for (unsigned i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(t[i], want[i]) << i;
}

TEST(SideScanShift, ChannelsTooShortToFilterAreLeftAlone) {
    struct Case {
        std::vector<double> samples;
        bool both;
    } cases[] = {{{7}, false}, {{}, false}, {{7, 8, 9}, true}, {{7}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples.size()) + (c.both ? " both" : " one"));
        auto trace = Trace(c.samples);
        CSegyTrace& t = *trace;
        t.SideScanShift(c.both);
        EXPECT_EQ(Samples(t), c.samples);
    }
}

TEST(SideScanShift, HeaderCountBeyondTheSamples) {
    // The header claims 10 samples, the trace holds 4: the missing ones read
    // as 0 in the filtered copy and nothing is stored past the trace's end.
    auto trace = Trace({5, 5, 5, 5});
    CSegyTrace& t = *trace;
    t.header->SampleCount = 10;
    // The filter starts settled at the first sample, 5: the floor is 5 plus
    // the lowest response to the step down to 0 after sample 3.
    std::vector<double> copy = {0, 0, 0, 0, -5, -5, -5, -5, -5, -5};
    t.IirFilter(copy.data(), 10, 0.0, 200.0);
    const double floor = 5.0 + *std::min_element(copy.begin(), copy.end());
    ASSERT_LT(floor, 5.0);
    t.SideScanShift(false);
    for (unsigned i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(t[i], 5.0 - floor) << i;
}

} // namespace
