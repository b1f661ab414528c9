// SPDX-License-Identifier: GPL-3.0-or-later
// A file's per-trace figures from the first pass, in trace order: each
// trace's peak and whether its words are all verbatim (then a kept trace is
// copied as stored). It is what the run holds for the whole line, so it is
// held at the narrowest width that gives every peak back exactly:
//
//  - 4-byte floats while every peak so far converts to float and back to
//    the same double, bit for bit. Every peak of formats 1, 3, 5, 7, 8, 11,
//    15 and 16 does (an IBM peak is measured as an IEEE single, overflow
//    going to infinity; integers of up to 24 bits are exact in a float's
//    24-bit significand), and so do the small values of the rest.
//  - 8-byte doubles from the first peak that a float does not hold (a
//    32-bit integer above 2^24 that is not a multiple of its spacing, a
//    double's own digits, a NaN payload a float cannot keep): the floats
//    held so far are widened then, once, a chunk at a time.
//
// Reading a peak back gives the double that was put in, bit for bit (NaN
// payload and sign, -0.0, infinity, denormals). The peaks are held in chunks
// of kChunk: a long line grows a chunk at a time instead of copying itself
// into a vector twice its size, and widening needs one chunk of both widths
// at a time. About 4 bytes a trace (8 once widened) and a bit for the flag.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace sondrel {

class PeakStore {
public:
    static constexpr std::size_t kChunkBits = 16;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits; // peaks a chunk

    // A store holding `peaks` in order, every trace verbatim: for tests and
    // for callers that have the peaks as doubles already.
    static std::shared_ptr<const PeakStore> Of(const std::vector<double>& peaks);

    void Append(double peak, bool isVerbatim) {
        // Most peaks, inline (a line of short traces appends millions): a
        // float holds it, it is neither NaN nor -0.0 (AppendAny marks
        // those), and the last chunk has room.
        const std::size_t k = count & (kChunk - 1);
        if (!wide && k != 0 && !std::isnan(peak) && !(peak == 0.0 && std::signbit(peak)) && FloatHolds(peak)) {
            floats.back()[k] = static_cast<float>(peak);
            verbatim.push_back(isVerbatim);
            ++count;
            return;
        }
        AppendAny(peak, isVerbatim);
    }
    void Clear();

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The peak of trace i (0-based), exactly as appended.
    double operator[](std::size_t i) const {
        const std::size_t c = i >> kChunkBits, k = i & (kChunk - 1);
        return wide ? doubles[c][k] : static_cast<double>(floats[c][k]);
    }
    bool Verbatim(std::size_t i) const { return verbatim[i]; }

    // Held as doubles (a peak came that a float does not give back).
    bool Wide() const { return wide; }
    // A peak that is NaN, or -0.0: peaks whose order the standard
    // comparison leaves undefined (NaN) or that compare equal to a peak of
    // other bits (-0.0 and 0.0).
    bool AnyUnordered() const { return unordered; }

    // The peaks in trace order, a chunk at a time: f(std::span<const float>)
    // while narrow, f(std::span<const double>) once wide. A chunk's peaks
    // are the i-th chunk's, the last one as long as it is filled.
    template <typename F> void ForEachChunk(F&& f) const { ForEachChunk(0, count, f); }
    // The same for the traces [from, to) alone: the part of each chunk
    // that they hold.
    template <typename F> void ForEachChunk(std::size_t from, std::size_t to, F&& f) const {
        to = std::min(to, count);
        while (from < to) {
            const std::size_t c = from >> kChunkBits, k = from & (kChunk - 1);
            const std::size_t n = std::min(kChunk - k, to - from);
            if (wide) {
                f(std::span<const double>(doubles[c].get() + k, n));
            } else {
                f(std::span<const float>(floats[c].get() + k, n));
            }
            from += n;
        }
    }

    // Every peak as a double, in trace order (a full copy: for the rare
    // path that needs one, and for tests).
    std::vector<double> ToVector() const;

    // The memory the store holds, itself included.
    std::size_t Bytes() const;

private:
    // A float gives the double back when the round trip keeps every bit:
    // that covers NaN payloads, whose low bits a float drops, and -0.0. A
    // finite value beyond the float range is not converted at all (the
    // conversion would be undefined).
    static bool FloatHolds(double v) {
        if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return false;
        const double back = static_cast<double>(static_cast<float>(v));
        return std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(v);
    }
    void AppendAny(double peak, bool isVerbatim);
    void Widen();

    std::vector<std::unique_ptr<float[]>> floats;   // while narrow
    std::vector<std::unique_ptr<double[]>> doubles; // once wide
    std::vector<bool> verbatim;                     // a bit a trace
    std::size_t count = 0;
    bool wide = false;
    bool unordered = false;
};

} // namespace sondrel
