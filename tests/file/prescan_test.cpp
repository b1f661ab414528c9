// SPDX-License-Identifier: GPL-3.0-or-later
// Pre-scan statistics of an input file, the pre-filter and envelope options of
// Read, and the first-arrival search.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "helpers/OpenedFile.h"

namespace {

using fixture::Recipe;
using fixture::TempDir;

using Opened = fixture::OpenedFile;

// Recording time of trace k: year 2006, day 123 + k, 14:05:09.
void StampTrace(int k, SegyHeaderType& h) {
    h.Year = 2006;
    h.DayOfYear = static_cast<int16_t>(123 + k);
    h.Hour = 14;
    h.Minute = 5;
    h.Second = 9;
}
double Stamp(int k) { return 2006123140509.0 + k * 1000000.0; }

void ExpectNoFigures(const CSegyFileIn& in) {
    EXPECT_TRUE(in.bStatisticsValid);
    EXPECT_EQ(in.maxValue, 0.0);
    EXPECT_EQ(in.minDelay, 1000000.0);
    EXPECT_EQ(in.maxDelay, 0.0);
    EXPECT_EQ(in.minDerivative, 99999999999.0);
    EXPECT_EQ(in.minLat, 1e38);
    EXPECT_EQ(in.maxLat, -1e38);
    EXPECT_EQ(in.minLon, 1e38);
    EXPECT_EQ(in.maxLon, -1e38);
    EXPECT_EQ(in.lastTraceStamp, 0.0);
}

// Three traces with delays 40, 10, 25 ms; trace 1 holds the peak (-80) and
// the finest step (0.25); each trace carries its own recording time.
Recipe ThreeTraces() {
    Recipe s;
    s.traces = {{1, 2, 3, 5, 8}, {0, -80, 0.25, 0, 4}, {6, 6, 7, 9, 9}};
    s.editHeader = [](int k, SegyHeaderType& h) {
        const int16_t delays[] = {40, 10, 25};
        h.DelayRecordingTime = delays[k];
        StampTrace(k, h);
    };
    return s;
}

TEST(PreScan, NoTracesGivesTheStartingFigures) {
    // A bare file header, and one followed by 200 bytes that are no whole
    // trace header but would put year 257 into the scan trace's time fields.
    for (int tail : {0, 200}) {
        SCOPED_TRACE("tail " + std::to_string(tail));
        Recipe s;
        s.binarySamples = 10;
        Opened f(fixture::Build(s) + std::string(static_cast<size_t>(tail), '\x01'));
        ASSERT_TRUE(f.ok);
        f.in.PreScan();
        ExpectNoFigures(f.in);
        EXPECT_EQ(f.in.nTraces, 0);
        EXPECT_TRUE(f.in.bEOF);
        EXPECT_FALSE(f.in.bReadError);
        // The getters answer from the finished scan.
        EXPECT_EQ(f.in.getMinLat(), 1e38);
        EXPECT_EQ(f.in.getMaxLon(), -1e38);
        EXPECT_EQ(f.in.getPrecision(), 0);
    }
}

TEST(PreScan, StartingAtTheEndReadsNothingAndKeepsTheTraceCount) {
    Opened f(ThreeTraces());
    ASSERT_TRUE(f.ok);
    CSegyTrace t(5);
    for (int k = 0; k < 4; ++k) f.in.Read(t, -1);
    ASSERT_TRUE(f.in.bEOF);
    f.in.PreScan();
    ExpectNoFigures(f.in);
    EXPECT_EQ(f.in.nTraces, 3);
    EXPECT_EQ(f.in.currentTrace, 3);
}

TEST(PreScan, PlainVariantGathersTheFiguresAndStopsAfterTheLastTrace) {
    // Also with an incomplete fourth trace: it is not counted and the file is
    // left after the third whole trace all the same.
    for (int tail : {0, 100}) {
        SCOPED_TRACE("tail " + std::to_string(tail));
        Opened f(fixture::Build(ThreeTraces()) + std::string(static_cast<size_t>(tail), '\x07'));
        ASSERT_TRUE(f.ok);
        f.in.firstTraceStamp = -1.0;
        f.in.PreScan();
        EXPECT_TRUE(f.in.bStatisticsValid);
        EXPECT_EQ(f.in.maxValue, 80.0);
        EXPECT_EQ(f.in.minDelay, 10.0);
        EXPECT_EQ(f.in.maxDelay, 40.0);
        EXPECT_EQ(f.in.minDerivative, 0.25);
        EXPECT_EQ(f.in.lastTraceStamp, Stamp(2));
        EXPECT_EQ(f.in.firstTraceStamp, -1.0); // only the percentile and counted variants set it
        EXPECT_EQ(f.in.nTraces, 3);
        EXPECT_FALSE(f.in.bEOF);
        EXPECT_EQ(f.in.currentTrace, 3);
        EXPECT_EQ(f.in.stream.Tell(), 3600 + 3 * (240 + 4 * 5));
        CSegyTrace t(5);
        f.in.Read(t, -1);
        EXPECT_TRUE(f.in.bEOF);
    }
}

TEST(PreScan, StartsFromTheCurrentTrace) {
    Opened f(ThreeTraces());
    ASSERT_TRUE(f.ok);
    CSegyTrace t(5);
    f.in.Read(t, -1);
    f.in.Read(t, -1); // trace 1, with the peak and the smallest delay
    f.in.PreScan();
    EXPECT_EQ(f.in.maxValue, 9.0);
    EXPECT_EQ(f.in.minDelay, 25.0);
    EXPECT_EQ(f.in.minDerivative, 1.0);
    EXPECT_EQ(f.in.nTraces, 1); // the traces this scan read
}

// The scan's peak and step are those of CSegyTrace::GetMaxValue and
// GetMinDerivative at every vector width, wherever in the trace the deciding
// sample lies and whatever NaN, infinities or sub-threshold steps surround it.
TEST(PreScan, PeakAndStepAgreeWithTheTraceAtEveryPosition) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> eighths(-80, 80);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    enum Pattern { kPeak, kStep, kNaN, kNaNAround, kInf, kTinyStep, kStepAtTheLimit, kStepJustOverTheLimit };
    for (int n : {1, 2, 9, 17, 33, 40}) {
        for (int p = 0; p < n; ++p) {
            for (Pattern pattern :
                 {kPeak, kStep, kNaN, kNaNAround, kInf, kTinyStep, kStepAtTheLimit, kStepJustOverTheLimit}) {
                CSegyTrace t(n);
                for (int i = 0; i < n; ++i) t[static_cast<unsigned>(i)] = eighths(rng) / 8.0;
                const auto at = static_cast<unsigned>(p);
                switch (pattern) {
                case kPeak: t[at] = -1000.0; break;
                case kStep: t[at] = t[at - 1] + 1.0 / 1024; break; // no step before sample 0
                case kNaN: t[at] = nan; break;
                case kNaNAround: // the peak among NaN only
                    for (unsigned i = 0; i < t.nSamples; ++i) t[i] = nan;
                    t[at] = -1000.0;
                    break;
                case kInf: t[at] = -inf; break;
                case kTinyStep: // 5e-9 is no change, 2.5e-8 is a step
                    for (unsigned i = 0; i < t.nSamples; ++i) t[i] = i < at ? 0.0 : (i == at ? 5e-9 : 3e-8);
                    break;
                case kStepAtTheLimit: // exactly 1e-8 is still no change
                    for (unsigned i = 0; i < t.nSamples; ++i) t[i] = i < at ? 0.0 : 1e-8;
                    break;
                case kStepJustOverTheLimit: // the next double above 1e-8 is a step
                    for (unsigned i = 0; i < t.nSamples; ++i) t[i] = i < at ? 0.0 : std::nextafter(1e-8, 1.0);
                    break;
                }
                for (int lanes : {0, 1, 2, 4}) {
                    SCOPED_TRACE("n " + std::to_string(n) + " at " + std::to_string(p) + " pattern " +
                                 std::to_string(pattern) + " lanes " + std::to_string(lanes));
                    double peak = -1.0, step = -1.0;
                    CSegyTrace::Figures(t.data.get(), t.nSamples, peak, step, lanes);
                    EXPECT_EQ(peak, t.GetMaxValue());
                    EXPECT_EQ(step, t.GetMinDerivative());
                }
            }
        }
    }
}

TEST(PreScan, EqualSamplesFindNoStepAndNoPrecision) {
    Recipe s;
    s.traces = {{3, 3, 3, 3}, {-2, -2, -2, -2}, {7}};
    s.traces[2].assign(4, 7.0);
    Opened f(s);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.in.GetMinDerivativeValue(), 99999999999.0);
    EXPECT_EQ(f.in.GetMaxValue(), 7.0);
    EXPECT_EQ(f.in.getPrecision(), 0);
}

TEST(PreScan, Precision) {
    struct Case {
        std::vector<double> samples;
        int32_t bits;
    } cases[] = {
        {{0, 1000, 999, 0}, 11},  // 1000 / 1: ceil(9.97) + 1
        {{0, 0.5, 0.75, -3}, 5},  // 3 / 0.25: ceil(3.58) + 1
        {{0, 0, 0, 0}, 0},        // no peak
        {{1, 2, HUGE_VAL, 2}, 0}, // an infinite peak has no bit count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        Recipe s;
        s.traces = {c.samples};
        Opened f(s);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.in.getPrecision(), c.bits);
        EXPECT_TRUE(f.in.bStatisticsValid);
    }
}

TEST(PreScan, PositionsInEveryUnit) {
    struct Case {
        const char* what;
        int16_t scalar, units;
        int32_t x, y;
        double lon, lat;
    } cases[] = {
        {"seconds of arc", -100, 2, -36000000, 18000000, -100.0, 50.0},
        {"DDDMMSS", 1, 4, -453000, 453000, -45.5, 45.5},
        {"DDDMMSS.ss", -100, 4, -12153000, 45300012, -(12.0 + 15.0 / 60 + 30.0 / 3600), 45.5 + 0.12 / 3600},
        {"length, multiplied", 10, 1, 123, -45, 1230.0, -450.0},
        {"decimal degrees, no scalar", 0, 3, 5, -7, 5.0, -7.0},
        {"unknown units", -10, 9, 123, 456, 12.3, 45.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recipe s;
        s.traces = fixture::Ramp(3, 4);
        // Traces without navigation (0) around the one that has it.
        s.editHeader = [&c](int k, SegyHeaderType& h) {
            h.CoordinateScalar = c.scalar;
            h.CoordinateUnits = c.units;
            h.SourceX = k == 1 ? c.x : 0;
            h.SourceY = k == 1 ? c.y : 0;
        };
        Opened f(s);
        ASSERT_TRUE(f.ok);
        EXPECT_NEAR(f.in.getMinLat(), c.lat, 1e-9);
        EXPECT_NEAR(f.in.getMaxLat(), c.lat, 1e-9);
        EXPECT_NEAR(f.in.getMinLon(), c.lon, 1e-9);
        EXPECT_NEAR(f.in.getMaxLon(), c.lon, 1e-9);
    }
}

TEST(PreScan, PositionExtentsOverTracesAndNoNavigation) {
    Recipe s;
    s.traces = fixture::Ramp(4, 4);
    const int32_t ys[] = {500, -300, 200, 0};
    const int32_t xs[] = {0, 40, -60, 10};
    s.editHeader = [&](int k, SegyHeaderType& h) {
        h.CoordinateScalar = -100;
        h.CoordinateUnits = 3;
        h.SourceY = ys[k];
        h.SourceX = xs[k];
    };
    Opened f(s);
    ASSERT_TRUE(f.ok);
    EXPECT_DOUBLE_EQ(f.in.getMinLat(), -3.0);
    EXPECT_DOUBLE_EQ(f.in.getMaxLat(), 5.0);
    EXPECT_DOUBLE_EQ(f.in.getMinLon(), -0.6);
    EXPECT_DOUBLE_EQ(f.in.getMaxLon(), 0.4);

    // Nothing but zero positions: the extremes stay where Open put them.
    s.editHeader = [](int, SegyHeaderType& h) { h.SourceX = h.SourceY = 0; };
    Opened g(s);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.in.getMinLat(), 1e38);
    EXPECT_EQ(g.in.getMaxLat(), -1e38);
    EXPECT_EQ(g.in.getMinLon(), 1e38);
    EXPECT_EQ(g.in.getMaxLon(), -1e38);
}

TEST(PreScan, CountedVariant) {
    Recipe s;
    s.traces = fixture::Ramp(5, 6);
    s.traces[3][2] = 500.0;
    s.editHeader = [](int k, SegyHeaderType& h) {
        StampTrace(k, h);
        h.DelayRecordingTime = static_cast<int16_t>(10 * (k + 1));
        // Scalar and units play no part: positions are millionths of a degree,
        // and 0 counts like any other value.
        h.CoordinateScalar = -100;
        h.CoordinateUnits = 2;
        h.SourceY = k * 1500000;
        h.SourceX = -k * 250000;
    };

    {
        SCOPED_TRACE("two traces");
        Opened f(s);
        ASSERT_TRUE(f.ok);
        f.in.PreScan(2);
        EXPECT_TRUE(f.in.bStatisticsValid);
        EXPECT_EQ(f.in.currentTrace, 2);
        EXPECT_EQ(f.in.maxDelay, 20.0);
        EXPECT_EQ(f.in.maxValue, 25.0);
        EXPECT_EQ(f.in.firstTraceStamp, Stamp(0));
        EXPECT_EQ(f.in.lastTraceStamp, Stamp(1));
        EXPECT_EQ(f.in.minLat, 0.0);
        EXPECT_EQ(f.in.maxLat, 1.5);
        EXPECT_EQ(f.in.minLon, -0.25);
        EXPECT_EQ(f.in.maxLon, 0.0);
    }
    {
        SCOPED_TRACE("more than the file holds");
        Opened f(s);
        ASSERT_TRUE(f.ok);
        f.in.PreScan(1000);
        EXPECT_EQ(f.in.currentTrace, 5);
        EXPECT_FALSE(f.in.bEOF);
        EXPECT_EQ(f.in.maxValue, 500.0);
        EXPECT_EQ(f.in.maxDelay, 50.0);
        EXPECT_EQ(f.in.lastTraceStamp, Stamp(4));
        EXPECT_EQ(f.in.maxLat, 6.0);
    }
    {
        // Begun at trace 3 with an incomplete sixth trace behind the fifth:
        // the reads past the end enter nothing, not even the bytes of the
        // partial header (0x7F7F would be a delay of 32639 ms).
        SCOPED_TRACE("past the end of the data");
        Opened f(fixture::Build(s) + std::string(200, '\x7f'));
        ASSERT_TRUE(f.ok);
        CSegyTrace t(6);
        for (int k = 0; k < 3; ++k) f.in.Read(t, -1);
        f.in.PreScan(5);
        EXPECT_EQ(f.in.minDelay, 40.0);
        EXPECT_EQ(f.in.maxDelay, 50.0);
        EXPECT_EQ(f.in.firstTraceStamp, Stamp(3));
        EXPECT_EQ(f.in.lastTraceStamp, Stamp(4));
        EXPECT_EQ(f.in.maxLat, 6.0);
        EXPECT_TRUE(f.in.bEOF);
    }
}

TEST(PreScan, PercentileVariant) {
    // One trace of 1 .. 100 and one of zeros: 200 samples, the peak 100.
    Recipe s;
    s.traces.assign(2, std::vector<double>(100, 0.0));
    for (int i = 0; i < 100; ++i) s.traces[0][static_cast<size_t>(i)] = i + 1;
    s.editHeader = [](int k, SegyHeaderType& h) {
        StampTrace(k, h);
        h.DelayRecordingTime = static_cast<int16_t>(100 * k);
    };
    const double bin = 100.0 / 9999; // width of one of the 10000 counters

    {
        SCOPED_TRACE("fraction 1 gives the peak");
        Opened f(s);
        ASSERT_TRUE(f.ok);
        f.in.PreScan(false, 1.0);
        EXPECT_TRUE(f.in.bStatisticsValid);
        EXPECT_DOUBLE_EQ(f.in.maxValue, 100.0);
        EXPECT_DOUBLE_EQ(f.in.percentileRatio, 1.0);
        EXPECT_EQ(f.in.firstTraceStamp, Stamp(0));
        EXPECT_EQ(f.in.lastTraceStamp, Stamp(1));
        EXPECT_EQ(f.in.nTraces, 2);
        // Both passes went through Read; the file ends after the second pass.
        EXPECT_EQ(f.in.minStartTime, 0.0);
        EXPECT_DOUBLE_EQ(f.in.maxEndTime, 0.2);
        EXPECT_FALSE(f.in.bEOF);
        EXPECT_EQ(f.in.currentTrace, 2);
        EXPECT_EQ(f.in.stream.Tell(), 3600 + 2 * (240 + 400));
    }
    {
        // 100 zeros, then 1, 2, ...: the 75 % point lies at the 51st value.
        SCOPED_TRACE("fraction 0.75");
        Opened f(s);
        ASSERT_TRUE(f.ok);
        f.in.PreScan(false, 0.75);
        EXPECT_NEAR(f.in.maxValue, 51.0, bin);
        EXPECT_DOUBLE_EQ(f.in.percentileRatio, f.in.maxValue / 100.0);
        // The statistics stand: a second histogram would double the counts.
        f.in.Rewind();
        f.in.PreScan(false, 0.75);
        EXPECT_NEAR(f.in.maxValue, 51.0, bin);
        EXPECT_EQ(f.in.currentTrace, 0);
    }
    {
        // Only zero samples (and a file without traces): no scale to bin by.
        SCOPED_TRACE("peak 0");
        Recipe z;
        z.traces.assign(3, std::vector<double>(8, 0.0));
        Opened f(z);
        ASSERT_TRUE(f.ok);
        f.in.PreScan(false, 0.5);
        EXPECT_TRUE(f.in.bStatisticsValid);
        EXPECT_EQ(f.in.maxValue, 0.0);
        EXPECT_EQ(f.in.percentileRatio, 1.0);
        EXPECT_EQ(f.in.currentTrace, 3);
        Recipe none;
        none.binarySamples = 8;
        Opened g(none);
        ASSERT_TRUE(g.ok);
        g.in.PreScan(true, 0.5);
        EXPECT_TRUE(g.in.bStatisticsValid);
        EXPECT_EQ(g.in.maxValue, 0.0);
        EXPECT_EQ(g.in.percentileRatio, 1.0);
    }
}

TEST(PreScan, ScansOncePerOpen) {
    TempDir dir;
    Recipe s = ThreeTraces();
    fixture::WriteFile(dir / "a.sgy", fixture::Build(s));
    s.traces[0][0] = 300.0;
    fixture::WriteFile(dir / "b.sgy", fixture::Build(s));

    CSegyFileIn in;
    ASSERT_TRUE(in.Open((dir / "a.sgy").c_str()));
    in.PreScan();
    ASSERT_EQ(in.maxValue, 80.0);
    // Every variant now returns at once; the two with a flag still set it.
    in.Rewind();
    in.PreScan();
    in.PreScan(5);
    in.PreScan(true, 0.5);
    EXPECT_TRUE(in.bPreFilter);
    in.PreScan(false);
    EXPECT_FALSE(in.bPreFilter);
    EXPECT_EQ(in.GetMaxValue(), 80.0);
    EXPECT_EQ(in.currentTrace, 0);
    EXPECT_FALSE(in.bEOF);

    ASSERT_TRUE(in.Open((dir / "b.sgy").c_str()));
    EXPECT_FALSE(in.bStatisticsValid);
    EXPECT_EQ(in.GetMaxValue(), 300.0);
    EXPECT_EQ(in.currentTrace, 3); // the getter scanned, without rewinding
}

TEST(PreScan, FilteredVariantNeedsTracesOfOneLength) {
    Recipe s;
    s.traces = {std::vector<double>(8, 1.0), std::vector<double>(6, 2.0), std::vector<double>(8, 3.0)};
    Opened f(s);
    ASSERT_TRUE(f.ok);
    ASSERT_FALSE(f.in.bConstantLength);
    f.in.maxValue = 12345.0;
    f.in.PreScan(false);
    EXPECT_FALSE(f.in.bStatisticsValid);
    EXPECT_EQ(f.in.maxValue, 0.0); // reset before giving up
    EXPECT_EQ(f.in.currentTrace, 0);
    // The plain variant reads such a file sequentially.
    EXPECT_EQ(f.in.GetMaxValue(), 3.0);
    EXPECT_EQ(f.in.nTraces, 3);
}

// A 64-sample trace with a slow and a fast component, interval 1000 us.
std::vector<double> Wave() {
    std::vector<double> v(64);
    for (size_t i = 0; i < v.size(); ++i) v[i] = 100.0 * std::sin(0.2 * i) + 40.0 * std::sin(2.5 * i);
    return v;
}

TEST(PreScan, PreFilterAndEnvelopeChangeWhatReadDelivers) {
    Recipe s;
    s.format = kFormatInt16;
    s.traces = {Wave(), Wave()};
    for (double& v : s.traces[1]) v = std::round(-0.5 * v);
    for (double& v : s.traces[0]) v = std::round(v);

    // What Read delivers with neither option: the decoded samples.
    struct Case {
        const char* what;
        bool filter, envelope;
    } cases[] = {{"pre-filter", true, false}, {"envelope", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opened f(s);
        ASSERT_TRUE(f.ok);
        if (c.filter) f.in.SetPreFilter(20.0, 150.0, 10.0);
        if (c.envelope) f.in.SetComputeEnvelope(true, 1.0);
        EXPECT_EQ(f.in.bPreFilter, c.filter);
        EXPECT_EQ(f.in.bComputeEnvelope, c.envelope);

        CSegyTrace got(64);
        CSegyTrace want(64); // one record for both traces, as Read uses it
        for (int k = 0; k < 2; ++k) {
            f.in.Read(got, -1);
            ASSERT_FALSE(f.in.bEOF);
            want.header->SampleInterval = 1000;
            for (unsigned i = 0; i < 64; ++i) want[i] = s.traces[static_cast<size_t>(k)][i];
            if (c.filter) want.FFTFilter(nullptr, 0, 20.0, 150.0, 10.0); // filter first
            if (c.envelope) want.Envelope(1.0);
            for (unsigned i = 0; i < 64; ++i) ASSERT_NEAR(got[i], want[i], 1e-9) << "trace " << k << " sample " << i;
        }
        // The envelope marks the shared file header as IBM float (code 1).
        EXPECT_EQ(f.in.tapeHeader->BinaryHeader.FormatCode, c.envelope ? kFormatIbmFloat : kFormatInt16);
    }
}

TEST(PreScan, PreScanSeesTheFilteredTraces) {
    Recipe s;
    s.traces = {Wave()};
    Opened f(s);
    ASSERT_TRUE(f.ok);
    f.in.SetPreFilter(0.0, 50.0, 5.0); // keeps the slow component only
    f.in.PreScan(true);
    CSegyTrace want(64);
    want.header->SampleInterval = 1000;
    for (unsigned i = 0; i < 64; ++i) want[i] = static_cast<float>(s.traces[0][i]);
    want.FFTFilter(nullptr, 0, 0.0, 50.0, 5.0);
    EXPECT_DOUBLE_EQ(f.in.maxValue, want.GetMaxValue());
    EXPECT_LT(f.in.maxValue, 120.0);
}

TEST(PreScan, EnvelopeWritesFormatOneThroughASharedHeader) {
    Recipe s;
    s.format = kFormatInt16;
    s.traces = {Wave()};
    for (double& v : s.traces[0]) v = std::round(v);
    Opened f(s);
    ASSERT_TRUE(f.ok);
    f.in.SetComputeEnvelope(true, 1.0);
    CSegyTrace t(64);
    f.in.Read(t, -1);
    ASSERT_FALSE(f.in.bEOF);
    std::vector<double> envelope(t.data.get(), t.data.get() + 64);

    CSegyFileOut out;
    out.tapeHeader = f.in.tapeHeader;
    ASSERT_TRUE(out.Open((f.dir / "out.sgy").c_str()));
    out.Write(t);
    out.Close();
    ASSERT_FALSE(out.bWriteError) << out.LastError();

    const std::string bytes = fixture::ReadFile(f.dir / "out.sgy");
    ASSERT_EQ(bytes.size(), 3600u + 240 + 4 * 64);
    EXPECT_EQ(bytes[3224], 0); // bytes 3225-3226, big-endian 1
    EXPECT_EQ(bytes[3225], 1);
    CSegyFileIn back;
    ASSERT_TRUE(back.Open((f.dir / "out.sgy").c_str()));
    EXPECT_EQ(back.GetFormat(), kFormatIbmFloat);
    CSegyTrace r(64);
    back.Read(r, -1);
    ASSERT_FALSE(back.bEOF);
    for (unsigned i = 0; i < 64; ++i) EXPECT_NEAR(r[i], envelope[i], 1e-5 * std::fabs(envelope[i]) + 1e-9);
}

TEST(PreScan, ShotTime) {
    CSegyFileIn in;
    struct Case {
        const char* what;
        std::vector<double> samples;
        double threshold;
        int32_t index;
    } cases[] = {
        // 50 samples: level (49 + 2) / 100, not / 50, so 2.0 passes 2 x level.
        {"short trace",
         [] {
             std::vector<double> v(50, 1.0);
             v[30] = -2.0;
             return v;
         }(),
         2.0, 30},
        {"threshold 0: first non-zero", {0, 0, 0, -3, 5}, 0.0, 3},
        {"none above", std::vector<double>(20, 4.0), 10.0, 0},
        {"no samples", {}, 1.0, 0},
        // Only the first 100 samples make the level.
        {"long trace",
         [] {
             std::vector<double> v(300, 1.0);
             v[150] = 5.0;
             v[200] = 1000.0;
             return v;
         }(),
         4.0, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSegyTrace t(static_cast<int>(c.samples.size()));
        for (unsigned i = 0; i < c.samples.size(); ++i) t[i] = c.samples[i];
        EXPECT_EQ(in.GetShotTime(t, c.threshold), c.index);
    }
}

} // namespace
