// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "trace/SegyTrace.h"

namespace {

// The recording-time fields follow local time; pin the zone for the test.
class TraceTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved = tz ? tz : "";
        had = tz != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (had) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::string saved;
    bool had = false;
};

TEST_F(TraceTime, SaveAndReadBack) {
    CSegyTrace t(10);
    tm when{};
    when.tm_year = 109; // 2009
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    when.tm_yday = 63;
    when.tm_isdst = -1;
    t.header->TimeBasisCode = 4;
    t.SaveTime(&when);
    EXPECT_EQ(t.header->Year, 2009);
    EXPECT_EQ(t.header->DayOfYear, 64);
    EXPECT_EQ(t.header->Hour, 14);
    EXPECT_EQ(t.header->Minute, 7);
    EXPECT_EQ(t.header->Second, 9);
    EXPECT_EQ(t.header->TimeBasisCode, 0);
    const int64_t saved = t.traceTime;

    tm jan1{};
    jan1.tm_year = 109;
    jan1.tm_mday = 1;
    jan1.tm_isdst = -1;
    const int64_t midnight = mktime(&jan1);
    int64_t* p = t.ReadTime();
    EXPECT_EQ(p, &t.traceTime);
    EXPECT_EQ(*p, midnight + 5494029);
    EXPECT_EQ(*p, saved); // no daylight-saving change before 5 March
}

TEST_F(TraceTime, SaveFromCalendarTime) {
    CSegyTrace t(1);
    const time_t when = 1236258429; // 2009-03-05 13:07:09 UTC, 14:07:09 in Berlin
    t.SaveTime(&when);
    EXPECT_EQ(t.traceTime, when);
    EXPECT_EQ(t.header->Hour, 14);
    EXPECT_EQ(t.header->DayOfYear, 64);
}

// Day, hour, minute and second make an offset in seconds from local
// midnight of 1 January that is taken modulo 2^32 as a signed 32-bit number,
// whatever the fields hold: a defined, finite time, never a signed overflow.
TEST_F(TraceTime, ImplausibleFieldsDoNotOverflow) {
    constexpr int64_t k2000 = 946681200; // 1 January 2000 00:00 in Berlin
    constexpr int64_t k1970 = -3600;     // 1 January 1970 00:00 in Berlin
    struct Case {
        int16_t year, day, hour, minute, second;
        int64_t time;
    };
    const Case cases[] = {
        // 2950942387 s wraps to -1344024909.
        {2000, 32767, 32767, 32767, 32767, k2000 - 1344024909},
        // -2951205248 s wraps to 1343762048.
        {2000, -32768, -32768, -32768, -32768, k2000 + 1343762048},
        // 2947010287 s wraps to -1347957009.
        {2000, 32767, 32767, -32768, 32767, k2000 - 1347957009},
        // Day 0 and a negative hour count back from 1 January, unwrapped.
        {2000, 0, 0, 0, 0, k2000 - 86400},
        {2000, 1, -1, 0, 0, k2000 - 3600},
        // The largest offset that fits, and one second more.
        {1970, 24856, 3, 14, 7, k1970 + 2147483647},
        {1970, 24856, 3, 14, 8, k1970 - 2147483648},
    };
    for (const auto& c : cases) {
        CSegyTrace t(1);
        t.header->Year = c.year;
        t.header->DayOfYear = c.day;
        t.header->Hour = c.hour;
        t.header->Minute = c.minute;
        t.header->Second = c.second;
        const int64_t* p = t.ReadTime();
        EXPECT_EQ(p, &t.traceTime);
        EXPECT_EQ(t.traceTime, c.time) << c.year << " day " << c.day << " " << c.hour << ":" << c.minute << ":"
                                       << c.second;
    }
}

} // namespace
