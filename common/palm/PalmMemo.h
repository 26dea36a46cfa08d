#pragma once

#include <cstdint>

#include "PalmClassic.h"

// A memo of the classic "memopad.dat"; the field id is the schema position.
struct PmMemoRecord {
    int32_t nRecordID;   // 0
    int32_t nStatus;     // 1: 0x04 or 0x80 deleted, 0x02 changed
    int32_t nPlacement;  // 2
    char szMemo[65536];  // 3
    int32_t nPrivate;    // 4
    int32_t nInteger5;   // 5
};

// Deleted memos stay in the file but are not listed.
class PmMemoDataMgr : public PmRecListOf<PmMemoRecord> {
public:
    PmMemoDataMgr();
};

class PmMemoUtil : public PmClassicUtilOf<PmMemoDataMgr> {
public:
    enum : int32_t { VERSION_TAG = 0x4D500100 };

    PmMemoUtil();
    ~PmMemoUtil() override;

    bool LoadByUser(int userID) override;
    bool Load(const char* path) override;
    virtual bool SaveRecord(const PmMemoRecord* record);


};
