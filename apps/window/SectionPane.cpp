// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SectionPane.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace sondrel {

namespace {

constexpr int kHeader = 24;       // the check box and the title
constexpr int kRedStrip = 6;      // the zeroed traces' marks above the picture
constexpr int kLeftAxis = 64;     // the vertical axis' labels
constexpr int kBottomAxis = 18;   // the trace numbers
constexpr int kRightMargin = 8;
const QColor zeroedRed(215, 0, 0); // the chart's red
const QColor noSample(214, 226, 240);

// A grid as grey levels: positive black, negative white, zero mid-grey,
// clipped at `clip`; a pixel no sample reaches pale blue.
QImage Pixels(const SectionGrid& g) {
    QImage image(g.width, g.height, QImage::Format_RGB32);
    const double clip = g.clip > 0.0 ? g.clip : 1.0;
    for (int r = 0; r < g.height; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int c = 0; c < g.width; ++c) {
            const float v = g.At(c, r);
            if (std::isnan(v)) {
                line[c] = noSample.rgb();
                continue;
            }
            const double a = std::clamp(static_cast<double>(v) / clip, -1.0, 1.0);
            const int grey = static_cast<int>(std::lround(127.5 - 127.5 * a));
            line[c] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

QString UnitName(SectionUnit unit) { return unit == SectionUnit::Milliseconds ? QStringLiteral("ms") : QStringLiteral("sample"); }

} // namespace

SectionPane::SectionPane(QWidget* parent) : QWidget(parent), message(QStringLiteral("Select a file to see its section")) {
    after = new QCheckBox(QStringLiteral("After cleaning"), this);
    after->setObjectName(QStringLiteral("checkBox2"));
    after->setToolTip(QStringLiteral("Show the output as written instead of the input"));
    after->move(0, 2);
    after->adjustSize();
    after->setEnabled(false);
    connect(after, &QCheckBox::toggled, this, &SectionPane::ShowAfter);
    setMouseTracking(false);
}

SectionPane::~SectionPane() { Stop(); }

void SectionPane::Stop() {
    stop = true;
    if (worker.joinable()) worker.join();
    working = false;
    ++generation; // what it still sends is let go
}

void SectionPane::Clear(const QString& text) {
    Stop();
    input.clear();
    output.clear();
    zeroed.clear();
    grid.reset();
    opened = false;
    extent = SectionExtent{};
    message = text;
    after->setEnabled(false);
    update();
}

void SectionPane::ShowFile(const std::string& in, const std::string& out, std::vector<int64_t> zero) {
    const bool same = in == input && out == output && zero == zeroed && opened;
    if (same) return;
    Stop();
    input = in;
    output = out;
    zeroed = std::move(zero);
    grid.reset();
    opened = false;
    wholeVertical = true;
    message = QStringLiteral("Reading the section...");
    after->setEnabled(true);
    Reduce();
    update();
}

bool SectionPane::ShowsAfter() const { return after->isChecked(); }

void SectionPane::ShowAfter(bool on) {
    if (after->isChecked() != on) {
        after->setChecked(on); // comes back here
        return;
    }
    if (input.empty()) return;
    grid.reset();
    Reduce();
    update();
}

std::string SectionPane::ShownPath() const { return ShowsAfter() && !output.empty() ? output : input; }

QRect SectionPane::PlotRect() const {
    return QRect(kLeftAxis, kHeader + kRedStrip, std::max(0, width() - kLeftAxis - kRightMargin),
                 std::max(0, height() - kHeader - kRedStrip - kBottomAxis));
}

void SectionPane::Clamp() {
    const double last = std::max(0.0, static_cast<double>(extent.traces - 1));
    const double width = std::clamp(traceLast - traceFirst, 0.0, last);
    traceFirst = std::clamp(traceFirst, 0.0, last - width);
    traceLast = traceFirst + width;
    const double span = extent.bottom - extent.top;
    const double height = std::clamp(bottom - top, std::min(span, 4.0 * extent.interval), span);
    top = std::clamp(top, extent.top, extent.bottom - height);
    bottom = top + height;
    wholeVertical = height >= span;
}

void SectionPane::SetTraceRange(double first, double last) {
    traceFirst = first;
    traceLast = last;
    if (!opened) return;
    Clamp();
    Reduce();
    update();
}

void SectionPane::ShowWholeLine() {
    if (!opened) return;
    traceFirst = 0.0;
    traceLast = static_cast<double>(extent.traces - 1);
    top = extent.top;
    bottom = extent.bottom;
    wholeVertical = true;
    Reduce();
    update();
}

void SectionPane::Reduce() {
    Stop();
    if (input.empty()) return;
    const QRect plot = PlotRect();
    if (plot.width() <= 0 || plot.height() <= 0) return;
    const double ratio = devicePixelRatioF();
    SectionRequest request;
    request.width = static_cast<int>(std::ceil(plot.width() * ratio));
    request.height = static_cast<int>(std::ceil(plot.height() * ratio));
    if (opened) {
        request.firstTrace = static_cast<int64_t>(std::floor(traceFirst));
        request.endTrace = std::min<int64_t>(extent.traces, static_cast<int64_t>(std::floor(traceLast)) + 1);
        if (!wholeVertical) {
            request.top = top;
            request.bottom = bottom;
        }
    }
    request.zeroed = zeroed;
    // Before any output exists, "after" is the input with the zeroed traces
    // drawn as the run writes them; otherwise the output itself.
    request.previewZeroed = ShowsAfter() && output.empty();
    const std::string path = ShownPath();
    stop = false;
    working = true;
    const unsigned job = generation;
    // Whether the extent the request was made in is this file's.
    const bool sameFile = opened && source != nullptr && sourcePath == path;
    worker = std::thread([this, job, request, path, sameFile]() mutable {
        auto g = std::make_shared<SectionGrid>();
        std::shared_ptr<SectionExtent> ext;
        if (source == nullptr || sourcePath != path) {
            source = std::make_unique<SectionSource>();
            sourcePath = path;
            if (!source->Open(path, stop)) {
                g->error = source->Error();
                g->stopped = g->error.empty();
                source.reset();
                sourcePath.clear();
            }
        }
        if (source != nullptr) {
            ext = std::make_shared<SectionExtent>(source->Extent());
            if (!sameFile && request.endTrace >= 0 && request.endTrace > ext->traces) {
                // Another file of the same view (before and after) may be
                // shorter: the whole of it.
                request.firstTrace = 0;
                request.endTrace = -1;
            }
            *g = source->Reduce(request, stop);
        }
        QMetaObject::invokeMethod(
            this, [this, job, ext, g] { GridCame(job, ext, g); }, Qt::QueuedConnection);
    });
}

void SectionPane::GridCame(unsigned job, std::shared_ptr<SectionExtent> ext, std::shared_ptr<SectionGrid> g) {
    if (job != generation) return;
    if (worker.joinable()) worker.join(); // it has sent this, its last act
    working = false;
    if (g->stopped) return;
    if (ext != nullptr) {
        extent = *ext;
        if (!opened) {
            opened = true;
            traceFirst = 0.0;
            traceLast = static_cast<double>(std::max<int64_t>(0, extent.traces - 1));
            top = extent.top;
            bottom = extent.bottom;
            wholeVertical = true;
        }
    }
    if (!g->error.empty()) {
        message = QStringLiteral("The section cannot be shown: %1").arg(QString::fromLocal8Bit(g->error.c_str()));
        if (g->width == 0) g.reset();
    }
    grid = std::move(g);
    update();
    emit GridShown();
}

void SectionPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!input.empty()) Reduce();
}

void SectionPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect plot = PlotRect();
    const QString side = ShowsAfter() ? (output.empty() ? QStringLiteral("after cleaning (as the run writes it): ")
                                                        : QStringLiteral("after cleaning: "))
                                      : QStringLiteral("before cleaning: ");
    painter.setPen(palette().color(QPalette::WindowText));
    if (!input.empty()) {
        const QString name = QFileInfo(QString::fromLocal8Bit(ShownPath().c_str())).fileName();
        painter.drawText(QRect(after->width() + 12, 0, width() - after->width() - 12, kHeader),
                         Qt::AlignVCenter | Qt::AlignLeft, side + name);
    }
    if (grid == nullptr || grid->width == 0 || !opened) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(0, kHeader, 0, 0), Qt::AlignCenter | Qt::TextWordWrap, message);
        return;
    }
    // The grid where its own traces and times fall in the view: a grid of an
    // earlier zoom stands in, moved, until the new one comes.
    const double traces = std::max(1.0, traceLast + 1.0 - traceFirst);
    const double span = bottom > top ? bottom - top : 1.0;
    const auto xOf = [&](double trace) { return plot.left() + (trace - traceFirst) / traces * plot.width(); };
    const auto yOf = [&](double v) { return plot.top() + (v - top) / span * plot.height(); };
    const SectionAxes& a = grid->axes;
    const QRectF target(QPointF(xOf(static_cast<double>(a.firstTrace)), yOf(a.top)),
                        QPointF(xOf(static_cast<double>(a.endTrace)), yOf(a.bottom)));
    painter.save();
    painter.setClipRect(plot);
    painter.fillRect(plot, noSample);
    painter.drawImage(target, Pixels(*grid));
    // The zeroed traces: red through the picture, and a mark above it.
    QColor tint = zeroedRed;
    tint.setAlpha(ShowsAfter() ? 60 : 110);
    for (int64_t k : zeroed) {
        if (k + 1 < traceFirst || k > traceLast + 1) continue;
        const double x0 = xOf(static_cast<double>(k)), x1 = xOf(static_cast<double>(k + 1));
        const double w = std::max(3.0, x1 - x0);
        painter.fillRect(QRectF((x0 + x1) / 2 - w / 2, plot.top(), w, plot.height()), tint);
    }
    painter.restore();
    for (int64_t k : zeroed) {
        if (k + 1 < traceFirst || k > traceLast + 1) continue;
        const double x0 = xOf(static_cast<double>(k)), x1 = xOf(static_cast<double>(k + 1));
        const double w = std::max(3.0, x1 - x0);
        painter.fillRect(QRectF((x0 + x1) / 2 - w / 2, plot.top() - kRedStrip, w, kRedStrip - 1), zeroedRed);
    }
    // The axes: traces counted from 1, as the report counts them; the
    // vertical axis in the file's unit.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    const int textTop = plot.bottom() + 2;
    const auto traceLabel = [&](double trace, Qt::Alignment align) {
        const QString label = QString::number(static_cast<long long>(std::floor(trace)) + 1);
        const int x = static_cast<int>(xOf(std::floor(trace) + 0.5));
        const int w = metrics.horizontalAdvance(label) + 4;
        const QRect box = align == Qt::AlignLeft    ? QRect(plot.left(), textTop, w, kBottomAxis)
                          : align == Qt::AlignRight ? QRect(plot.right() - w, textTop, w, kBottomAxis)
                                                    : QRect(x - w / 2, textTop, w, kBottomAxis);
        painter.drawText(box, Qt::AlignTop | align, label);
    };
    traceLabel(traceFirst, Qt::AlignLeft);
    traceLabel((traceFirst + traceLast) / 2.0, Qt::AlignHCenter);
    traceLabel(traceLast, Qt::AlignRight);
    const QString unit = UnitName(extent.unit);
    const auto valueLabel = [&](double v, int y, Qt::Alignment align) {
        painter.drawText(QRect(0, y, kLeftAxis - 4, metrics.height()), Qt::AlignRight | align,
                         QString::number(v, 'g', 6) + QStringLiteral(" ") + unit);
    };
    valueLabel(top, plot.top(), Qt::AlignTop);
    valueLabel((top + bottom) / 2.0, plot.center().y() - metrics.height() / 2, Qt::AlignVCenter);
    valueLabel(bottom, plot.bottom() - metrics.height(), Qt::AlignBottom);
}

void SectionPane::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    const QRect plot = PlotRect();
    if (steps == 0 || !opened || plot.width() <= 0 || plot.height() <= 0) return;
    const QPointF at = event->position();
    const double fx = std::clamp((at.x() - plot.left()) / plot.width(), 0.0, 1.0);
    const double fy = std::clamp((at.y() - plot.top()) / plot.height(), 0.0, 1.0);
    const double scale = std::pow(0.8, steps / 120.0);
    // About the point under the pointer, down to two traces and four
    // samples across the pane: every trace and sample its own pixels.
    const double traces = traceLast + 1.0 - traceFirst;
    const double aboutTrace = traceFirst + fx * traces;
    const double newTraces = std::max(2.0, traces * scale);
    traceFirst = aboutTrace - fx * newTraces;
    traceLast = traceFirst + newTraces - 1.0;
    const double span = bottom - top;
    const double aboutValue = top + fy * span;
    const double newSpan = std::max(4.0 * extent.interval, span * scale);
    top = aboutValue - fy * newSpan;
    bottom = top + newSpan;
    Clamp();
    Reduce();
    update();
    emit TraceRangeChanged(traceFirst, traceLast);
    event->accept();
}

void SectionPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !opened) return QWidget::mousePressEvent(event);
    pressed = true;
    pressAt = event->position().toPoint();
    pressFirst = traceFirst;
    pressLast = traceLast;
    pressTop = top;
    pressBottom = bottom;
}

void SectionPane::mouseMoveEvent(QMouseEvent* event) {
    const QRect plot = PlotRect();
    if (!pressed || plot.width() <= 0 || plot.height() <= 0) return QWidget::mouseMoveEvent(event);
    const QPoint d = event->position().toPoint() - pressAt;
    const double dt = -d.x() * (pressLast + 1.0 - pressFirst) / plot.width();
    const double dv = -d.y() * (pressBottom - pressTop) / plot.height();
    traceFirst = pressFirst + dt;
    traceLast = pressLast + dt;
    top = pressTop + dv;
    bottom = pressBottom + dv;
    Clamp();
    update(); // the grid there is moved at once; the new one follows
    Reduce();
    emit TraceRangeChanged(traceFirst, traceLast);
}

void SectionPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace sondrel
