#pragma once

// The parts both ".dat" families share: the schema section, the category section and
// the record section, driven by one field-layout table per record type. A store is
// its table, its version tag and its messages; the code here reads and writes, the
// stores log.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CxList.h"
#include "PalmCategory.h"
#include "PalmComm.h"
#include "PalmEnv.h"
#include "PalmRepeat.h"
#include "PalmRooms.h"

// How one schema position is held in its raw record and written to the file.
enum class PmFieldKind : uint8_t {
    Int,     // int32; read with tag 1, 3 or 6, written with the entry's tag
    Text,    // char[size]; tag 5, extra, string
    Repeat,  // PmRepeatInfo; the repeat field
    Blob,    // PmBlob; written with its own tag
    Eight,   // 8 bytes; tag 68
};

struct PmFieldLayout {
    PmFieldKind kind;
    int32_t nWriteTag;
    uint32_t nOffset;
    uint32_t nSize;
};

#define PM_FIELD_INT(Rec, member, tag) {PmFieldKind::Int, (tag), offsetof(Rec, member), 4}
#define PM_FIELD_TEXT(Rec, member) \
    {PmFieldKind::Text, PM_TAG_TEXT, offsetof(Rec, member), sizeof(((Rec*)nullptr)->member)}
#define PM_FIELD_REPEAT(Rec, member) \
    {PmFieldKind::Repeat, PM_TAG_REPEAT, offsetof(Rec, member), sizeof(PmRepeatInfo)}
#define PM_FIELD_BLOB(Rec, member) {PmFieldKind::Blob, 0, offsetof(Rec, member), sizeof(PmBlob)}
#define PM_FIELD_EIGHT(Rec, member) {PmFieldKind::Eight, PM_TAG_8BYTE, offsetof(Rec, member), 8}

// The layout of one raw record type: entry i describes schema position i.
struct PmRecordLayout {
    const PmFieldLayout* pFields;
    int nFieldCount;          // positions the record type knows
    size_t nRecordSize;
    int nCategoryPos;         // position of the category ID; -1: none
    uint32_t nCategoryTextOffset;
    uint32_t nCategoryTextSize;
    // Records that stay in the file but are not listed, decided when a record is added
    // (null: every record is listed).
    bool (*pIsHidden)(const void* rec);
};

// What a record carries beyond its raw fields, kept beside it so that a save gives it
// back: texts its fields could not hold whole, and the repeat field's extras.
struct PmKeptText {
    int nPos;
    std::string text;
};

struct PmRecExtras {
    std::vector<PmKeptText> texts;
    PmRepeatExtra repeat;

    bool Empty() const { return texts.empty() && repeat.Empty(); }
    void Clear() {
        texts.clear();
        repeat = PmRepeatExtra();
    }
    const std::string* KeptText(int pos) const;
};

// ---- Schema section ----------------------------------------------------------
enum { PM_SCHEMA_MAX_TYPES = 80 };

struct PmDatSchema {
    int32_t nResourceID;
    int32_t nFieldsPerRow;
    int32_t nRecordIDPos;
    int32_t nStatusPos;
    int32_t nPlacementPos;
    uint16_t nFieldCount;
    uint16_t aFieldTypes[PM_SCHEMA_MAX_TYPES];

    void Set(int32_t resourceID, int32_t recordIDPos, int32_t statusPos, int32_t placementPos,
             std::initializer_list<uint16_t> types);
};

// The item of a schema section that failed; None on success.
enum class PmSchemaItem {
    None, ResourceID, FieldsPerRow, RecordIDPos, StatusPos, PlacementPos, FieldCount, FieldType,
    Unsupported,  // read, but the record reader cannot follow it (logged here)
};

// Reads a schema section into schema. knownFields is the number of positions the
// record type knows; a schema that does not fit it is refused. *typeIndex: the
// failing field type's index.
// countRead, when given, gets the stored field count once it is read, also when the
// schema keeps none of it because the count is refused.
PmSchemaItem PmReadSchema(PmDBUtil* db, PmDatSchema* schema, int knownFields, int* typeIndex,
                          uint16_t* countRead = nullptr);
PmSchemaItem PmWriteSchema(PmDBUtil* db, const PmDatSchema* schema, int* typeIndex);

// ---- Category section --------------------------------------------------------
enum class PmCatItem { None, Manager, NextID, Count, Unfiled, Index, ID, Dirty, Name, FileName, Add };

// Progress points of the category section, for stores that log them.
class PmCatObserver {
public:
    virtual ~PmCatObserver() = default;
    virtual void OnNameRead(const char* /*name*/) {}
    virtual void OnEmptySlot(int /*slot*/) {}
    virtual void OnUnfiledSkipped() {}
    virtual void OnNameWritten(const char* /*name*/) {}
};

// Replaces *mgr with a new table holding "Unfiled" and the file's categories.
// lowWordCount: only the low 16 bits of the stored count count.
PmCatItem PmReadCategories(PmDBUtil* db, PmCategoryMgr** mgr, bool lowWordCount,
                           PmCatObserver* obs);
// Writes the table (none: next free ID 128 and no categories). *failed: the category
// whose write failed.
PmCatItem PmWriteCategories(PmDBUtil* db, const PmCategoryMgr* mgr, PmCatObserver* obs,
                            const PmCategory** failed);

// ---- Records -----------------------------------------------------------------
// The records of one store: heap blocks of the layout's size in file order, each
// with its extras beside it. The listed walk (GetFirst/GetNext of the stores) skips
// the records the layout hides; a save writes every record held.
class PmDatRecList {
public:
    explicit PmDatRecList(const PmRecordLayout* layout);
    virtual ~PmDatRecList();

    void RemoveAll();
    // Appends a deep copy of rec; the extras, when given, move beside it.
    bool AddCopy(const void* rec, PmRecExtras* extras);
    bool FreeRecord(void* rec);

    void* FirstListed();
    void* NextListed();
    int ListedCount() const;
    // Every record held, hidden ones included, in file order.
    void* FirstHeld();
    void* NextHeld();
    int HeldCount() const;

    const PmRecExtras* ExtrasOf(const void* rec) const;
    PmRecExtras* ExtrasFor(const void* rec);
    const PmRecordLayout* Layout() const { return m_pLayout; }
    // The layout's text fields.
    const PmRooms& Rooms();

    CxList* m_Recs;

private:
    bool Listed(const void* rec) const;

    const PmRecordLayout* m_pLayout;
    std::unordered_map<const void*, PmRecExtras> m_Extras;
    // Records the layout hid when they were added: kept and saved, never listed.
    std::unordered_set<const void*> m_Hidden;
    PmRooms m_Rooms;
    bool m_bRooms = false;

    PmDatRecList(const PmDatRecList&) = delete;
    PmDatRecList& operator=(const PmDatRecList&) = delete;
};

// Reads positions 0 to n - 1 of one record into rec (zeroed by the caller); *failedPos:
// the position that failed.
bool PmReadRecord(PmDBUtil* db, const PmRecordLayout& layout, int n, void* rec,
                  PmRecExtras* extras, int* failedPos);
bool PmWriteRecord(PmDBUtil* db, const PmRecordLayout& layout, int n, const void* rec,
                   const PmRecExtras* extras, int* failedPos);
// A whole-record copy whose blobs get their own buffers. On failure dst owns no buffer
// and shares none with src.
bool PmCopyRecord(const PmRecordLayout& layout, const void* src, void* dst);
void PmFreeRecordBlobs(const PmRecordLayout& layout, void* rec);
// The same into a zeroed dst, leaving out what the rooms hold behind their terminators.
bool PmCopyRecordUsed(const PmRecordLayout& layout, const PmRooms& rooms, const void* src, void* dst);

enum class PmRecordsResult { Ok, TotalFailed, Unsupported, ReadFailed, AddFailed, WriteFailed };

// Reads the total field count and derives the number of records; a count that does
// not divide into whole rows is refused (logged here).
PmRecordsResult PmReadTotalFields(PmDBUtil* db, const PmDatSchema& schema, int32_t* total,
                                  uint32_t* records);
// Reads that many records of positions 0 to n - 1 into list.
PmRecordsResult PmReadRecordRows(PmDBUtil* db, const PmRecordLayout& layout, int n,
                                 uint32_t records, PmDatRecList* list, int* failedPos);
// Writes the total field count and every record held, positions 0 to n - 1.
PmRecordsResult PmWriteRecordRows(PmDBUtil* db, int n, PmDatRecList* list, int* failedPos);

