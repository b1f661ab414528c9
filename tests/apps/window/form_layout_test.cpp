// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFont>

#include "window/FormLayout.h"

using namespace sondrel;

namespace {

using sondrel::FormGeometry;
using sondrel::ScaledGeometry;

TEST(FormLayout, DesignCellGivesTheDrawnLayoutAndOthersScaleEachAxis) {
    struct Case {
        QSizeF cell;
        QSize client, opening;
        QRect button, checkBox, saveButton, outputLine, changeButton, panes, statusBar;
    };
    const Case cases[] = {
        // The panes at their least: files 72, entry 60, chart 130, section
        // 130 and three handles of 6.
        {{6, 13},
         {701, 534},
         {960, 690},
         {28, 18, 90, 32},
         {155, 27, 147, 17},
         {564, 18, 110, 32},
         {28, 62, 546, 20},
         {584, 59, 90, 26},
         {28, 94, 647, 410},
         {0, 512, 701, 22}},
        {{12, 26},
         {1402, 1068},
         {1920, 1380},
         {56, 36, 180, 64},
         {310, 54, 294, 34},
         {1128, 36, 220, 64},
         {56, 124, 1092, 40},
         {1168, 118, 180, 52},
         {56, 188, 1294, 820},
         {0, 1024, 1402, 44}},
        // Wider only: heights and vertical positions stay.
        {{9, 13},
         {1052, 534},
         {1440, 690},
         {42, 18, 135, 32},
         {233, 27, 221, 17},
         {846, 18, 165, 32},
         {42, 62, 819, 20},
         {876, 59, 135, 26},
         {42, 94, 971, 410},
         {0, 512, 1052, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.width() << " x " << c.cell.height());
        const FormGeometry g = ScaledGeometry(c.cell);
        EXPECT_EQ(g.client, c.client);
        EXPECT_EQ(g.opening, c.opening);
        EXPECT_EQ(g.button, c.button);
        EXPECT_EQ(g.checkBox, c.checkBox);
        EXPECT_EQ(g.saveButton, c.saveButton);
        EXPECT_EQ(g.outputLine, c.outputLine);
        EXPECT_EQ(g.changeButton, c.changeButton);
        EXPECT_EQ(g.panes, c.panes);
        EXPECT_EQ(g.statusBar, c.statusBar);
    }
}

// Every control in its own place, inside the client area above the status
// bar, the panes' least heights filling theirs, whatever the font; as it
// opens, each pane has at least its least height.
TEST(FormLayout, EveryControlHasItsOwnPlaceAtEveryScale) {
    for (const QSizeF cell : {QSizeF(6, 13), QSizeF(12, 26), QSizeF(9, 13), QSizeF(7, 15), QSizeF(5, 11)}) {
        SCOPED_TRACE(testing::Message() << cell.width() << " x " << cell.height());
        const FormGeometry smallest = ScaledGeometry(cell);
        EXPECT_EQ(smallest.panes.height(), smallest.filesLeast + smallest.entryLeast + smallest.chartLeast +
                                               smallest.sectionLeast + 3 * smallest.handle);
        EXPECT_EQ(smallest.statusBar.bottom(), smallest.client.height() - 1);
        EXPECT_GE(smallest.sectionOpening, smallest.sectionLeast);
        EXPECT_GE(smallest.chartOpening, smallest.chartLeast);
        EXPECT_GE(smallest.entryOpening, smallest.entryLeast);
        EXPECT_GE(smallest.filesOpening, smallest.filesLeast);
        for (const FormGeometry& g : {smallest, sondrel::Stretched(smallest, QSize(1900, 1400))}) {
            const struct {
                const char* name;
                QRect r;
            } placed[] = {{"button", g.button},
                          {"checkBox", g.checkBox},
                          {"factorBox", g.factorBox},
                          {"timesLabel", g.timesLabel},
                          {"medianBox", g.medianBox},
                          {"windowBox", g.windowBox},
                          {"saveButton", g.saveButton},
                          {"outputLine", g.outputLine},
                          {"changeButton", g.changeButton},
                          {"panes", g.panes}};
            const QRect inside(0, 0, g.client.width(), g.statusBar.top());
            for (const auto& a : placed) {
                EXPECT_TRUE(inside.contains(a.r)) << a.name;
                for (const auto& b : placed)
                    if (&a != &b) {
                        EXPECT_FALSE(a.r.intersects(b.r)) << a.name << " " << b.name;
                    }
            }
        }
    }
}

// A larger window: the right-hand buttons keep to its edge, the output line
// and the panes take the width, the panes the height; smaller than the
// layout is the layout's own size.
TEST(FormLayout, ALargerWindowStretchesThePanes) {
    const FormGeometry g = ScaledGeometry({6, 13});
    const FormGeometry s = sondrel::Stretched(g, QSize(1001, 834));
    EXPECT_EQ(s.client, QSize(1001, 834));
    EXPECT_EQ(s.button, g.button);
    EXPECT_EQ(s.medianBox, g.medianBox);
    EXPECT_EQ(s.saveButton, QRect(864, 18, 110, 32));
    EXPECT_EQ(s.changeButton, QRect(884, 59, 90, 26));
    EXPECT_EQ(s.outputLine, QRect(28, 62, 846, 20));
    EXPECT_EQ(s.panes, QRect(28, 94, 947, 710));
    EXPECT_EQ(s.statusBar, QRect(0, 812, 1001, 22));
    const FormGeometry same = sondrel::Stretched(g, QSize(300, 200));
    EXPECT_EQ(same.client, g.client);
    EXPECT_EQ(same.panes, g.panes);
    EXPECT_EQ(same.statusBar, g.statusBar);
}

// The window opens at its opening size where the screen has room for it
// and its frame: on a 1366 x 768 screen with a 28-pixel panel, the whole of
// it; on a smaller screen as large as fits; never below its smallest.
TEST(FormLayout, OpeningSizeFitsTheScreen) {
    const FormGeometry g = ScaledGeometry({6, 13});
    const QSize frame(16, 48);
    struct Case {
        QSize available, opens;
    } cases[] = {
        {{1366, 740}, {960, 690}},
        {{1920, 1050}, {960, 690}},
        {{800, 600}, {784, 552}},
        {{640, 480}, {701, 534}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width() << " x " << c.available.height());
        EXPECT_EQ(sondrel::OpeningSize(g, c.available, frame), c.opens);
    }
    const QSize opens = sondrel::OpeningSize(g, {1366, 740}, frame);
    EXPECT_LE(opens.height() + frame.height(), 740);
}

TEST(FormLayout, CharacterCellGrowsWithTheFont) {
    QFont small;
    small.setPixelSize(11);
    QFont large;
    large.setPixelSize(22);
    const QSizeF a = sondrel::CharacterCell(small), b = sondrel::CharacterCell(large);
    EXPECT_GT(a.width(), 3.0);
    EXPECT_GT(a.height(), 8.0);
    EXPECT_NEAR(b.width() / a.width(), 2.0, 0.25);
    EXPECT_NEAR(b.height() / a.height(), 2.0, 0.25);
}

} // namespace
