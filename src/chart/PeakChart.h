// The chart of a file's per-trace peaks: trace number along the bottom, the
// peak on a logarithmic axis on the left, one line in the window's blue.
//
// The chart keeps the peaks it was given and draws at most two points per
// pixel column (see ChartReduction.h); it cuts them down again when its width
// changes.
#pragma once

#include <QChartView>
#include <span>
#include <vector>

#include "chart/ChartReduction.h"

class QCategoryAxis;
class QLineSeries;
class QLogValueAxis;
class QValueAxis;

namespace sondrel {

class PeakChart : public QChartView {
    Q_OBJECT

public:
    explicit PeakChart(QWidget* parent = nullptr);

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

} // namespace sondrel
