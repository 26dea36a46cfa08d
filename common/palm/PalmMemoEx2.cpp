/*
 * Describes the 6.x memo table as six columns mapped onto PmMemoEx2Record, and runs the generic
 * Ex2 store with it. kSchema ties together the columns, their names and the two key columns;
 * Ex2SchemaOf hands that schema to the templates. Load opens the memo database, and LoadRows turns
 * each row into a record through RowToRecord, then fills in its category name. Before a record is
 * written, WriteRecord resolves its category name to a category.
 */
#include "PalmMemoEx2.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "CxDebugUtil.h"
#include "PalmAddrEx2.h"

namespace {

using R = PmMemoEx2Record;

// Offset and size come from the record member, so each column's size follows PmMemoEx2Record; the
// last three values are the same for every column.
#define COL(name, kind, field, cmp) \
    { name, kind, static_cast<uint32_t>(offsetof(R, field)), static_cast<uint32_t>(sizeof(R::field)), cmp, true, 0, 0 }

// The order fixes the column indices used elsewhere: index 4 is Category (read in RowToRecord),
// and indices 0 and 5 are the keys in kKeys. Placement is the only column given false as its
// fourth value.
constexpr PmEx2Column kColumns[MemoEx2::kColumnCount] = {
    COL("Record ID", PM_EX2_INT, nRecordID, true),      COL("Status", PM_EX2_INT, nStatus, true),
    COL("Placement", PM_EX2_INT, nPlacement, false),    COL("Private", PM_EX2_FLAG, bPrivate, true),
    COL("Category", PM_EX2_NUMTEXT, nCategory, true),   COL("Note", PM_EX2_TEXT, szNote, true),
};
#undef COL

constexpr PmEx2ColumnNames<MemoEx2::kColumnCount> kNames(kColumns);

}  // namespace

// These are indices into kColumns; the count 2 given in kSchema must match this array.
constexpr int kKeys[] = {0, 5};  // Record ID, Note

const PmEx2Schema MemoEx2::kSchema = {kColumns, MemoEx2::kColumnCount, kNames.list, kKeys, 2};

template <>
const PmEx2Schema& Ex2SchemaOf<PmMemoEx2Record>() {
    return MemoEx2::kSchema;
}

bool PmMemoEx2Util::LoadByUser(int32_t userID) {
    CX_LOG(2, "Start loading Palm Desktop Memos by user ID: %d", userID);
    char path[260];
    // When no path is found, this returns false without a log line of its own.
    if (!GetEx2DatabasePath(userID, "MemoPad", "MemoPad.mdb", path, sizeof path)) return false;
    CX_LOG(2, "Get user file successfully, try loading file:%s", path);
    return Load(path);
}

bool PmMemoEx2Util::Load(const char* path) {
    if (!path || !*path) {
        CX_LOG(0, "Invalid Palm Desktop Notes database name.");
        return false;
    }
    CX_LOG(2, "Loading Palm Desktop Notes: %s", path);
    if (!Open(PM_DB_MEMO, path)) {
        CX_LOG(0, "Open Palm Desktop Memos database failed: %s", path);
        return false;
    }
    bool ok = LoadRows();
    if (ok)
        CX_LOG(2, "Palm Desktop Memos records information is loaded successfully.");
    else
        CX_LOG(0, "Failed to load Palm Desktop Memos records information.");
    return ok;
}

bool PmMemoEx2Util::Save() { return true; }

bool PmMemoEx2Util::LoadRows() {
    // Each row is converted first, then its category name is filled. Until a category with the
    // row's ID is found, the name stays as the column's text.
    return LoadRowsWith([&](PmMemoEx2Record* record, const VARIANT* row, int count) {
        RowToRecord(record, row, count);
        FillCategoryName(record);
    });
}

bool PmMemoEx2Util::RowToRecord(PmMemoEx2Record* record, const VARIANT* values, int count) {
    // Any column count other than 6 leaves the record untouched and fails.
    if (!record || !values || count != MemoEx2::kColumnCount) return false;
    PmEx2StoreUtil::RowToRecord(record, values, count);
    // The Category column normally holds text: its digits are the ID, the text
    // itself stands as the name until a category with that ID is found.
    if (values[4].vt == VT_BSTR) GetVariantText(&values[4], record->szCategory, sizeof record->szCategory);
    return true;
}

bool PmMemoEx2Util::WriteRecord(PmMemoEx2Record* record, const int* ids, int count) {
    // A null or empty ID list fails before the category lookup, and a name that no category has
    // stops the write.
    if (!record || !ids || count <= 0) return false;
    if (!MapCategoryName(record)) return false;
    return PmEx2StoreUtil::WriteRecord(record, ids, count);
}

bool PmMemoEx2Util::UpdateRecord(PmMemoEx2Record* record, const PmMemoEx2Record* loaded) {
    if (!record) return false;
    // A changed category name is resolved before the comparison: a name the table
    // does not hold stops the write.
    return UpdateRecordWith(record, loaded, true, [](void*, const void*) { return true; });
}
