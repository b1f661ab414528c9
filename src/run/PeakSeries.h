// SPDX-License-Identifier: GPL-3.0-or-later
// A file's peaks as its chart keeps them: a few tens of kilobytes whatever
// the file's length, so that the window can keep one for each of hundreds of
// files, and the command-line cleaner can hand one to the program that draws
// it. No Qt: the chart layer draws it, the run and the cleaner only make and
// pass it.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

class PeakStore;

struct PeakPoint {
    double trace = 0.0; // 0-based position in the file
    double peak = 0.0;  // as measured: 0, NaN and infinity stay what they are
    bool operator==(const PeakPoint&) const = default;
};

struct PeakSeries {
    // The line is kept at this many columns: a chart up to this many pixels
    // wide draws it as it would draw every peak, so it can be resized (or
    // saved larger) without going back to the file.
    static constexpr std::size_t kColumns = 2048;

    long traces = 0; // in the file, zeroed and dead ones included
    // The peaks of the traces kept, in trace order: every one when there are
    // at most two per column; otherwise, for each of kColumns equal runs of
    // traces, the smallest and the largest of its kept traces (once when
    // they are the same trace). Smallest and largest as a log axis places
    // them: zero, negative and NaN lowest, infinity highest.
    std::vector<PeakPoint> line;
    // Every zeroed trace, in trace order: the chart marks each one.
    std::vector<PeakPoint> zeroed;
    double threshold = std::numeric_limits<double>::quiet_NaN(); // NaN: nothing was cut
    // A threshold that follows the line (a running median): for each run of
    // traces that the line keeps as one column (each trace, for a short
    // line), its first trace and the lowest and highest threshold of its
    // traces; NaN for a run where no trace could be cut (its windows'
    // medians 0). Empty for one threshold for the whole line.
    struct ThresholdSpan {
        double trace = 0.0;
        double low = 0.0;
        double high = 0.0;
        bool operator==(const ThresholdSpan&) const = default;
    };
    std::vector<ThresholdSpan> thresholdCurve;
    // What the amplitude axis must span, over every peak, zeroed ones
    // included: the line alone may have lost a column's smallest positive
    // peak to a dead trace beside it.
    double smallestPositive = std::numeric_limits<double>::infinity(); // finite peaks > 0; infinity: none
    double largestFinite = 0.0;                                        // 0: none
    bool anyNotPositive = false;                                       // a peak of 0 or less, or NaN
    bool anyInfinite = false;

    // The memory the series holds, itself included.
    std::size_t Bytes() const;

    // A text form that reads back to the same series, every double exact:
    // how the cleaner hands a series to the program that draws it.
    std::string Serialize() const;
    // The series from Serialize's text; nothing when the text is not one.
    static std::optional<PeakSeries> Parse(std::string_view text);
};

// A series built trace by trace, in trace order, as a pass over a line
// meets each trace: its extremes, its zeroed marks, the line kept (every
// trace of a short line; for each of kColumns runs of a long one, its
// smallest and largest kept peak) and, when the threshold follows the line,
// its curve. What a pass that zeroes traces keeps for the chart, so that no
// second pass over the peaks is needed.
class PeakSeriesBuilder {
public:
    // A line of `traces` traces; `curve`: record each trace's threshold.
    PeakSeriesBuilder(std::size_t traces, bool curve);
    // Trace i (the next one), with its peak, its threshold (0 or NaN: none)
    // and whether it was zeroed.
    void Add(std::size_t i, double peak, double threshold, bool zeroed);
    // The series, once every trace was added.
    PeakSeries Done();

private:
    void StartColumn(std::size_t c);
    void EndColumn();

    PeakSeries s;
    std::size_t n;
    bool curve;
    bool perTrace = true;
    std::size_t column = 0, begin = 0, end = 0;
    bool kept = false;
    std::size_t iMin = 0, iMax = 0;
    double vMin = 0.0, vMax = 0.0, hMin = 0.0, hMax = 0.0;
    double low = 0.0, high = 0.0;
};

// The series of a file's peaks. The traces whose peak is above `threshold`
// are the zeroed ones, by the run's own rule (strictly above; NaN cuts
// nothing): they are marked rather than drawn in the line, so that the line
// stays the band of the traces kept however many spikes the file has.
PeakSeries MakePeakSeries(std::span<const double> peaks, double threshold);
// The same from the run's own store of the peaks, read where they are held.
PeakSeries MakePeakSeries(const PeakStore& peaks, double threshold);

} // namespace sondrel
