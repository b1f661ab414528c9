// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/PeakChart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QList>
#include <QLogValueAxis>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace sondrel {

namespace {

const QColor lineColour(68, 102, 163);
const QColor thresholdColour(204, 85, 0); // orange against the blue peaks
const QColor zeroedColour(215, 0, 0);     // red: apart from the orange line and the blue band
constexpr double kZeroedRadius = 3.0;     // pixels

} // namespace

PeakChart::PeakChart(QWidget* parent)
    : QChartView(parent), fastLine1(new QLineSeries), bottomAxis(new QValueAxis), leftAxis(new QLogValueAxis),
      leftLabels(new QCategoryAxis) {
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
    QPen pen(lineColour);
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

    SetPeaks(std::shared_ptr<const PeakStore>());
}

int PeakChart::ColumnsForWidth() const {
    // The plot area is narrower than the view; a column per device pixel of
    // the whole view is always enough.
    const double pixels = viewport()->width() * devicePixelRatioF();
    return std::max(1, static_cast<int>(std::ceil(pixels)));
}

void PeakChart::Show(PeakSeries shown) {
    series = std::move(shown);
    span = LogSpanFor(series);
    Rebuild();
    viewport()->update();
}

void PeakChart::SetSeries(PeakSeries shown) {
    uncut = {};
    unshown = false;
    Show(std::move(shown));
}

void PeakChart::SetPeaks(std::shared_ptr<const PeakStore> peaks) {
    uncut = peaks && !peaks->empty() ? std::move(peaks) : nullptr;
    unshown = true;
    viewport()->update();
}

void PeakChart::SetPeaks(std::span<const double> values) {
    SetPeaks(PeakStore::Of(std::vector<double>(values.begin(), values.end())));
}

const PeakSeries& PeakChart::Settled() const {
    if (unshown) {
        // Shown as they are, nothing cut; still held for the threshold.
        auto* self = const_cast<PeakChart*>(this);
        self->unshown = false;
        self->Show(uncut ? MakePeakSeries(*uncut, std::numeric_limits<double>::quiet_NaN())
                         : MakePeakSeries(std::span<const double>(), std::numeric_limits<double>::quiet_NaN()));
    }
    return series;
}

QColor PeakChart::ThresholdColour() { return thresholdColour; }

QColor PeakChart::ZeroedColour() { return zeroedColour; }

void PeakChart::SetThreshold(double value) {
    if (uncut || unshown) {
        unshown = false;
        Show(uncut ? MakePeakSeries(*uncut, value) : MakePeakSeries(std::span<const double>(), value));
        uncut = nullptr;
        return;
    }
    series.threshold = value;
    Show(std::move(series));
}

void PeakChart::SetTitle(const QString& title) { chart()->setTitle(title); }

double PeakChart::ThresholdPixelY() const {
    const double threshold = Settled().threshold;
    if (!(std::isfinite(threshold) && threshold > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return PixelOf(0.0, threshold).y();
}

QPointF PeakChart::PixelOf(double trace, double peak) const {
    Settled();
    const QPointF inChart = chart()->mapToPosition(QPointF(trace, span.Place(peak)), fastLine1);
    return mapFromScene(chart()->mapToScene(inChart));
}

void PeakChart::DrawZeroed(QPainter* painter) const {
    if (series.zeroed.empty()) return;
    // The axes are linear in the trace and in the logarithm of the peak:
    // two corners of the plot give every other point, without asking the
    // chart point by point.
    const QPointF low = chart()->mapToScene(chart()->mapToPosition(QPointF(bottomAxis->min(), span.Min()), fastLine1));
    const QPointF high = chart()->mapToScene(chart()->mapToPosition(QPointF(bottomAxis->max(), span.Max()), fastLine1));
    const double xScale = (high.x() - low.x()) / (bottomAxis->max() - bottomAxis->min());
    const double logMin = std::log10(span.Min());
    const double yScale = (high.y() - low.y()) / (std::log10(span.Max()) - logMin);
    const QRect area = chart()->mapRectToScene(chart()->plotArea()).toAlignedRect().adjusted(-4, -4, 4, 4);
    std::vector<bool> drawn(static_cast<std::size_t>(std::max(0, area.width() * area.height())), false);

    // On pixels, one dot drawn once and copied to each place: ten thousand
    // round dots drawn one by one would take longer than the rest of the
    // chart. A vector picture (SVG) gets each dot as a circle.
    const bool pixels = painter->paintEngine() != nullptr && painter->paintEngine()->type() == QPaintEngine::Raster;
    QImage dot;
    if (pixels) {
        const double ratio = painter->device()->devicePixelRatioF();
        const int side = static_cast<int>(std::ceil((2 * kZeroedRadius + 1) * ratio));
        dot = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        dot.setDevicePixelRatio(ratio);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(zeroedColour);
        p.drawEllipse(QPointF(kZeroedRadius + 0.5, kZeroedRadius + 0.5), kZeroedRadius, kZeroedRadius);
    }
    const QPointF corner(kZeroedRadius + 0.5, kZeroedRadius + 0.5);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(zeroedColour);
    for (const PeakPoint& p : series.zeroed) {
        const double x = low.x() + (p.trace - bottomAxis->min()) * xScale;
        const double y = low.y() + (std::log10(span.Place(p.peak)) - logMin) * yScale;
        const int px = static_cast<int>(std::lround(x)) - area.left();
        const int py = static_cast<int>(std::lround(y)) - area.top();
        if (px < 0 || py < 0 || px >= area.width() || py >= area.height()) continue;
        const std::size_t at =
            static_cast<std::size_t>(py) * static_cast<std::size_t>(area.width()) + static_cast<std::size_t>(px);
        if (drawn[at]) continue;
        drawn[at] = true;
        const QPointF centre(px + area.left(), py + area.top());
        if (pixels) {
            painter->drawImage(centre - corner, dot);
        } else {
            painter->drawEllipse(centre, kZeroedRadius, kZeroedRadius);
        }
    }
    painter->restore();
}

void PeakChart::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    const double threshold = series.threshold;
    if (std::isfinite(threshold) && threshold > 0.0) {
        const QRectF plot = chart()->plotArea();
        const QPointF at = chart()->mapToPosition(QPointF(0.0, span.Place(threshold)), fastLine1);
        if (at.y() >= plot.top() - 0.5 && at.y() <= plot.bottom() + 0.5) {
            QPen pen(thresholdColour);
            pen.setWidth(2);
            pen.setStyle(Qt::DashLine);
            painter->save();
            painter->setPen(pen);
            painter->drawLine(chart()->mapToScene(QPointF(plot.left(), at.y())),
                              chart()->mapToScene(QPointF(plot.right(), at.y())));
            painter->restore();
        }
    }
    DrawThresholdCurve(painter);
    // Over the line: a zeroed trace is what the user checks.
    DrawZeroed(painter);
}

void PeakChart::DrawThresholdCurve(QPainter* painter) {
    if (series.thresholdCurve.empty()) return;
    // Each span at its first trace, from its lowest threshold to its highest:
    // one dashed line through the line's changing level, broken where a run
    // of traces had no threshold (their windows' medians 0).
    QPen pen(thresholdColour);
    pen.setWidth(2);
    pen.setStyle(Qt::DashLine);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen);
    painter->setClipRect(chart()->mapToScene(chart()->plotArea()).boundingRect());
    QPolygonF run;
    auto flush = [&] {
        if (run.size() > 1) painter->drawPolyline(run);
        run.clear();
    };
    auto at = [&](double trace, double value) {
        return chart()->mapToScene(chart()->mapToPosition(QPointF(trace, span.Place(value)), fastLine1));
    };
    for (const PeakSeries::ThresholdSpan& t : series.thresholdCurve) {
        if (!(t.low > 0.0) || !(t.high > 0.0)) {
            flush();
            continue;
        }
        run.append(at(t.trace, t.low));
        if (t.high != t.low) run.append(at(t.trace, t.high));
    }
    if (run.size() == 1) run.append(run.front() + QPointF(1.0, 0.0)); // a line of one trace
    flush();
    painter->restore();
}

void PeakChart::Rebuild() {
    columns = ColumnsForWidth();
    const std::vector<ChartPoint> reduced = ReduceLine(series.line, series.traces, columns, span);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(reduced.size()));
    for (const ChartPoint& p : reduced) points.append(QPointF(p.x, p.y));
    fastLine1->replace(points);

    // Trace numbers: a tick every 1, 2 or 5 x 10^k traces, about five of
    // them, the axis running on to the tick after the last trace.
    const double lastTrace = series.traces > 1 ? static_cast<double>(series.traces - 1) : 1.0;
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

void PeakChart::RepaintNow() {
    Settled();
    // Axis changes lay the chart out again through posted layout requests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    viewport()->repaint();
}

void PeakChart::paintEvent(QPaintEvent* event) {
    Settled();
    QChartView::paintEvent(event);
}

void PeakChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    Settled();
    if (ColumnsForWidth() != columns) Rebuild();
}

} // namespace sondrel
