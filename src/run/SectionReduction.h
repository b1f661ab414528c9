// SPDX-License-Identifier: GPL-3.0-or-later
// A seismic section reduced to a grid of pixels: traces across, the
// vertical axis down, each pixel the signed sample of largest magnitude
// among those it covers, so that a single spike sample is never averaged
// away however many traces and samples share a pixel. Zoomed in beyond one
// trace or one sample per pixel, neighbouring pixels repeat the sample.
//
// The file is read through the file layer's mapped windows, under its guard
// against a file that shrinks meanwhile (then the reduction ends with an
// error). Memory is bounded by the grid and one mapped window, never by the
// file: no trace index is kept, traces are found again by walking the file
// (or by offset where every trace has one length).
//
// The vertical axis is in the file's own terms: milliseconds from the
// sample interval (trace header bytes 117-118, microseconds, the file's
// where a trace gives none) with each trace starting at its own delay
// (bytes 109-110, milliseconds, which sub-bottom profilers vary along the
// line); sample numbers from 0, delays not applied, where the file gives
// no interval.
//
// Meant for a worker thread: a SectionSource serves one reduction at a time
// and looks at `stop` between traces.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class CSegyFileIn;
class CSegyTrace;

namespace sondrel {

enum class SectionUnit {
    Milliseconds, // time from the sample interval, each trace shifted by its delay
    Samples,      // sample numbers from 0 (no interval known)
};

// The whole line as a section: its traces and the vertical range that every
// trace's samples fall in.
struct SectionExtent {
    int64_t traces = 0; // whole traces, counted from 0 as the columns are
    SectionUnit unit = SectionUnit::Samples;
    double top = 0.0;    // the earliest start of a trace (its delay), in `unit`
    double bottom = 0.0; // the latest end of a trace: start + samples x interval
    // The file's sample interval in `unit` (ms; 1 for samples).
    double interval = 1.0;
};

// What to reduce: traces [firstTrace, endTrace) (from 0) across `width`
// columns, the vertical range [top, bottom) in the extent's unit down
// `height` rows.
struct SectionRequest {
    int64_t firstTrace = 0;
    int64_t endTrace = -1;                                    // -1: to the last trace
    double top = std::numeric_limits<double>::quiet_NaN();    // NaN: the extent's
    double bottom = std::numeric_limits<double>::quiet_NaN(); // NaN: the extent's
    int width = 0;
    int height = 0;
    // Traces (from 0, in ascending order) that a run zeroes: left out of the
    // clip level, which is taken from the kept traces.
    std::vector<int64_t> zeroed;
    // Only for a preview before any output exists: `zeroed` drawn as zero
    // (what the run would write). A picture of what a run wrote reduces its
    // output file instead, with this left false.
    bool previewZeroed = false;
    // Threads to reduce on (each through a mapping of its own), for a file
    // whose traces have one length and a range of some thousands of traces;
    // one otherwise. The grid is the same however many.
    int threads = 1;
    // Traces to hold apart in each column, those of the strongest pixels,
    // so that the grid with some traces zeroed can be worked out later
    // without reading the file again (SectionSource::WithZeroed). Held only
    // where no column shows part of a trace (no fewer traces than columns),
    // for a request with no `zeroed`; 0: none.
    int holdPerColumn = 0;
};

// The axis facts a picture of a grid needs.
struct SectionAxes {
    int64_t firstTrace = 0; // the columns' traces [firstTrace, endTrace), from 0
    int64_t endTrace = 0;
    double top = 0.0; // the rows' range [top, bottom) in `unit`
    double bottom = 0.0;
    SectionUnit unit = SectionUnit::Samples;
};

// What a reduction held apart for SectionSource::WithZeroed.
struct SectionHeld;

struct SectionGrid {
    int width = 0;
    int height = 0;
    // Row by row from the top, `width` values a row: the signed sample of
    // largest magnitude each pixel covers; NaN where it covers none (no
    // trace reaches that far, or its samples are all NaN).
    std::vector<float> values;
    SectionAxes axes;
    // The 99th percentile of the sample magnitudes of the kept traces in the
    // range, from a bounded sample of them (at most kClipTraces traces spread
    // evenly over the range, at most kClipSamples of each, spread evenly over
    // the vertical range); 0 when they are all zero or none is kept.
    double clip = 0.0;
    std::string error; // why the reduction ended before its last trace (empty: it did not)
    bool stopped = false;
    // Set when the request held traces apart and the reduction is complete.
    std::shared_ptr<const SectionHeld> held;

    float At(int column, int row) const {
        return values[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
    }
    bool Complete() const { return error.empty() && !stopped; }
};

// Where the traces of a range fall across its columns: `traces` traces from
// the range's first over `width` columns. Column c shows the traces
// [TraceOfColumn(c), TraceOfColumn(c + 1)): several when zoomed out, one
// when zoomed in (then neighbouring columns show the same trace). Trace k
// (counted from the range's first) lies in the columns [FirstColumn(k),
// EndColumn(k)), one at least.
struct SectionColumns {
    int64_t traces = 0;
    int64_t width = 0;
    // floor(c x traces / width)
    int64_t TraceOfColumn(int64_t c) const;
    // ceil((k + 1) x width / traces)
    int64_t EndColumn(int64_t k) const;
    // ceil(k x width / traces), or EndColumn(k) - 1 where that is less
    int64_t FirstColumn(int64_t k) const;
};

class SectionSource {
public:
    static constexpr int kClipTraces = 512;
    static constexpr int kClipSamples = 2048;

    SectionSource();
    ~SectionSource();
    SectionSource(const SectionSource&) = delete;
    SectionSource& operator=(const SectionSource&) = delete;

    // Opens a SEG-Y file (an input, or an output Sondrel wrote) and walks
    // its trace headers once for the extent. False with Error() when it
    // cannot be read as a section, or when `stop` was set (Error() empty).
    bool Open(const std::string& path, const std::atomic<bool>& stop);
    const std::string& Error() const { return error; }
    const SectionExtent& Extent() const { return extent; }
    // Whether the SEG-Y file at `other` (an output cleaned from this one)
    // holds whole traces laid as this source's: as many, each with as many
    // samples of as many bytes, at the same interval, over the same vertical
    // range. Where every trace of both has one length their binary headers
    // and lengths tell; otherwise its trace headers are walked.
    bool FramedAs(const std::string& other, const std::atomic<bool>& stop) const;

    // The grid of `request` (an empty range or grid gives an empty grid).
    // Ends early with `stopped` when `stop` is set, or with `error` when a
    // read fails or the file shrank; the pixels reduced so far are kept.
    SectionGrid Reduce(const SectionRequest& request, const std::atomic<bool>& stop);

    // The grid `before` would be had the traces `zeroed` (from 0, in
    // ascending order) been zero: what a run that zeroed them writes, pixel
    // for pixel, with the clip level of the kept traces. `before` is a grid
    // this source reduced with traces held apart. A column that shows a
    // zeroed trace not held apart (more zeroed than held there) is reduced
    // again from the file, its traces only. An empty grid with `error` when
    // `before` holds nothing apart.
    SectionGrid WithZeroed(const SectionGrid& before, const std::vector<int64_t>& zeroed,
                           const std::atomic<bool>& stop);

private:
    // Counts the traces and finds the vertical range; false when stopped
    // or when a read fails (with `error`).
    bool WalkExtent(const std::atomic<bool>& stop);
    // A reader of the file of its own, framed as `in` is; null when the
    // file cannot be opened so again.
    std::unique_ptr<CSegyFileIn> OpenReader() const;

    std::string path;
    std::unique_ptr<CSegyFileIn> in;
    std::unique_ptr<CSegyTrace> trace; // the header of the trace read last
    SectionExtent extent;
    std::string error;
};

} // namespace sondrel
