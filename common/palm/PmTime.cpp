#include "PmTime.h"

#include <cstring>

PmTime::PmTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    m_nTime = static_cast<int32_t>(mktime(&t));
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
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = st->wYear - 1900;
    t.tm_mon = st->wMonth - 1;
    t.tm_mday = st->wDay;
    t.tm_hour = st->wHour;
    t.tm_min = st->wMinute;
    t.tm_sec = st->wSecond;
    t.tm_isdst = -1;
    m_nTime = static_cast<int32_t>(mktime(&t));
    return true;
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
