// Local time, thread ids, pauses and the OLE automation date conversions.
#include "Windows.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

void GetLocalTime(SYSTEMTIME* st) {
    if (!st) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    st->wYear = WORD(t.tm_year + 1900);
    st->wMonth = WORD(t.tm_mon + 1);
    st->wDayOfWeek = WORD(t.tm_wday);
    st->wDay = WORD(t.tm_mday);
    st->wHour = WORD(t.tm_hour);
    st->wMinute = WORD(t.tm_min);
    st->wSecond = WORD(t.tm_sec > 59 ? 59 : t.tm_sec);  // a leap second is not a SYSTEMTIME value
    st->wMilliseconds = WORD(ts.tv_nsec / 1000000);
}

DWORD GetCurrentThreadId() {
    return DWORD(syscall(SYS_gettid));
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

// OLE dates count days from 1899-12-30, which is 25569 days before 1970-01-01.
constexpr long kOleEpochToUnixDays = 25569;
// 0100-01-01 and 9999-12-31 as OLE day numbers.
constexpr long kMinOleDay = -657434;
constexpr long kMaxOleDay = 2958465;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + long(doe) - 719468;
}

void CivilFromDays(long z, long* y, unsigned* m, unsigned* d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = long(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(long y, unsigned m) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

BOOL VariantTimeToSystemTime(double vtime, SYSTEMTIME* st) {
    if (!st || !std::isfinite(vtime)) return FALSE;
    if (vtime <= double(kMinOleDay) - 1.0 || vtime >= double(kMaxOleDay) + 1.0) return FALSE;

    // The whole part is the day; the fraction is the time of that day, counted
    // forward even for negative dates (-1.25 is 1899-12-29 06:00).
    const double whole = std::trunc(vtime);
    long day = long(whole);
    const double fraction = std::fabs(vtime - whole);  // exact: both share the exponent range

    // Round to the nearest second, half a second up. The input itself carries an
    // error of about one unit in its last place; allow for it so that a value
    // meant as exactly half a second is taken as such.
    const double ulpSeconds = (std::nextafter(std::fabs(vtime), HUGE_VAL) - std::fabs(vtime)) * 86400.0;
    long seconds = long(std::floor(fraction * 86400.0 + 0.5 + 2.0 * ulpSeconds));
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    if (day < kMinOleDay || day > kMaxOleDay) return FALSE;

    long year;
    unsigned month, mday;
    CivilFromDays(day - kOleEpochToUnixDays, &year, &month, &mday);
    st->wYear = WORD(year);
    st->wMonth = WORD(month);
    st->wDay = WORD(mday);
    // 1899-12-30 was a Saturday (6).
    st->wDayOfWeek = WORD(((day % 7) + 7 + 6) % 7);
    st->wHour = WORD(seconds / 3600);
    st->wMinute = WORD(seconds / 60 % 60);
    st->wSecond = WORD(seconds % 60);
    st->wMilliseconds = 0;
    return TRUE;
}

BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, double* vtime) {
    if (!st || !vtime) return FALSE;
    // Impossible dates and times are refused rather than rolled into the next
    // month or day; milliseconds and the day of the week are ignored.
    if (st->wYear < 100 || st->wYear > 9999) return FALSE;
    if (st->wMonth < 1 || st->wMonth > 12) return FALSE;
    if (st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth)) return FALSE;
    if (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59) return FALSE;

    const long day = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kOleEpochToUnixDays;
    const double fraction = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
    *vtime = day < 0 ? double(day) - fraction : double(day) + fraction;
    return TRUE;
}
