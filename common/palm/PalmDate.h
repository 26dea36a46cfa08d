#pragma once

#include <cstdint>

#include "PalmClassic.h"

// A calendar entry of the classic "datebook.dat"; the field id is the schema position.
struct PmDateRecord {
    int32_t nRecordID;      // 0
    int32_t nStatus;        // 1
    int32_t nPlacement;     // 2
    int32_t nStartTime;     // 3: time_t, local time
    int32_t nEndTime;       // 4: time_t
    char szDescription[512];// 5
    int32_t nInteger6;      // 6
    char szNote[512];       // 7
    int32_t nUntimed;       // 8
    int32_t nPrivate;       // 9
    int32_t nInteger10;     // 10
    int32_t nAlarmSet;      // 11
    int32_t nAlarmAdvance;  // 12
    int32_t nAlarmUnit;     // 13
    PmRepeatInfo repeat;    // 14
};

// Entries whose start or end time is -1 stay in the file but are not listed.
class PmDateDataMgr : public PmRecListOf<PmDateRecord> {
public:
    PmDateDataMgr();
};

class PmDateUtil : public PmClassicUtilOf<PmDateDataMgr> {
public:
    enum : int32_t { VERSION_TAG = 0x44420100 };

    PmDateUtil();
    ~PmDateUtil() override;

    bool Load(const char* path) override;
    virtual bool SaveRecord(const PmDateRecord* record);
    // The repeat field at the current position; exception dates are kept beside the
    // record in the data manager.
    virtual bool LoadRepeat(PmDateRecord* record);
    virtual bool SaveRepeat(const PmDateRecord* record);


};
