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

template <>
const PmEx2Schema& Ex2SchemaOf<PmMemoEx2Record>();

struct MemoEx2 : PmEx2RecordKind<PmMemoEx2Record> {
    static constexpr int kColumnCount = 6;
    static const PmEx2Schema kSchema;
};

class PmMemoEx2Util : public PmEx2StoreUtil<PmMemoEx2Record, PmMemoEx2DataMgr, 40960> {
public:
    bool LoadByUser(int32_t userID);
    bool Load(const char* path);
    bool Save();
    // As the contacts' (key Note); a changed category name sets the record's Category,
    // an unchanged category keeps the column as it is.
    bool UpdateRecord(PmMemoEx2Record* record, const PmMemoEx2Record* loaded = nullptr);

    bool LoadRows();
    // The Category column's text also stands as the category name.
    bool RowToRecord(PmMemoEx2Record* record, const VARIANT* values, int count);
    // Resolves the category name first; false for a name no category has.
    bool WriteRecord(PmMemoEx2Record* record, const int* ids, int count);
};
