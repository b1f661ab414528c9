// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ExactFactor.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace sondrel {

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// a x 10^k, or nothing when it does not fit.
std::optional<uint64_t> TimesPowerOfTen(uint64_t a, int k) {
    for (int i = 0; i < k; ++i) {
        // Tests before multiplying: a greater than max/10 would overflow once multiplied by 10.
        // With k of 0 the value comes back unchanged.
        if (a > kMax / 10) return std::nullopt;
        a *= 10;
    }
    return a;
}

ExactFactor Reduced(uint64_t n, uint64_t d) {
    // Callers pass a nonzero n and a power-of-ten d, so the gcd is never 0.
    const uint64_t g = std::gcd(n, d);
    return {n / g, d / g};
}

} // namespace

std::optional<ExactFactor> ParseExactFactor(std::string_view text) {
    uint64_t digits = 0;
    int fraction = 0; // digits after the point
    bool any = false, point = false;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A second point is not skipped: the break below ends the scan, and the length check at
        // the end then rejects the text.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        any = true;
        // Trailing zeros after the point add nothing but fit no better.
        if (digits > (kMax - 9) / 10) return std::nullopt;
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        if (point) ++fraction;
    }
    if (!any) return std::nullopt;
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i == text.size()) return std::nullopt;
        for (; i < text.size(); ++i) {
            // The cap keeps the exponent from overflowing int; an exponent that large fails in
            // TimesPowerOfTen anyway.
            if (text[i] < '0' || text[i] > '9' || exponent > 1000) return std::nullopt;
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // Rejects zero values such as "0" or "0.00"; a leading sign ends the scan with no digits, so
    // it is also rejected.
    if (i != text.size() || digits == 0) return std::nullopt;
    // "1.1" gives digits 11, fraction 1 and scale -1, so 11/10; "2.5e1" gives 25 with scale 0, so
    // 25/1.
    const int scale = exponent - fraction; // value = digits x 10^scale
    if (scale >= 0) {
        const auto n = TimesPowerOfTen(digits, scale);
        if (!n) return std::nullopt;
        return ExactFactor{*n, 1};
    }
    const auto d = TimesPowerOfTen(1, -scale);
    if (!d) return std::nullopt;
    return Reduced(digits, *d);
}

std::optional<ExactFactor> ExactFactorFor(double factor, ExactFactor typed) {
    if (!(factor > 0.0) || !std::isfinite(factor)) return std::nullopt;
    if (typed.denominator != 0 && typed.numerator != 0 &&
        static_cast<double>(static_cast<long double>(typed.numerator) / static_cast<long double>(typed.denominator)) ==
            factor) {
        return typed;
    }
    // factor = m x 2^e with m a 53-bit integer.
    int e = 0;
    // frexp returns a fraction in [0.5, 1), so after ldexp m is an integer in [2^52, 2^53). For
    // 100, m is 25 x 2^48 and e becomes -46; the loop below shifts 46 times, leaving 100 x 2^0, so
    // 100/1.
    const double fraction = std::frexp(factor, &e);
    auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));
    e -= 53;
    while ((m & 1u) == 0 && e < 0) {
        m >>= 1;
        ++e;
    }
    if (e >= 0) {
        // m << e must stay within 64 bits.
        if (e >= 64 || m > (kMax >> e)) return std::nullopt;
        return ExactFactor{m << e, 1};
    }
    // The denominator 2^-e must fit 64 bits.
    if (e <= -64) return std::nullopt;
    return ExactFactor{m, uint64_t{1} << -e};
}

// Both products are below 2^128. (A GNU extension; every compiler Sondrel
// builds with has it.)
__extension__ typedef unsigned __int128 Wide;

bool ExactlyAbove(uint64_t peak, uint64_t median, ExactFactor factor) {
    return Wide{factor.denominator} * peak > Wide{factor.numerator} * median;
}

uint64_t WholeMagnitude(double v) {
    // Zero, negative values and NaN all give 0.
    if (!(v > 0.0)) return 0;
    // Values at or above 2^64 clamp; below that the cast drops any fraction.
    if (v >= 18446744073709551616.0) return kMax; // 2^64
    return static_cast<uint64_t>(v);
}

} // namespace sondrel
