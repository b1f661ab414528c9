// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/PeakSeries.h"
#include "run/PeakStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sondrel {

namespace {

// Where a log axis puts a peak, as an order: zero, negative and NaN at the
// bottom, infinity at the top, the rest by value.
double Height(double peak) { return peak > 0.0 ? peak : 0.0; }

// The first text of every serialized series: Parse rejects any text that does not start with it,
// and reads the rest from just after it.
constexpr const char* kMagic = "sondrel-peak-series 1";

// Seventeen significant digits are enough for strtod to give back the same double, so every finite
// value and infinity round-trips; a NaN of any payload or sign is written as the word nan and
// reads back as a quiet NaN.
void Put(std::string& out, double v) {
    char buf[40];
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    std::snprintf(buf, sizeof buf, "%.17g", v);
    out += buf;
}

// Reads Serialize's text a word at a time.
class Reader {
public:
    explicit Reader(std::string_view text) : text(text) {}

    // The next word is consumed whether or not it matches, so a failed check leaves the reader
    // past it.
    bool Word(std::string_view want) {
        const std::string_view w = Next();
        return w == want;
    }
    // The whole word must be the number: "1x" stops strtod before its end and fails, and an empty
    // word (the text ran out) fails too.
    bool Number(double& v) {
        const std::string w(Next());
        if (w.empty()) return false;
        if (w == "nan") {
            v = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        char* end = nullptr;
        errno = 0;
        v = std::strtod(w.c_str(), &end);
        // A subnormal reads back with ERANGE too; only an overflow is wrong.
        return *end == '\0' && !(errno == ERANGE && std::isinf(v));
    }
    // Rejects NaN (the negated comparison), negatives, fractions such as 3.5 and anything above
    // `limit`, so a count can size nothing beyond what the caller allows.
    bool Count(std::size_t& n, std::size_t limit) {
        double v = 0.0;
        if (!Number(v) || !(v >= 0.0) || v > static_cast<double>(limit) || v != std::floor(v)) return false;
        n = static_cast<std::size_t>(v);
        return true;
    }
    bool Flag(bool& b) {
        const std::string_view w = Next();
        if (w != "0" && w != "1") return false;
        b = w == "1";
        return true;
    }
    // Trailing spaces and newlines are skipped first, so "end\n" then nothing passes, while any
    // further word fails.
    bool AtEnd() { return Next().empty() && at >= text.size(); }

private:
    // Only space and newline separate words: a tab or carriage return stays inside a word, which
    // then fails Number or Word.
    std::string_view Next() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
        const std::size_t from = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\n') ++at;
        return text.substr(from, at - from);
    }

    std::string_view text;
    std::size_t at = 0;
};

bool ReadPoints(Reader& in, const char* name, std::vector<PeakPoint>& points, std::size_t limit) {
    std::size_t n = 0;
    if (!in.Word(name) || !in.Count(n, limit)) return false;
    points.clear();
    // The reserve is capped at 8192 points, so a huge claimed count allocates nothing until its
    // points are actually read.
    points.reserve(std::min<std::size_t>(n, 4 * PeakSeries::kColumns)); // grown as read, not as claimed
    for (std::size_t i = 0; i < n; ++i) {
        PeakPoint p;
        if (!in.Number(p.trace) || !in.Number(p.peak)) return false;
        points.push_back(p);
    }
    return true;
}

} // namespace

// Capacities rather than sizes, since that is what the vectors hold; Done shrinks them to their
// sizes.
std::size_t PeakSeries::Bytes() const {
    return sizeof(PeakSeries) + (line.capacity() + zeroed.capacity()) * sizeof(PeakPoint) +
           thresholdCurve.capacity() * sizeof(ThresholdSpan);
}

// A line of at most 4096 traces keeps every trace as its own column; a longer one keeps at most
// two points for each of 2048 columns. Column 0 is set up here, so the first Add has bounds to
// compare against.
PeakSeriesBuilder::PeakSeriesBuilder(std::size_t traces, bool curve) : n(traces), curve(curve) {
    s.traces = static_cast<long>(n);
    perTrace = n <= 2 * PeakSeries::kColumns;
    if (!perTrace) s.line.reserve(2 * PeakSeries::kColumns);
    StartColumn(0);
}

// The extremes take every peak, zeroed ones too; the negated test sends 0, negatives, NaN and
// minus infinity to anyNotPositive.
void PeakSeriesBuilder::Add(std::size_t i, double v, double threshold, bool zeroed) {
    if (!(v > 0.0)) {
        s.anyNotPositive = true;
    } else if (std::isinf(v)) {
        s.anyInfinite = true;
    } else {
        s.smallestPositive = std::min(s.smallestPositive, v);
        s.largestFinite = std::max(s.largestFinite, v);
    }
    // Traces come one at a time in order, and each column holds at least one trace, so reaching
    // `end` moves to exactly the next column.
    if (i == end) {
        EndColumn();
        StartColumn(column + 1);
    }
    // A threshold of 0 or NaN fails this test and adds nothing to the column's range; a zeroed
    // trace still gives its threshold.
    if (curve && threshold > 0.0) {
        low = std::min(low, threshold);
        high = std::max(high, threshold);
    }
    if (zeroed) {
        s.zeroed.push_back({static_cast<double>(i), v});
        return; // a mark of its own
    }
    if (perTrace) {
        s.line.push_back({static_cast<double>(i), v});
        return;
    }
    // Strict comparisons keep the earliest trace among equal heights; the first kept trace sets
    // both the minimum and the maximum.
    const double h = Height(v);
    if (!kept) {
        kept = true;
        iMin = iMax = i;
        vMin = vMax = v;
        hMin = hMax = h;
    } else if (h < hMin) {
        hMin = h;
        iMin = i;
        vMin = v;
    } else if (h > hMax) {
        hMax = h;
        iMax = i;
        vMax = v;
    }
}

// With no traces no column was filled, so none is closed.
PeakSeries PeakSeriesBuilder::Done() {
    if (n > 0) EndColumn();
    s.zeroed.shrink_to_fit();
    s.line.shrink_to_fit();
    s.thresholdCurve.shrink_to_fit();
    return std::move(s);
}

// A column: one trace of a short line, a run of a long one.
void PeakSeriesBuilder::StartColumn(std::size_t c) {
    // For a long line, column c covers traces from c*n/2048 up to (c+1)*n/2048: with n = 5000,
    // column 0 is [0, 2) and column 2047 ends at exactly 5000. low and high restart at +inf and
    // -inf, so low <= high only once a threshold was seen.
    column = c;
    // 64-bit products: n * columns stays far below 2^64 for any file.
    begin = perTrace ? c : static_cast<std::size_t>(std::uint64_t(c) * n / PeakSeries::kColumns);
    end = perTrace ? c + 1 : static_cast<std::size_t>(std::uint64_t(c + 1) * n / PeakSeries::kColumns);
    kept = false;
    low = std::numeric_limits<double>::infinity();
    high = -std::numeric_limits<double>::infinity();
}

// A column whose traces gave no usable threshold still gets a span, with NaN for both bounds.
void PeakSeriesBuilder::EndColumn() {
    if (curve && begin < end) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const bool any = low <= high;
        s.thresholdCurve.push_back({static_cast<double>(begin), any ? low : nan, any ? high : nan});
    }
    if (perTrace || !kept) return; // every trace of the column was zeroed
    // The column's two points go into the line in trace order, and only once when the smallest and
    // the largest are the same trace.
    const bool minFirst = iMin <= iMax;
    s.line.push_back({static_cast<double>(minFirst ? iMin : iMax), minFirst ? vMin : vMax});
    if (iMax != iMin) s.line.push_back({static_cast<double>(minFirst ? iMax : iMin), minFirst ? vMax : vMin});
}

namespace {

// The series of `n` peaks at one threshold; forEach(f) calls f with each
// peak in trace order.
template <typename ForEach> PeakSeries SeriesOf(std::size_t n, double threshold, ForEach&& forEach) {
    PeakSeriesBuilder b(n, false);
    std::size_t i = 0;
    forEach([&](double v) {
        // The comparison the run zeroes by: NaN on either side is false.
        b.Add(i++, v, threshold, v > threshold);
    });
    // The builder leaves the threshold at its NaN default; the one used for zeroing is set here.
    PeakSeries s = b.Done();
    s.threshold = threshold;
    return s;
}

} // namespace

PeakSeries MakePeakSeries(std::span<const double> peaks, double threshold) {
    return SeriesOf(peaks.size(), threshold, [&](auto&& f) {
        for (const double v : peaks) f(v);
    });
}

PeakSeries MakePeakSeries(const PeakStore& peaks, double threshold) {
    // A chunk of the store at a time, as it holds them (a long line of short
    // traces has millions).
    return SeriesOf(peaks.size(), threshold, [&](auto&& f) {
        peaks.ForEachChunk([&](auto chunk) {
            // Each float widens to a double exactly, so the series sees the stored peaks
            // unchanged.
            for (const auto v : chunk) f(static_cast<double>(v));
        });
    });
}

// Fields are written in the order Parse reads them; counts are written as numbers and read back
// through Count.
std::string PeakSeries::Serialize() const {
    std::string out = kMagic;
    out += "\ntraces ";
    Put(out, static_cast<double>(traces));
    out += "\nthreshold ";
    Put(out, threshold);
    out += "\nextremes ";
    Put(out, smallestPositive);
    out += ' ';
    Put(out, largestFinite);
    out += anyNotPositive ? " 1" : " 0";
    out += anyInfinite ? " 1" : " 0";
    for (const auto& [name, points] : {std::pair{"line", &line}, std::pair{"zeroed", &zeroed}}) {
        out += '\n';
        out += name;
        out += ' ';
        Put(out, static_cast<double>(points->size()));
        for (const PeakPoint& p : *points) {
            out += '\n';
            Put(out, p.trace);
            out += ' ';
            Put(out, p.peak);
        }
    }
    out += "\ncurve ";
    Put(out, static_cast<double>(thresholdCurve.size()));
    for (const ThresholdSpan& t : thresholdCurve) {
        out += '\n';
        Put(out, t.trace);
        out += ' ';
        Put(out, t.low);
        out += ' ';
        Put(out, t.high);
    }
    out += "\nend\n";
    return out;
}

std::optional<PeakSeries> PeakSeries::Parse(std::string_view text) {
    // The reader starts just past the magic, so its first word must be traces.
    if (text.substr(0, std::strlen(kMagic)) != kMagic) return std::nullopt;
    Reader in(text.substr(std::strlen(kMagic)));
    PeakSeries s;
    std::size_t traces = 0;
    // No more points than a line of kColumns holds, nor marks than traces.
    if (!in.Word("traces") || !in.Count(traces, std::size_t{1} << 40)) return std::nullopt;
    s.traces = static_cast<long>(traces);
    if (!in.Word("threshold") || !in.Number(s.threshold)) return std::nullopt;
    if (!in.Word("extremes") || !in.Number(s.smallestPositive) || !in.Number(s.largestFinite) ||
        !in.Flag(s.anyNotPositive) || !in.Flag(s.anyInfinite)) {
        return std::nullopt;
    }
    // The line never holds more than two points for each column, and there cannot be more zeroed
    // marks than traces.
    if (!ReadPoints(in, "line", s.line, 2 * kColumns) || !ReadPoints(in, "zeroed", s.zeroed, traces)) {
        return std::nullopt;
    }
    std::size_t spans = 0;
    // The builder writes at most one span a column, and no more than one a trace, so a larger
    // count is malformed.
    if (!in.Word("curve") || !in.Count(spans, std::min<std::size_t>(traces, 2 * kColumns))) return std::nullopt;
    s.thresholdCurve.reserve(spans);
    for (std::size_t i = 0; i < spans; ++i) {
        ThresholdSpan t;
        if (!in.Number(t.trace) || !in.Number(t.low) || !in.Number(t.high)) return std::nullopt;
        s.thresholdCurve.push_back(t);
    }
    // Nothing may follow the end word, so a series with trailing text is refused.
    if (!in.Word("end") || !in.AtEnd()) return std::nullopt;
    return s;
}

} // namespace sondrel
