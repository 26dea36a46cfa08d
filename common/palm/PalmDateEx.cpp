/*
 * Describes the 4.1.2+ calendar record to the shared ".dat" code. A 27-entry table maps each
 * schema position to a PmDateExRecord member, and the layout fills the category name into
 * szCategoryText after the category ID at position 5. No records are hidden. kInfo brings together
 * the table, the default types, the store's messages and a factory for its record list for
 * PmDateExUtil.
 */
#include "PalmDateEx.h"

namespace {

#define R PmDateExRecord
const PmFieldLayout kFields[] = {
    PM_EX_HEAD_FIELDS(R),  // 0 to 10
    PM_FIELD_TEXT(R, szField11),
    PM_FIELD_TEXT(R, szField12),                PM_FIELD_INT(R, nStartTime, PM_TAG_DATE),
    PM_FIELD_INT(R, nEndTime, PM_TAG_DATE),     PM_FIELD_TEXT(R, szDescription),
    PM_FIELD_INT(R, nField16, PM_TAG_INT),      PM_FIELD_TEXT(R, szNote),
    PM_FIELD_INT(R, nAllDayEvent, PM_TAG_BOOL), PM_FIELD_INT(R, nAlarm, PM_TAG_BOOL),
    PM_FIELD_INT(R, nAlarmAdvance, PM_TAG_INT), PM_FIELD_INT(R, nAlarmUnit, PM_TAG_INT),
    PM_FIELD_REPEAT(R, repeat),                 PM_FIELD_TEXT(R, szLocation),
    PM_FIELD_INT(R, nField24, PM_TAG_INT),      PM_FIELD_TEXT(R, szField25),
    PM_FIELD_TEXT(R, szField26),
};
// Ties the table's size to the count of 27 given in kLayout.
static_assert(sizeof kFields / sizeof kFields[0] == 27, "one entry per calendar schema position");

// Position 5 is nCategoryID; the name found for it goes to szCategoryText, which is not stored on
// file.
const PmRecordLayout kLayout = {kFields, 27, sizeof(R), 5, offsetof(R, szCategoryText),
                                sizeof(((R*)nullptr)->szCategoryText), nullptr};
#undef R

// One type per schema position, in the same order as kFields.
const uint16_t kTypes[27] = {1, 1, 1, 1, 1, 1, 6, 64, 65, 66, 67, 5, 5, 3, 3, 5, 1, 5, 6, 6, 1, 1, 8, 5, 1, 5, 5};

// Gives the store a new record list bound to this layout.
PmDatRecList* NewRecords() { return new PmDateExDataMgr; }

const PmExKindInfo kInfo = {
    __FILE__, "Calendar", "datebook/", "datebook.dat", 0x44420200, 43, 54, kTypes, &kLayout,
    false,  // no "Reserved 1 Field: %s"
    false,  // no line of its own for a category file name that cannot be read
    true,   // success line of Load
    "Load Palm Desktop %s failed: %s",
    nullptr,
    NewRecords,
};

}  // namespace

PmDateExDataMgr::PmDateExDataMgr() : PmRecListOf(&kLayout) {}

// Blob fields get their own buffers in dst; on failure dst owns none.
bool CopyRecord(const PmDateExRecord* src, PmDateExRecord* dst) { return PmCopyRecord(kLayout, src, dst); }

void FreeRecordBlobs(PmDateExRecord* rec) { PmFreeRecordBlobs(kLayout, rec); }

PmDateExUtil::PmDateExUtil() : PmExRepeatStoreOf(&kInfo) {}
