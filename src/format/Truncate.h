// Narrowing a double to a signed 32-bit integer, defined for every double: a
// plain cast of NaN or of a value beyond the int32 range is undefined
// behaviour, and SEG-Y integer samples and header fields meet both.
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

} // namespace segy
