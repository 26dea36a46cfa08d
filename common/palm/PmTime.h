#pragma once

#include <cstdint>
#include <ctime>
#include "Windows.h"

// A C time value (seconds since 1970, 32-bit as the stores keep it) with its local
// calendar parts; every accessor converts afresh.
class PmTime {
public:
    // A local date and time; -1 when a 32-bit time value cannot hold it.
    PmTime(int year, int month, int day, int hour, int minute, int second);
    explicit PmTime(int32_t t = 0);  // 0 means now

    int32_t GetTime() const { return m_nTime; }
    void SetTime(int32_t t) { m_nTime = t; }
    int GetYear();
    int GetMonth();
    int GetDay();
    // False, with the time value -1, when a 32-bit time value cannot hold st.
    bool FromSystemTime(const SYSTEMTIME* st);
    bool ToSystemTime(SYSTEMTIME* st);

private:
    bool Refresh();
    int32_t m_nTime;
    struct tm m_tm;
};
