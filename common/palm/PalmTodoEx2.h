// The Palm Desktop 6.x task store: the records of "Todolist.mdb", table "Main".
#pragma once

#include <cstdint>

#include "PalmCommEx2.h"
#include "PalmDateEx2.h"
#include "PmRepeat.h"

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

namespace TodoEx2 {
constexpr int kColumnCount = 17;
const char* GetColumnName(int id);
bool GetAllColumns(int* ids, int* count);
bool FieldToVariant(const PmTodoEx2Record* record, int id, VARIANT* out);
bool VariantToField(const VARIANT* value, int id, PmTodoEx2Record* record);
bool RecordsEqual(const PmTodoEx2Record* a, const PmTodoEx2Record* b);
bool GetChangedColumns(const PmTodoEx2Record* edited, const PmTodoEx2Record* stored, int* ids, int* count);
int32_t ReadRepeatNumber(const char* text);
bool ReadWeekdayMask(const char* text, uint8_t* mask);
extern const PmEx2Schema kSchema;
}  // namespace TodoEx2

class PmTodoEx2Util : public PmDBEx2Util {
public:
    PmTodoEx2Util();
    ~PmTodoEx2Util() override;

    bool LoadByUser(int32_t userID);
    bool Load(const char* path);
    bool Save();
    // As the calendar's: the stored row found by Record ID gets the changed columns.
    bool UpdateRecord(PmTodoEx2Record* record);
    PmTodoEx2DataMgr* GetDataMgr() { return m_pDataMgr; }

    bool SelectByKeys(const char* const* names, const VARIANT* values, int count, PmTodoEx2Record* out);
    bool LoadRows();
    bool RowToRecord(PmTodoEx2Record* record, const VARIANT* values, int count);
    bool WriteRecord(const PmTodoEx2Record* record, const int* ids, int count);
    bool BuildRepeatText(PmTodoEx2Record* record);
    bool ParseRepeatText(PmTodoEx2Record* record);
    bool FillCategoryName(PmTodoEx2Record* record);
    bool MapCategoryName(PmTodoEx2Record* record);

private:
    PmTodoEx2DataMgr* m_pDataMgr;
};
