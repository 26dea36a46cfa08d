#include "PmTime.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The time value of a local date and time, or -1, the C library's mark of a time it
// cannot give, when the time is not one a 32-bit time value holds (after 19 January
// 2038, before 13 December 1901): a cut value would name a day more than a century off.
bool LocalTimeValue(int year, int month, int day, int hour, int minute, int second, int32_t* out) {
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    errno = 0;
    time_t value = mktime(&t);
    if ((value == static_cast<time_t>(-1) && errno != 0) || value < INT32_MIN || value > INT32_MAX) {
        *out = -1;
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

PmTime::PmTime(int year, int month, int day, int hour, int minute, int second) {
    LocalTimeValue(year, month, day, hour, minute, second, &m_nTime);
    std::memset(&m_tm, 0, sizeof m_tm);
}

PmTime::PmTime(int32_t t) : m_nTime(t ? t : static_cast<int32_t>(time(nullptr))) {
    std::memset(&m_tm, 0, sizeof m_tm);
}

bool PmTime::Refresh() {
    time_t t = m_nTime;
    return localtime_r(&t, &m_tm) != nullptr;
}

int PmTime::GetYear() {
    Refresh();
    return m_tm.tm_year + 1900;
}

int PmTime::GetMonth() {
    Refresh();
    return m_tm.tm_mon + 1;
}

int PmTime::GetDay() {
    Refresh();
    return m_tm.tm_mday;
}

bool PmTime::FromSystemTime(const SYSTEMTIME* st) {
    if (!st) return false;
    return LocalTimeValue(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond, &m_nTime);
}

bool PmTime::ToSystemTime(SYSTEMTIME* st) {
    if (!st || !Refresh()) return false;
    std::memset(st, 0, sizeof *st);
    st->wYear = static_cast<WORD>(m_tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(m_tm.tm_mon + 1);
    st->wDay = static_cast<WORD>(m_tm.tm_mday);
    st->wHour = static_cast<WORD>(m_tm.tm_hour);
    st->wMinute = static_cast<WORD>(m_tm.tm_min);
    st->wSecond = static_cast<WORD>(m_tm.tm_sec);
    return true;
}
