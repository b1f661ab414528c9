// SPDX-License-Identifier: GPL-3.0-or-later
// The selected file's section under the peaks chart: a variable-density
// picture of its traces (across) and samples (down), before cleaning (the
// input) or after (the output as written; before any output exists, the
// input with the zeroed traces drawn as the run would write them). The
// zeroed traces are marked in red.
//
// The picture is reduced on a worker thread to the pane's own pixels (each
// pixel the sample of largest magnitude it covers, so no spike is averaged
// away), never blocking the window: a new zoom or another file stops the
// reduction in work and starts its own. The pane holds one grid of its own
// size, whatever the file's: memory is bounded by the screen.
//
// The wheel zooms about the pointer (traces and time together) down to
// every trace and sample; a drag pans. The traces shown follow the peaks
// chart and the chart follows them.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run/Cleaning.h"

class QCheckBox;

namespace sondrel {

class SectionPane : public QWidget {
    Q_OBJECT

public:
    explicit SectionPane(QWidget* parent = nullptr);
    ~SectionPane() override;

    // A file's section: `input`, `output` (empty: none written), the traces
    // a run zeroes (from 0, ascending). Shown whole, before cleaning.
    void ShowFile(const std::string& input, const std::string& output, std::vector<int64_t> zeroed);
    // Nothing to show, and why.
    void Clear(const QString& message);
    // Before cleaning (false) or after (true).
    void ShowAfter(bool after);
    bool ShowsAfter() const;

    // The traces shown, [first, last] from 0 (as the chart's range); sent
    // no signal.
    void SetTraceRange(double first, double last);
    void ShowWholeLine();
    double FirstShown() const { return traceFirst; }
    double LastShown() const { return traceLast; }
    // The vertical range shown, in the file's unit.
    double TopShown() const { return top; }
    double BottomShown() const { return bottom; }

    // The grid shown now (null: none yet), and whether a reduction is in work.
    const SectionGrid* Grid() const { return grid.get(); }
    bool Reducing() const { return working; }
    const QString& Message() const { return message; }
    // The extent of the file shown (traces 0 while none is open).
    const SectionExtent& Extent() const { return extent; }
    // The pixels the grid is reduced to: the pane less its axes and header.
    QRect PlotRect() const;

    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    // The user zoomed or panned: the traces now shown.
    void TraceRangeChanged(double first, double last);
    // A grid has come and is shown.
    void GridShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The file of the side shown, and whether the zeroed traces are drawn
    // as the run writes them (no output yet).
    std::string ShownPath() const;
    // Stops the reduction in work (if any) and starts one of the view.
    void Reduce();
    void Stop();
    void GridCame(unsigned generation, std::shared_ptr<SectionExtent> opened, std::shared_ptr<SectionGrid> g);
    void Clamp();

    QCheckBox* after = nullptr;
    std::string input, output;
    std::vector<int64_t> zeroed;
    QString message;
    SectionExtent extent;
    bool opened = false; // `extent` is the shown file's
    double traceFirst = 0.0, traceLast = 0.0, top = 0.0, bottom = 0.0;
    bool wholeVertical = true;
    std::shared_ptr<SectionGrid> grid;
    // The worker and its source (used only by the worker while it runs).
    std::unique_ptr<SectionSource> source;
    std::string sourcePath;
    std::atomic<bool> stop{false};
    std::thread worker;
    unsigned generation = 0;
    bool working = false;
    bool pressed = false;
    QPoint pressAt;
    double pressFirst = 0.0, pressLast = 0.0, pressTop = 0.0, pressBottom = 0.0;
};

} // namespace sondrel
