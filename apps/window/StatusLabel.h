// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's text. A long path would push the trace count out of
// sight, so text that does not fit is shortened in the middle when drawn;
// text() keeps it whole.
#pragma once

#include <QLabel>

namespace sondrel {

class StatusLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sondrel
