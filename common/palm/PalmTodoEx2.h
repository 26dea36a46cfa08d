// The Palm Desktop 6.x task store: the records of "Todolist.mdb", table "Main".
#pragma once

#include <cstdint>

#include "PalmCommEx2.h"
#include "PalmDateEx2.h"
#include "PmRepeat.h"

// One row of table Main. szDueDate holds the text form of nDueDate, and repeat is parsed from
// szRepeatInfo on load. szCategory is the text that PmTodoInfo copies as the task's category.
struct PmTodoEx2Record {
    int32_t nRecordID;
    int32_t nStatus;
    int32_t nPlacement;
    uint8_t bPrivate;
    int32_t nCategory;
    char szCategory[32];
    char szNote[8192];
    int32_t nDueDate;
    char szDueDate[32];
    char szDescription[256];
    uint8_t bCompleted;
    int32_t nPriority;
    uint8_t bRepeatOnCompleteDate;
    int32_t nCompleteDate;
    uint8_t bAlarmSet;
    int32_t nAlarmTime;
    int32_t nAlarmAdvance;
    int32_t nRepeatStartDate;
    char szRepeatInfo[256];
    PmRepeatInfo repeat;
};

class PmTodoEx2DataMgr : public PmEx2DataMgr<PmTodoEx2Record> {};

template <>
const PmEx2Schema& Ex2SchemaOf<PmTodoEx2Record>();

struct TodoEx2 : PmEx2RepeatKind<PmTodoEx2Record> {
    // Must equal the number of entries in kColumns, because the array is declared with this size.
    static constexpr int kColumnCount = 17;
    static const PmEx2Schema kSchema;
};

// Load and LoadByUser return false when the database cannot be opened or its rows cannot be read.
class PmTodoEx2Util : public PmEx2StoreUtil<PmTodoEx2Record, PmTodoEx2DataMgr, 4096> {
public:
    bool LoadByUser(int32_t userID);
    bool Load(const char* path);
    bool Save();
    // As the calendar's, with the keys Due Date and Description.
    bool UpdateRecord(PmTodoEx2Record* record, const PmTodoEx2Record* loaded = nullptr);

    // Fills the data manager through one callback per row.
    bool LoadRows();
    // Writes repeat back into szRepeatInfo, bounded by that buffer's size.
    bool BuildRepeatText(PmTodoEx2Record* record);
    bool ParseRepeatText(PmTodoEx2Record* record);
};
