// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning run on files as they come off ships: what it decides, what it
// tells the front end, and what it never does (overwrite its own outputs).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "helpers/RecordingFrontEnd.h"
#include "run/Cleaning.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

std::vector<FileNoteKind> Kinds(const CleanedFileSummary& s) {
    std::vector<FileNoteKind> k;
    for (const FileNote& n : s.notes) k.push_back(n.kind);
    return k;
}

RecordingFrontEnd Clean(const TempDir& dir, const std::vector<std::string>& paths, bool navFix) {
    RecordingFrontEnd ui;
    ui.chosen = paths;
    ui.navFix = navFix;
    WorkingDirectory cd(dir.path());
    EXPECT_TRUE(ui.Run());
    return ui;
}

// A little-endian rev 1 line with two extended text blocks, revision 1
// coordinates, trace headers that all keep an uncropped length of 462
// samples (the binary header says the 5 the file holds), zero intervals, and
// one spike trace.
TEST(RealWorldRun, ALittleEndianRev1LineComesOutWhole) {
    TempDir dir;
    Recipe s;
    s.bigEndian = false;
    s.format = kFormatInt32;
    s.traces = fixture::Ramp(7, 5);
    s.traces[4][2] = 100000;
    s.binarySamples = 5;
    s.extendedBlocks = {"C41 FIRST EXTENDED BLOCK", "C81 ((SEG: EndText))"};
    s.editBinary = [](SegyBinaryHeaderType& b) {
        b.RevisionNumber = 0x0100;
        b.ExtendedTextHeaders = 2;
    };
    s.editHeader = [](int k, SegyHeaderType& h) {
        h.SampleCount = 462;
        h.SampleInterval = 0;
        h.CdpX = 201 + k;
        h.Inline = 1;
        h.Crossline = 100 + k;
    };
    const std::string input = fixture::Build(s);
    fixture::WriteFile(dir / "le.sgy", input);
    RecordingFrontEnd ui = Clean(dir, {(dir / "le.sgy").string()}, false);
    ASSERT_TRUE(ui.failures.empty()) << ui.failures[0].second;
    ASSERT_EQ(ui.cleaned.size(), 1u);
    const CleanedFileSummary& sum = ui.cleaned[0];
    EXPECT_EQ(sum.tracesRead, 7);
    EXPECT_EQ(sum.tracesZeroed, 1);
    EXPECT_EQ(sum.trailingBytes, 0);
    // One trace of seven zeroed is a share to look at.
    EXPECT_EQ(Kinds(sum), (std::vector<FileNoteKind>{FileNoteKind::ConstantFraming, FileNoteKind::ExtendedText,
                                                     FileNoteKind::HeaderRepairs, FileNoteKind::ManyZeroed}));
    EXPECT_EQ(sum.notes[0].severity, NoteSeverity::Warning);
    EXPECT_EQ(sum.notes[0].text, "the trace headers' sample counts do not add up to the file's length; read as 7 "
                                 "traces of 5 samples, the binary header's count");
    EXPECT_EQ(sum.notes[1].text, "2 extended text blocks copied");
    EXPECT_EQ(sum.notes[2].text, "trace headers repaired: 7 sample counts, 7 sample intervals");

    const std::string out = fixture::ReadFile(dir / "le_cln.sgy");
    ASSERT_EQ(out.size(), 3600u + 6400u + 7u * (240u + 20u));
    EXPECT_EQ(out.substr(3600, 6400), input.substr(3600, 6400)); // the blocks exactly as stored
    EXPECT_EQ(out.substr(3504, 2), std::string("\x00\x02", 2));  // and their count, big-endian

    CSegyFileIn back;
    ASSERT_TRUE(back.Open((dir / "le_cln.sgy").c_str())) << back.LastError();
    EXPECT_TRUE(back.bSwap); // big-endian on this little-endian host
    EXPECT_EQ(back.dataOffset, 3600 + 6400);
    EXPECT_EQ(back.GetSamples(), 5u);
    CSegyTrace t(5);
    for (int k = 0; k < 7; ++k) {
        back.Read(t, -1);
        ASSERT_FALSE(back.bEOF) << k;
        EXPECT_EQ(t.header->SampleCount, 5);
        EXPECT_EQ(t.header->SampleInterval, 1000);
        EXPECT_EQ(t.header->CdpX, 201 + k);
        EXPECT_EQ(t.header->Crossline, 100 + k);
        const std::vector<double> got(t.data.get(), t.data.get() + 5);
        EXPECT_EQ(got, k == 4 ? std::vector<double>(5, 0.0) : s.traces[static_cast<size_t>(k)]);
    }
}

// line01/data.sgy, line02/data.sgy and line03/data.sgy share one output
// name: the first file takes it, and each later one is refused, naming the
// input whose output it is, in every front end alike. The first output is
// the one the first file makes alone, to the byte.
TEST(RealWorldRun, InputsWithOneOutputName) {
    TempDir dir, alone;
    Recipe r;
    std::vector<std::string> inputs;
    for (int line : {1, 2, 3}) {
        const fs::path folder = dir / ("line0" + std::to_string(line));
        fs::create_directory(folder);
        r.traces = fixture::Ramp(2 + line, 4);
        fixture::WriteFile(folder / "data.sgy", fixture::Build(r));
        inputs.push_back((folder / "data.sgy").string());
    }
    Clean(alone, {inputs[0]}, false);
    RecordingFrontEnd ui = Clean(dir, inputs, false);
    ASSERT_EQ(ui.cleaned.size(), 1u);
    EXPECT_EQ(ui.cleaned[0].input, inputs[0]);
    EXPECT_TRUE(ui.cleaned[0].notes.empty());
    ASSERT_EQ(ui.failures.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(ui.failures[k].first, inputs[k + 1]);
        EXPECT_EQ(ui.failures[k].second,
                  "failed: its output data_cln.sgy is the output of " + inputs[0] + ", an earlier input of this run");
    }
    EXPECT_EQ(ui.failureKinds, (std::vector<FailureKind>{FailureKind::NameClash, FailureKind::NameClash}));
    const std::string out = fixture::ReadFile(dir / "data_cln.sgy");
    EXPECT_EQ(out.size(), 3600u + 3u * 256u); // the first output, intact
    EXPECT_EQ(out, fixture::ReadFile(alone / "data_cln.sgy"));
}

// The repair negates the scalar: right for a Parasound line, ruinous for a
// scalar that already divides.
TEST(RealWorldRun, NavigationRepairOnANegativeScalarWarnsOnce) {
    struct Case {
        int16_t firstScalar;
        bool navFix;
        bool warned;
    } cases[] = {{-1000, true, true}, {-1000, false, false}, {10, true, false}, {0, true, false}};
    for (const Case& c : cases) {
        TempDir dir;
        Recipe s;
        s.traces = fixture::Ramp(150, 3); // over a pump point: still one warning
        const int16_t scalar = c.firstScalar;
        s.editHeader = [scalar](int k, SegyHeaderType& h) { h.CoordinateScalar = k == 0 ? scalar : int16_t{-1000}; };
        fixture::WriteFile(dir / "sbp.sgy", fixture::Build(s));
        RecordingFrontEnd ui = Clean(dir, {(dir / "sbp.sgy").string()}, c.navFix);
        ASSERT_EQ(ui.cleaned.size(), 1u);
        const auto kinds = Kinds(ui.cleaned[0]);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), FileNoteKind::NavigationScalar), c.warned ? 1 : 0)
            << c.firstScalar << " " << c.navFix;
    }
}

} // namespace
