// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/HeaderPlausibility.h"

#include <cstdio>

namespace segy {

namespace {

// Zero fails, as does anything above the limit.
bool PlausibleWord(unsigned value) { return value >= 1 && value <= kPlausibleBinaryWordLimit; }

// Revisions 0, 1.0, 2.0 and 2.1, their two bytes in either order (a
// little-endian writer of revision 1's word stores them reversed).
bool PlausibleRevision(uint8_t a, uint8_t b) { return (a <= 2 && b <= 1) || (a <= 1 && b <= 2); }

} // namespace

std::string ImplausibleBinaryHeader(const SegyBinaryHeaderType& host, const SegyBinaryHeaderType& stored) {
    const int format = host.FormatCode;
    const unsigned count = host.ReelSampleCount;
    const unsigned interval = host.ReelSampleInterval;
    const uint8_t major = stored.MajorRevision(), minor = stored.MinorRevision();
    // The header is reported only when every test fails: the format code is unknown (0 sample
    // bytes), the count and interval are both out of range, and the revision is none of those
    // known. Any one plausible field gives an empty string.
    if (SegySampleBytes(format) != 0 || PlausibleWord(count) || PlausibleWord(interval) ||
        PlausibleRevision(major, minor))
        return {};
    // The stored revision bytes are shown in hex, in the order they are stored.
    char revision[32];
    std::snprintf(revision, sizeof revision, "0x%02x 0x%02x", major, minor);
    return "binary header: sample format code " + std::to_string(format) + " (bytes 3225-3226), sample count " +
           std::to_string(count) + " (3221-3222), interval " + std::to_string(interval) +
           " us (3217-3218), revision bytes " + revision + " (3501-3502)";
}

} // namespace segy
