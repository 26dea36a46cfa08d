#pragma once

#include <cstdint>

#include "PalmComm.h"
#include "PalmDatEx.h"
#include "PalmDatLayout.h"
#include "PmRepeat.h"

// One task of a 4.1.2+ "todo.dat": one member per schema position (Alarm Advance, 22,
// before Alarm Time, 21), then the category name.
struct PmTodoExRecord {
    int32_t nRecordID;             // 0
    int32_t nField1;               // 1
    int32_t nRecordStatus;         // 2: 0x4 or 0x80 deleted, 0x2 changed
    int32_t nField3;               // 3
    int32_t nPlacement;            // 4
    int32_t nCategoryID;           // 5
    int32_t nPrivate;              // 6
    PmBlob blobs[4];               // 7 to 10
    char szField11[32];            // 11
    char szField12[32];            // 12
    char szDescription[256];       // 13
    int32_t nDueDate;              // 14, time_t
    int32_t nCompleted;            // 15
    int32_t nPriority;             // 16
    char szNote[8192];             // 17
    int32_t nRepeatOnCompleteDate; // 18
    int32_t nCompleteDate;         // 19, time_t
    int32_t nAlarmSet;             // 20
    int32_t nAlarmAdvance;         // 22
    int32_t nAlarmTime;            // 21, time_t
    int32_t nRepeatStartDate;      // 23, time_t
    PmRepeatInfo repeat;           // 24
    char szCategoryText[32];       // not on file
};

// The records of one file in file order, deleted ones included.
class PmTodoExDataMgr : public PmRecListOf<PmTodoExRecord> {
public:
    PmTodoExDataMgr();
};

bool CopyRecord(const PmTodoExRecord* src, PmTodoExRecord* dst);
void FreeRecordBlobs(PmTodoExRecord* rec);

// Reads a user's 4.1.2+ "todo.dat" into memory and writes it back.
class PmTodoExUtil : public PmExRepeatStoreOf<PmTodoExRecord, PmTodoExDataMgr> {
public:
    PmTodoExUtil();
};
