// SPDX-License-Identifier: GPL-3.0-or-later
// A little-endian file whose writer stored the revision as two bytes, major
// then minor (bytes 3501-3502 = 01 00 for 1.0), in a revision 1 header, or
// as the plain integer 1: its extended text blocks are counted because it
// says revision 1. Its big-endian output keeps the same word (00 01, which
// any reader takes for the same number) and must be framed the same, or a
// reader takes those blocks for traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/SegyFileIn.h"
#include "helpers/ReadBack.h"
#include "helpers/RecordingFrontEnd.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

using fixture::Recipe;
using fixture::TempDir;

TEST(RevisionWord, ALittleEndianRevisionByteKeepsItsOutputFramed) {
    const struct {
        uint16_t word;                    // host order, stored little-endian (0x0301: a word of revision 1 style, 3.1)
        unsigned char byte3501, byte3502; // the output's, big-endian: the same word
    } cases[] = {{0x0001, 0x00, 0x01}, {0x0010, 0x00, 0x10}, {0x0301, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TempDir dir;
        Recipe s;
        s.bigEndian = false;
        s.format = kFormatIeeeFloat;
        for (int k = 0; k < 6; ++k) s.traces.push_back({1.0 + k, -2.0, 0.5, 3.0});
        // Blocks that are not text, which traces of 4 samples tile as well
        // as the data: only the revision says they are blocks.
        s.extendedBlocks = {std::string(3200, '\x10'), std::string(3200, '\x10')};
        s.editBinary = [&](SegyBinaryHeaderType& b) {
            b.RevisionNumber = c.word;
            b.ExtendedTextHeaders = 2;
        };
        fixture::WriteFile(dir / "line.sgy", fixture::Build(s));
        RecordingFrontEnd ui;
        ui.navFix = false;
        ui.chosen = {(dir / "line.sgy").string()};
        ASSERT_TRUE(ui.Run({}, dir.path().string()));
        ASSERT_EQ(ui.cleaned.size(), 1u) << (ui.failures.empty() ? "" : ui.failures[0].second);
        EXPECT_EQ(ui.cleaned[0].tracesRead, 6);

        const std::string out = fixture::ReadFile(dir / "line_cln.sgy");
        ASSERT_GT(out.size(), 3502u);
        EXPECT_EQ(static_cast<unsigned char>(out[3500]), c.byte3501);
        EXPECT_EQ(static_cast<unsigned char>(out[3501]), c.byte3502);
        CSegyFileIn in;
        ASSERT_TRUE(in.Open((dir / "line_cln.sgy").c_str())) << in.LastError();
        EXPECT_EQ(in.extendedText.size(), 2u * 3200u);
        const fixture::TracesRead traces = fixture::ReadAllTraces(in);
        ASSERT_EQ(traces.size(), 6u);
        EXPECT_EQ(traces.samples[5], (std::vector<double>{6.0, -2.0, 0.5, 3.0}));
    }
}

} // namespace
