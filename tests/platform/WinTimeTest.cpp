/*
 * Checks the OLE date conversions, local time and thread ids. An OLE date is a double counting
 * days from 1899-12-30, with the time of day as its fraction. VariantTimeToSystemTime splits it
 * into calendar fields rounded to the nearest second, and SystemTimeToVariantTime rebuilds the
 * double, refusing impossible fields. Both accept only the years 100 to 9999. GetLocalTime follows
 * TZ and fills milliseconds, and GetCurrentThreadId gives the OS id of the calling thread.
 */
#include "Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "TestUtil.h"

namespace {

// dayOfWeek counts from Sunday as 0, so 1899-12-30 is 6.
struct OleCase {
    double date;
    int year, month, day, hour, minute, second, dayOfWeek;
};

// Day numbers and weekdays checked against the proleptic Gregorian calendar.
const OleCase kOleCases[] = {
    {0.0, 1899, 12, 30, 0, 0, 0, 6},
    {1.0, 1899, 12, 31, 0, 0, 0, 0},
    {2.0, 1900, 1, 1, 0, 0, 0, 1},
    {2.5, 1900, 1, 1, 12, 0, 0, 1},
    {3.25, 1900, 1, 2, 6, 0, 0, 2},
    {60.0, 1900, 2, 28, 0, 0, 0, 3},
    {61.0, 1900, 3, 1, 0, 0, 0, 4},  // no 29 February 1900 in OLE dates
    {36526.5, 2000, 1, 1, 12, 0, 0, 6},
    {36585.0, 2000, 2, 29, 0, 0, 0, 2},
    {40728.75, 2011, 7, 4, 18, 0, 0, 1},
    {47848.0, 2030, 12, 31, 0, 0, 0, 2},
    // Negative dates: the fraction counts forward from the whole day.
    {-1.0, 1899, 12, 29, 0, 0, 0, 5},
    {-1.25, 1899, 12, 29, 6, 0, 0, 5},
    {-1.75, 1899, 12, 29, 18, 0, 0, 5},
    {-0.5, 1899, 12, 30, 12, 0, 0, 6},
    {-36522.0, 1800, 1, 1, 0, 0, 0, 3},
    // Range limits.
    {-657434.0, 100, 1, 1, 0, 0, 0, 5},
    {2958465.0, 9999, 12, 31, 0, 0, 0, 5},
    {2958465.0 + 86399.0 / 86400.0, 9999, 12, 31, 23, 59, 59, 5},
};

// A negative date takes its whole day first and then adds the fraction forward: -1.25 is day -1,
// 1899-12-29, plus 0.25 of a day, which is 06:00.
TEST(OleDate, ConvertsKnownDatesBothWays) {
    for (const OleCase& c : kOleCases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME st{};
        // Milliseconds start at 999 to show the conversion clears them to 0.
        st.wMilliseconds = 999;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wMilliseconds, 0);
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);

        // The 1e9 start value shows that a result was written.
        double back = 1e9;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &back));
        // -0.5 and 0.5 are the same moment; the conversion gives the positive form.
        const double expected = c.date == -0.5 ? 0.5 : c.date;
        // 1e-9 of a day is under a tenth of a millisecond, well inside the rounding to whole
        // seconds.
        EXPECT_NEAR(back, expected, 1e-9);
    }
}

// Half a second rounds up, and carries run on through minute, hour and day: 86399.5 s past
// 2000-01-01 becomes 00:00:00 on the 2nd.
TEST(OleDate, RoundsToTheNearestSecondHalfUp) {
    const double second = 1.0 / 86400.0;
    struct Case {
        double date;
        int hour, minute, second, day;
    } cases[] = {
        {36526.0 + 0.5 * second, 0, 0, 1, 1},          // exactly half a second: up
        {36526.0 + 0.4999 * second, 0, 0, 0, 1},       // just below: down
        {36526.0 + 59.5 * second, 0, 1, 0, 1},         // carries into the minute
        {36526.0 + 86399.5 * second, 0, 0, 0, 2},      // carries into the next day
        {36526.0 + 3599.6 * second, 1, 0, 0, 1},
        {-1.0 - 0.5 * second, 0, 0, 1, 29},            // negative date, fraction forward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wDay, c.day);
    }
}

TEST(OleDate, FailsOutsideTheRangeOfYears100To9999) {
    // -657435 is the day before 100-01-01 and 2958466 the day after 9999-12-31. 86399.9 s rounds
    // to a full day and would land in year 10000. NaN and the infinities fail too.
    const double bad[] = {-657435.0, -657434.0 - 1.0, -1e7, 2958466.0, 2958466.5, 1e12,
                          2958465.0 + 86399.9 / 86400.0,  // would round into the year 10000
                          NAN, INFINITY, -INFINITY};
    for (double d : bad) {
        SCOPED_TRACE(d);
        SYSTEMTIME st{};
        EXPECT_FALSE(VariantTimeToSystemTime(d, &st));
    }
    // The last day's fraction still counts forward: -657434.5 is 100-01-01 12:00.
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(-657434.5, &st));
    EXPECT_EQ(st.wYear, 100);
    EXPECT_EQ(st.wHour, 12);
    // A null output pointer fails.
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
}

// Fields not passed stay zero, and wDayOfWeek is left 0.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(mo);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    st.wMilliseconds = WORD(ms);
    return st;
}

// Noon on 2000-01-01 is 36526 + 0.5. The 999 ms are dropped, not rounded, or the result would
// exceed 36526.5 and fail EXPECT_DOUBLE_EQ.
TEST(OleDate, SystemTimeIgnoresMillisecondsAndWeekday) {
    SYSTEMTIME st = Make(2000, 1, 1, 12, 0, 0, 999);
    st.wDayOfWeek = 3;  // wrong on purpose
    double v = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &v));
    EXPECT_DOUBLE_EQ(v, 36526.5);
}

// 2001 is not a leap year, and April has 30 days. Hour 24, minute 60 and second 60 are all out of
// range.
TEST(OleDate, SystemTimeRefusesImpossibleValues) {
    const SYSTEMTIME bad[] = {
        Make(99, 12, 31),   Make(10000, 1, 1), Make(2000, 0, 1),       Make(2000, 13, 1),
        Make(2000, 1, 0),   Make(2001, 2, 29), Make(2000, 4, 31),      Make(2000, 1, 32),
        Make(2000, 1, 1, 24), Make(2000, 1, 1, 0, 60), Make(2000, 1, 1, 0, 0, 60),
    };
    for (const SYSTEMTIME& st : bad) {
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour
                                        << ":" << st.wMinute << ":" << st.wSecond);
        double v = 123.0;
        EXPECT_FALSE(SystemTimeToVariantTime(&st, &v));
    }
    // 2000 is a leap year because it divides by 400, so its 29 February is accepted.
    const SYSTEMTIME good[] = {Make(2000, 2, 29), Make(100, 1, 1), Make(9999, 12, 31, 23, 59, 59)};
    for (const SYSTEMTIME& st : good) {
        double v = 0;
        EXPECT_TRUE(SystemTimeToVariantTime(&st, &v));
    }
}

TEST(LocalTime, FollowsTheTimeZoneAndGivesMilliseconds) {
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        SCOPED_TRACE(zone);
        qvtest::ScopedEnv tz("TZ", zone);
        // tzset makes the C library read the new TZ before GetLocalTime and localtime_r use it.
        tzset();
        SYSTEMTIME st{};
        time_t before = time(nullptr);
        GetLocalTime(&st);
        time_t after = time(nullptr);
        tm expected{};
        localtime_r(&before, &expected);
        // If time() changed during the call, GetLocalTime may belong to either second, so this
        // round is skipped.
        if (before != after) continue;  // a second boundary passed; nothing to compare
        EXPECT_EQ(st.wYear, expected.tm_year + 1900);
        EXPECT_EQ(st.wMonth, expected.tm_mon + 1);
        EXPECT_EQ(st.wDay, expected.tm_mday);
        EXPECT_EQ(st.wHour, expected.tm_hour);
        EXPECT_EQ(st.wMinute, expected.tm_min);
        EXPECT_EQ(st.wDayOfWeek, expected.tm_wday);
        EXPECT_LT(st.wMilliseconds, 1000);
    }
    // Reloads the zone once the loop's TZ changes are gone, so later tests see the environment's
    // own zone.
    tzset();
}

TEST(LocalTime, MillisecondsMove) {
    // Two readings 30 ms apart differ; the value is not stuck at 0.
    SYSTEMTIME a{}, b{};
    GetLocalTime(&a);
    Sleep(30);
    GetLocalTime(&b);
    // Both readings become milliseconds since midnight, e.g. 01:02:03.004 gives 3723004.
    const long ta = ((a.wHour * 60L + a.wMinute) * 60 + a.wSecond) * 1000 + a.wMilliseconds;
    const long tb = ((b.wHour * 60L + b.wMinute) * 60 + b.wSecond) * 1000 + b.wMilliseconds;
    EXPECT_NE(ta, tb);
}

TEST(ThreadId, IsTheOsThreadIdAndDiffersBetweenThreads) {
    DWORD main = GetCurrentThreadId();
    EXPECT_EQ(main, DWORD(getpid()));  // the test body runs on the process's first thread
    DWORD other = 0;
    // join() finishes before other is read, so the write is visible here.
    std::thread([&other] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, main);
}

}  // namespace
