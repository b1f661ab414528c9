#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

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

TEST_F(TraceTime, ImplausibleFieldsDoNotOverflow) {
    CSegyTrace t(1);
    t.header->Year = 2000;
    t.header->DayOfYear = 32767;
    t.header->Hour = 32767;
    t.header->Minute = -32768;
    t.header->Second = 32767;
    t.ReadTime(); // wraps in 32 bits, no undefined behaviour
    SUCCEED();
}

} // namespace
