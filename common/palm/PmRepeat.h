#pragma once

#include <cstdint>

// The repeat rule of a calendar entry (all families) and of a 4.1.2+ or 6.x task.
// Kinds: 0 none, 1 daily, 2 weekly, 3 monthly by weekday, 4 monthly by date,
// 5 yearly by date, 6 yearly by day.
struct PmRepeatInfo {
    int32_t nRepeatKind;
    int32_t nInterval;
    int32_t nEndDate;     // time_t; 0x749DCEFF style "no end" values come from the stores
    int32_t nReserved;
    int32_t nDayIndex;
    uint8_t byDaysMask;   // Sunday 0x01 ... Saturday 0x40
    int32_t nWeekIndex;
    int32_t nMonthIndex;  // 0 = January
    int32_t nDayNumber;
};
