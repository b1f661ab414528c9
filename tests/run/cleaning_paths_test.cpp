// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning run works on samples as stored (peaks straight from the stored
// words, kept traces copied file to file or converted block by block). Its
// outputs must be the plain path's to the byte: every trace decoded to
// doubles, zeroed or kept, encoded again. The plain path is built here from
// the library's Read and Write, as the run once was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "helpers/RecordingFrontEnd.h"
#include "run/Cleaning.h"
#include "support/PlainClean.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

// The run's decisions through the plain reading and writing path.
std::string PlainClean(const std::string& input, const fs::path& output, bool navFix) {
    CSegyFileIn in;
    EXPECT_TRUE(in.Open(input.c_str()));
    CSegyTrace t(static_cast<int>(in.GetSamples()));
    std::vector<double> peaks;
    for (;;) {
        in.Read(t, -1);
        if (in.bEOF) break;
        peaks.push_back(t.GetMaxValue());
    }
    in.Rewind();
    std::vector<double> sorted = peaks;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    // A median of 0 (a dead majority) zeroes nothing.
    const double threshold = median == 0.0 ? std::numeric_limits<double>::infinity() : median * 100.0;
    EXPECT_TRUE(fixture::WritePlainCleaned(in, output, threshold, navFix));
    return fixture::ReadFile(output);
}

// Traces of noise in each format's range, one spike in ten, and where the
// format has them, special words: NaNs (quiet and signalling), infinities,
// subnormals, signed zeros; for IBM, words that the round trip through IEEE
// changes (unnormalised, zero under an exponent, beyond the IEEE range).
std::string SurveyBytes(int format, bool bigEndian, int traces, int samples, bool varying) {
    Recipe s;
    s.format = format;
    s.bigEndian = bigEndian;
    std::mt19937 rng(static_cast<uint32_t>(format * 2 + bigEndian));
    std::normal_distribution<double> noise(0.0, 1.0);
    const double scale = format == kFormatInt8 ? 1.0 : format == kFormatInt16 ? 30.0 : 40.0;
    for (int k = 0; k < traces; ++k) {
        const int n = varying ? samples - k % 5 * 16 : samples;
        std::vector<double> t(static_cast<size_t>(n));
        for (double& v : t) v = std::round(noise(rng) * scale * 100.0) / 100.0;
        if (format == kFormatInt8 || format == kFormatInt16 || format == kFormatInt32) {
            for (double& v : t) v = std::trunc(v);
        }
        if (k % 10 == 3) t[static_cast<size_t>(n / 2)] = format == kFormatInt8 ? 127 : scale * 1000;
        s.traces.push_back(t);
    }
    std::string bytes = fixture::Build(s);
    // Special words go in as stored words, past the fixture's own encoding.
    const int width = SegySampleBytes(format);
    auto put = [&](int k, int i, uint32_t w) {
        size_t at = 3600;
        for (int j = 0; j < k; ++j) at += 240 + s.traces[static_cast<size_t>(j)].size() * static_cast<size_t>(width);
        at += 240 + static_cast<size_t>(i) * 4;
        if (bigEndian) w = __builtin_bswap32(w);
        std::memcpy(bytes.data() + at, &w, 4);
    };
    if (format == kFormatIeeeFloat) {
        const uint32_t special[] = {0x7FC00000, 0x7F800001, 0xFF800000, 0x00000001, 0x80000000};
        for (int k = 0; k < traces; k += 4) put(k, 70, special[(k / 4) % 5]);
    }
    if (format == kFormatIbmFloat) {
        const uint32_t special[] = {0x40012345, 0x41000000, 0x7F123456, 0x1F100000, 0x80000000, 0x43012345};
        for (int k = 1; k < traces; k += 3) put(k, 5 + k % 60, special[(k / 3) % 6]);
    }
    return bytes;
}

TEST(CleaningPaths, OutputsAreThePlainPathsToTheByte) {
    for (int format : {kFormatIbmFloat, kFormatInt32, kFormatInt16, kFormatIeeeFloat, kFormatInt8}) {
        for (bool bigEndian : {true, false}) {
            for (bool navFix : {false, true}) {
                SCOPED_TRACE("format " + std::to_string(format) + (bigEndian ? " big-endian" : " little-endian") +
                             (navFix ? " nav fix" : ""));
                TempDir dir;
                const std::string input = (dir / "line.sgy").string();
                fixture::WriteFile(input, SurveyBytes(format, bigEndian, 60, 200, format == kFormatInt16));
                RecordingFrontEnd ui;
                ui.chosen = {input};
                ui.navFix = navFix;
                {
                    WorkingDirectory cd(dir.path());
                    ui.Run();
                }
                ASSERT_EQ(ui.cleaned.size(), 1u);
                if (format != kFormatInt8) { // 8-bit noise leaves no room for a spike 100 times its peak
                    EXPECT_GE(ui.cleaned[0].tracesZeroed, 6);
                }
                const std::string cleaned = fixture::ReadFile(dir / "line_cln.sgy");
                const std::string plain = PlainClean(input, dir / "plain.sgy", navFix);
                ASSERT_EQ(cleaned.size(), plain.size());
                EXPECT_TRUE(cleaned == plain);
            }
        }
    }
}

// How a test changes a file under the run. Written: one byte of the last
// trace (which the run cannot have passed yet), the length as it was; with
// its modification time put back afterwards (touch -r), as a careful
// in-place rewrite would leave it.
enum class Change { Cut, Grow, Write, WriteKeepTime };

void ChangeFile(const std::string& input, Change change) {
    switch (change) {
    case Change::Cut: fs::resize_file(input, 3600 + 120 * (240 + 4000) + 100); break;
    case Change::Grow: fs::resize_file(input, fs::file_size(input) + 4240); break;
    case Change::Write:
    case Change::WriteKeepTime: {
        struct stat before {};
        ::stat(input.c_str(), &before);
        usleep(10000);
        {
            std::fstream f(input, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(-7, std::ios::end);
            f.put('\x7f');
        }
        if (change == Change::WriteKeepTime) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, input.c_str(), times, 0);
        }
        break;
    }
    }
}

// What the run says of each change: the file fails, and says what changed.
std::string Reason(Change change) {
    switch (change) {
    case Change::Cut: return "failed: cut short while it was read (1275600 bytes, now 512500)";
    case Change::Grow: return "failed: grown while it was read";
    default: return "failed: written to while it was read";
    }
}

// A file cut short, grown or written to while it is cleaned, in the first
// pass or the second: the run says what changed and leaves no output,
// whether the cut lands under a mapped view (a SIGBUS turned into a read
// error), under bytes still to be copied, or between the passes.
TEST(CleaningPaths, AFileChangedDuringTheRunIsNotCleaned) {
    struct Case {
        const char* what;
        int pump; // 1-3: the first pass (traces 100, 200, 300); 4: between; 5-7: the second pass
        Change change;
    } cases[] = {
        {"cut in the first pass", 1, Change::Cut},
        {"cut between the passes", 4, Change::Cut},
        {"cut in the second pass", 5, Change::Cut},
        {"grown in the first pass", 2, Change::Grow},
        {"grown in the second pass", 6, Change::Grow},
        {"written in the first pass", 2, Change::Write},
        {"written in the second pass", 6, Change::Write},
        {"written in the second pass, its time put back", 6, Change::WriteKeepTime},
    };
    // Big-endian (its traces copied ahead) and little-endian (converted in
    // the first pass and written ahead); big-endian without the navigation
    // repair also passes runs of kept traces by their offsets, unread.
    for (bool bigEndian : {true, false})
        for (bool navFix : {true, false})
            for (const Case& c : cases) {
                if (!bigEndian && !navFix) continue;
                SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", big-endian" : ", little-endian") +
                             (navFix ? "" : ", no navigation repair"));
                TempDir dir;
                const std::string input = (dir / "line.sgy").string();
                // 300 traces of 1000 samples: over a MiB, many pages past any cut.
                fixture::WriteFile(input, SurveyBytes(kFormatIbmFloat, bigEndian, 300, 1000, false));
                RecordingFrontEnd ui;
                ui.chosen = {input};
                ui.navFix = navFix;
                ui.onPump = [&](int pump) {
                    if (pump == c.pump) ChangeFile(input, c.change);
                };
                {
                    WorkingDirectory cd(dir.path());
                    ui.Run();
                }
                ASSERT_EQ(ui.failures.size(), 1u);
                EXPECT_EQ(ui.failures[0].second, Reason(c.change));
                EXPECT_EQ(ui.failureKinds, std::vector<FailureKind>{FailureKind::Changed});
                EXPECT_TRUE(ui.cleaned.empty());
                EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
            }
}

// A big-endian line whose headers all stand as stored, cleaned without the
// navigation repair, goes out as runs of the input's bytes between the
// zeroed traces, and only those are read again. With spikes at the first
// trace, at two adjacent ones and at the last, at one alone, at none, and
// with a header that the reader repairs (a sample interval of 0: every
// trace is then read and written on its own), the output is the plain
// path's to the byte, and each zeroed trace is reported with its own header.
TEST(CleaningPaths, RunsOfKeptTracesAreThePlainPathsToTheByte) {
    struct Row {
        const char* what;
        std::vector<int> spikes;
        bool repairedHeader;
    } rows[] = {
        {"first, adjacent and last traces", {0, 40, 41, 99}, false},
        {"one trace", {57}, false},
        {"no trace", {}, false},
        {"a repaired header", {0, 40, 41, 99}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Recipe s;
        s.format = kFormatIbmFloat;
        s.bigEndian = true;
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (int k = 0; k < 100; ++k) {
            std::vector<double> t(50);
            for (double& v : t) v = std::round(noise(rng) * 4000.0) / 100.0;
            if (std::find(row.spikes.begin(), row.spikes.end(), k) != row.spikes.end()) t[25] = 40000.0;
            s.traces.push_back(t);
        }
        s.editHeader = [&](int k, SegyHeaderType& h) {
            h.TraceSequenceLine = 1000 + k;
            if (row.repairedHeader && k == 10) h.SampleInterval = 0;
        };
        TempDir dir;
        const std::string input = (dir / "line.sgy").string();
        fixture::WriteFile(input, fixture::Build(s));
        RecordingFrontEnd ui;
        ui.chosen = {input};
        ui.navFix = false;
        {
            WorkingDirectory cd(dir.path());
            ui.Run();
        }
        ASSERT_EQ(ui.cleaned.size(), 1u) << (ui.failures.empty() ? "" : ui.failures[0].second);
        const auto& zeroed = ui.cleaned[0].zeroedTraces;
        ASSERT_EQ(zeroed.size(), row.spikes.size());
        for (size_t i = 0; i < zeroed.size(); ++i) {
            EXPECT_EQ(zeroed[i].position, row.spikes[i] + 1);
            EXPECT_EQ(zeroed[i].traceSequenceLine, 1000 + row.spikes[i]);
        }
        const std::string cleaned = fixture::ReadFile(dir / "line_cln.sgy");
        const std::string plain = PlainClean(input, dir / "plain.sgy", false);
        ASSERT_EQ(cleaned.size(), plain.size());
        EXPECT_TRUE(cleaned == plain);
    }
}

// The same changes at each point where the run compares the input with the
// stamp it took when it opened the file: just after opening, after each
// pass, and when the output is stored and about to take its name. The stamp
// is taken before the file is measured, so no change slips in between.
TEST(CleaningPaths, AChangeAtEachStageFailsTheFile) {
    for (CleaningStage stage : {CleaningStage::Opened, CleaningStage::FirstPassRead, CleaningStage::SecondPassWritten,
                                CleaningStage::Storing}) {
        for (Change change : {Change::Cut, Change::Grow, Change::WriteKeepTime})
            for (bool bigEndian : {true, false}) {
                SCOPED_TRACE("stage " + std::to_string(static_cast<int>(stage)) + " change " +
                             std::to_string(static_cast<int>(change)) + (bigEndian ? " big-endian" : " little-endian"));
                TempDir dir;
                const std::string input = (dir / "line.sgy").string();
                fixture::WriteFile(input, SurveyBytes(kFormatIbmFloat, bigEndian, 300, 1000, false));
                fixture::WriteFile(dir / "line_cln.sgy", "earlier output");
                RecordingFrontEnd ui;
                ui.chosen = {input};
                ui.onStage = [&](CleaningStage s) {
                    if (s == stage) ChangeFile(input, change);
                };
                {
                    WorkingDirectory cd(dir.path());
                    ui.Run();
                }
                ASSERT_EQ(ui.failures.size(), 1u);
                EXPECT_EQ(ui.failures[0].second, Reason(change));
                EXPECT_TRUE(ui.cleaned.empty());
                // The earlier output stands as it was, and nothing else is there.
                EXPECT_EQ(fixture::ReadFile(dir / "line_cln.sgy"), "earlier output");
                EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
            }
    }
}

// A little-endian line is converted in the first pass and written ahead on
// a thread; the second pass writes what differs. On a line longer than the
// write-ahead's buffers (so they are filled and written many times over),
// with spikes and the navigation repair, with traces longer than a buffer,
// and on one whose first header's
// sample count misleads the walk (the first pass then frames the file anew
// and what it wrote ahead no longer counts), the output is the plain path's
// to the byte.
TEST(CleaningPaths, ALittleEndianLineWrittenAheadIsThePlainPathsToTheByte) {
    struct Row {
        const char* what;
        int format;
        int traces, samples;
        bool navFix;
        bool misleadingCount; // the first trace header's count halved
    } rows[] = {
        {"IBM, 5.3 MB", kFormatIbmFloat, 600, 2150, false, false},
        {"IEEE, 5.3 MB, navigation repaired", kFormatIeeeFloat, 600, 2150, true, false},
        {"16-bit, 2.3 MB, navigation repaired", kFormatInt16, 1000, 1050, true, false},
        {"IBM, a misleading first count", kFormatIbmFloat, 600, 2150, false, true},
        // Traces of 272 KB: longer than a buffer, handed over in pieces.
        {"IEEE double, 8.2 MB", kFormatIeeeDouble, 30, 34000, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string input = (dir / "line.sgy").string();
        const std::string bytes = SurveyBytes(row.format, false, row.traces, row.samples, false);
        std::string stored = bytes;
        if (row.misleadingCount) {
            const auto half = static_cast<uint16_t>(row.samples / 2); // bytes 115-116, little-endian
            stored[3600 + 114] = static_cast<char>(half & 0xFF);
            stored[3600 + 115] = static_cast<char>(half >> 8);
        }
        fixture::WriteFile(input, stored);
        RecordingFrontEnd ui;
        ui.chosen = {input};
        ui.navFix = row.navFix;
        {
            WorkingDirectory cd(dir.path());
            ui.Run();
        }
        ASSERT_EQ(ui.cleaned.size(), 1u) << (ui.failures.empty() ? "" : ui.failures[0].second);
        EXPECT_GE(ui.cleaned[0].tracesZeroed, row.traces / 10);
        const std::string cleaned = fixture::ReadFile(dir / "line_cln.sgy");
        // The plain path of the line as it should be: the repaired count is
        // the one the binary header gives.
        fixture::WriteFile(dir / "intact.sgy", bytes);
        const std::string plain = PlainClean((dir / "intact.sgy").string(), dir / "plain.sgy", row.navFix);
        ASSERT_EQ(cleaned.size(), plain.size());
        EXPECT_TRUE(cleaned == plain);
        const bool reframed = std::any_of(ui.cleaned[0].notes.begin(), ui.cleaned[0].notes.end(),
                                          [](const FileNote& n) { return n.kind == FileNoteKind::ConstantFraming; });
        EXPECT_EQ(reframed, row.misleadingCount);
    }
}

// The first pass takes the traces that lie whole in the input's mapped
// window a window at a time. On lines of short traces over several windows
// (so that windows end inside traces), of one length and of lengths that
// vary, big- and little-endian, with and without the navigation repair, the
// output is the plain path's to the byte, and the front end hears of the
// first pass every 100 traces as before.
TEST(CleaningPaths, ALineOfManyWindowsIsThePlainPathsToTheByte) {
    struct Row {
        const char* what;
        int format;
        bool bigEndian;
        int vary; // trace k holds 8 + k % vary samples (0: 8 each)
        bool navFix;
    } rows[] = {
        {"IBM, lengths that vary", kFormatIbmFloat, true, 13, false},
        {"IEEE, one length", kFormatIeeeFloat, true, 0, false},
        {"IEEE, one length, navigation repaired", kFormatIeeeFloat, true, 0, true},
        {"IBM little-endian, navigation repaired", kFormatIbmFloat, false, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Recipe s;
        s.format = row.format;
        s.bigEndian = row.bigEndian;
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 1.0);
        // About 18 MB: more than two windows.
        const int traces = row.vary > 0 ? 60000 : 66000;
        for (int k = 0; k < traces; ++k) {
            std::vector<double> t(static_cast<size_t>(8 + (row.vary > 0 ? k % row.vary : 0)));
            for (double& v : t) v = std::round(noise(rng) * 4000.0) / 100.0;
            if (k % 97 == 5) t[3] = 40000.0;
            s.traces.push_back(t);
        }
        TempDir dir;
        const std::string input = (dir / "line.sgy").string();
        fixture::WriteFile(input, fixture::Build(s));
        RecordingFrontEnd ui;
        ui.chosen = {input};
        ui.navFix = row.navFix;
        {
            WorkingDirectory cd(dir.path());
            ui.Run();
        }
        ASSERT_EQ(ui.cleaned.size(), 1u) << (ui.failures.empty() ? "" : ui.failures[0].second);
        EXPECT_EQ(ui.cleaned[0].tracesZeroed, (traces + 91) / 97);
        const std::string cleaned = fixture::ReadFile(dir / "line_cln.sgy");
        const std::string plain = PlainClean(input, dir / "plain.sgy", row.navFix);
        ASSERT_EQ(cleaned.size(), plain.size());
        EXPECT_TRUE(cleaned == plain);
        long expected = 0;
        for (const FileProgress& p : ui.progress) {
            if (p.pass == 1) {
                EXPECT_EQ(p.traces, expected += 100);
            }
        }
        EXPECT_EQ(expected, traces);
    }
}

} // namespace
