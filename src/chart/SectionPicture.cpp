// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/SectionPicture.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

constexpr int kStripHeight = 7; // the red strip above the pixels
constexpr QRgb kNoSample = qRgb(214, 226, 240);
// How much of a zeroed column's colour is the red: enough to see a single
// column across a whole line, little enough to see the samples under it.
constexpr double kTint = 0.35;
constexpr int kMarkWidth = 3; // pixels

// A step of 1, 2 or 5 x 10^n that puts about `ticks` ticks over `span`.
double NiceStep(double span, int ticks) {
    if (!(span > 0.0) || ticks < 1) return 1.0;
    const double raw = span / ticks;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * decade >= raw) return m * decade;
    }
    return 10.0 * decade;
}

QString Number(double v) { return QString::number(v, 'g', 8); }

struct Margins {
    int title, left, bottom, right;
};

// Room for the title, the axes' labels (up to "-000000.0" on the left) and
// their names, by the font's height in pixels alone: so that the size of the
// plot, and of the grid to reduce for it, is known before any font is.
Margins MarginsFor(int px) {
    const int line = px * 5 / 4 + 2; // a line of text
    return {line + 4, px * 6 + line + 10, 2 * line + 10, px * 3};
}

} // namespace

QRgb SectionZeroedRed() { return qRgb(220, 20, 20); }

QRect SectionPlotRect(const QRect& area, int fontPixels) {
    const Margins m = MarginsFor(fontPixels);
    const QRect plot = area.adjusted(m.left, m.title + kStripHeight + 2, -m.right, -m.bottom);
    return plot.isValid() ? plot : QRect(area.topLeft(), QSize(0, 0));
}

QRect SectionPlotRect(const QRect& area, const QFont& font) {
    return SectionPlotRect(area, QFontInfo(font).pixelSize());
}

QImage SectionPixels(const SectionGrid& grid, double clip) {
    QImage image(std::max(grid.width, 1), std::max(grid.height, 1), QImage::Format_RGB32);
    image.fill(kNoSample);
    const double scale = clip > 0.0 ? 1.0 / clip : 0.0;
    for (int r = 0; r < grid.height; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int c = 0; c < grid.width; ++c) {
            const float v = grid.At(c, r);
            if (std::isnan(v)) continue;
            // +clip black, -clip white, 0 mid-grey; beyond the clip (and
            // infinities) as the clip.
            const double x = std::clamp(static_cast<double>(v) * scale, -1.0, 1.0);
            const int grey = static_cast<int>(std::lround(127.5 * (1.0 - x)));
            line[c] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

void DrawSection(QPainter& painter, const QRect& area, const SectionView& view) {
    painter.save();
    const QFont font = painter.font();
    const QFontMetrics fm(font);
    const Margins m = MarginsFor(QFontInfo(font).pixelSize());
    const QRect plot = SectionPlotRect(area, font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(area.left() + m.left, area.top(), area.width() - m.left - m.right, m.title),
                     Qt::AlignLeft | Qt::AlignVCenter, view.title);
    if (plot.isEmpty()) {
        painter.restore();
        return;
    }
    const SectionGrid* grid = view.grid;
    if (grid == nullptr || grid->width <= 0 || grid->height <= 0) {
        painter.fillRect(plot, QColor::fromRgb(kNoSample));
        painter.drawRect(plot.adjusted(0, 0, -1, -1));
        painter.restore();
        return;
    }
    const double clip = view.clip > 0.0 ? view.clip : grid->clip;
    painter.drawImage(plot, SectionPixels(*grid, clip));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    const SectionAxes& axes = grid->axes;
    const int64_t traces = axes.endTrace - axes.firstTrace;
    // The zeroed traces: a red mark in the strip above the plot and a red
    // tint through it, each at least kMarkWidth pixels wide so that a single
    // trace among thousands a pixel still shows (over the frame, at an edge).
    const QRect strip(plot.left(), plot.top() - kStripHeight - 2, plot.width(), kStripHeight);
    if (view.zeroed != nullptr && traces > 0) {
        const double perTrace = static_cast<double>(plot.width()) / static_cast<double>(traces);
        QColor tint = QColor::fromRgb(SectionZeroedRed());
        tint.setAlphaF(kTint);
        auto z = std::lower_bound(view.zeroed->begin(), view.zeroed->end(), axes.firstTrace);
        for (; z != view.zeroed->end() && *z < axes.endTrace; ++z) {
            const double middle = plot.left() + (static_cast<double>(*z - axes.firstTrace) + 0.5) * perTrace;
            // As wide at the plot's edges, moved inside it.
            const int wide =
                std::min(plot.width(), static_cast<int>(std::lround(std::max(perTrace, double(kMarkWidth)))));
            const int left =
                std::clamp(static_cast<int>(std::lround(middle - wide / 2.0)), plot.left(), plot.right() + 1 - wide);
            painter.fillRect(QRect(left, strip.top(), wide, strip.height()), QColor::fromRgb(SectionZeroedRed()));
            painter.fillRect(QRect(left, plot.top(), wide, plot.height()), tint);
        }
    }

    // Trace numbers as the QC report gives them: from 1. Trace k (from 0)
    // is drawn over [k, k + 1) of the range; its tick at its middle.
    const int tickLength = 4;
    if (traces > 0) {
        const int labelWidth = fm.horizontalAdvance(QString::number(axes.endTrace)) + 16;
        const double step =
            std::max(1.0, NiceStep(static_cast<double>(traces), std::max(1, plot.width() / labelWidth)));
        const double firstNumber = std::ceil(static_cast<double>(axes.firstTrace + 1) / step) * step;
        for (double n = firstNumber; n <= static_cast<double>(axes.endTrace); n += step) {
            const double k = n - 1.0 - static_cast<double>(axes.firstTrace);
            const int x =
                plot.left() + static_cast<int>(std::lround((k + 0.5) * plot.width() / static_cast<double>(traces)));
            painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 1 + tickLength);
            const QString label = QString::number(static_cast<int64_t>(n));
            const int w = fm.horizontalAdvance(label);
            painter.drawText(QPoint(x - w / 2, plot.bottom() + 2 + tickLength + fm.ascent()), label);
        }
        const QString title = QStringLiteral("Trace (from 1)");
        painter.drawText(QRect(plot.left(), plot.bottom() + 3 + tickLength + fm.height(), plot.width(), fm.height()),
                         Qt::AlignHCenter | Qt::AlignTop, title);
    }
    // The vertical axis, down from the top.
    const double span = axes.bottom - axes.top;
    if (span > 0.0) {
        const double step = NiceStep(span, std::max(1, plot.height() / (2 * fm.height())));
        for (double t = std::ceil(axes.top / step) * step; t <= axes.bottom + step * 1e-9; t += step) {
            const int y = plot.top() + static_cast<int>(std::lround((t - axes.top) / span * plot.height()));
            painter.drawLine(plot.left() - 1 - tickLength, y, plot.left() - 1, y);
            const QString label = Number(std::abs(t) < step * 1e-9 ? 0.0 : t);
            const int w = fm.horizontalAdvance(label);
            painter.drawText(QPoint(plot.left() - 3 - tickLength - w, y + fm.ascent() / 2 - 1), label);
        }
        const QString title =
            axes.unit == SectionUnit::Milliseconds ? QStringLiteral("Time (ms)") : QStringLiteral("Sample");
        painter.save();
        painter.translate(area.left() + fm.ascent(), plot.center().y());
        painter.rotate(-90);
        const int w = fm.horizontalAdvance(title);
        painter.drawText(QPoint(-w / 2, 0), title);
        painter.restore();
    }
    painter.restore();
}

QRect SectionUpperPane(QSize size) { return QRect(0, 0, size.width(), size.height() / 2).adjusted(4, 4, -4, -2); }

QRect SectionLowerPane(QSize size) {
    return QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2).adjusted(4, 2, -4, -4);
}

QImage SectionComparison(const SectionView& before, const SectionView& after, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(kSectionPictureFontPixels);
    painter.setFont(font);
    DrawSection(painter, SectionUpperPane(size), before);
    DrawSection(painter, SectionLowerPane(size), after);
    painter.end();
    return image;
}

} // namespace sondrel
