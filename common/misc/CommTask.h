#pragma once

#include "CommRecord.h"

struct PmTodoInfoItem;

// One task.
struct CommTaskRecord {
    char szSubject[256];  // the task's description
    char szNote[8192];
    char szCategory[256];
    int32_t nPriority;  // 1 high, 2 low, 0 normal
    uint8_t bCompleted;
    int32_t nDueDate;  // time_t; see CommIsNoDate
    uint8_t bAlarm;
    uint8_t bPrivate;
    uint8_t bAlarmSet;      // same value as bAlarm
    int32_t nPrivateCode;   // 2 when bPrivate is set, otherwise 0
    int32_t nSource;        // the loader that made the record
    int32_t nStatus;        // the raw record's status word
    int32_t nRecordID;
    PmTodoInfoItem* pInfoItem;
    int32_t nInfoItemSize;
};

class CommTaskMgr : public CommRecordMgr<CommTaskRecord> {
public:
    static const std::array<CommFieldInfo, 8> FieldInfoTable;

    CommTaskMgr() = default;
    virtual ~CommTaskMgr() = default;

    static bool GetFieldInfo(int id, CommFieldInfo* info);
    // The field's display text; an id without text gives the empty text.
    static bool GetFieldText(const CommTaskRecord* record, const CommFieldInfo* info, char* buf,
                             unsigned len);
};
