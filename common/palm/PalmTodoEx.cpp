#include "PalmTodoEx.h"

namespace {

#define R PmTodoExRecord
const PmFieldLayout kFields[] = {
    PM_EX_HEAD_FIELDS(R),  // 0 to 10
    PM_FIELD_TEXT(R, szField11),
    PM_FIELD_TEXT(R, szField12),                PM_FIELD_TEXT(R, szDescription),
    PM_FIELD_INT(R, nDueDate, PM_TAG_DATE),     PM_FIELD_INT(R, nCompleted, PM_TAG_BOOL),
    PM_FIELD_INT(R, nPriority, PM_TAG_INT),     PM_FIELD_TEXT(R, szNote),
    PM_FIELD_INT(R, nRepeatOnCompleteDate, PM_TAG_BOOL), PM_FIELD_INT(R, nCompleteDate, PM_TAG_DATE),
    PM_FIELD_INT(R, nAlarmSet, PM_TAG_BOOL),
    // the file holds Alarm Time (21) before Alarm Advance (22); the record the other way
    PM_FIELD_INT(R, nAlarmTime, PM_TAG_DATE),   PM_FIELD_INT(R, nAlarmAdvance, PM_TAG_INT),
    PM_FIELD_INT(R, nRepeatStartDate, PM_TAG_DATE), PM_FIELD_REPEAT(R, repeat),
};
static_assert(sizeof kFields / sizeof kFields[0] == 25, "one entry per task schema position");

const PmRecordLayout kLayout = {kFields, 25, sizeof(R), 5, offsetof(R, szCategoryText),
                                sizeof(((R*)nullptr)->szCategoryText), nullptr};
#undef R

const uint16_t kTypes[25] = {1, 1, 1, 1, 1, 1, 6, 64, 65, 66, 67, 5, 5, 5, 3, 6, 1, 5, 6, 3, 6, 3, 1, 3, 8};

PmDatRecList* NewRecords() { return new PmTodoExDataMgr; }

const PmExKindInfo kInfo = {
    __FILE__, "Tasks", "todo/", "todo.dat", 0x54440200, 43, 44, kTypes, &kLayout,
    true,   // "Reserved 1 Field: %s"
    false,  // no line of its own for a category file name that cannot be read
    true,   // success line of Load
    "Load Palm Desktop %s failed: %s",
    nullptr,
    NewRecords,
};

}  // namespace

PmTodoExDataMgr::PmTodoExDataMgr() : PmRecListOf(&kLayout) {}

bool CopyRecord(const PmTodoExRecord* src, PmTodoExRecord* dst) { return PmCopyRecord(kLayout, src, dst); }

void FreeRecordBlobs(PmTodoExRecord* rec) { PmFreeRecordBlobs(kLayout, rec); }

PmTodoExUtil::PmTodoExUtil() : PmExRepeatStoreOf(&kInfo) {}
