#pragma once

#include <cstdint>

#include "PalmClassic.h"

// A task of the classic "todo.dat"; the field id is the schema position.
struct PmTodoRecord {
    int32_t nRecordID;         // 0
    int32_t nStatus;           // 1: 0x04 or 0x80 deleted, 0x02 changed
    int32_t nPlacement;        // 2
    char szDescription[8192];  // 3
    int32_t nDueDate;          // 4: time_t
    int32_t nCompleted;        // 5
    int32_t nPriority;         // 6
    int32_t nPrivate;          // 7
    int32_t nInteger8;         // 8
    char szNote[8192];         // 9
};

// Deleted tasks stay in the file but are not listed.
class PmTodoDataMgr : public PmRecListOf<PmTodoRecord> {
public:
    PmTodoDataMgr();
};

class PmTodoUtil : public PmClassicUtilOf<PmTodoDataMgr> {
public:
    enum : int32_t { VERSION_TAG = 0x54440100 };

    PmTodoUtil();
    ~PmTodoUtil() override;

    bool Load(const char* path) override;
    virtual bool SaveRecord(const PmTodoRecord* record);


};
