// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of a file's per-trace peaks: trace number along the bottom, the
// peak on a logarithmic axis on the left. The traces kept are one line in the
// window's blue (a band, where many traces share a pixel column); each zeroed
// trace is a red mark at its peak; the threshold is a dashed orange line.
//
// The chart keeps a file's PeakSeries (a few tens of kilobytes whatever the
// file's length), never its peaks, and cuts the series' line down to at most
// two points per pixel column again whenever its width or its range of
// traces changes.
//
// The wheel zooms the range of traces shown about the trace under the
// pointer, down to a few traces; a drag pans it. Every zeroed trace is kept
// in the series, so its mark stays exact at any zoom; the line between them
// is the series' (PeakSeries::kColumns runs of traces, each its smallest and
// largest peak), so zoomed in on a long line it shows those runs' extremes.
#pragma once

#include <QChartView>
#include <memory>
#include <span>
#include <vector>

#include "chart/ChartReduction.h"
#include "run/PeakSeries.h"
#include "run/PeakStore.h"

class QCategoryAxis;
class QLineSeries;
class QLogValueAxis;
class QValueAxis;

namespace sondrel {

class PeakChart : public QChartView {
    Q_OBJECT

public:
    explicit PeakChart(QWidget* parent = nullptr);

    // Shows a file's series: its line, its zeroed traces, its threshold.
    void SetSeries(PeakSeries series);
    // Shows `peaks` as a file's peaks, nothing cut yet: X = index from 0,
    // Y = the peak. They are held (shared, not copied) only until the
    // threshold comes (the run gives it at once), which cuts them into the
    // file's series; null is no peaks.
    void SetPeaks(std::shared_ptr<const PeakStore> peaks);
    // The same from doubles, which are copied into a store of their own.
    void SetPeaks(std::span<const double> values);
    // Where the peaks are cut (factor x median): a dashed horizontal line in
    // a second colour, the amplitude axis spanning it too. NaN: no line.
    // Right after SetPeaks, the peaks above it are taken out of the line and
    // marked as zeroed, by the run's rule; the peaks are then let go. On a
    // series, only the line moves.
    void SetThreshold(double value);
    double Threshold() const { return Settled().threshold; }
    // The line's height in the view's pixels; NaN when there is none.
    double ThresholdPixelY() const;
    // Where the chart draws a peak, in the view's pixels.
    QPointF PixelOf(double trace, double peak) const;
    static QColor ThresholdColour();
    static QColor ZeroedColour();
    // The chart's title (rich text); empty: none.
    void SetTitle(const QString& title);
    // Repaints at once, layout included.
    void RepaintNow();

    // The traces shown along the bottom axis, [first, last] (from 0); the
    // whole line when not zoomed. Set here, no signal is sent.
    void SetTraceRange(double first, double last);
    void ShowWholeLine();
    bool Zoomed() const { return zoomed; }
    double FirstShown() const;
    double LastShown() const;
    // The trace (from 0) under a point of the view; -1 off the plot or the line.
    long TraceAt(QPoint at) const;
    // The least number of traces the wheel zooms in to.
    static constexpr double kLeastRange = 8.0;

signals:
    // The user zoomed or panned: the traces now shown.
    void TraceRangeChanged(double first, double last);
    // The pointer is over trace `trace` (-1: off the plot) at `at` in the view.
    void PointerAt(long trace, QPoint at);
    // A click on a zeroed trace's mark.
    void ZeroedClicked(long trace);

public:
    const PeakSeries& Shown() const { return Settled(); }
    const LogAxisSpan& AmplitudeSpan() const { return Settled(), span; }
    // The number of pixel columns the series was last cut down to.
    int Columns() const { return Settled(), columns; }

    QLineSeries* Series() const { return Settled(), fastLine1; }
    QValueAxis* BottomAxis() const { return bottomAxis; }
    // The logarithmic axis the series is plotted against (ticks and grid).
    QLogValueAxis* LeftAxis() const { return leftAxis; }
    // Its labels, "1.0 x10" with the power of ten as a superscript.
    QCategoryAxis* LeftLabels() const { return leftLabels; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // A threshold that follows the line: its curve, dashed, in the threshold's colour.
    void DrawThresholdCurve(QPainter* painter);
    int ColumnsForWidth() const;
    void Rebuild();
    // Each zeroed trace as a dot, once per pixel it lands on: a line of a
    // million traces with 1 % spikes has ten thousand of them.
    void DrawZeroed(QPainter* painter) const;

    QLineSeries* fastLine1;
    QValueAxis* bottomAxis;
    QLogValueAxis* leftAxis;
    QCategoryAxis* leftLabels;
    void Show(PeakSeries shown);
    // Peaks given without their threshold yet are cut when anything looks
    // at the chart first: the run gives the threshold at once, and a line
    // of a million traces is then cut once, not twice.
    const PeakSeries& Settled() const;

    PeakSeries series;
    // The peaks given to SetPeaks, until SetThreshold cuts them; not yet
    // shown at all while `unshown`.
    std::shared_ptr<const PeakStore> uncut;
    bool unshown = false;
    LogAxisSpan span;
    int columns = 0;

    // The last trace the axis runs to, and the range shown within it.
    double LastTrace() const;
    // Takes [first, last], kept within the line and at least kLeastRange
    // wide; the whole line when it would span it all.
    void TakeRange(double first, double last);
    // The zeroed trace whose mark is within a few pixels of `at`; -1: none.
    long ZeroedNear(QPoint at) const;
    bool zoomed = false;
    double viewFirst = 0.0, viewLast = 0.0;
    // A drag: where it started and the range then.
    bool pressed = false, dragged = false;
    QPoint pressAt;
    double pressFirst = 0.0, pressLast = 0.0;
};

} // namespace sondrel
