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
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QValueAxis>
#include <QWheelEvent>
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
    // The pointer is followed without a button held, for the readout.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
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
    zoomed = false; // another file's peaks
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

double PeakChart::LastTrace() const { return series.traces > 1 ? static_cast<double>(series.traces - 1) : 1.0; }

double PeakChart::FirstShown() const { return bottomAxis->min(); }

double PeakChart::LastShown() const { return bottomAxis->max(); }

void PeakChart::TakeRange(double first, double last) {
    const double whole = LastTrace();
    double width = std::max(std::min(kLeastRange, whole), last - first);
    if (!(width < whole) || !std::isfinite(first) || !std::isfinite(last)) {
        zoomed = false;
        return;
    }
    first = std::clamp(first, 0.0, whole - width);
    zoomed = true;
    viewFirst = first;
    viewLast = first + width;
}

void PeakChart::SetTraceRange(double first, double last) {
    Settled();
    TakeRange(first, last);
    Rebuild();
    viewport()->update();
}

void PeakChart::ShowWholeLine() {
    Settled();
    zoomed = false;
    Rebuild();
    viewport()->update();
}

void PeakChart::Rebuild() {
    columns = ColumnsForWidth();
    if (zoomed && !(viewLast <= LastTrace())) zoomed = false; // a shorter line shown since
    std::vector<ChartPoint> reduced;
    if (!zoomed) {
        reduced = ReduceLine(series.line, series.traces, columns, span);
    } else {
        // The points in the range, and the one beyond each end, so that the
        // line runs on to the plot's edges; cut as a line of its own.
        const auto& line = series.line;
        auto from = std::lower_bound(line.begin(), line.end(), viewFirst,
                                     [](const PeakPoint& p, double t) { return p.trace < t; });
        auto to = std::upper_bound(line.begin(), line.end(), viewLast,
                                   [](double t, const PeakPoint& p) { return t < p.trace; });
        if (from != line.begin()) --from;
        if (to != line.end()) ++to;
        std::vector<PeakPoint> inRange(from, to);
        const double origin = inRange.empty() ? 0.0 : inRange.front().trace;
        for (PeakPoint& p : inRange) p.trace -= origin;
        const long traces = inRange.empty() ? 1 : static_cast<long>(inRange.back().trace) + 1;
        // As many columns over the points' traces as the view gives the range.
        const double perTrace = columns / std::max(1.0, viewLast - viewFirst);
        const int cut = std::max(1, static_cast<int>(std::ceil(perTrace * traces)));
        reduced = ReduceLine(inRange, traces, cut, span);
        for (ChartPoint& p : reduced) p.x += origin;
    }
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(reduced.size()));
    for (const ChartPoint& p : reduced) points.append(QPointF(p.x, p.y));
    fastLine1->replace(points);

    // Trace numbers: a tick every 1, 2 or 5 x 10^k traces, about five of
    // them; the whole line's axis runs on to the tick after the last trace.
    const double lastTrace = LastTrace();
    const double first = zoomed ? viewFirst : 0.0;
    const double rough = std::max(1.0, ((zoomed ? viewLast : lastTrace) - first) / 5.0);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / magnitude;
    const double interval = magnitude * (mantissa <= 1.0 ? 1.0 : mantissa <= 2.0 ? 2.0 : mantissa <= 5.0 ? 5.0 : 10.0);
    bottomAxis->setTickAnchor(0.0);
    bottomAxis->setTickInterval(interval);
    if (zoomed) {
        bottomAxis->setRange(viewFirst, viewLast);
    } else {
        bottomAxis->setRange(0.0, std::ceil(lastTrace / interval) * interval);
    }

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

long PeakChart::TraceAt(QPoint at) const {
    Settled();
    if (series.traces <= 0) return -1;
    const QPointF inChart = chart()->mapFromScene(mapToScene(at));
    if (!chart()->plotArea().adjusted(-1, -1, 1, 1).contains(inChart)) return -1;
    const double trace = std::round(chart()->mapToValue(inChart, fastLine1).x());
    if (trace < 0.0 || trace > static_cast<double>(series.traces - 1)) return -1;
    return static_cast<long>(trace);
}

long PeakChart::ZeroedNear(QPoint at) const {
    const double reach = kZeroedRadius + 2.0;
    long best = -1;
    double bestDistance = reach * reach;
    for (const PeakPoint& p : series.zeroed) {
        if (p.trace < bottomAxis->min() || p.trace > bottomAxis->max()) continue;
        const QPointF mark = PixelOf(p.trace, p.peak);
        const double dx = mark.x() - at.x(), dy = mark.y() - at.y();
        if (dx * dx + dy * dy <= bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = static_cast<long>(p.trace);
        }
    }
    return best;
}

void PeakChart::wheelEvent(QWheelEvent* event) {
    Settled();
    const int steps = event->angleDelta().y();
    if (steps == 0 || series.traces <= 1) return;
    const QPointF inChart = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    const double first = FirstShown(), last = LastShown();
    const double about = std::clamp(chart()->mapToValue(inChart, fastLine1).x(), first, last);
    // A notch (120) shows 0.8 of the range, or 1.25 of it, the trace under
    // the pointer staying where it is.
    const double scale = std::pow(0.8, steps / 120.0);
    const double width = std::max(std::min(kLeastRange, LastTrace()), (last - first) * scale);
    const double before = last > first ? (about - first) / (last - first) : 0.5;
    TakeRange(about - before * width, about - before * width + width);
    Rebuild();
    viewport()->update();
    emit TraceRangeChanged(FirstShown(), LastShown());
    event->accept();
}

void PeakChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    Settled();
    pressed = true;
    dragged = false;
    pressAt = event->position().toPoint();
    pressFirst = FirstShown();
    pressLast = LastShown();
    event->accept();
}

void PeakChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (pressed && (dragged || (at - pressAt).manhattanLength() > 3)) {
        dragged = true;
        const double width = chart()->plotArea().width();
        if (zoomed && width > 0.0) {
            const double shift = -(at.x() - pressAt.x()) * (pressLast - pressFirst) / width;
            TakeRange(pressFirst + shift, pressLast + shift);
            Rebuild();
            viewport()->update();
            emit TraceRangeChanged(FirstShown(), LastShown());
        }
    }
    emit PointerAt(TraceAt(at), at);
    QChartView::mouseMoveEvent(event);
}

void PeakChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    pressed = false;
    if (!dragged) {
        const long trace = ZeroedNear(event->position().toPoint());
        if (trace >= 0) emit ZeroedClicked(trace);
    }
    dragged = false;
    event->accept();
}

void PeakChart::leaveEvent(QEvent* event) {
    emit PointerAt(-1, QPoint());
    QChartView::leaveEvent(event);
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
