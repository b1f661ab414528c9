// SPDX-License-Identifier: GPL-3.0-or-later
// The threshold factor as an exact fraction, for samples that are integers:
// a trace is zeroed when its peak is strictly above factor x median, and
// with integer peaks and medians that comparison is made exactly, as
// denominator x peak > numerator x median in 128-bit integers. A double
// cannot do it: 100 x a 64-bit median overflows 64 bits, and peaks beyond
// 2^53 have no double of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sondrel {

// numerator / denominator, in lowest terms; 0 / 0 where none is given.
struct ExactFactor {
    uint64_t numerator = 0;
    uint64_t denominator = 0;
    bool operator==(const ExactFactor&) const = default;
};

// A decimal as typed ("100", "1.1", "2.5e1", "0.3"), exactly: 1.1 is 11/10,
// not the double nearest it. Nothing for any other text, a value that is
// not greater than 0, or one whose terms do not fit 64 bits.
std::optional<ExactFactor> ParseExactFactor(std::string_view text);

// The factor a run compares integers with: `typed` when it is given and is
// the fraction `factor` was read from (the double nearest it is `factor`);
// otherwise `factor`'s own value, which every finite double is exactly
// (m x 2^e), when its terms fit 64 bits. Nothing when neither does.
std::optional<ExactFactor> ExactFactorFor(double factor, ExactFactor typed);

// peak > factor x median, exactly: denominator x peak > numerator x median.
bool ExactlyAbove(uint64_t peak, uint64_t median, ExactFactor factor);

// A non-negative double that holds an integer, as that integer (clamped to
// 2^64 - 1); for the peaks and medians of integer samples up to 2^53.
uint64_t WholeMagnitude(double v);

} // namespace sondrel
