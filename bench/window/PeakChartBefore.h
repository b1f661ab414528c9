// SPDX-License-Identifier: GPL-3.0-or-later
// The peaks chart as it was before it kept a file's series and marked the
// zeroed traces: it kept every peak, cut them to the pixel columns, and cut
// them again when the threshold came. Kept here, unchanged but for its name,
// only as the baseline the chart update benchmark runs beside the chart of
// today, in the same process.
#pragma once

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QEvent>
#include <QLegend>
#include <QLineSeries>
#include <QList>
#include <QLogValueAxis>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "chart/ChartReduction.h"

namespace sondrel {

class PeakChartBefore : public QChartView {
public:
    explicit PeakChartBefore(QWidget* parent = nullptr);

    // Replaces the plotted peaks: X = index from 0, Y = the value.
    void SetPeaks(std::span<const double> values);
    // Where the peaks are cut (factor x median): a dashed horizontal line in
    // a second colour, the amplitude axis spanning it too. NaN: no line.
    void SetThreshold(double value);
    double Threshold() const { return threshold; }
    // The line's height in the view's pixels; NaN when there is none.
    double ThresholdPixelY() const;
    static QColor ThresholdColour();
    // Repaints at once, layout included.
    void RepaintNow();

    std::span<const double> Peaks() const { return peaks; }
    const LogAxisSpan& AmplitudeSpan() const { return span; }
    // The number of pixel columns the series was last cut down to.
    int Columns() const { return columns; }

    QLineSeries* Series() const { return fastLine1; }
    QValueAxis* BottomAxis() const { return bottomAxis; }
    // The logarithmic axis the series is plotted against (ticks and grid).
    QLogValueAxis* LeftAxis() const { return leftAxis; }
    // Its labels, "1.0 x10" with the power of ten as a superscript.
    QCategoryAxis* LeftLabels() const { return leftLabels; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    int ColumnsForWidth() const;
    void Rebuild();

    QLineSeries* fastLine1;
    QValueAxis* bottomAxis;
    QLogValueAxis* leftAxis;
    QCategoryAxis* leftLabels;
    std::vector<double> peaks;
    double threshold;
    LogAxisSpan span;
    int columns = 0;
};

namespace before {

const QColor lineColour(68, 102, 163);
const QColor thresholdColour(204, 85, 0); // orange against the blue peaks

} // namespace before

inline PeakChartBefore::PeakChartBefore(QWidget* parent)
    : QChartView(parent), fastLine1(new QLineSeries), bottomAxis(new QValueAxis), leftAxis(new QLogValueAxis),
      leftLabels(new QCategoryAxis), threshold(std::numeric_limits<double>::quiet_NaN()) {
    // The view comes with a chart of its own; setChart would orphan it.
    QChart* c = chart();
    c->legend()->hide();
    // Transparent: the window's background shows through chart and view.
    c->setBackgroundVisible(false);
    c->setPlotAreaBackgroundVisible(false);
    c->setDropShadowEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::NoBrush);
    viewport()->setAutoFillBackground(false);

    fastLine1->setName(QStringLiteral("fastLine1"));
    c->addSeries(fastLine1);
    QPen pen(before::lineColour);
    pen.setWidth(1);
    fastLine1->setPen(pen); // after addSeries, which applies the theme's colours

    bottomAxis->setTitleText(QStringLiteral("Trace Number"));
    bottomAxis->setLabelFormat(QStringLiteral("%.0f"));
    bottomAxis->setTickType(QValueAxis::TicksDynamic);
    c->addAxis(bottomAxis, Qt::AlignBottom);
    fastLine1->attachAxis(bottomAxis);

    // The series is plotted against the log axis, which draws the ticks and
    // the grid; its labels come from a category axis beside it that spans the
    // same decades linearly, so each "1.0 x10^k" sits on its tick and the
    // exponent can be a superscript, which a log axis's printf-style label
    // format cannot give.
    leftAxis->setBase(10.0);
    leftAxis->setLabelsVisible(false);
    leftAxis->setMinorGridLineColor(QColor(236, 236, 236));
    c->addAxis(leftAxis, Qt::AlignLeft);
    fastLine1->attachAxis(leftAxis);

    leftLabels->setTitleText(QStringLiteral("Median Amplitude"));
    leftLabels->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    leftLabels->setLineVisible(false);
    leftLabels->setGridLineVisible(false);
    c->addAxis(leftLabels, Qt::AlignLeft);

    SetPeaks({});
}

inline int PeakChartBefore::ColumnsForWidth() const {
    // The plot area is narrower than the view; a column per device pixel of
    // the whole view is always enough.
    const double pixels = viewport()->width() * devicePixelRatioF();
    return std::max(1, static_cast<int>(std::ceil(pixels)));
}

inline void PeakChartBefore::SetPeaks(std::span<const double> values) {
    peaks.assign(values.begin(), values.end());
    threshold = std::numeric_limits<double>::quiet_NaN(); // the old file's line does not belong to these peaks
    span = LogSpanFor(peaks);
    Rebuild();
}

inline QColor PeakChartBefore::ThresholdColour() { return before::thresholdColour; }

inline void PeakChartBefore::SetThreshold(double value) {
    threshold = value;
    // The axis spans the line too, so the user sees how far the peaks stay below it.
    if (std::isfinite(value) && value > 0.0) {
        std::vector<double> both = peaks;
        both.push_back(value);
        span = LogSpanFor(both);
    } else {
        span = LogSpanFor(peaks);
    }
    Rebuild();
    viewport()->update();
}

inline double PeakChartBefore::ThresholdPixelY() const {
    if (!(std::isfinite(threshold) && threshold > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const QPointF inChart = chart()->mapToPosition(QPointF(0.0, span.Place(threshold)), fastLine1);
    return mapFromScene(chart()->mapToScene(inChart)).y();
}

inline void PeakChartBefore::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (!(std::isfinite(threshold) && threshold > 0.0)) return;
    const QRectF plot = chart()->plotArea();
    const QPointF at = chart()->mapToPosition(QPointF(0.0, span.Place(threshold)), fastLine1);
    if (at.y() < plot.top() - 0.5 || at.y() > plot.bottom() + 0.5) return;
    QPen pen(before::thresholdColour);
    pen.setWidth(2);
    pen.setStyle(Qt::DashLine);
    painter->save();
    painter->setPen(pen);
    painter->drawLine(chart()->mapToScene(QPointF(plot.left(), at.y())),
                      chart()->mapToScene(QPointF(plot.right(), at.y())));
    painter->restore();
}

inline void PeakChartBefore::Rebuild() {
    columns = ColumnsForWidth();
    const std::vector<ChartPoint> reduced = ReducePeaks(peaks, columns, span);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(reduced.size()));
    for (const ChartPoint& p : reduced) points.append(QPointF(p.x, p.y));
    fastLine1->replace(points);

    // Trace numbers: a tick every 1, 2 or 5 x 10^k traces, about five of
    // them, the axis running on to the tick after the last trace.
    const double lastTrace = peaks.size() > 1 ? static_cast<double>(peaks.size() - 1) : 1.0;
    const double rough = std::max(1.0, lastTrace / 5.0);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / magnitude;
    const double interval = magnitude * (mantissa <= 1.0 ? 1.0 : mantissa <= 2.0 ? 2.0 : mantissa <= 5.0 ? 5.0 : 10.0);
    bottomAxis->setTickAnchor(0.0);
    bottomAxis->setTickInterval(interval);
    bottomAxis->setRange(0.0, std::ceil(lastTrace / interval) * interval);

    leftAxis->setRange(span.Min(), span.Max());
    leftAxis->setBase(std::pow(10.0, span.labelStep));
    leftAxis->setMinorTickCount(span.labelStep == 1 ? 8 : 0);

    for (const QString& label : leftLabels->categoriesLabels()) leftLabels->remove(label);
    leftLabels->setRange(span.lowDecade, span.highDecade);
    for (int k = span.lowDecade; k <= span.highDecade; ++k) {
        if (k % span.labelStep != 0) continue; // where the log axis has its ticks
        leftLabels->append(QStringLiteral("1.0 x10<sup>%1</sup>").arg(k), k);
    }
}

inline void PeakChartBefore::RepaintNow() {
    // Axis changes lay the chart out again through posted layout requests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    viewport()->repaint();
}

inline void PeakChartBefore::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    if (ColumnsForWidth() != columns) Rebuild();
}

} // namespace sondrel
