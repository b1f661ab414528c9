// SPDX-License-Identifier: GPL-3.0-or-later
// Recording time of a trace: trace header bytes 157-168 (year, day of year,
// hour, minute, second, time basis code) and the calendar time traceTime.
#include "trace/SegyTrace.h"

void CSegyTrace::SaveTime(tm* t) {
    header->Year = static_cast<int16_t>(t->tm_year + 1900);
    header->DayOfYear = static_cast<int16_t>(t->tm_yday + 1);
    header->Hour = static_cast<int16_t>(t->tm_hour);
    header->Minute = static_cast<int16_t>(t->tm_min);
    header->Second = static_cast<int16_t>(t->tm_sec);
    header->TimeBasisCode = 0;
    traceTime = static_cast<int64_t>(mktime(t)); // read as local time
}

void CSegyTrace::SaveTime(const time_t* t) {
    traceTime = static_cast<int64_t>(*t);
    tm local{};
    // A time the C library cannot break down leaves the header as it was.
    if (localtime_r(t, &local) == nullptr) return;
    SaveTime(&local);
}

int64_t* CSegyTrace::ReadTime() {
    tm jan1{};
    jan1.tm_year = header->Year - 1900;
    jan1.tm_mon = 0;
    jan1.tm_mday = 1;
    jan1.tm_isdst = -1; // let the C library decide daylight saving for 1 January
    const int64_t t0 = static_cast<int64_t>(mktime(&jan1));
    // Every day counts 86400 s from local midnight of 1 January. The offset is
    // 32-bit arithmetic; it wraps (defined) rather than overflowing for
    // implausible header values.
    const uint32_t day = static_cast<uint32_t>(static_cast<int32_t>(header->DayOfYear) - 1);
    const uint32_t off = ((day * 24u + static_cast<uint32_t>(static_cast<int32_t>(header->Hour))) * 60u +
                          static_cast<uint32_t>(static_cast<int32_t>(header->Minute))) *
                             60u +
                         static_cast<uint32_t>(static_cast<int32_t>(header->Second));
    traceTime = t0 + static_cast<int32_t>(off);
    return &traceTime;
}
