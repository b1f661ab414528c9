// SPDX-License-Identifier: GPL-3.0-or-later
// Narrowing a double to an integer, defined for every double: a plain cast of
// NaN or of a value beyond the integer's range is undefined behaviour, and
// SEG-Y integer samples and header fields meet both.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace segy {

// Truncation toward zero; NaN gives 0, values beyond the range saturate at its ends.
inline int32_t SaturatingTruncInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// As above for 64 bits. -2^63 and 2^63 are doubles; 2^63 - 1 is not (the
// nearest below 2^63 is 2^63 - 1024), so every double from 2^63 up
// saturates and every double below converts exactly.
inline int64_t SaturatingTruncInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

// Unsigned 64 bits: NaN and everything below 1 (negative values included)
// give 0, every double from 2^64 up the largest value 2^64 - 1.
inline uint64_t SaturatingTruncUInt64(double v) {
    if (!(v >= 1.0)) return 0; // NaN too
    if (v >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

} // namespace segy
