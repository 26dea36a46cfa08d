#include "PalmTodoEx2.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "CxDebugUtil.h"
#include "PalmAddrEx2.h"

namespace {

using R = PmTodoEx2Record;

// The offset and size of the data come from the named member. The last two slots stay 0 for every
// COL entry; only the Due Date entry below fills them.
#define COL(name, kind, field, cmp) \
    { name, kind, static_cast<uint32_t>(offsetof(R, field)), static_cast<uint32_t>(sizeof(R::field)), cmp, true, 0, 0 }

constexpr PmEx2Column kColumns[TodoEx2::kColumnCount] = {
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

// Built at compile time from kColumns; its list becomes the names of kSchema.
constexpr PmEx2ColumnNames<TodoEx2::kColumnCount> kNames(kColumns);

}  // namespace

// These are indices into kColumns, so reordering that table means changing them. The 3 passed to
// kSchema is their count.
constexpr int kKeys[] = {0, 7, 6};  // Record ID, Due Date, Description

const PmEx2Schema TodoEx2::kSchema = {kColumns, TodoEx2::kColumnCount, kNames.list, kKeys, 3};

// Lets generic store code reach the task schema through the record type alone.
template <>
const PmEx2Schema& Ex2SchemaOf<PmTodoEx2Record>() {
    return TodoEx2::kSchema;
}

bool PmTodoEx2Util::LoadByUser(int32_t userID) {
    CX_LOG(2, "Start loading Palm Desktop Tasks by user ID: %d", userID);
    char path[260];
    // On failure no load is tried. The path is limited to the 260-byte buffer.
    if (!GetEx2DatabasePath(userID, "todo", "Todolist.mdb", path, sizeof path)) return false;
    CX_LOG(2, "Get user file successfully, try loading file:%s", path);
    return Load(path);
}

bool PmTodoEx2Util::Load(const char* path) {
    // A null or empty path is refused before any open.
    if (!path || !*path) {
        CX_LOG(0, "Invalid Palm Desktop Task database file name.");
        return false;
    }
    CX_LOG(2, "Loading Palm Desktop Tasks: %s", path);
    if (!Open(PM_DB_TODO, path)) {
        CX_LOG(0, "Open Palm Desktop Tasks database failed: %s", path);
        return false;
    }
    // Its result is Load's result; a failed read is logged at level 0, a good one at level 2.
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
    // RowToRecord runs first so that ParseRepeatText works on the text just read from the row.
    // ParseRepeatText's result is ignored, so a rule that cannot be parsed only logs and the row
    // still loads.
    return LoadRowsWith([&](PmTodoEx2Record* record, const VARIANT* row, int count) {
        RowToRecord(record, row, count);
        ParseRepeatText(record);
        FillCategoryName(record);
    });
}

bool PmTodoEx2Util::ParseRepeatText(PmTodoEx2Record* record) {
    if (!record) return false;
    // The same false and 0 arguments are passed to Build and ChooseText, so parsing and building
    // agree.
    if (!Ex2Repeat::Parse(record->szRepeatInfo, false, 0, &record->repeat)) {
        CX_LOG(0, "Record %d: the end date of the repeat rule \"%s\" cannot be held; the rule is read without "
                  "it and its text is kept.", record->nRecordID, record->szRepeatInfo);
        return false;
    }
    return true;
}

bool PmTodoEx2Util::BuildRepeatText(PmTodoEx2Record* record) {
    if (!record) return false;
    Ex2Repeat::Build(record->repeat, false, 0, record->szRepeatInfo, sizeof record->szRepeatInfo);
    return true;
}

bool PmTodoEx2Util::UpdateRecord(PmTodoEx2Record* record, const PmTodoEx2Record* loaded) {
    if (!record) return false;
    // Rewrites the due-date text from its number before the row is written; a 32-bit int needs at
    // most 11 characters plus the terminator, well within the buffer.
    std::snprintf(record->szDueDate, sizeof record->szDueDate, "%d", record->nDueDate);
    return UpdateRecordWith(record, loaded, true, [&](void*, const void* stored) {
        const auto* row = static_cast<const PmTodoEx2Record*>(stored);
        // stored may be null, and then ChooseText gets no stored text to weigh against the
        // record's current rule.
        Ex2Repeat::ChooseText(record->szRepeatInfo, sizeof record->szRepeatInfo, record->repeat,
                              row ? row->szRepeatInfo : nullptr, false, 0);
        return true;
    });
}
