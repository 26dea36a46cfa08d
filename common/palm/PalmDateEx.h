#pragma once

#include <cstdint>

#include "PalmComm.h"
#include "PalmDatEx.h"
#include "PalmDatLayout.h"
#include "PmRepeat.h"

// One calendar entry of a 4.1.2+ "datebook.dat": one member per schema position, then
// the category name.
struct PmDateExRecord {
    int32_t nRecordID;        // 0
    int32_t nField1;          // 1
    int32_t nRecordStatus;    // 2: 0x4 or 0x80 deleted, 0x2 changed
    int32_t nField3;          // 3
    int32_t nPlacement;       // 4
    int32_t nCategoryID;      // 5
    int32_t nPrivate;         // 6
    PmBlob blobs[4];          // 7 to 10
    char szField11[32];       // 11
    char szField12[32];       // 12
    int32_t nStartTime;       // 13, time_t
    int32_t nEndTime;         // 14, time_t
    char szDescription[256];  // 15
    int32_t nField16;         // 16
    char szNote[8192];        // 17
    int32_t nAllDayEvent;     // 18
    int32_t nAlarm;           // 19
    int32_t nAlarmAdvance;    // 20
    int32_t nAlarmUnit;       // 21
    PmRepeatInfo repeat;      // 22
    char szLocation[256];     // 23
    int32_t nField24;         // 24
    char szField25[32];       // 25
    char szField26[32];       // 26
    char szCategoryText[32];  // not on file
};

// The records of one file in file order, deleted ones included.
class PmDateExDataMgr : public PmRecListOf<PmDateExRecord> {
public:
    PmDateExDataMgr();
};

bool CopyRecord(const PmDateExRecord* src, PmDateExRecord* dst);
void FreeRecordBlobs(PmDateExRecord* rec);

// Reads a user's 4.1.2+ "datebook.dat" into memory and writes it back.
class PmDateExUtil : public PmExRepeatStoreOf<PmDateExRecord, PmDateExDataMgr> {
public:
    PmDateExUtil();
};
