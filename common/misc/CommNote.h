#pragma once

#include "CommRecord.h"

struct PmMemoInfoItem;

// One memo; dates are OLE automation dates.
struct CommNoteRecord {
    int32_t nColor;  // 0xRRGGBB
    int32_t nPrivate;
    char szSubject[256];  // the memo's first line
    char szNote[20480];   // the whole memo
    char szCategory[256];
    double dtCreationTime;
    double dtLastModTime;
    int32_t nSource;  // the loader that made the record
    int32_t nStatus;  // the raw record's status word
    int32_t nRecordID;
    char szRecordID[32];
    PmMemoInfoItem* pInfoItem;
    int32_t nInfoItemSize;
};

class CommNoteMgr : public CommRecordMgr<CommNoteRecord> {
public:
    static const std::array<CommFieldInfo, 11> FieldInfoTable;

    CommNoteMgr() = default;
    virtual ~CommNoteMgr() = default;

    static bool GetFieldInfo(int id, CommFieldInfo* info);
    // The field's display text; an id without text gives the empty text.
    static bool GetFieldText(const CommNoteRecord* record, const CommFieldInfo* info, char* buf,
                             unsigned len);
};
