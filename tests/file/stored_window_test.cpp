// SPDX-License-Identifier: GPL-3.0-or-later
// Traces taken a mapped window at a time (ReadStoredWindow) are the traces
// ReadStored takes one by one: the same headers, repairs, offsets and
// sample bytes, the same end of the data, with windows that end inside a
// trace; and a file cut short under the window ends the walk as a read
// error, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "file/SegyFileIn.h"
#include "support/SegyFixture.h"

namespace {

using fixture::Recipe;
using fixture::TempDir;

// What a reader delivered of one trace, and of the data's end.
struct Taken {
    int64_t offset;
    bool asStored;
    std::string header, samples;
    uint32_t count;
    int64_t index, bytes;
    bool operator==(const Taken&) const = default;
};
struct Reading {
    std::vector<Taken> traces;
    bool eof, readError;
    std::string error;
    int64_t counts, intervals, dataEnd, trailerBytes;
    std::vector<std::string> notes;
    long windowed = 0; // traces that came through ReadStoredWindow
};

Taken Take(const CSegyFileIn& in, const CSegyTrace& t, const StoredTrace& from, const unsigned char* raw) {
    const auto bytes = static_cast<size_t>(in.traceSamples) * static_cast<size_t>(SegySampleBytes(in.format));
    return {from.offset,
            from.asStored,
            std::string(reinterpret_cast<const char*>(t.header), sizeof(SegyHeaderType)),
            std::string(reinterpret_cast<const char*>(raw), bytes),
            in.traceSamples,
            in.currentTrace,
            in.LastTraceBytes()};
}

// Every trace of the file at `path`, read through mapped windows: one by one
// with ReadStored, or with ReadStoredWindow taking from 1 to 250 traces at a
// time and ReadStored where it takes none.
Reading ReadAll(const std::string& path, bool windowed) {
    CSegyFileIn in;
    in.mapReads = true;
    EXPECT_TRUE(in.Open(path.c_str())) << in.LastError();
    in.stream.MapForReading(true);
    CSegyTrace t(0);
    StoredTrace from;
    Reading r;
    long step = 0;
    while (!in.bEOF) {
        const long most = windowed ? 1 + step++ * 37 % 250 : 0;
        const long n = in.ReadStoredWindow(t, &from, most, [&](const unsigned char* raw) {
            r.traces.push_back(Take(in, t, from, raw));
            return true;
        });
        r.windowed += n;
        if (n > 0) continue;
        if (in.bEOF) break;
        const unsigned char* raw = in.ReadStored(t, &from);
        if (raw == nullptr) break;
        r.traces.push_back(Take(in, t, from, raw));
    }
    r.eof = in.bEOF;
    r.readError = in.bReadError;
    r.error = in.LastError();
    r.counts = in.repairedSampleCounts;
    r.intervals = in.repairedSampleIntervals;
    r.dataEnd = in.dataEnd;
    r.trailerBytes = in.trailerBytes;
    r.notes = in.framingNotes;
    return r;
}

std::vector<std::vector<double>> Traces(int n, int samples, int vary) {
    std::vector<std::vector<double>> t;
    for (int k = 0; k < n; ++k) {
        std::vector<double> v(static_cast<size_t>(samples + (vary > 0 ? k % vary : 0)));
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>((k * 7 + static_cast<int>(i) * 3) % 41) - 20;
        t.push_back(std::move(v));
    }
    return t;
}

TEST(StoredWindow, TakesTheTracesReadStoredTakes) {
    struct Row {
        const char* what;
        Recipe recipe;
        size_t cut;   // bytes cut from the end of the file
        size_t whole; // the traces delivered
    };
    std::vector<Row> rows;
    {
        // 17 MB of traces of 8 to 20 samples: windows end inside traces.
        Recipe s;
        s.format = kFormatIeeeFloat;
        s.traces = Traces(60000, 8, 13);
        rows.push_back({"lengths that vary, big-endian, over two windows", s, 0, 60000});
    }
    {
        Recipe s;
        s.format = kFormatIbmFloat;
        s.bigEndian = false;
        s.traces = Traces(33000, 8, 0);
        rows.push_back({"one length, little-endian, over a window, cut inside its last trace", s, 100, 32999});
    }
    {
        // Intervals of 0 and counts of 0 that the reader repairs from the
        // binary header; a last trace whose count runs past the end.
        Recipe s;
        s.format = kFormatInt16;
        s.traces = Traces(3000, 8, 0);
        s.binarySamples = 8;
        s.editHeader = [](int k, SegyHeaderType& h) {
            if (k % 7 == 3) h.SampleInterval = 0;
            if (k % 11 == 5) h.SampleCount = 0;
            if (k == 2999) h.SampleCount = 9;
        };
        rows.push_back({"repaired headers", s, 0, 2999});
    }
    {
        Recipe s;
        s.rev2 = 21;
        s.format = kFormatIeeeFloat;
        s.traces = Traces(2000, 10, 3);
        s.trailer = {"((SEG: Data Trailer))", "((ACME: Notes))"};
        s.editBinary = [](SegyBinaryHeaderType& b) { b.FixedLengthFlag = 0; };
        rows.push_back({"revision 2 with a data trailer", s, 0, 2000});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        std::string bytes = fixture::Build(row.recipe);
        bytes.resize(bytes.size() - row.cut);
        const std::string path = (dir / "line.sgy").string();
        fixture::WriteFile(path, bytes);
        const Reading one = ReadAll(path, false);
        const Reading windowed = ReadAll(path, true);
        const size_t whole = row.whole;
        ASSERT_EQ(one.traces.size(), whole);
        ASSERT_EQ(windowed.traces.size(), whole);
        for (size_t k = 0; k < whole; ++k) {
            ASSERT_TRUE(windowed.traces[k] == one.traces[k]) << "trace " << k;
        }
        EXPECT_EQ(windowed.eof, one.eof);
        EXPECT_EQ(windowed.readError, one.readError);
        EXPECT_FALSE(windowed.readError);
        EXPECT_EQ(windowed.error, one.error);
        EXPECT_EQ(windowed.counts, one.counts);
        EXPECT_EQ(windowed.intervals, one.intervals);
        EXPECT_EQ(windowed.dataEnd, one.dataEnd);
        EXPECT_EQ(windowed.trailerBytes, one.trailerBytes);
        EXPECT_EQ(windowed.notes, one.notes);
        // All but a trace a window end cuts through, and the one the end of
        // the file cuts short, came a window at a time.
        EXPECT_GT(windowed.windowed, static_cast<long>(whole) - 10);
    }
}

// The file is cut short while the walk is in its window, by the front of
// the walk itself: the pages past the new end are gone, the walk stops with
// a SIGBUS at the first of them, and the reader ends the data there as a
// read error saying so.
TEST(StoredWindow, AFileCutShortUnderTheWindowIsAReadError) {
    Recipe s;
    s.format = kFormatIbmFloat;
    s.traces = Traces(2000, 8, 0); // 272 bytes a trace, 540 KB
    TempDir dir;
    const std::string path = (dir / "line.sgy").string();
    fixture::WriteFile(path, fixture::Build(s));
    CSegyFileIn in;
    in.mapReads = true;
    ASSERT_TRUE(in.Open(path.c_str())) << in.LastError();
    in.stream.MapForReading(true);
    CSegyTrace t(0);
    StoredTrace from;
    // A first trace on its own maps the window over the whole file.
    ASSERT_NE(in.ReadStored(t, &from), nullptr);
    long seen = 0;
    const long n = in.ReadStoredWindow(t, &from, 1999, [&](const unsigned char*) {
        if (++seen == 10) {
            EXPECT_EQ(::truncate(path.c_str(), 3600 + 20 * 272 + 100), 0);
        }
        return true;
    });
    EXPECT_GE(n, 10);
    EXPECT_LT(n, 1999);
    EXPECT_TRUE(in.bEOF);
    EXPECT_TRUE(in.bReadError);
    EXPECT_EQ(in.LastError(), "read error: the file changed while it was read (it was cut short)");
    // And the reader stays in its error state: nothing more comes.
    EXPECT_EQ(in.ReadStored(t, &from), nullptr);
}

} // namespace
