#pragma once

#include <cstdint>

#include "PalmComm.h"
#include "PalmDatEx.h"
#include "PalmDatLayout.h"

// One memo of a 4.1.2+ "memopad.dat": one member per schema position, then the
// category name.
struct PmMemoExRecord {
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
    char szMemo[65535];       // 13
    char szCategoryText[33];  // not on file
};

// The records of one file in file order, deleted ones included.
class PmMemoExDataMgr : public PmRecListOf<PmMemoExRecord> {
public:
    PmMemoExDataMgr();
};

bool CopyRecord(const PmMemoExRecord* src, PmMemoExRecord* dst);
void FreeRecordBlobs(PmMemoExRecord* rec);

// Reads a user's 4.1.2+ "memopad.dat" into memory and writes it back.
class PmMemoExUtil : public PmExStoreOf<PmMemoExRecord, PmMemoExDataMgr> {
public:
    PmMemoExUtil();
};
