// The Palm Desktop 6.x memo store: the records of "MemoPad.mdb", table "Main".
#pragma once

#include <cstdint>

#include "PalmCommEx2.h"

struct PmMemoEx2Record {
    int32_t nRecordID;
    int32_t nStatus;
    int32_t nPlacement;
    uint8_t bPrivate;
    int32_t nCategory;
    char szCategory[32];
    char szNote[8192];
};

class PmMemoEx2DataMgr : public PmEx2DataMgr<PmMemoEx2Record> {};

namespace MemoEx2 {
constexpr int kColumnCount = 6;
const char* GetColumnName(int id);
bool GetAllColumns(int* ids, int* count);
bool FieldToVariant(const PmMemoEx2Record* record, int id, VARIANT* out);
bool VariantToField(const VARIANT* value, int id, PmMemoEx2Record* record);
bool RecordsEqual(const PmMemoEx2Record* a, const PmMemoEx2Record* b);
bool GetChangedColumns(const PmMemoEx2Record* edited, const PmMemoEx2Record* stored, int* ids, int* count);
extern const PmEx2Schema kSchema;
}  // namespace MemoEx2

class PmMemoEx2Util : public PmDBEx2Util {
public:
    PmMemoEx2Util();
    ~PmMemoEx2Util() override;

    bool LoadByUser(int32_t userID);
    bool Load(const char* path);
    bool Save();
    // Writes the changed columns into the stored row, found by Record ID; may set the
    // record's Category from its category name. False when nothing reached the file.
    bool UpdateRecord(PmMemoEx2Record* record);
    PmMemoEx2DataMgr* GetDataMgr() { return m_pDataMgr; }

    bool SelectByKeys(const char* const* names, const VARIANT* values, int count, PmMemoEx2Record* out);
    bool LoadRows();
    bool RowToRecord(PmMemoEx2Record* record, const VARIANT* values, int count);
    bool WriteRecord(PmMemoEx2Record* record, const int* ids, int count);
    bool FillCategoryName(PmMemoEx2Record* record);
    bool MapCategoryName(PmMemoEx2Record* record);

private:
    PmMemoEx2DataMgr* m_pDataMgr;
};
