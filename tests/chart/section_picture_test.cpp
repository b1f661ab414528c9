// SPDX-License-Identifier: GPL-3.0-or-later
// A reduced section as a picture: the grey scale about zero and its clip,
// pixels no sample reaches apart, and the red of the zeroed traces only
// where there are some, over the traces the grid shows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <vector>

#include "chart/SectionPicture.h"

using namespace sondrel;

namespace {

SectionGrid Grid(std::vector<float> values, int width, int64_t firstTrace, int64_t endTrace) {
    SectionGrid g;
    g.width = width;
    g.height = static_cast<int>(values.size()) / width;
    g.values = std::move(values);
    g.axes = {firstTrace, endTrace, 0.0, 100.0, SectionUnit::Milliseconds};
    g.clip = 10.0;
    return g;
}

// Text needs an application's fonts (the tests run on the offscreen
// platform).
void NeedApplication() {
    static int argc = 1;
    static char name[] = "chart_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

int RedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += qRed(c) - std::max(qGreen(c), qBlue(c)) > 50;
        }
    }
    return n;
}

TEST(SectionPicture, GreyAboutZeroClippedAtTheLevel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SectionGrid g = Grid({10, -10, 0, nan, 25, -1e30f, 5, -5}, 8, 0, 8);
    const QImage image = SectionPixels(g, 10.0);
    ASSERT_EQ(image.size(), QSize(8, 1));
    const struct {
        int x;
        int grey; // -1: no sample
    } cases[] = {{0, 0}, {1, 255}, {2, 128}, {3, -1}, {4, 0}, {5, 255}, {6, 64}, {7, 191}};
    for (const auto& c : cases) {
        const QRgb p = image.pixel(c.x, 0);
        if (c.grey < 0) {
            EXPECT_FALSE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << "no sample is not a grey";
        } else {
            EXPECT_EQ(qRed(p), c.grey) << c.x;
            EXPECT_EQ(qGreen(p), c.grey) << c.x;
            EXPECT_EQ(qBlue(p), c.grey) << c.x;
        }
    }
    // No clip level (a line all zero): every sample mid-grey.
    EXPECT_EQ(qRed(SectionPixels(g, 0.0).pixel(0, 0)), 128);
}

// Red where the view's range holds a zeroed trace, nowhere else: one trace
// among 100000 in a few hundred pixels still shows.
TEST(SectionPicture, ZeroedTracesInRedOnlyWhereThereAreSome) {
    NeedApplication();
    const SectionGrid g = Grid(std::vector<float>(400 * 100, 1.0f), 400, 1000, 101000);
    const struct {
        std::vector<int64_t> zeroed;
        bool red;
    } cases[] = {
        {{}, false},
        {{50000}, true},
        {{999, 101000}, false}, // just outside the range
        {{1000}, true},
    };
    for (const auto& c : cases) {
        QImage image(600, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawSection(painter, image.rect(), SectionView{&g, 0.0, &c.zeroed, QStringLiteral("line")});
        const QRect plot = SectionPlotRect(image.rect(), painter.font());
        painter.end();
        EXPECT_EQ(RedPixels(image) > 0, c.red) << c.zeroed.size();
        if (c.red) {
            // A band down the plot 3 pixels wide, at its edge too.
            EXPECT_GE(RedPixels(image), 3 * plot.height());
        }
    }
}

} // namespace
