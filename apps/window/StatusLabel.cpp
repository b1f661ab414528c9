// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/StatusLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace sondrel {

// Zero width lets the status line shrink below its text, since paintEvent shortens it to fit;
// QLabel's height is kept so the line never collapses.
QSize StatusLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void StatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    // Shortened from the whole text() at each paint, so widening the label shows more again;
    // eliding the middle keeps both a path's first folder and its file name.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace sondrel
