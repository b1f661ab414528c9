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

constexpr const char* kMagic = "sondrel-peak-series 1";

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

    bool Word(std::string_view want) {
        const std::string_view w = Next();
        return w == want;
    }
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
    bool AtEnd() { return Next().empty() && at >= text.size(); }

private:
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
    points.reserve(std::min<std::size_t>(n, 4 * PeakSeries::kColumns)); // grown as read, not as claimed
    for (std::size_t i = 0; i < n; ++i) {
        PeakPoint p;
        if (!in.Number(p.trace) || !in.Number(p.peak)) return false;
        points.push_back(p);
    }
    return true;
}

} // namespace

std::size_t PeakSeries::Bytes() const {
    return sizeof(PeakSeries) + (line.capacity() + zeroed.capacity()) * sizeof(PeakPoint);
}

namespace {

// Peaks: anything with size() and operator[] giving each trace's peak as a
// double (a span of doubles, a PeakStore).
template <typename Peaks> PeakSeries SeriesOf(const Peaks& peaks, double threshold) {
    PeakSeries s;
    const std::size_t n = peaks.size();
    s.traces = static_cast<long>(n);
    s.threshold = threshold;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = peaks[i];
        if (!(v > 0.0)) {
            s.anyNotPositive = true;
        } else if (std::isinf(v)) {
            s.anyInfinite = true;
        } else {
            s.smallestPositive = std::min(s.smallestPositive, v);
            s.largestFinite = std::max(s.largestFinite, v);
        }
        // The comparison the run zeroes by: NaN on either side is false.
        if (v > threshold) s.zeroed.push_back({static_cast<double>(i), v});
    }
    s.zeroed.shrink_to_fit();

    const std::size_t columns = PeakSeries::kColumns;
    if (n <= 2 * columns) {
        s.line.reserve(n - s.zeroed.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (!(peaks[i] > threshold)) s.line.push_back({static_cast<double>(i), peaks[i]});
        }
        return s;
    }
    s.line.reserve(2 * columns);
    for (std::size_t c = 0; c < columns; ++c) {
        // 64-bit products: n * columns stays far below 2^64 for any file.
        const std::size_t begin = static_cast<std::size_t>(std::uint64_t(c) * n / columns);
        const std::size_t end = static_cast<std::size_t>(std::uint64_t(c + 1) * n / columns);
        std::size_t iMin = end, iMax = end;
        double hMin = 0.0, hMax = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            const double v = peaks[i];
            if (v > threshold) continue; // zeroed: a mark of its own
            const double h = Height(v);
            if (iMin == end) {
                iMin = iMax = i;
                hMin = hMax = h;
            } else if (h < hMin) {
                hMin = h;
                iMin = i;
            } else if (h > hMax) {
                hMax = h;
                iMax = i;
            }
        }
        if (iMin == end) continue; // every trace of the column was zeroed
        const std::size_t first = std::min(iMin, iMax), second = std::max(iMin, iMax);
        s.line.push_back({static_cast<double>(first), peaks[first]});
        if (second != first) s.line.push_back({static_cast<double>(second), peaks[second]});
    }
    s.line.shrink_to_fit();
    return s;
}

} // namespace

PeakSeries MakePeakSeries(std::span<const double> peaks, double threshold) { return SeriesOf(peaks, threshold); }

PeakSeries MakePeakSeries(const PeakStore& peaks, double threshold) { return SeriesOf(peaks, threshold); }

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
    out += "\nend\n";
    return out;
}

std::optional<PeakSeries> PeakSeries::Parse(std::string_view text) {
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
    if (!ReadPoints(in, "line", s.line, 2 * kColumns) || !ReadPoints(in, "zeroed", s.zeroed, traces)) {
        return std::nullopt;
    }
    if (!in.Word("end") || !in.AtEnd()) return std::nullopt;
    return s;
}

} // namespace sondrel
