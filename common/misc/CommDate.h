#pragma once

#include "CommRecord.h"
#include "Windows.h"

struct PmDateInfoItem;

// The repeat rule of a calendar entry.
struct CommRepeatInfo {
    // 0 no repeat, 1 daily, 2 weekly, 3 monthly by weekday, 4 monthly by date,
    // 5 yearly by weekday, 6 yearly by date.
    int32_t nKind;
    uint8_t bHasEndDate;     // the rule ends on stEndDate
    SYSTEMTIME stStartDate;  // all zero when not given
    SYSTEMTIME stEndDate;
    int32_t nInterval;       // every nInterval days, weeks, months or years
    int32_t nDay;            // daily: the rule's day; weekly: weekday mask; monthly by weekday: the weekday
    int32_t nDate;           // day of the month (monthly and yearly by date)
    int32_t nMonth;          // 1 to 12 (yearly by date)
    int32_t nWeek;           // weekly: 1; monthly by weekday: week of the month
};

// One calendar entry; times are local.
struct CommDateRecord {
    char szDescription[256];
    int32_t nAllDay;
    SYSTEMTIME stStartTime;
    SYSTEMTIME stEndTime;
    int32_t nAlarm;
    char szNote[8192];
    char szLocation[256];
    CommRepeatInfo Repeat;
    int32_t nPrivate;
    char szCategory[32];
    int32_t nAlarmSet;      // same value as nAlarm
    int32_t nAlarmAdvance;  // in nAlarmUnit units before the start
    int32_t nAlarmUnit;     // 1, 2 or 3
    int32_t nSource;        // the loader that made the record
    int32_t nStatus;        // the raw record's status word
    int32_t nRecordID;
    PmDateInfoItem* pInfoItem;
    int32_t nInfoItemSize;
};

class CommDateMgr : public CommRecordMgr<CommDateRecord> {
public:
    static const std::array<CommFieldInfo, 14> FieldInfoTable;

    static bool GetFieldInfo(int id, CommFieldInfo* info);
    // The field's display text; an id without text gives the empty text.
    static bool GetFieldText(const CommDateRecord* record, const CommFieldInfo* info, char* buf,
                             unsigned len);
};
