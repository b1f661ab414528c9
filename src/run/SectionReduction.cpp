// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/SectionReduction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>
#include <utility>

#include "file/SegyFileIn.h"
#include "format/SampleDecode.h"
#include "trace/SegyTrace.h"

namespace sondrel {

namespace {

// Samples decoded at once: a trace longer than this is worked through in
// pieces, so that the buffer does not grow with the trace.
constexpr uint32_t kPieceSamples = 65536;
// Traces walked between looks at the stop flag where nothing else is done.
constexpr int64_t kWalkStopEvery = 1024;

int64_t CeilDiv(int64_t a, int64_t b) { return a / b + (a % b != 0 && a > 0 ? 1 : 0); }

// Where one trace's samples lie on the vertical axis: sample j spans
// [start + j x step, start + (j + 1) x step).
struct TraceSpan {
    double start = 0.0;
    double step = 1.0;
    uint32_t samples = 0;
    double End() const { return start + step * samples; }
};

TraceSpan SpanOf(const CSegyFileIn& in, const SegyHeaderType& h, uint32_t samples, SectionUnit unit) {
    TraceSpan span;
    span.samples = samples;
    if (unit == SectionUnit::Milliseconds) {
        // Bytes 117-118 in microseconds, the file's where the trace gives
        // none; bytes 109-110, the delay recording time, in milliseconds.
        const int interval = h.SampleInterval > 0 ? h.SampleInterval : in.sampleInterval;
        span.step = interval / 1000.0;
        span.start = h.DelayRecordingTime;
    }
    return span;
}

// The rows a trace lying as `span` reaches, and the samples it covers in
// each: row r spans [top + r x range / height, top + (r + 1) x range /
// height), and sample j overlaps it when it starts before the row ends and
// ends after the row starts. Most lines lay every trace alike, so a table
// is laid once and looked up for every trace.
struct RowTable {
    TraceSpan span;
    bool laid = false;
    int r0 = 0, r1 = 0;               // the rows reached
    std::vector<int64_t> first, last; // per row from r0: the samples [first, last] it covers

    bool Fits(const TraceSpan& s) const {
        return laid && s.start == span.start && s.step == span.step && s.samples == span.samples;
    }
    int64_t First(int r) const { return first[static_cast<size_t>(r - r0)]; }
    int64_t Last(int r) const { return last[static_cast<size_t>(r - r0)]; }
    void Lay(const TraceSpan& s, double top, double range, int height) {
        span = s;
        laid = true;
        r0 = static_cast<int>(std::clamp(std::floor((s.start - top) * height / range), 0.0, double(height)));
        r1 = static_cast<int>(std::clamp(std::ceil((s.End() - top) * height / range), 0.0, double(height)));
        first.clear();
        last.clear();
        for (int r = r0; r < r1; ++r) {
            const double y0 = top + range * r / height;
            const double y1 = top + range * (r + 1) / height;
            first.push_back(std::max<int64_t>(0, static_cast<int64_t>(std::floor((y0 - s.start) / s.step))));
            last.push_back(std::min<int64_t>(int64_t{s.samples} - 1,
                                             static_cast<int64_t>(std::ceil((y1 - s.start) / s.step)) - 1));
        }
    }
};

// Which sample a pixel shows of those it covers: the one of largest
// magnitude, and of two equal in magnitude the positive one (so that the
// pick does not depend on the order the samples are met in); NaN never.
// Over n samples by their largest and smallest values, two chains of
// maxima and minima that need no branch; `hi` and `lo` carry them on from
// earlier samples (-infinity and infinity for none).
inline void ExtremesOf(const double* v, int64_t n, double& hi, double& lo) {
    // Two chains each way, even and odd samples, so that each maximum need
    // not wait for the one before.
    double h0 = hi, l0 = lo, h1 = hi, l1 = lo;
    int64_t j = 0;
    for (; j + 1 < n; j += 2) {
        const double x = v[j], y = v[j + 1];
        h0 = x > h0 ? x : h0; // NaN compares false
        l0 = x < l0 ? x : l0;
        h1 = y > h1 ? y : h1;
        l1 = y < l1 ? y : l1;
    }
    if (j < n) {
        const double x = v[j];
        h0 = x > h0 ? x : h0;
        l0 = x < l0 ? x : l0;
    }
    hi = h1 > h0 ? h1 : h0;
    lo = l1 < l0 ? l1 : l0;
}

// The largest magnitude among n samples, NaN passed over; -1 for none. In
// eight lanes, so that the compiler may take them together.
inline double StrongestOf(const double* v, size_t n) {
    constexpr size_t kLanes = 8;
    double lane[kLanes];
    std::fill(lane, lane + kLanes, -1.0);
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (size_t l = 0; l < kLanes; ++l) {
            const double a = std::fabs(v[i + l]);
            lane[l] = a > lane[l] ? a : lane[l]; // NaN compares false
        }
    }
    double strongest = -1.0;
    for (; i < n; ++i) {
        const double a = std::fabs(v[i]);
        strongest = a > strongest ? a : strongest;
    }
    for (const double a : lane) strongest = a > strongest ? a : strongest;
    return strongest;
}

// Takes n samples into the largest and smallest held at each.
inline void MergeSamples(const double* v, size_t n, double* high, double* low) {
    for (size_t i = 0; i < n; ++i) {
        high[i] = v[i] > high[i] ? v[i] : high[i]; // NaN compares false
        low[i] = v[i] < low[i] ? v[i] : low[i];
    }
}

// The pick from the extremes; NaN when there were none.
// Free of branches, as is Stronger: the sign of the pick follows the data,
// and a branch on it would be mispredicted every other row.
inline double Pick(double hi, double lo) {
    const double strong = hi >= -lo ? hi : lo;
    return hi < lo ? std::numeric_limits<double>::quiet_NaN() : strong;
}

// The pick of two values held as floats; NaN stands for none.
inline float Stronger(float held, float v) {
    const float a = std::fabs(v), b = std::fabs(held);
    // v wins over a weaker value, over one as strong and negative, and over
    // none (NaN); never as NaN itself.
    const bool wins = ((a > b) | ((a == b) & (v > held)) | std::isnan(held)) & !std::isnan(v);
    // A select by mask, which the compiler keeps free of branches.
    const uint32_t mask = 0u - static_cast<uint32_t>(wins);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(v) & mask) | (std::bit_cast<uint32_t>(held) & ~mask));
}

// Puts a trace's pixels `picks` (rows [r0, r1), picks[r - r0]; NaN for
// none) into columns [c0, c1) of a grid `width` wide.
void PutPicks(std::vector<float>& grid, int width, int64_t c0, int64_t c1, int r0, int r1, const float* picks) {
    for (int r = r0; r < r1; ++r) {
        const float v = picks[r - r0];
        if (std::isnan(v)) continue;
        float* row = grid.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
        for (int64_t c = c0; c < c1; ++c) row[c] = Stronger(row[c], v);
    }
}

// The largest magnitude among a trace's pixels; -1 when it has none.
float ScoreOf(const float* picks, int n) {
    float score = -1.0f;
    for (int i = 0; i < n; ++i) {
        const float a = std::fabs(picks[i]);
        score = a > score ? a : score; // NaN compares false
    }
    return score;
}

} // namespace

// The traces a reduction held apart, column by column (each shows whole
// traces), and the pixels of all the others. A column holds the traces of
// its strongest pixels: those that a run, zeroing the traces of largest
// peak, would zero first.
struct SectionHeld {
    struct Slot {
        int64_t trace = -1; // from 0; -1: free
        float score = -1.0f;
        int r0 = 0, r1 = 0; // the rows the trace reaches
    };
    int perColumn = 0;
    int width = 0;
    int height = 0;
    std::vector<Slot> slots;   // perColumn a column
    std::vector<float> pixels; // a slot's pixels, `height` a slot, rows [r0, r1) used
    std::vector<float> rest;   // the grid of the traces not held
    // The clip level's sample: each sampled trace with the index of its
    // first magnitude in `magnitudes`, in trace order.
    std::vector<std::pair<int64_t, size_t>> clipTraces;
    std::vector<float> magnitudes;

    SectionHeld(int perColumn, int width, int height)
        : perColumn(perColumn), width(width), height(height),
          slots(static_cast<size_t>(width) * static_cast<size_t>(perColumn)),
          pixels(slots.size() * static_cast<size_t>(height)) {}

    Slot* Column(int64_t c) { return slots.data() + c * perColumn; }
    const Slot* Column(int64_t c) const { return slots.data() + c * perColumn; }
    float* Pixels(const Slot* s) { return pixels.data() + (s - slots.data()) * height; }
    const float* Pixels(const Slot* s) const { return pixels.data() + (s - slots.data()) * height; }

    // Trace k's pixels at column c, rows [r0, r1): held in a free slot, or
    // in place of the held trace of the weakest pixels when k's are
    // stronger (that one then goes to `grid`, the pixels of those not held),
    // else put into `grid`.
    void Hold(std::vector<float>& grid, int64_t c, int64_t k, int r0, int r1, const float* picks) {
        const float score = ScoreOf(picks, r1 - r0);
        Slot* column = Column(c);
        Slot* slot = nullptr;
        for (int i = 0; i < perColumn && slot == nullptr; ++i) {
            if (column[i].trace < 0) slot = &column[i];
        }
        if (slot == nullptr) {
            Slot* weakest = column;
            for (int i = 1; i < perColumn; ++i) {
                if (column[i].score < weakest->score) weakest = &column[i];
            }
            if (!(score > weakest->score)) {
                PutPicks(grid, width, c, c + 1, r0, r1, picks);
                return;
            }
            PutPicks(grid, width, c, c + 1, weakest->r0, weakest->r1, Pixels(weakest) + weakest->r0);
            slot = weakest;
        }
        *slot = Slot{k, score, r0, r1};
        std::copy(picks, picks + (r1 - r0), Pixels(slot) + r0);
    }
};

int64_t SectionColumns::TraceOfColumn(int64_t c) const { return width <= 0 ? 0 : c * traces / width; }

int64_t SectionColumns::EndColumn(int64_t k) const { return traces <= 0 ? 0 : CeilDiv((k + 1) * width, traces); }

int64_t SectionColumns::FirstColumn(int64_t k) const {
    return traces <= 0 ? 0 : std::min(CeilDiv(k * width, traces), EndColumn(k) - 1);
}

SectionSource::SectionSource() = default;
SectionSource::~SectionSource() = default;

bool SectionSource::Open(const std::string& path, const std::atomic<bool>& stop) {
    error.clear();
    extent = SectionExtent{};
    this->path = path;
    in = std::make_unique<CSegyFileIn>();
    // Mapped from the start: traces of any length are viewed as stored.
    in->mapReads = true;
    if (!in->Open(path.c_str())) {
        error = in->LastError();
        return false;
    }
    if (in->GetSamples() == 0 && in->fileSize > in->dataOffset) {
        error = "the sample count is 0 in the binary header and in the first trace header";
        return false;
    }
    in->stream.MapForReading(true);
    trace = std::make_unique<CSegyTrace>(0);
    extent.unit = in->sampleInterval > 0 ? SectionUnit::Milliseconds : SectionUnit::Samples;
    extent.interval = extent.unit == SectionUnit::Milliseconds ? in->sampleInterval / 1000.0 : 1.0;
    if (!WalkExtent(stop)) return false;
    if (extent.traces == 0) {
        error = "no whole trace";
        return false;
    }
    return true;
}

bool SectionSource::FramedAs(const std::string& other, const std::atomic<bool>& stop) const {
    if (in == nullptr) return false;
    if (in->bConstantLength) {
        CSegyFileIn o;
        o.mapReads = true;
        if (!o.Open(other.c_str())) return false;
        return o.bConstantLength && o.nTraces == extent.traces && o.traceBytes == in->traceBytes &&
               o.GetSamples() == in->GetSamples() && SegySampleBytes(o.format) == SegySampleBytes(in->format) &&
               o.sampleInterval == in->sampleInterval;
    }
    SectionSource o;
    if (!o.Open(other, stop)) return false;
    const SectionExtent& a = extent;
    const SectionExtent& b = o.Extent();
    return a.traces == b.traces && a.unit == b.unit && a.top == b.top && a.bottom == b.bottom &&
           a.interval == b.interval;
}

// Walks the trace headers as the cleaning run frames the file: by each
// trace's own count, or, where those do not take the walk to the end of the
// data, by the one count that tiles it.
bool SectionSource::WalkExtent(const std::atomic<bool>& stop) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        in->Rewind();
        int64_t consumed = in->dataOffset;
        int64_t count = 0;
        double top = std::numeric_limits<double>::infinity();
        double bottom = -std::numeric_limits<double>::infinity();
        while (!in->bEOF) {
            if (count % kWalkStopEvery == 0 && stop.load(std::memory_order_relaxed)) return false;
            if (in->ReadStored(*trace) == nullptr) break;
            const TraceSpan span = SpanOf(*in, *trace->header, in->traceSamples, extent.unit);
            top = std::min(top, span.start);
            bottom = std::max(bottom, span.End());
            consumed += in->LastTraceBytes();
            ++count;
        }
        if (in->bReadError) {
            error = in->LastError();
            return false;
        }
        if (attempt == 0 && consumed != in->dataEnd &&
            in->FrameByConstantCount() != CSegyFileIn::Framing::TraceHeaders) {
            continue;
        }
        extent.traces = count;
        extent.top = count > 0 ? top : 0.0;
        extent.bottom = count > 0 ? bottom : 0.0;
        return true;
    }
    return true;
}

namespace {

// What every part of one reduction shares.
struct ReductionPlan {
    const SectionRequest& request;
    SectionAxes axes;
    SectionColumns columns;
    int width = 0, height = 0;
    int64_t clipStride = 1; // the clip level's sample: every clipStride-th trace of the range
    int64_t fileTraces = 0;
};

// What one part of a reduction gives: its pixels, its share of the clip
// level's sample, and why it ended early.
struct ReductionPart {
    std::vector<float> values; // where traces are held apart: the pixels of those not held
    std::vector<float> magnitudes;
    std::unique_ptr<SectionHeld> held;
    std::string error;
    bool stopped = false;
};

// Positions `in` before trace k (from 0); false, with `why` unless
// stopped, when it cannot be reached.
bool SeekTrace(CSegyFileIn& in, CSegyTrace& trace, int64_t k, const std::atomic<bool>& stop, std::string& why) {
    in.Rewind();
    if (in.bConstantLength && k <= std::numeric_limits<int32_t>::max()) {
        in.SkipToTrace(static_cast<int32_t>(k));
    } else {
        for (int64_t i = 0; i < k; ++i) {
            if (i % kWalkStopEvery == 0 && stop.load(std::memory_order_relaxed)) return false;
            if (in.ReadStored(trace) == nullptr) break;
        }
    }
    if (in.bReadError) {
        why = in.LastError();
        return false;
    }
    if (in.bEOF) {
        why = "the file ends before trace " + std::to_string(k + 1);
        return false;
    }
    return true;
}

// Reduces the traces [k0, k1) into part.values (a whole grid), read through
// `in` from trace k0 on.
void ReduceTraces(CSegyFileIn& in, CSegyTrace& trace, const ReductionPlan& plan, int64_t k0, int64_t k1,
                  ReductionPart& part, const std::atomic<bool>& stop) {
    const SectionRequest& request = plan.request;
    const SectionAxes& axes = plan.axes;
    const int width = plan.width;
    const int height = plan.height;
    const double top = axes.top;
    const double range = axes.bottom - axes.top;
    part.values.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                       std::numeric_limits<float>::quiet_NaN());
    std::vector<float>& magnitudes = part.magnitudes;
    magnitudes.reserve(
        static_cast<size_t>(std::min<int64_t>(CeilDiv(k1 - k0, plan.clipStride) + 1, SectionSource::kClipTraces)) *
        SectionSource::kClipSamples);
    if (!SeekTrace(in, trace, k0, stop, part.error)) {
        part.stopped = part.error.empty();
        return;
    }
    auto zeroed = std::lower_bound(request.zeroed.begin(), request.zeroed.end(), k0);
    const size_t width_bytes = static_cast<size_t>(SegySampleBytes(in.format));
    std::vector<double> buffer;
    RowTable rows;
    // Per row, the trace's largest and smallest sample so far.
    std::vector<double> rowHigh(static_cast<size_t>(height));
    std::vector<double> rowLow(static_cast<size_t>(height));
    // Traces of one column that lie alike (all but those longer than a
    // piece): kept sample by sample, their largest and smallest at each, and
    // spread over the rows once for the column (flush), so that a trace
    // costs its samples, in loops free of branches, not the grid's height.
    // Where traces are held apart, the column's strongest so far are kept
    // whole beside, and spread one by one when the column is done.
    struct Column {
        bool open = false;
        int64_t c0 = 0, c1 = 0;
        RowTable rows;
        int64_t jFirst = 0;
        size_t n = 0;
        std::vector<double> high, low; // per sample from jFirst
        struct Apart {
            int64_t trace;
            float score;
            size_t at; // its samples: apartSamples from at x n
        };
        std::vector<Apart> apart; // at most held->perColumn
        // Room for perColumn + 1 traces of n samples: those held apart, and
        // the spare that a trace is decoded into (a trace taken apart takes
        // it, and the one it displaces leaves its room as the spare).
        std::vector<double> apartSamples;
        size_t spare = 0;
    } column;
    SectionHeld* held = part.held.get();
    std::vector<float> picks(static_cast<size_t>(height));
    // A trace's pixels from its rows' extremes: held apart where the request
    // asks it (a trace is then in one column), else put into the grid.
    auto putTrace = [&](int64_t k, int64_t c0, int64_t c1, int r0, int r1, const double* high, const double* low) {
        for (int r = r0; r < r1; ++r)
            picks[static_cast<size_t>(r - r0)] = static_cast<float>(Pick(high[r - r0], low[r - r0]));
        if (held == nullptr) {
            PutPicks(part.values, width, c0, c1, r0, r1, picks.data());
        } else {
            held->Hold(part.values, c0, k, r0, r1, picks.data());
        }
    };
    auto flush = [&] {
        if (!column.open) return;
        column.open = false;
        const RowTable& t = column.rows;
        for (int r = t.r0; r < t.r1; ++r) {
            double h = -std::numeric_limits<double>::infinity(), l = std::numeric_limits<double>::infinity();
            for (int64_t j = t.First(r); j <= t.Last(r); ++j) {
                const size_t at = static_cast<size_t>(j - column.jFirst);
                h = column.high[at] > h ? column.high[at] : h;
                l = column.low[at] < l ? column.low[at] : l;
            }
            picks[static_cast<size_t>(r - t.r0)] = static_cast<float>(Pick(h, l));
        }
        PutPicks(part.values, width, column.c0, column.c1, t.r0, t.r1, picks.data());
        for (size_t i = 0; i < column.apart.size(); ++i) {
            const double* v = column.apartSamples.data() + column.apart[i].at * column.n;
            for (int r = t.r0; r < t.r1; ++r) {
                double h = -std::numeric_limits<double>::infinity(), l = std::numeric_limits<double>::infinity();
                ExtremesOf(v + (t.First(r) - column.jFirst), t.Last(r) - t.First(r) + 1, h, l);
                picks[static_cast<size_t>(r - t.r0)] = static_cast<float>(Pick(h, l));
            }
            held->Hold(part.values, column.c0, column.apart[i].trace, t.r0, t.r1, picks.data());
        }
        column.apart.clear();
    };

    for (int64_t k = k0; k < k1; ++k) {
        if (stop.load(std::memory_order_relaxed)) {
            part.stopped = true;
            flush();
            return;
        }
        const unsigned char* raw = in.ReadStored(trace);
        if (raw == nullptr) {
            part.error = in.bReadError
                             ? in.LastError()
                             : "the file ends at trace " + std::to_string(k + 1) + " of " +
                                   std::to_string(plan.fileTraces) + ": it is shorter than when it was opened";
            return;
        }
        while (zeroed != request.zeroed.end() && *zeroed < k) ++zeroed;
        const bool isZeroed = zeroed != request.zeroed.end() && *zeroed == k;
        const TraceSpan span = SpanOf(in, *trace.header, in.traceSamples, axes.unit);
        if (span.samples == 0 || !(span.step > 0.0)) continue;

        // The rows the trace reaches, and the samples it covers in each:
        // worked out again only when a trace lies otherwise than the last.
        if (!rows.Fits(span)) rows.Lay(span, top, range, height);
        const int r0 = rows.r0;
        const int r1 = rows.r1;
        if (r0 >= r1) continue;
        const bool forClip = !isZeroed && (k - axes.firstTrace) % plan.clipStride == 0;
        const int64_t c0 = plan.columns.FirstColumn(k - axes.firstTrace);
        const int64_t c1 = plan.columns.EndColumn(k - axes.firstTrace);
        const int64_t jFirst = rows.First(r0);
        const int64_t jEnd = rows.Last(r1 - 1) + 1;
        if (jFirst >= jEnd) continue;
        if (jEnd - jFirst <= kPieceSamples && !in.LongTrace(span.samples)) {
            if (column.open && (column.c0 != c0 || column.c1 != c1 || !column.rows.Fits(span))) flush();
            const auto n = static_cast<size_t>(jEnd - jFirst);
            if (!column.open) {
                column.open = true;
                column.c0 = c0;
                column.c1 = c1;
                column.rows = rows;
                column.jFirst = jFirst;
                column.n = n;
                column.high.assign(n, -std::numeric_limits<double>::infinity());
                column.low.assign(n, std::numeric_limits<double>::infinity());
                if (held != nullptr) {
                    column.apartSamples.resize(n * (static_cast<size_t>(held->perColumn) + 1));
                    column.spare = 0;
                }
            }
            double* high = column.high.data();
            double* low = column.low.data();
            if (isZeroed && request.previewZeroed) {
                for (size_t i = 0; i < n; ++i) {
                    high[i] = 0.0 > high[i] ? 0.0 : high[i];
                    low[i] = 0.0 < low[i] ? 0.0 : low[i];
                }
                continue;
            }
            buffer.resize(n);
            double* into = held == nullptr ? buffer.data() : column.apartSamples.data() + column.spare * n;
            const unsigned char* piece = raw + static_cast<size_t>(jFirst) * width_bytes;
            const auto m = static_cast<uint32_t>(n);
            if (!in.TouchStored([&] { segy::DecodeSamples(in.format, piece, m, in.bSwap, into, m); })) {
                part.error = in.LastError();
                flush();
                return;
            }
            const double* v = into;
            if (held == nullptr) {
                MergeSamples(v, n, high, low);
            } else {
                // Held apart while among the column's strongest; one that
                // gives way goes into the column's samples.
                const auto score = static_cast<float>(StrongestOf(v, n));
                auto& apart = column.apart;
                if (apart.size() < static_cast<size_t>(held->perColumn)) {
                    apart.push_back({k, score, column.spare});
                    column.spare = apart.size(); // rooms [0, size) are taken, in order
                } else {
                    size_t weakest = 0;
                    for (size_t i = 1; i < apart.size(); ++i) {
                        if (apart[i].score < apart[weakest].score) weakest = i;
                    }
                    if (score > apart[weakest].score) {
                        MergeSamples(column.apartSamples.data() + apart[weakest].at * n, n, high, low);
                        std::swap(apart[weakest].at, column.spare);
                        apart[weakest].trace = k;
                        apart[weakest].score = score;
                    } else {
                        MergeSamples(v, n, high, low);
                    }
                }
            }
            if (forClip) {
                if (held != nullptr) held->clipTraces.emplace_back(k, magnitudes.size());
                const size_t step =
                    std::max<size_t>(1, (n + SectionSource::kClipSamples - 1) / SectionSource::kClipSamples);
                for (size_t i = 0; i < n; i += step) {
                    if (!std::isnan(v[i])) magnitudes.push_back(static_cast<float>(std::fabs(v[i])));
                }
            }
            continue;
        }
        flush();
        std::fill(rowHigh.begin() + r0, rowHigh.begin() + r1, -std::numeric_limits<double>::infinity());
        std::fill(rowLow.begin() + r0, rowLow.begin() + r1, std::numeric_limits<double>::infinity());

        if (isZeroed && request.previewZeroed) {
            for (int r = r0; r < r1; ++r) {
                if (rows.First(r) <= rows.Last(r))
                    rowHigh[static_cast<size_t>(r)] = rowLow[static_cast<size_t>(r)] = 0.0;
            }
        } else {
            const int64_t clipStep = std::max<int64_t>(1, CeilDiv(jEnd - jFirst, SectionSource::kClipSamples));
            if (forClip && held != nullptr) held->clipTraces.emplace_back(k, magnitudes.size());
            const bool drop = in.LongTrace(span.samples);
            buffer.resize(static_cast<size_t>(std::min<int64_t>(jEnd - jFirst, kPieceSamples)));
            int rowFrom = r0; // the first row not yet finished
            for (int64_t p0 = jFirst; p0 < jEnd;) {
                const auto m = static_cast<uint32_t>(std::min<int64_t>(kPieceSamples, jEnd - p0));
                const unsigned char* piece = raw + static_cast<size_t>(p0) * width_bytes;
                const int64_t p1 = p0 + m;
                // Decoded under the guard: a file cut short under the window
                // ends the trace here as a read error.
                const bool read =
                    in.TouchStored([&] { segy::DecodeSamples(in.format, piece, m, in.bSwap, buffer.data(), m); });
                if (!read) {
                    part.error = in.LastError();
                    flush();
                    return;
                }
                if (drop) in.stream.DoneWith(piece, size_t{m} * width_bytes);
                const double* samples = buffer.data() - p0; // samples[j] for j in [p0, p1)
                for (int r = rowFrom; r < r1; ++r) {
                    const int64_t from = std::max(rows.First(r), p0);
                    const int64_t to = std::min(rows.Last(r), p1 - 1);
                    if (from > p1 - 1) break;
                    ExtremesOf(samples + from, to - from + 1, rowHigh[static_cast<size_t>(r)],
                               rowLow[static_cast<size_t>(r)]);
                }
                if (forClip) {
                    for (int64_t j = p0 + (clipStep - (p0 - jFirst) % clipStep) % clipStep; j < p1; j += clipStep) {
                        const double v = samples[j];
                        if (!std::isnan(v)) magnitudes.push_back(static_cast<float>(std::fabs(v)));
                    }
                }
                while (rowFrom < r1 && rows.Last(rowFrom) < p1) ++rowFrom;
                p0 = p1;
            }
        }
        putTrace(k, c0, c1, r0, r1, rowHigh.data() + r0, rowLow.data() + r0);
    }
    flush();
}

// The 99th percentile by nearest rank; 0 for none.
double ClipOf(std::vector<float>& magnitudes) {
    if (magnitudes.empty()) return 0.0;
    const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(magnitudes.size()))) - 1;
    std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(rank), magnitudes.end());
    return magnitudes[rank];
}

} // namespace

std::unique_ptr<CSegyFileIn> SectionSource::OpenReader() const {
    auto reader = std::make_unique<CSegyFileIn>();
    reader->mapReads = true;
    if (!reader->Open(path.c_str())) return nullptr;
    reader->stream.MapForReading(true);
    // Framed as this source's reader was.
    if (in->framing != CSegyFileIn::Framing::TraceHeaders && reader->FrameByConstantCount() != in->framing) {
        return nullptr;
    }
    return reader;
}

SectionGrid SectionSource::Reduce(const SectionRequest& request, const std::atomic<bool>& stop) {
    SectionGrid grid;
    SectionAxes& axes = grid.axes;
    axes.unit = extent.unit;
    axes.firstTrace = std::clamp<int64_t>(request.firstTrace, 0, extent.traces);
    axes.endTrace = request.endTrace < 0 ? extent.traces : std::clamp(request.endTrace, axes.firstTrace, extent.traces);
    axes.top = std::isnan(request.top) ? extent.top : request.top;
    axes.bottom = std::isnan(request.bottom) ? extent.bottom : request.bottom;
    if (in == nullptr || request.width <= 0 || request.height <= 0 || axes.endTrace <= axes.firstTrace ||
        !(axes.bottom > axes.top)) {
        return grid;
    }
    grid.width = request.width;
    grid.height = request.height;
    const int64_t traces = axes.endTrace - axes.firstTrace;
    const ReductionPlan plan{request,       axes,           SectionColumns{traces, request.width},
                             request.width, request.height, std::max<int64_t>(1, CeilDiv(traces, kClipTraces)),
                             extent.traces};

    // Parts of the range on threads of their own, each through a reader of
    // its own, where traces can be found by their offsets (one length) and
    // each part has traces enough to be worth a thread.
    constexpr int64_t kTracesAPart = 4096;
    int parts = std::clamp<int>(request.threads, 1, 16);
    if (!in->bConstantLength) parts = 1;
    parts = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(parts, traces / kTracesAPart)));
    std::vector<ReductionPart> results(static_cast<size_t>(parts));
    std::vector<std::unique_ptr<CSegyFileIn>> readers;
    std::vector<std::unique_ptr<CSegyTrace>> headers;
    for (int i = 1; i < parts; ++i) {
        std::unique_ptr<CSegyFileIn> reader = OpenReader();
        if (reader == nullptr) {
            parts = i; // fewer parts: this source's reader takes the rest
            break;
        }
        readers.push_back(std::move(reader));
        headers.push_back(std::make_unique<CSegyTrace>(0));
    }
    results.resize(static_cast<size_t>(parts));
    const bool hold =
        request.holdPerColumn > 0 && request.zeroed.empty() && !request.previewZeroed && traces >= request.width;
    if (hold) {
        for (ReductionPart& p : results) {
            p.held = std::make_unique<SectionHeld>(request.holdPerColumn, request.width, request.height);
        }
    }
    auto bound = [&](int i) { return axes.firstTrace + traces * i / parts; };
    {
        std::vector<std::jthread> threads;
        for (int i = 1; i < parts; ++i) {
            threads.emplace_back([&, i] {
                ReduceTraces(*readers[static_cast<size_t>(i - 1)], *headers[static_cast<size_t>(i - 1)], plan, bound(i),
                             bound(i + 1), results[static_cast<size_t>(i)], stop);
            });
        }
        ReduceTraces(*in, *trace, plan, bound(0), bound(1), results[0], stop);
    }

    // The parts' pixels together: a pixel that two parts share takes the
    // pick of both (which does not depend on the order).
    grid.values = std::move(results[0].values);
    std::vector<float> magnitudes = std::move(results[0].magnitudes);
    grid.error = results[0].error;
    grid.stopped = results[0].stopped;
    std::unique_ptr<SectionHeld> held = std::move(results[0].held);
    for (size_t i = 1; i < results.size(); ++i) {
        ReductionPart& p = results[i];
        for (size_t j = 0; j < grid.values.size(); ++j) grid.values[j] = Stronger(grid.values[j], p.values[j]);
        if (held != nullptr) {
            // A column the two parts share holds the strongest of both.
            const SectionHeld& other = *p.held;
            for (const SectionHeld::Slot& slot : other.slots) {
                if (slot.trace < 0) continue;
                const int64_t c = (&slot - other.slots.data()) / other.perColumn;
                held->Hold(grid.values, c, slot.trace, slot.r0, slot.r1, other.Pixels(&slot) + slot.r0);
            }
            for (const auto& [k, at] : other.clipTraces) held->clipTraces.emplace_back(k, at + magnitudes.size());
        }
        magnitudes.insert(magnitudes.end(), p.magnitudes.begin(), p.magnitudes.end());
        if (grid.error.empty()) grid.error = p.error;
        grid.stopped = grid.stopped || p.stopped;
    }
    if (!grid.error.empty()) grid.stopped = false;
    if (held != nullptr && grid.Complete()) {
        // The grid is what was not held with what was.
        held->rest = grid.values;
        held->magnitudes = magnitudes;
        for (const SectionHeld::Slot& slot : held->slots) {
            if (slot.trace < 0) continue;
            const int64_t c = (&slot - held->slots.data()) / held->perColumn;
            PutPicks(grid.values, grid.width, c, c + 1, slot.r0, slot.r1, held->Pixels(&slot) + slot.r0);
        }
        grid.held = std::move(held);
    }
    grid.clip = ClipOf(magnitudes);
    return grid;
}

SectionGrid SectionSource::WithZeroed(const SectionGrid& before, const std::vector<int64_t>& zeroed,
                                      const std::atomic<bool>& stop) {
    SectionGrid grid;
    if (before.held == nullptr || in == nullptr) {
        grid.error = "the section held no traces apart";
        return grid;
    }
    const SectionHeld& held = *before.held;
    grid.width = before.width;
    grid.height = before.height;
    grid.axes = before.axes;
    grid.values = held.rest;
    const SectionAxes& axes = grid.axes;
    const SectionColumns columns{axes.endTrace - axes.firstTrace, grid.width};
    auto isZeroed = [&](int64_t k) { return std::binary_search(zeroed.begin(), zeroed.end(), k); };

    // The held traces, a zeroed one as zero over the rows it reaches.
    const float zero = 0.0f;
    for (const SectionHeld::Slot& slot : held.slots) {
        if (slot.trace < 0) continue;
        const int64_t c = (&slot - held.slots.data()) / held.perColumn;
        if (!isZeroed(slot.trace)) {
            PutPicks(grid.values, grid.width, c, c + 1, slot.r0, slot.r1, held.Pixels(&slot) + slot.r0);
            continue;
        }
        for (int r = slot.r0; r < slot.r1; ++r) PutPicks(grid.values, grid.width, c, c + 1, r, r + 1, &zero);
    }

    // The columns where a zeroed trace went with those not held: read again.
    std::vector<char> again(static_cast<size_t>(grid.width), 0);
    for (const int64_t k : zeroed) {
        if (k < axes.firstTrace || k >= axes.endTrace) continue;
        const int64_t c = columns.EndColumn(k - axes.firstTrace) - 1;
        const SectionHeld::Slot* column = held.Column(c);
        if (std::none_of(column, column + held.perColumn, [&](const SectionHeld::Slot& s) { return s.trace == k; }))
            again[static_cast<size_t>(c)] = 1;
    }
    std::vector<std::pair<int64_t, int64_t>> runs; // columns [first, end)
    for (int64_t c = 0; c < grid.width; ++c) {
        if (!again[static_cast<size_t>(c)]) continue;
        if (!runs.empty() && runs.back().second == c) {
            runs.back().second = c + 1;
        } else {
            runs.emplace_back(c, c + 1);
        }
    }
    // Each run is a reduction of its traces into a grid of its own: many
    // runs are read as one from the first to the last.
    constexpr size_t kMostRuns = 16;
    if (runs.size() > kMostRuns) runs = {{runs.front().first, runs.back().second}};
    if (!runs.empty()) {
        SectionRequest request;
        request.firstTrace = axes.firstTrace;
        request.endTrace = axes.endTrace;
        request.top = axes.top;
        request.bottom = axes.bottom;
        request.width = grid.width;
        request.height = grid.height;
        request.zeroed = zeroed;
        request.previewZeroed = true;
        const ReductionPlan plan{request, axes, columns, grid.width, grid.height, columns.traces, extent.traces};
        for (const auto& [c0, c1] : runs) {
            // The traces that columns [c0, c1) show, and one either side.
            const int64_t k0 = std::max(axes.firstTrace, axes.firstTrace + columns.TraceOfColumn(c0) - 1);
            const int64_t k1 = std::min(axes.endTrace, axes.firstTrace + columns.TraceOfColumn(c1) + 1);
            ReductionPart part;
            ReduceTraces(*in, *trace, plan, k0, k1, part, stop);
            if (!part.error.empty() || part.stopped) {
                grid.error = part.error;
                grid.stopped = part.error.empty();
                return grid;
            }
            for (int r = 0; r < grid.height; ++r) {
                const size_t row = static_cast<size_t>(r) * static_cast<size_t>(grid.width);
                std::copy(part.values.begin() + static_cast<std::ptrdiff_t>(row + static_cast<size_t>(c0)),
                          part.values.begin() + static_cast<std::ptrdiff_t>(row + static_cast<size_t>(c1)),
                          grid.values.begin() + static_cast<std::ptrdiff_t>(row + static_cast<size_t>(c0)));
            }
        }
    }

    // The clip level from the same sample, the zeroed traces left out.
    std::vector<float> magnitudes;
    magnitudes.reserve(held.magnitudes.size());
    for (size_t i = 0; i < held.clipTraces.size(); ++i) {
        const auto [k, from] = held.clipTraces[i];
        const size_t to = i + 1 < held.clipTraces.size() ? held.clipTraces[i + 1].second : held.magnitudes.size();
        if (!isZeroed(k))
            magnitudes.insert(magnitudes.end(), held.magnitudes.begin() + static_cast<std::ptrdiff_t>(from),
                              held.magnitudes.begin() + static_cast<std::ptrdiff_t>(to));
    }
    grid.clip = ClipOf(magnitudes);
    return grid;
}

} // namespace sondrel
