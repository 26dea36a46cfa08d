/*
 * Tests CxDateTime's conversions between SYSTEMTIME, the OLE date (days as a double, with the
 * fraction as the time of day) and time_t, and its date, time and combined texts. Fixed cases pin
 * the formats: from 2031 on, the date text is empty and the combined text starts with a space. A
 * suite parameterised over three TZ settings sets TZ before tzset and restores it after. Its
 * expected time_t values come from fixed zone offsets, not from the C library. Death tests match
 * the assertion messages for invalid calls.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <ctime>
#include <string>

#include "CxDateTime.h"
#include "TestUtil.h"

namespace {

// memset zeroes the fields not passed in (day of week, milliseconds), so a case differs from
// another only in what it names.
SYSTEMTIME Sys(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    SYSTEMTIME st;
    std::memset(&st, 0, sizeof st);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    return st;
}

std::string DateTimeText(CxDateTime& dt)
{
    char buf[64];
    // Pre-filling with 'x' makes any byte FormatDateTime leaves unwritten show up in the returned
    // text.
    std::memset(buf, 'x', sizeof buf);
    dt.FormatDateTime(buf, sizeof buf);
    return buf;
}

TEST(CxDateTime, TextsOfSystemTimes)
{
    struct Case {
        SYSTEMTIME st;
        const char* date;
        const char* time;
        const char* both;
    } cases[] = {
        {Sys(2011, 7, 4, 13, 5, 9), "07/04/2011", "13:05:09", "07/04/2011 13:05:09"},
        {Sys(2011, 7, 4), "07/04/2011", "00:00:00", "07/04/2011 00:00:00"},
        {Sys(1999, 12, 31, 23, 59, 59), "12/31/1999", "23:59:59", "12/31/1999 23:59:59"},
        {Sys(2030, 12, 31, 23, 59, 59), "12/31/2030", "23:59:59", "12/31/2030 23:59:59"},
        {Sys(2031, 1, 1, 8, 30, 0), "", "08:30:00", " 08:30:00"},
        {Sys(2031, 12, 31, 23, 59, 59), "", "23:59:59", " 23:59:59"},
        {Sys(1601, 1, 1), "01/01/1601", "00:00:00", "01/01/1601 00:00:00"},
    };
    // 2030-12-31 still formats, while both 2031 cases give an empty date and a time-only combined
    // text; 1601-01-01 formats fully.
    for (Case& c : cases) {
        CxDateTime dt;
        dt.SetSysTime(&c.st);
        char date[32], time[32];
        dt.FormatDate(date, sizeof date);
        dt.FormatTime(time, sizeof time);
        EXPECT_STREQ(date, c.date);
        EXPECT_STREQ(time, c.time);
        EXPECT_EQ(DateTimeText(dt), c.both);
    }
}

TEST(CxDateTime, FormatDateIgnoresShortLength)
{
    CxDateTime dt;
    SYSTEMTIME st = Sys(2020, 12, 31);
    dt.SetSysTime(&st);
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    // The length 4 is ignored: the whole ten-character date and its terminator land in the 64-byte
    // buffer.
    dt.FormatDate(buf, 4);
    EXPECT_STREQ(buf, "12/31/2020");
}

TEST(CxDateTime, FormsFollowEachOther)
{
    // 40728 is 07/04/2011 and .5 is half a day, so noon; likewise 18:00 is 0.75 of a day, so
    // 40728.75.
    CxDateTime dt(40728.5);
    EXPECT_TRUE(dt.IsValid());
    EXPECT_EQ(DateTimeText(dt), "07/04/2011 12:00:00");
    EXPECT_EQ(dt.GetSysTime()->wDayOfWeek, 1);  // a Monday

    SYSTEMTIME st = Sys(2011, 7, 4, 18, 0, 0);
    dt.SetSysTime(&st);
    EXPECT_TRUE(dt.IsValid());
    EXPECT_DOUBLE_EQ(dt.GetOleDate(), 40728.75);

    dt.SetOleDate(40728.0);
    EXPECT_EQ(DateTimeText(dt), "07/04/2011 00:00:00");

    // Both an out-of-range OLE date and month 13 leave the object invalid.
    dt.SetOleDate(1e9);  // beyond the year 9999
    EXPECT_FALSE(dt.IsValid());
    SYSTEMTIME bad = Sys(2011, 13, 1);
    dt.SetSysTime(&bad);
    EXPECT_FALSE(dt.IsValid());
}

TEST(CxDateTime, DefaultIsNow)
{
    SYSTEMTIME before;
    // Taken before construction, so the object's year cannot be lower unless the clock goes back;
    // 40000 lies before 40728, that is, before July 2011.
    GetLocalTime(&before);
    CxDateTime dt;
    EXPECT_TRUE(dt.IsValid());
    EXPECT_GE(dt.GetSysTime()->wYear, before.wYear);
    EXPECT_GT(dt.GetOleDate(), 40000.0);
}

TEST(CxDateTime, ProgrammingErrorsStop)
{
    CxDateTime dt;
    // SyncTime(2) hits an assert(0) in CxDateTime.cpp; a null buffer trips the szBuf check in both
    // formatters.
    EXPECT_DEATH(dt.SyncTime(2), "Assertion failed: 0, file .*CxDateTime.cpp");
    EXPECT_DEATH(dt.FormatDate(nullptr, 11), "Assertion failed: szBuf!=NULL");
    EXPECT_DEATH(dt.FormatTime(nullptr, 9), "Assertion failed: szBuf!=NULL");
}

// Local time in three zones: none, east of Greenwich, and one with daylight saving.
struct Zone {
    const char* tz;
    long winterOffset;  // seconds east of UTC in January
    long summerOffset;  // and in July
};

// Lets gtest print a Zone parameter as its TZ string.
void PrintTo(const Zone& zone, std::ostream* os)
{
    *os << zone.tz;
}

class CxDateTimeZone : public ::testing::TestWithParam<Zone> {
protected:
    // m_env has already set TZ when the fixture was built, so this tzset reads the test's zone.
    // TearDown restores TZ before calling tzset again, so later tests see the old zone.
    void SetUp() override { tzset(); }
    void TearDown() override { m_env.reset(); tzset(); }

    // time_t of a local wall-clock time in this zone.
    time_t Local(int y, int mo, int d, int h, int mi, int s) const
    {
        struct tm t = {};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        // Summer is taken as April to October; the cases use January, July and December, away from
        // the switch dates. Example: 12:00 in July in EST5EDT gives timegm(12:00) - (-4*3600), so
        // 16:00 UTC.
        bool summer = mo >= 4 && mo <= 10;
        return timegm(&t) - (summer ? GetParam().summerOffset : GetParam().winterOffset);
    }

    std::unique_ptr<qvtest::ScopedEnv> m_env = std::make_unique<qvtest::ScopedEnv>("TZ", GetParam().tz);
};

TEST_P(CxDateTimeZone, SetTimeTGivesLocalTime)
{
    struct Case {
        int y, mo, d, h, mi, s;
        const char* text;
    } cases[] = {
        {2011, 7, 4, 12, 0, 0, "07/04/2011 12:00:00"},
        {2011, 1, 15, 0, 0, 0, "01/15/2011 00:00:00"},
        {2030, 12, 31, 23, 59, 59, "12/31/2030 23:59:59"},
        {2031, 12, 31, 23, 59, 59, " 23:59:59"},  // Palm Desktop's "no date"
        {1970, 1, 2, 6, 7, 8, "01/02/1970 06:07:08"},
    };
    for (const Case& c : cases) {
        // SetTimeT gives local time, so in every zone the text is the wall-clock time that Local
        // started from.
        time_t t = Local(c.y, c.mo, c.d, c.h, c.mi, c.s);
        CxDateTime dt;
        dt.SetTimeT(&t);
        EXPECT_TRUE(dt.IsValid()) << c.text;
        EXPECT_EQ(DateTimeText(dt), c.text) << GetParam().tz;
        EXPECT_EQ(dt.GetSysTime()->wMilliseconds, 0);
    }
    // 2011-07-04 noon local gives Monday (1) and 40728.5 in all three zones.
    time_t monday = Local(2011, 7, 4, 12, 0, 0);
    CxDateTime dt;
    dt.SetTimeT(&monday);
    EXPECT_EQ(dt.GetSysTime()->wDayOfWeek, 1);
    EXPECT_DOUBLE_EQ(dt.GetOleDate(), 40728.5);
}

TEST_P(CxDateTimeZone, RefusedTimeTKeepsBothForms)
{
    // Times before 1970 are refused as the Windows runtime refuses them.
    const time_t refused[] = {INT64_MAX, INT64_MIN, static_cast<time_t>(3000000000000LL), -1, -86400, INT32_MIN};
    // Each refused value leaves IsValid false but keeps the earlier OLE date and text unchanged.
    for (time_t t : refused) {
        CxDateTime dt(40728.5);
        dt.SetTimeT(&t);
        EXPECT_FALSE(dt.IsValid()) << t;
        EXPECT_DOUBLE_EQ(dt.GetOleDate(), 40728.5);
        EXPECT_EQ(DateTimeText(dt), "07/04/2011 12:00:00");
    }
    // 0 is the first accepted moment; a null pointer is refused like the values above.
    const time_t first = 0;
    CxDateTime epoch(40728.5);
    epoch.SetTimeT(&first);
    EXPECT_TRUE(epoch.IsValid());
    CxDateTime dt(40728.5);
    dt.SetTimeT(nullptr);
    EXPECT_FALSE(dt.IsValid());
    EXPECT_EQ(DateTimeText(dt), "07/04/2011 12:00:00");
}

TEST_P(CxDateTimeZone, OleDateToTimeT)
{
    struct Case {
        double date;
        time_t want;
    } cases[] = {
        {40728.5, Local(2011, 7, 4, 12, 0, 0)},
        {40558.25, Local(2011, 1, 15, 6, 0, 0)},
        {47848.99998842592, Local(2030, 12, 31, 23, 59, 59)},
        {25569.5, Local(1970, 1, 1, 12, 0, 0)},
    };
    // The inverse of SetTimeT: the OLE date is read as local time. 0.99998842592 of a day is 86399
    // seconds, so 23:59:59.
    for (const Case& c : cases) {
        time_t out = 0;
        EXPECT_TRUE(OleDateToTimeT(c.date, &out)) << c.date;
        EXPECT_EQ(out, c.want) << c.date << " in " << GetParam().tz;
    }
    // Moments a 32-bit time_t cannot hold, and a date that does not convert.
    const double outside[] = {51136.0 /* 2040 */, 21916.0 /* 1960 */, 1e9, -1e9};
    for (double date : outside) {
        time_t out = 0;
        // On failure the call returns false and also sets out to -1.
        EXPECT_FALSE(OleDateToTimeT(date, &out)) << date;
        EXPECT_EQ(out, -1) << date;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, CxDateTimeZone,
                         ::testing::Values(Zone{"UTC0", 0, 0}, Zone{"CST-8", 8 * 3600, 8 * 3600},
                                           Zone{"EST5EDT,M3.2.0,M11.1.0", -5 * 3600, -4 * 3600}),
                         [](const ::testing::TestParamInfo<Zone>& info) {
                             // Names the runs UTC, CST and EST from the first three characters of
                             // TZ.
                             return std::string(info.param.tz).substr(0, 3);
                         });

}  // namespace
