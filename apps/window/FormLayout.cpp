// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <cmath>

namespace sondrel {

QSizeF CharacterCell(const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return {metrics.horizontalAdvance(letters) / letters.size(), metrics.height()};
}

FormGeometry ScaledGeometry(QSizeF cell) {
    const double sx = cell.width() / designCell.width();
    const double sy = cell.height() / designCell.height();
    const auto x = [sx](int v) { return static_cast<int>(std::lround(v * sx)); };
    const auto y = [sy](int v) { return static_cast<int>(std::lround(v * sy)); };
    const auto rect = [&](int left, int top, int width, int height) {
        return QRect(x(left), y(top), x(width), y(height));
    };

    FormGeometry g;
    g.client = QSize(x(701), y(632));
    g.button = rect(28, 18, 90, 32);
    g.checkBox = rect(155, 27, 147, 17);
    g.saveButton = rect(564, 18, 110, 32);
    g.factorBox = rect(312, 22, 52, 24);
    g.timesLabel = rect(367, 26, 10, 17);
    g.medianBox = rect(380, 22, 112, 24);
    g.windowBox = rect(496, 22, 58, 24);
    g.againButton = rect(584, 94, 90, 32);
    g.outputLine = rect(28, 62, 546, 20);
    g.changeButton = rect(584, 59, 90, 26);
    g.list = rect(28, 94, 546, 150);
    g.details = rect(28, 248, 646, 48);
    g.chart = rect(28, 309, 647, 270);
    const int barHeight = y(22);
    g.statusBar = QRect(0, g.client.height() - barHeight, g.client.width(), barHeight);
    return g;
}

FormGeometry Stretched(const FormGeometry& g, QSize client) {
    const int dx = std::max(0, client.width() - g.client.width());
    const int dy = std::max(0, client.height() - g.client.height());
    const int listGrows = dy / 6, detailsGrows = dy / 6, chartGrows = dy - listGrows - detailsGrows;
    FormGeometry s = g;
    s.client = g.client + QSize(dx, dy);
    for (QRect* right : {&s.saveButton, &s.changeButton, &s.againButton}) right->translate(dx, 0);
    for (QRect* wide : {&s.outputLine, &s.list, &s.details, &s.chart}) wide->setWidth(wide->width() + dx);
    s.list.setHeight(s.list.height() + listGrows);
    s.details.translate(0, listGrows);
    s.details.setHeight(s.details.height() + detailsGrows);
    s.chart.translate(0, listGrows + detailsGrows);
    s.chart.setHeight(s.chart.height() + chartGrows);
    s.statusBar = QRect(0, g.statusBar.top() + dy, s.client.width(), g.statusBar.height());
    return s;
}

} // namespace sondrel
