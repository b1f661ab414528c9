// SPDX-License-Identifier: GPL-3.0-or-later
// A file's chart as a picture, drawn by the same chart the window shows but
// away from the screen: the window's "Save chart..." and sondrel-plot (which
// runs on Qt's offscreen platform, with no display) both draw it here, so a
// saved chart and a plotted one are the same picture.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "chart/PeakChart.h"
#include "run/PeakSeries.h"

class QIODevice;

namespace sondrel {

// What a chart of a file says in its title: the file, its traces, how many
// were zeroed and the threshold, e.g. "line07.sgy: 20000 traces, 8 zeroed,
// threshold 2.07 x10⁵", as rich text.
QString ChartTitle(const QString& name, const PeakSeries& series);

class ChartPicture {
public:
    // Big enough to read a survey line's marks on a page.
    static constexpr QSize kSize{1200, 600};

    ChartPicture(const PeakSeries& series, const QString& title, QSize size = kSize);

    // The chart on white, at the picture's size.
    QImage Image();
    // PNG or SVG to an open device; false when it cannot be written.
    bool WritePng(QIODevice& out);
    bool WriteSvg(QIODevice& out);

    // The chart it is drawn with, laid out at the picture's size (for its
    // pixel positions).
    const PeakChart& Chart() const { return chart; }

private:
    PeakChart chart;
};

// Saves the picture to `path`, as SVG when the name ends in ".svg" and PNG
// otherwise, under its name only once it is complete (an earlier file there
// stays until then). False, with `error` set, when it cannot be.
bool SaveChartPicture(ChartPicture& picture, const QString& path, QString& error);

} // namespace sondrel
