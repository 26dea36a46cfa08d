#include "PalmMemoEx.h"

namespace {

#define R PmMemoExRecord
const PmFieldLayout kFields[] = {
    PM_EX_HEAD_FIELDS(R),  // 0 to 10
    PM_FIELD_TEXT(R, szField11),
    PM_FIELD_TEXT(R, szField12),                PM_FIELD_TEXT(R, szMemo),
};
static_assert(sizeof kFields / sizeof kFields[0] == 14, "one entry per memo schema position");

const PmRecordLayout kLayout = {kFields, 14, sizeof(R), 5, offsetof(R, szCategoryText),
                                sizeof(((R*)nullptr)->szCategoryText), nullptr};
#undef R

const uint16_t kTypes[14] = {1, 1, 1, 1, 1, 1, 6, 64, 65, 66, 67, 5, 5, 5};

PmDatRecList* NewRecords() { return new PmMemoExDataMgr; }

const PmExKindInfo kInfo = {
    __FILE__, "Memos", "memopad/", "memopad.dat", 0x4D500200, 43, 64, kTypes, &kLayout,
    true,   // "Reserved 1 Field: %s"
    false,  // no line of its own for a category file name that cannot be read
    false,  // a successful load writes no closing line
    "Load Palm Desktop %s failed: %s",
    "Invalid Palm Desktop Notes database file name.",
    NewRecords,
};

}  // namespace

PmMemoExDataMgr::PmMemoExDataMgr() : PmRecListOf(&kLayout) {}

bool CopyRecord(const PmMemoExRecord* src, PmMemoExRecord* dst) { return PmCopyRecord(kLayout, src, dst); }

void FreeRecordBlobs(PmMemoExRecord* rec) { PmFreeRecordBlobs(kLayout, rec); }

PmMemoExUtil::PmMemoExUtil() : PmExStoreOf(&kInfo) {}
