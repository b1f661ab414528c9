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

#include "chart/SectionPicture.h"

namespace sondrel {

namespace {

// Shows a file's section as a grid reduced on a worker thread. ShowFile, ShowAfter, resizes, the
// wheel and drags all end in Reduce. Reduce stops any running worker and sends a request sized to
// the plot in device pixels. The worker opens the source when the path changed, reduces, and posts
// the result back to GridCame on the window's thread. GridCame ignores results whose generation is
// old and adopts the file's extent on the first grid. Clamp keeps the shown trace and vertical
// range inside that extent.
constexpr int kHeader = 4; // above the section's title, beside which "After cleaning" stands at the right

} // namespace

SectionPane::SectionPane(QWidget* parent)
    : QWidget(parent), message(QStringLiteral("Select a file to see its section")) {
    // Disabled until ShowFile gives it a file; toggling it comes through ShowAfter.
    after = new QCheckBox(QStringLiteral("After cleaning"), this);
    after->setObjectName(QStringLiteral("checkBox2"));
    after->setToolTip(QStringLiteral("Show the output as written instead of the input"));
    after->adjustSize();
    after->setEnabled(false);
    connect(after, &QCheckBox::toggled, this, &SectionPane::ShowAfter);
    setMouseTracking(false);
}

SectionPane::~SectionPane() { Stop(); }

// The atomic flag is what the worker's Open and Reduce receive, so setting it before the join
// makes the join short; bumping the generation also drops a GridCame the worker already queued.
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
    // With opened false, the next grid's extent resets the view to the whole line.
    opened = false;
    extent = SectionExtent{};
    message = text;
    after->setEnabled(false);
    update();
}

void SectionPane::ShowFile(const std::string& in, const std::string& out, std::vector<int64_t> zero) {
    // Only an opened file with the same paths and zeroed list is left alone; one still being read
    // is read again.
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
    // A call from outside sets the box, whose toggled signal re-enters with matching state, so the
    // reduction starts only once.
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

QRect SectionPane::PlotRect() const { return SectionPlotRect(rect().adjusted(0, kHeader, 0, 0), font()); }

void SectionPane::Clamp() {
    // For 1000 traces the last index is 999; a range 950..1049 keeps its width 99 and slides to
    // 900..999.
    const double last = std::max(0.0, static_cast<double>(extent.traces - 1));
    const double width = std::clamp(traceLast - traceFirst, 0.0, last);
    traceFirst = std::clamp(traceFirst, 0.0, last - width);
    traceLast = traceFirst + width;
    const double span = extent.bottom - extent.top;
    // The height stays at least four sample intervals (or the whole span if that is less) and at
    // most the whole span; wholeVertical then tells Reduce to send no top and bottom.
    const double height = std::clamp(bottom - top, std::min(span, 4.0 * extent.interval), span);
    top = std::clamp(top, extent.top, extent.bottom - height);
    bottom = top + height;
    wholeVertical = height >= span;
}

void SectionPane::SetTraceRange(double first, double last) {
    traceFirst = first;
    traceLast = last;
    // Before the first grid only the values are stored, and GridCame then replaces them with the
    // whole line.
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
    // Rounded up to device pixels: a 400 x 300 plot at ratio 1.5 asks for 600 x 450.
    request.width = static_cast<int>(std::ceil(plot.width() * ratio));
    request.height = static_cast<int>(std::ceil(plot.height() * ratio));
    if (opened) {
        request.firstTrace = static_cast<int64_t>(std::floor(traceFirst));
        // The range is widened to whole traces, end exclusive: 10.4..20.7 requests traces 10 up to
        // 21.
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
    // Stop bumps generation, so a result carrying an older job is ignored.
    const unsigned job = generation;
    // Whether the extent the request was made in is this file's.
    const bool sameFile = opened && source != nullptr && sourcePath == path;
    worker = std::thread([this, job, request, path, sameFile]() mutable {
        auto g = std::make_shared<SectionGrid>();
        std::shared_ptr<SectionExtent> ext;
        // Zooms and pans on the same file reuse the open source; a failed open with no error text
        // counts as stopped.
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
        // Queued so GridCame runs on the window's thread.
        QMetaObject::invokeMethod(
            this, [this, job, ext, g] { GridCame(job, ext, g); }, Qt::QueuedConnection);
    });
}

void SectionPane::GridCame(unsigned job, std::shared_ptr<SectionExtent> ext, std::shared_ptr<SectionGrid> g) {
    if (job != generation) return;
    if (worker.joinable()) worker.join(); // it has sent this, its last act
    working = false;
    // A stopped reduction leaves the previous grid on screen.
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
        // A grid with no pixels is dropped so paintEvent shows the message; a partial one is kept
        // and the message goes into its title.
        if (g->width == 0) g.reset();
    }
    grid = std::move(g);
    update();
    emit GridShown();
}

void SectionPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The box keeps 8 pixels from the right edge; a new size needs a new reduction.
    after->move(std::max(0, width() - after->width() - 8), 0);
    if (!input.empty()) Reduce();
}

void SectionPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The placeholder text covers every state without a drawable grid: no file, still reading, or
    // failed.
    if (input.empty() || !opened || grid == nullptr || grid->width == 0) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(0, kHeader, 0, 0), Qt::AlignCenter | Qt::TextWordWrap, message);
        return;
    }
    const QString name = QFileInfo(QString::fromLocal8Bit(ShownPath().c_str())).fileName();
    SectionView view;
    view.grid = grid.get();
    view.zeroed = &zeroed;
    view.title = (ShowsAfter() ? (output.empty() ? QStringLiteral("After cleaning, as the run writes it: ")
                                                 : QStringLiteral("After cleaning: "))
                               : QStringLiteral("Before cleaning: ")) +
                 name;
    if (!grid->error.empty()) view.title += QStringLiteral(" (") + message + QStringLiteral(")");
    // Drawn by the chart layer, as sondrel-plot draws a line's section.
    DrawSection(painter, rect().adjusted(0, kHeader, 0, 0), view);
}

void SectionPane::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    const QRect plot = PlotRect();
    if (steps == 0 || !opened || plot.width() <= 0 || plot.height() <= 0) return;
    const QPointF at = event->position();
    const double fx = std::clamp((at.x() - plot.left()) / plot.width(), 0.0, 1.0);
    const double fy = std::clamp((at.y() - plot.top()) / plot.height(), 0.0, 1.0);
    // One 120-unit wheel step scales by 0.8 (zoom in), a step back by 1.25.
    const double scale = std::pow(0.8, steps / 120.0);
    // About the point under the pointer, down to two traces and four
    // samples across the pane: every trace and sample its own pixels.
    const double traces = traceLast + 1.0 - traceFirst;
    const double aboutTrace = traceFirst + fx * traces;
    const double newTraces = std::max(2.0, traces * scale);
    // Keeps the point under the pointer fixed: 100 traces from 0 with fx 0.5 pivot on 50 and
    // become 80, so 10..89.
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
    // The view at the press is kept so each move is measured from it and no rounding adds up.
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
    // Dragging 50 pixels right over a 500-pixel plot of 100 traces shifts the view 10 traces
    // earlier.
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
    // Other buttons leave a left-button drag going.
    if (event->button() == Qt::LeftButton) pressed = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace sondrel
