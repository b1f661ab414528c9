// SPDX-License-Identifier: GPL-3.0-or-later
// The selected file's section under the peaks chart: traces across, samples
// down. Until a file is shown it says what it is waiting for.
#pragma once

#include <QString>
#include <QWidget>

namespace sondrel {

class SectionView : public QWidget {
    Q_OBJECT

public:
    explicit SectionView(QWidget* parent = nullptr);

    // What the pane says while it has no section to show.
    void SetMessage(const QString& text);
    const QString& Message() const { return message; }

    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString message;
};

} // namespace sondrel
