#include "PalmTodo.h"

#include "CxDebugUtil.h"

namespace {

using R = PmTodoRecord;

const PmFieldLayout kTodoFields[] = {
    PM_FIELD_INT(R, nRecordID, PM_TAG_INT),  PM_FIELD_INT(R, nStatus, PM_TAG_INT),
    PM_FIELD_INT(R, nPlacement, PM_TAG_INT), PM_FIELD_TEXT(R, szDescription),
    PM_FIELD_INT(R, nDueDate, PM_TAG_DATE),  PM_FIELD_INT(R, nCompleted, PM_TAG_BOOL),
    PM_FIELD_INT(R, nPriority, PM_TAG_INT),  PM_FIELD_INT(R, nPrivate, PM_TAG_BOOL),
    PM_FIELD_INT(R, nInteger8, PM_TAG_INT),  PM_FIELD_TEXT(R, szNote),
};

// The deleted flags 0x04 and 0x80 hide a task; a status of 0x02 alone keeps it listed.
bool TodoHidden(const void* rec) { return (static_cast<const R*>(rec)->nStatus & 0x84) != 0; }

// The count 10 must match the entries of kTodoFields.
const PmRecordLayout kTodoLayout = {kTodoFields, 10, sizeof(R), -1, 0, 0, TodoHidden};

const PmClassicKind kTodoKind = {PmTodoUtil::VERSION_TAG, 255, "todo/", "todo.dat", &kTodoLayout};

PmDatSchema TodoDefaults() {
    PmDatSchema s;
    s.Set(44, 0, 1, 2, {1, 1, 1, 5, 3, 6, 1, 6, 1, 5});
    return s;
}

}  // namespace

PmTodoDataMgr::PmTodoDataMgr() : PmRecListOf<PmTodoRecord>(&kTodoLayout) {}

PmTodoUtil::PmTodoUtil() : PmClassicUtilOf(kTodoKind, TodoDefaults()) {}

PmTodoUtil::~PmTodoUtil() = default;

bool PmTodoUtil::Load(const char* path) {
    // A null path is logged as empty text, because printf-style %s needs a non-null string.
    CX_LOG(2, "Loading Palm Desktop todo list: %s", path ? path : "");
    if (LoadFile(path)) return true;
    CX_LOG(0, "Load Palm Desktop todo list failed: %s", path ? path : "");
    return false;
}

bool PmTodoUtil::SaveRecord(const PmTodoRecord* record) { return SaveRecordAt(record, nullptr); }
