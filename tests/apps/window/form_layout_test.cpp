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
        QRect button, checkBox, list, chart, statusBar;
    };
    const Case cases[] = {
        {{6, 13},
         {701, 577},
         {28, 18, 90, 32},
         {155, 27, 147, 17},
         {28, 76, 646, 160},
         {28, 254, 647, 270},
         {0, 555, 701, 22}},
        {{12, 26},
         {1402, 1154},
         {56, 36, 180, 64},
         {310, 54, 294, 34},
         {56, 152, 1292, 320},
         {56, 508, 1294, 540},
         {0, 1110, 1402, 44}},
        // Wider only: heights and vertical positions stay.
        {{9, 13},
         {1052, 577},
         {42, 18, 135, 32},
         {233, 27, 221, 17},
         {42, 76, 969, 160},
         {42, 254, 971, 270},
         {0, 555, 1052, 22}},
        // A cell that rounds: the bar still ends on the client's bottom edge.
        {{7, 15},
         {818, 666},
         {33, 21, 105, 37},
         {181, 31, 172, 20},
         {33, 88, 754, 185},
         {33, 293, 755, 312},
         {0, 641, 818, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.width() << " x " << c.cell.height());
        const FormGeometry g = ScaledGeometry(c.cell);
        EXPECT_EQ(g.client, c.client);
        EXPECT_EQ(g.button, c.button);
        EXPECT_EQ(g.checkBox, c.checkBox);
        EXPECT_EQ(g.list, c.list);
        EXPECT_EQ(g.chart, c.chart);
        EXPECT_EQ(g.statusBar, c.statusBar);
        EXPECT_EQ(g.statusBar.bottom(), g.client.height() - 1);
    }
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
