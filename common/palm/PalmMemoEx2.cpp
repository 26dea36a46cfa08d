#include "PalmMemoEx2.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "CxDebugUtil.h"
#include "PalmAddrEx2.h"

namespace {

using R = PmMemoEx2Record;

#define COL(name, kind, field, cmp) \
    { name, kind, static_cast<uint32_t>(offsetof(R, field)), static_cast<uint32_t>(sizeof(R::field)), cmp, true, 0, 0 }

const PmEx2Column kColumns[MemoEx2::kColumnCount] = {
    COL("Record ID", PM_EX2_INT, nRecordID, true),      COL("Status", PM_EX2_INT, nStatus, true),
    COL("Placement", PM_EX2_INT, nPlacement, false),    COL("Private", PM_EX2_FLAG, bPrivate, true),
    COL("Category", PM_EX2_NUMTEXT, nCategory, true),   COL("Note", PM_EX2_TEXT, szNote, true),
};
#undef COL

const char* const kNames[MemoEx2::kColumnCount] = {"Record ID", "Status", "Placement", "Private", "Category", "Note"};

bool EqualRecords(const void* a, const void* b) { return PmEx2::RecordsEqual(MemoEx2::kSchema, a, b); }
bool Changed(const void* e, const void* s, int* ids, int* count) {
    return PmEx2::ChangedColumns(MemoEx2::kSchema, e, s, ids, count);
}

}  // namespace

namespace MemoEx2 {

const PmEx2Schema kSchema = {kColumns, kColumnCount, kNames};

const char* GetColumnName(int id) { return PmEx2::ColumnName(kSchema, id); }
bool GetAllColumns(int* ids, int* count) { return PmEx2::AllColumns(kSchema, ids, count); }
bool FieldToVariant(const PmMemoEx2Record* record, int id, VARIANT* out) {
    return PmEx2::FieldToVariant(kSchema, record, id, out);
}
bool VariantToField(const VARIANT* value, int id, PmMemoEx2Record* record) {
    return PmEx2::VariantToField(kSchema, value, id, record);
}
bool RecordsEqual(const PmMemoEx2Record* a, const PmMemoEx2Record* b) { return EqualRecords(a, b); }
bool GetChangedColumns(const PmMemoEx2Record* edited, const PmMemoEx2Record* stored, int* ids, int* count) {
    return Changed(edited, stored, ids, count);
}

}  // namespace MemoEx2

PmMemoEx2Util::PmMemoEx2Util() : m_pDataMgr(new PmMemoEx2DataMgr) {}

PmMemoEx2Util::~PmMemoEx2Util() { delete m_pDataMgr; }

bool PmMemoEx2Util::LoadByUser(int32_t userID) {
    CX_LOG(2, "Start loading Palm Desktop Memos by user ID: %d", userID);
    char path[260];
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
    if (!m_pDataMgr) return false;
    return WalkRows(MemoEx2::kSchema, [&](VARIANT* row, int count) {
        PmMemoEx2Record record;
        std::memset(&record, 0, sizeof record);
        RowToRecord(&record, row, count);
        FillCategoryName(&record);
        m_pDataMgr->AddRecord(&record);
    });
}

bool PmMemoEx2Util::RowToRecord(PmMemoEx2Record* record, const VARIANT* values, int count) {
    if (!record || !values || count != MemoEx2::kColumnCount) return false;
    for (int i = 0; i < count; ++i) MemoEx2::VariantToField(&values[i], i, record);
    // The Category column normally holds text: its digits are the ID, the text
    // itself stands as the name until a category with that ID is found.
    if (values[4].vt == VT_BSTR) GetVariantText(&values[4], record->szCategory, sizeof record->szCategory);
    return true;
}

bool PmMemoEx2Util::FillCategoryName(PmMemoEx2Record* record) { return Ex2FillCategoryName(m_pCatMgr, record); }

bool PmMemoEx2Util::MapCategoryName(PmMemoEx2Record* record) { return Ex2MapCategoryName(m_pCatMgr, record); }

bool PmMemoEx2Util::SelectByKeys(const char* const* names, const VARIANT* values, int count, PmMemoEx2Record* out) {
    if (out) std::memset(out, 0, sizeof *out);
    return SelectByKeysInto(MemoEx2::kSchema, names, values, count, out, 40960);
}

bool PmMemoEx2Util::WriteRecord(PmMemoEx2Record* record, const int* ids, int count) {
    if (!record || !ids || count <= 0) return false;
    if (!MapCategoryName(record)) return false;
    return WriteColumns(MemoEx2::kSchema, record, ids, count);
}

bool PmMemoEx2Util::UpdateRecord(PmMemoEx2Record* record) {
    if (!record) return false;
    return UpdateWith(MemoEx2::kSchema, record, sizeof *record, EqualRecords, Changed,
                      [&](void*, const void*) {
                          // The category is resolved before the comparison: a name the
                          // table does not hold stops the write.
                          return MapCategoryName(record);
                      });
}
