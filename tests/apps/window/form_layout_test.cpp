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
        QSize client;
        QRect button, checkBox, saveButton, outputLine, changeButton, list, details, chart, statusBar;
    };
    const Case cases[] = {
        {{6, 13},
         {701, 632},
         {28, 18, 90, 32},
         {155, 27, 147, 17},
         {564, 18, 110, 32},
         {28, 62, 546, 20},
         {584, 59, 90, 26},
         {28, 94, 546, 150},
         {28, 248, 646, 48},
         {28, 309, 647, 270},
         {0, 610, 701, 22}},
        {{12, 26},
         {1402, 1264},
         {56, 36, 180, 64},
         {310, 54, 294, 34},
         {1128, 36, 220, 64},
         {56, 124, 1092, 40},
         {1168, 118, 180, 52},
         {56, 188, 1092, 300},
         {56, 496, 1292, 96},
         {56, 618, 1294, 540},
         {0, 1220, 1402, 44}},
        // Wider only: heights and vertical positions stay.
        {{9, 13},
         {1052, 632},
         {42, 18, 135, 32},
         {233, 27, 221, 17},
         {846, 18, 165, 32},
         {42, 62, 819, 20},
         {876, 59, 135, 26},
         {42, 94, 819, 150},
         {42, 248, 969, 48},
         {42, 309, 971, 270},
         {0, 610, 1052, 22}},
        // A cell that rounds: the bar still ends on the client's bottom edge.
        {{7, 15},
         {818, 729},
         {33, 21, 105, 37},
         {181, 31, 172, 20},
         {658, 21, 128, 37},
         {33, 72, 637, 23},
         {681, 68, 105, 30},
         {33, 108, 637, 173},
         {33, 286, 754, 55},
         {33, 357, 755, 312},
         {0, 704, 818, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.width() << " x " << c.cell.height());
        const FormGeometry g = ScaledGeometry(c.cell);
        EXPECT_EQ(g.client, c.client);
        EXPECT_EQ(g.button, c.button);
        EXPECT_EQ(g.checkBox, c.checkBox);
        EXPECT_EQ(g.saveButton, c.saveButton);
        EXPECT_EQ(g.outputLine, c.outputLine);
        EXPECT_EQ(g.changeButton, c.changeButton);
        EXPECT_EQ(g.list, c.list);
        EXPECT_EQ(g.details, c.details);
        EXPECT_EQ(g.chart, c.chart);
        EXPECT_EQ(g.statusBar, c.statusBar);
        EXPECT_EQ(g.statusBar.bottom(), g.client.height() - 1);
    }
}

// Every control in its own place, inside the client area above the status
// bar, whatever the font.
TEST(FormLayout, EveryControlHasItsOwnPlaceAtEveryScale) {
    for (const QSizeF cell : {QSizeF(6, 13), QSizeF(12, 26), QSizeF(9, 13), QSizeF(7, 15), QSizeF(5, 11)}) {
        SCOPED_TRACE(testing::Message() << cell.width() << " x " << cell.height());
        for (const FormGeometry& g :
             {ScaledGeometry(cell), sondrel::Stretched(ScaledGeometry(cell), QSize(1900, 1400))}) {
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
                          {"list", g.list},
                          {"againButton", g.againButton},
                          {"details", g.details},
                          {"chart", g.chart}};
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

// A larger window: the right-hand buttons keep to its edge, the wide parts
// take the width, the chart most of the height; smaller than the layout is
// the layout's own size.
TEST(FormLayout, ALargerWindowStretchesTheLayout) {
    const FormGeometry g = ScaledGeometry({6, 13});
    const FormGeometry s = sondrel::Stretched(g, QSize(1001, 932));
    EXPECT_EQ(s.client, QSize(1001, 932));
    EXPECT_EQ(s.button, g.button);
    EXPECT_EQ(s.medianBox, g.medianBox);
    EXPECT_EQ(s.saveButton, QRect(864, 18, 110, 32));
    EXPECT_EQ(s.changeButton, QRect(884, 59, 90, 26));
    EXPECT_EQ(s.againButton, QRect(884, 94, 90, 32));
    EXPECT_EQ(s.outputLine, QRect(28, 62, 846, 20));
    EXPECT_EQ(s.list, QRect(28, 94, 846, 200));
    EXPECT_EQ(s.details, QRect(28, 298, 946, 98));
    EXPECT_EQ(s.chart, QRect(28, 409, 947, 470));
    EXPECT_EQ(s.statusBar, QRect(0, 910, 1001, 22));
    EXPECT_EQ(s.statusBar.bottom(), s.client.height() - 1);
    const FormGeometry same = sondrel::Stretched(g, QSize(300, 200));
    EXPECT_EQ(same.client, g.client);
    EXPECT_EQ(same.chart, g.chart);
    EXPECT_EQ(same.statusBar, g.statusBar);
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
