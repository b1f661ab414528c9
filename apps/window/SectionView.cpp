// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SectionView.h"

#include <QPainter>

namespace sondrel {

// The pane starts with a waiting message, so it has text to paint before any SetMessage call.
SectionView::SectionView(QWidget* parent)
    : QWidget(parent), message(QStringLiteral("The selected file's section shows here")) {}

void SectionView::SetMessage(const QString& text) {
    message = text;
    // update() only schedules a repaint; without it the old text stays on screen until something
    // else repaints the pane.
    update();
}

void SectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message);
}

} // namespace sondrel
