// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <cmath>

namespace sondrel {

// Scales a fixed design layout to the system font. CharacterCell measures a font's mean letter
// width and line height. ScaledGeometry multiplies every design coordinate by that cell's ratio to
// designCell, giving the window at its smallest. Stretched gives any extra client size to the
// panes and the right-hand controls. OpeningSize picks the first client size.
QSizeF CharacterCell(const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return {metrics.horizontalAdvance(letters) / letters.size(), metrics.height()};
}

FormGeometry ScaledGeometry(QSizeF cell) {
    // Width and height scale apart: a 7 x 15 cell gives sx ≈ 1.167 and sy ≈ 1.154, so the design
    // width 701 becomes lround(817.8) = 818.
    const double sx = cell.width() / designCell.width();
    const double sy = cell.height() / designCell.height();
    const auto x = [sx](int v) { return static_cast<int>(std::lround(v * sx)); };
    const auto y = [sy](int v) { return static_cast<int>(std::lround(v * sy)); };
    const auto rect = [&](int left, int top, int width, int height) {
        return QRect(x(left), y(top), x(width), y(height));
    };

    FormGeometry g;
    // The panes at their least, the splitters' handles between them: the
    // entry shows four lines (a note and three warnings), the chart and
    // the section each a readable band.
    g.filesLeast = y(72);
    g.entryLeast = y(60);
    g.chartLeast = y(130);
    g.sectionLeast = y(130);
    g.handle = y(6);
    const int handles = 3 * g.handle;
    const int panesTop = y(94);
    const int barHeight = y(22);
    const int leastPanes = g.filesLeast + g.entryLeast + g.chartLeast + g.sectionLeast + handles;
    g.client = QSize(x(701), panesTop + leastPanes + y(8) + barHeight);
    // As it opens: on a 1366 x 768 screen the whole window, the section
    // below the chart, fits above a panel without scrolling.
    g.opening = QSize(x(960), y(690));
    g.filesOpening = y(84);
    g.entryOpening = y(62);
    g.chartOpening = y(222);
    // The section pane takes whatever the other parts leave of the opening height, so the parts
    // add up to exactly that height despite rounding; at the design cell 690 - 94 - 8 - 22 - 18 -
    // 84 - 62 - 222 = 180.
    g.sectionOpening =
        g.opening.height() - panesTop - y(8) - barHeight - handles - g.filesOpening - g.entryOpening - g.chartOpening;

    g.button = rect(28, 18, 90, 32);
    g.checkBox = rect(155, 27, 147, 17);
    g.saveButton = rect(564, 18, 110, 32);
    g.factorBox = rect(312, 22, 52, 24);
    g.timesLabel = rect(367, 26, 10, 17);
    g.medianBox = rect(380, 22, 112, 24);
    g.windowBox = rect(496, 22, 58, 24);
    g.outputLine = rect(28, 62, 546, 20);
    g.changeButton = rect(584, 59, 90, 26);
    g.panes = QRect(x(28), panesTop, x(647), leastPanes);
    g.statusBar = QRect(0, g.client.height() - barHeight, g.client.width(), barHeight);
    return g;
}

// A smaller client counts as zero growth; a 900 x 534 client over a 701 x 534 one moves both right
// buttons 199 right and widens the output line and panes by 199.
FormGeometry Stretched(const FormGeometry& g, QSize client) {
    const int dx = std::max(0, client.width() - g.client.width());
    const int dy = std::max(0, client.height() - g.client.height());
    FormGeometry s = g;
    s.client = g.client + QSize(dx, dy);
    for (QRect* right : {&s.saveButton, &s.changeButton}) right->translate(dx, 0);
    for (QRect* wide : {&s.outputLine, &s.panes}) wide->setWidth(wide->width() + dx);
    s.panes.setHeight(s.panes.height() + dy);
    s.statusBar = QRect(0, g.statusBar.top() + dy, s.client.width(), g.statusBar.height());
    return s;
}

// The cap by the room comes first and the raise to the smallest client second, so on a too-small
// screen the smallest size wins.
QSize OpeningSize(const FormGeometry& g, QSize available, QSize frame) {
    const QSize room = available - frame;
    return g.opening.boundedTo(room).expandedTo(g.client);
}

} // namespace sondrel
