#include "PalmTodoEx2.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "CxDebugUtil.h"
#include "PalmAddrEx2.h"

namespace {

using R = PmTodoEx2Record;

#define COL(name, kind, field, cmp) \
    { name, kind, static_cast<uint32_t>(offsetof(R, field)), static_cast<uint32_t>(sizeof(R::field)), cmp, true, 0, 0 }

const PmEx2Column kColumns[TodoEx2::kColumnCount] = {
    COL("Record ID", PM_EX2_INT, nRecordID, true),
    COL("Status", PM_EX2_INT, nStatus, true),
    COL("Placement", PM_EX2_INT, nPlacement, false),
    COL("Private", PM_EX2_FLAG, bPrivate, true),
    COL("Category", PM_EX2_NUMTEXT, nCategory, true),
    COL("Note", PM_EX2_TEXT, szNote, true),
    COL("Description", PM_EX2_TEXT, szDescription, true),
    {"Due Date", PM_EX2_NUMTEXT, static_cast<uint32_t>(offsetof(R, nDueDate)), 0, true, true,
     static_cast<uint32_t>(offsetof(R, szDueDate)), static_cast<uint32_t>(sizeof(R::szDueDate))},
    COL("Completed", PM_EX2_FLAG, bCompleted, true),
    COL("Priority", PM_EX2_INT, nPriority, true),
    COL("Repeat On Complete Date", PM_EX2_FLAG, bRepeatOnCompleteDate, true),
    COL("Complete Date", PM_EX2_NUMTEXT, nCompleteDate, true),
    COL("Alarm Set", PM_EX2_FLAG, bAlarmSet, true),
    COL("Alarm Time", PM_EX2_NUMTEXT, nAlarmTime, false),
    COL("Alarm Advance", PM_EX2_INT, nAlarmAdvance, true),
    COL("Repeat Start Date", PM_EX2_NUMTEXT, nRepeatStartDate, true),
    COL("Repeat Info", PM_EX2_TEXT, szRepeatInfo, true),
};
#undef COL

const char* const kNames[TodoEx2::kColumnCount] = {
    "Record ID",     "Status",     "Placement",     "Private",           "Category",
    "Note",          "Description", "Due Date",     "Completed",         "Priority",
    "Repeat On Complete Date", "Complete Date", "Alarm Set", "Alarm Time", "Alarm Advance",
    "Repeat Start Date", "Repeat Info"};

bool EqualRecords(const void* a, const void* b) { return PmEx2::RecordsEqual(TodoEx2::kSchema, a, b); }
bool Changed(const void* e, const void* s, int* ids, int* count) {
    return PmEx2::ChangedColumns(TodoEx2::kSchema, e, s, ids, count);
}

}  // namespace

namespace TodoEx2 {

const PmEx2Schema kSchema = {kColumns, kColumnCount, kNames};

const char* GetColumnName(int id) { return PmEx2::ColumnName(kSchema, id); }
bool GetAllColumns(int* ids, int* count) { return PmEx2::AllColumns(kSchema, ids, count); }
bool FieldToVariant(const PmTodoEx2Record* record, int id, VARIANT* out) {
    return PmEx2::FieldToVariant(kSchema, record, id, out);
}
bool VariantToField(const VARIANT* value, int id, PmTodoEx2Record* record) {
    return PmEx2::VariantToField(kSchema, value, id, record);
}
bool RecordsEqual(const PmTodoEx2Record* a, const PmTodoEx2Record* b) { return EqualRecords(a, b); }
bool GetChangedColumns(const PmTodoEx2Record* edited, const PmTodoEx2Record* stored, int* ids, int* count) {
    return Changed(edited, stored, ids, count);
}
int32_t ReadRepeatNumber(const char* text) { return Ex2Repeat::ReadRepeatNumber(text); }
bool ReadWeekdayMask(const char* text, uint8_t* mask) { return Ex2Repeat::ReadWeekdayMask(text, mask); }

}  // namespace TodoEx2

PmTodoEx2Util::PmTodoEx2Util() : m_pDataMgr(new PmTodoEx2DataMgr) {}

PmTodoEx2Util::~PmTodoEx2Util() { delete m_pDataMgr; }

bool PmTodoEx2Util::LoadByUser(int32_t userID) {
    CX_LOG(2, "Start loading Palm Desktop Tasks by user ID: %d", userID);
    char path[260];
    if (!GetEx2DatabasePath(userID, "todo", "Todolist.mdb", path, sizeof path)) return false;
    CX_LOG(2, "Get user file successfully, try loading file:%s", path);
    return Load(path);
}

bool PmTodoEx2Util::Load(const char* path) {
    if (!path || !*path) {
        CX_LOG(0, "Invalid Palm Desktop Task database file name.");
        return false;
    }
    CX_LOG(2, "Loading Palm Desktop Tasks: %s", path);
    if (!Open(PM_DB_TODO, path)) {
        CX_LOG(0, "Open Palm Desktop Tasks database failed: %s", path);
        return false;
    }
    bool ok = LoadRows();
    if (ok)
        CX_LOG(2, "Palm Desktop Tasks records information is loaded successfully.");
    else
        CX_LOG(0, "Failed to load Palm Desktop Tasks records information.");
    return ok;
}

bool PmTodoEx2Util::Save() {
    CX_LOG(0, "Not implemented yet, should not be called here.");
    return true;
}

bool PmTodoEx2Util::LoadRows() {
    if (!m_pDataMgr) return false;
    return WalkRows(TodoEx2::kSchema, [&](VARIANT* row, int count) {
        PmTodoEx2Record record;
        std::memset(&record, 0, sizeof record);
        RowToRecord(&record, row, count);
        ParseRepeatText(&record);
        FillCategoryName(&record);
        m_pDataMgr->AddRecord(&record);
    });
}

bool PmTodoEx2Util::RowToRecord(PmTodoEx2Record* record, const VARIANT* values, int count) {
    return PmEx2::RowToRecord(TodoEx2::kSchema, record, values, count);
}

bool PmTodoEx2Util::ParseRepeatText(PmTodoEx2Record* record) {
    if (!record) return false;
    Ex2Repeat::Parse(record->szRepeatInfo, false, 0, &record->repeat);
    return true;
}

bool PmTodoEx2Util::BuildRepeatText(PmTodoEx2Record* record) {
    if (!record) return false;
    Ex2Repeat::Build(record->repeat, false, 0, record->szRepeatInfo, sizeof record->szRepeatInfo);
    return true;
}

bool PmTodoEx2Util::FillCategoryName(PmTodoEx2Record* record) { return Ex2FillCategoryName(m_pCatMgr, record); }
bool PmTodoEx2Util::MapCategoryName(PmTodoEx2Record* record) { return Ex2MapCategoryName(m_pCatMgr, record); }

bool PmTodoEx2Util::SelectByKeys(const char* const* names, const VARIANT* values, int count, PmTodoEx2Record* out) {
    if (out) std::memset(out, 0, sizeof *out);
    return SelectByKeysInto(TodoEx2::kSchema, names, values, count, out, 4096);
}

bool PmTodoEx2Util::WriteRecord(const PmTodoEx2Record* record, const int* ids, int count) {
    return WriteColumns(TodoEx2::kSchema, record, ids, count);
}

bool PmTodoEx2Util::UpdateRecord(PmTodoEx2Record* record) {
    if (!record) return false;
    std::snprintf(record->szDueDate, sizeof record->szDueDate, "%d", record->nDueDate);
    if (!MapCategoryName(record)) return false;
    return UpdateWith(TodoEx2::kSchema, record, sizeof *record, EqualRecords, Changed, [&](void*, const void* stored) {
        const auto* row = static_cast<const PmTodoEx2Record*>(stored);
        Ex2Repeat::ChooseText(record->szRepeatInfo, sizeof record->szRepeatInfo, record->repeat,
                              row ? row->szRepeatInfo : nullptr, false, 0);
        return true;
    });
}
