// Access to the Palm Desktop 6.x databases: the database accessor, the SQL text
// builders, the VARIANT helpers, the categories and Information values, and the base
// of the four 6.x store utilities.
//
// Values never become SQL text. The builders write the statement text the log shows,
// and beside it keep the same statement with every value bound as a parameter; the
// accessor runs that bound form whenever it is handed a text a builder made.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CxAlloc.h"
#include "CxDebugUtil.h"
#include "CxList.h"
#include "PalmRooms.h"
#include "OleAuto.h"
#include "ado/ADODB.h"

class TdmMain;

// Selects the data module's connection and query.
enum PmDBKind : int32_t {
    PM_DB_ADDR = 1,
    PM_DB_DATE = 2,
    PM_DB_TODO = 3,
    PM_DB_MEMO = 4,
};

// Statement kinds of the builders.
enum PmSqlKind : int32_t {
    PM_SQL_SELECT = 1,
    PM_SQL_INSERT = 2,
    PM_SQL_DELETE = 3,
    PM_SQL_UPDATE = 4,
};

// A builder's text and the statement that runs for it.
struct PmBoundSql {
    std::string text;                 // as the log shows it
    std::string sql;                  // with a '?' for each value
    std::vector<TParameter> params;
};

// The bound form of a text that BuildSql (or, for a fragment, BuildWhere) made
// recently, or null for any other text.
const PmBoundSql* FindBuiltStatement(const char* text);
const PmBoundSql* FindBuiltWhere(const char* text);

class PmDataAccessor;

bool EscapeQuotes(char* text, int size);
void WideToAnsi(const OLECHAR* text, char* out, int size);
void AnsiToWide(const char* text, OLECHAR* out, int size);
void VariantToSql(const VARIANT* value, char* out, int size);
void FreeVariants(VARIANT* row, int count);
bool SetVariantInt(int value, VARIANT* out);
bool SetVariantBool(bool value, VARIANT* out);
bool SetVariantText(const char* text, VARIANT* out);
bool SetVariantNumberText(int value, VARIANT* out);
bool GetVariantInt(const VARIANT* value, int* out);
bool GetVariantBool(const VARIANT* value, bool* out);
bool GetVariantText(const VARIANT* value, char* out, int size);
// The WHERE text of the columns' equality conditions. False when out is null or the
// text does not fit: a cut condition would select other rows.
bool BuildWhere(const char* const* columns, int count, const VARIANT* values, char* out, int size);
// The statement text, valid until the next call; "" for no columns or an unknown kind.
// A tail that BuildWhere made runs with its values bound; any other tail is taken as
// program text.
const char* BuildSql(PmDataAccessor* accessor, const char* table, const char* tail, int kind,
                     const char* const* columns, const VARIANT* values, int count);

class PmDataAccessor {
public:
    PmDataAccessor();
    virtual ~PmDataAccessor();

    virtual const char* InformationSql(const char* tail, int kind, const char* const* columns,
                                       const VARIANT* values, int count);
    virtual const char* CategorySql(const char* tail, int kind, const char* const* columns,
                                    const VARIANT* values, int count);
    virtual const char* MainSql(const char* tail, int kind, const char* const* columns, const VARIANT* values,
                                int count);
    virtual bool Select(const char* table, const char* const* columns, VARIANT** row, int* count);
    virtual bool SelectNext(const char* table, const char* const* columns, VARIANT** row, int* count);
    virtual bool QueryFirst(const char* text, VARIANT** row, int* count);
    virtual bool QueryNext(const char* text, VARIANT** row, int* count);
    virtual bool Execute(const char* text, bool withRows);

protected:
    char m_szSelect[4096];
};

class PmMDBAccessor : public PmDataAccessor {
public:
    PmMDBAccessor(int kind, const char* path);

    bool Select(const char* table, const char* const* columns, VARIANT** row, int* count) override;
    bool SelectNext(const char* table, const char* const* columns, VARIANT** row, int* count) override;
    bool QueryFirst(const char* text, VARIANT** row, int* count) override;
    bool QueryNext(const char* text, VARIANT** row, int* count) override;
    bool Execute(const char* text, bool withRows) override;

    virtual TADOQuery* GetAddrQuery();
    virtual TADOQuery* GetDateQuery();
    virtual TADOQuery* GetTodoQuery();
    virtual TADOQuery* GetMemoQuery();
    virtual TADOQuery* GetQuery();
    virtual TADOConnection* GetAddrConnection();
    virtual TADOConnection* GetDateConnection();
    virtual TADOConnection* GetTodoConnection();
    virtual TADOConnection* GetMemoConnection();
    virtual TADOConnection* GetConnection();

    void OpenDatabase(int kind, const char* path);
    bool FetchRow(TADOQuery* dataset, VARIANT** row, int* count);

    // Rows the last successful Execute changed (0 after a failed one).
    int RowsAffected() const { return m_nRowsAffected; }
    // Whether the last Execute failed (as opposed to running and finding no row).
    bool LastFailed() const { return m_bLastFailed; }
    int GetKind() const { return m_nKind; }
    const char* GetPath() const { return m_szPath; }

protected:
    TdmMain* m_pModule;
    int32_t m_nKind;
    char m_szPath[260];
    int m_nRowsAffected;
    bool m_bLastFailed;
};

// One row of table "Category".
class PmCategoryEx2 {
public:
    PmCategoryEx2();
    PmCategoryEx2(const PmCategoryEx2& other);
    PmCategoryEx2& operator=(const PmCategoryEx2& other);
    virtual ~PmCategoryEx2();

    int32_t nID;
    char szName[256];
    int32_t nStatus;
    int32_t nColor;
};

class PmCategoryEx2Mgr {
public:
    explicit PmCategoryEx2Mgr(PmMDBAccessor* accessor);
    virtual ~PmCategoryEx2Mgr();
    PmCategoryEx2Mgr(const PmCategoryEx2Mgr&) = delete;
    PmCategoryEx2Mgr& operator=(const PmCategoryEx2Mgr&) = delete;

    virtual int Count();
    virtual void RemoveAll();
    virtual bool Add(const PmCategoryEx2& category);
    // Inserts a row with an ID that no category has (written into the category), and
    // adds it; false when the row could not be written.
    virtual bool AddNew(PmCategoryEx2& category);
    virtual PmCategoryEx2* FindByID(int id);
    virtual PmCategoryEx2* ByIndex(int index);
    virtual PmCategoryEx2* FindByName(const char* name);
    virtual PmCategoryEx2* First();
    virtual PmCategoryEx2* Next();

    void Load();
    void SetAccessor(PmMDBAccessor* accessor) { m_pAccessor = accessor; }
    static void RowToCategory(PmCategoryEx2* category, const VARIANT* row, int count);

private:
    PmMDBAccessor* m_pAccessor;
    CxList* m_pList;
};

// The values of table "Information"; stored, read by nothing.
class PmInfoEx2 {
public:
    PmInfoEx2();
    virtual ~PmInfoEx2();

    int32_t nLicense;
    int32_t nVersion;
    int32_t nMinor;
    int32_t nCodePage;
    int32_t nPreSahara;
    int32_t nFreeRecID;
    char szTableString[1024];
};

// ---- What the four 6.x stores share -------------------------------------------------
// Each store describes the columns of its table "Main" once; field id = position.

enum PmEx2FieldKind : uint8_t {
    PM_EX2_NONE,     // a column the record has no field for
    PM_EX2_INT,      // int32, written as an integer
    PM_EX2_NUMTEXT,  // int32, written as its decimal text
    PM_EX2_FLAG,     // one byte 0 or 1, written as yes/no
    PM_EX2_TEXT,     // char[size], written as text
};

struct PmEx2Column {
    const char* name;
    PmEx2FieldKind kind;
    uint32_t offset;      // of the field in the record
    uint32_t size;        // of a text field
    bool compared;        // looked at by RecordsEqual
    bool changed;         // looked at by GetChangedColumns
    uint32_t textOffset;  // of a char[] that keeps the decimal text of an int field (0: none)
    uint32_t textSize;
};

struct PmEx2Schema {
    const PmEx2Column* columns;
    int count;
    const char* const* names;  // the column names, in id order
};

// The names of a column table, in id order, as the statement builders take them.
template <int N>
struct PmEx2ColumnNames {
    const char* list[N];
    constexpr explicit PmEx2ColumnNames(const PmEx2Column (&columns)[N]) : list{} {
        for (int i = 0; i < N; ++i) list[i] = columns[i].name;
    }
};

namespace PmEx2 {
const char* ColumnName(const PmEx2Schema& schema, int id);
bool AllColumns(const PmEx2Schema& schema, int* ids, int* count);
bool FieldToVariant(const PmEx2Schema& schema, const void* record, int id, VARIANT* out);
bool VariantToField(const PmEx2Schema& schema, const VARIANT* value, int id, void* record);
bool RecordsEqual(const PmEx2Schema& schema, const void* a, const void* b);
bool ChangedColumns(const PmEx2Schema& schema, const void* edited, const void* stored, int* ids, int* count);
// Every value through VariantToField; false when any gave false or count differs.
bool RowToRecord(const PmEx2Schema& schema, void* record, const VARIANT* values, int count);
}  // namespace PmEx2

enum PmEx2Lookup { PM_EX2_FOUND, PM_EX2_ABSENT, PM_EX2_FAILED };

class PmDBEx2Util {
public:
    PmDBEx2Util();
    virtual ~PmDBEx2Util();
    PmDBEx2Util(const PmDBEx2Util&) = delete;
    PmDBEx2Util& operator=(const PmDBEx2Util&) = delete;

    virtual bool Open(int kind, const char* path);
    virtual bool LoadCategories();
    virtual bool LoadInformation();
    // First row of "Main" with the Record ID; count is the number of values.
    virtual bool SelectByRecordID(int recordID, const char* const* columns, VARIANT** row, int* count);
    virtual bool SelectWhere(const char* where, const char* const* columns, VARIANT** row, int* count);

    PmMDBAccessor* GetAccessor() const { return m_pAccessor; }
    PmCategoryEx2Mgr* GetCategoryMgr() const { return m_pCatMgr; }
    PmInfoEx2* GetInfo() const { return m_pInfo; }

protected:
    // Walks all rows of "Main" in the schema's columns; each row goes to perRow, which
    // must not free it. False without an accessor.
    template <class PerRow>
    bool WalkRows(const PmEx2Schema& schema, PerRow perRow);
    // The stored row with the record's Record ID, converted into out (zeroed first).
    PmEx2Lookup LookupByRecordID(const PmEx2Schema& schema, int32_t recordID, void* out);
    // First row for the key columns' values, converted into out. whereRoom is the
    // room of the WHERE text.
    bool SelectByKeysInto(const PmEx2Schema& schema, const char* const* names, const VARIANT* values, int count,
                          void* out, int whereRoom);
    // An INSERT of the listed columns when the first id is 0, else an UPDATE of them in
    // the row with the record's Record ID. True only when a row was written.
    bool WriteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count);
    // Finds the stored row by Record ID and writes the columns that differ (all of
    // them when there is no row). prepare runs on the record before it is compared,
    // with the stored row or null.
    template <class Prepare>
    bool UpdateWith(const PmEx2Schema& schema, void* record, size_t recordSize, Prepare prepare);

    PmMDBAccessor* m_pAccessor;
    PmCategoryEx2Mgr* m_pCatMgr;
    PmInfoEx2* m_pInfo;
};

template <class PerRow>
bool PmDBEx2Util::WalkRows(const PmEx2Schema& schema, PerRow perRow) {
    if (!m_pAccessor) return false;
    VARIANT* row = nullptr;
    int count = schema.count;
    bool ok = m_pAccessor->Select("Main", schema.names, &row, &count);
    while (ok) {
        perRow(row, count);
        FreeVariants(row, count);
        row = nullptr;
        count = schema.count;
        ok = m_pAccessor->SelectNext("Main", schema.names, &row, &count);
    }
    // The walk ends at the last row or at an error; an error is a failed load.
    return !m_pAccessor->LastFailed();
}

template <class Prepare>
bool PmDBEx2Util::UpdateWith(const PmEx2Schema& schema, void* record, size_t recordSize, Prepare prepare) {
    if (!record) return false;
    std::vector<unsigned char> scratch(recordSize, 0);
    int32_t recordID = *static_cast<const int32_t*>(record);
    PmEx2Lookup found = LookupByRecordID(schema, recordID, scratch.data());
    // A failed lookup must not turn into a second row.
    if (found == PM_EX2_FAILED) return false;
    const void* stored = found == PM_EX2_FOUND ? scratch.data() : nullptr;
    if (!prepare(record, stored)) return false;
    std::vector<int> ids(static_cast<size_t>(schema.count));
    int count = 0;
    if (stored) {
        if (PmEx2::RecordsEqual(schema, record, stored)) return true;
        PmEx2::ChangedColumns(schema, record, stored, ids.data(), &count);
    } else {
        PmEx2::AllColumns(schema, ids.data(), &count);
    }
    return count > 0 ? WriteColumns(schema, record, ids.data(), count) : true;
}

template <class Record>
const PmEx2Schema& Ex2SchemaOf();

// The loaded records of one 6.x store: heap copies it owns.
template <class Record>
class PmEx2DataMgr {
public:
    PmEx2DataMgr() : m_pList(new CxList) {}
    virtual ~PmEx2DataMgr() {
        RemoveAll();
        delete m_pList;
    }
    PmEx2DataMgr(const PmEx2DataMgr&) = delete;
    PmEx2DataMgr& operator=(const PmEx2DataMgr&) = delete;

    void RemoveAll() {
        if (!m_pList) return;
        for (void* p = m_pList->GetFirst(); p; p = m_pList->GetNext()) {
            FreeRecordParts(static_cast<Record*>(p));
            CxFreeRoom(p);
        }
        m_pList->RemoveAll(false);
    }
    bool AddRecord(const Record* record) {
        if (!record || !m_pList) return false;
        // A zeroed room: the text room a record does not use is never touched.
        auto* copy = static_cast<Record*>(CxAllocRoom(sizeof(Record)));
        if (!copy) return false;
        static const PmRooms rooms = PmRoomsOfSchema(Ex2SchemaOf<Record>());
        PmCopyUsed(rooms, record, copy, sizeof(Record));
        if (!m_pList->Add(copy)) {
            CxFreeRoom(copy);
            return false;
        }
        return true;
    }
    Record* GetFirst() { return m_pList ? static_cast<Record*>(m_pList->GetFirst()) : nullptr; }
    Record* GetNext() { return m_pList ? static_cast<Record*>(m_pList->GetNext()) : nullptr; }
    int GetCount() const { return m_pList ? static_cast<int>(m_pList->GetCount()) : 0; }
    static void CopyRecord(const Record* source, Record* target) {
        if (!source || !target) return;
        FreeRecordParts(target);
        std::memcpy(static_cast<void*>(target), source, sizeof(Record));
    }
    // A 6.x record owns nothing.
    static void FreeRecordParts(Record*) {}

private:
    CxList* m_pList;
};

// The category name of a record from its Category ID; false (name untouched) when
// no category has the ID.
template <class Record>
bool Ex2FillCategoryName(PmCategoryEx2Mgr* categories, Record* record) {
    if (!record || !categories) return false;
    PmCategoryEx2* category = categories->FindByID(record->nCategory);
    if (!category) return false;
    std::memset(record->szCategory, 0, sizeof record->szCategory);
    std::memcpy(record->szCategory, category->szName, strnlen(category->szName, sizeof record->szCategory - 1));
    return true;
}

// The Category ID of a record from its category name: 0 for an empty name, false for
// a name no category has.
template <class Record>
bool Ex2MapCategoryName(PmCategoryEx2Mgr* categories, Record* record) {
    if (!record || !categories) return false;
    if (!record->szCategory[0]) {
        record->nCategory = 0;
        return true;
    }
    PmCategoryEx2* category = categories->FindByName(record->szCategory);
    if (!category) return false;
    record->nCategory = category->nID;
    return true;
}

// The schema of a record kind; each store defines the one of its record.
template <class Record>
const PmEx2Schema& Ex2SchemaOf();

// The free functions of a record kind, over its schema.
template <class Record>
struct PmEx2RecordKind {
    static const char* GetColumnName(int id) { return PmEx2::ColumnName(Ex2SchemaOf<Record>(), id); }
    static bool GetAllColumns(int* ids, int* count) { return PmEx2::AllColumns(Ex2SchemaOf<Record>(), ids, count); }
    static bool FieldToVariant(const Record* record, int id, VARIANT* out) {
        return PmEx2::FieldToVariant(Ex2SchemaOf<Record>(), record, id, out);
    }
    static bool VariantToField(const VARIANT* value, int id, Record* record) {
        return PmEx2::VariantToField(Ex2SchemaOf<Record>(), value, id, record);
    }
    static bool RecordsEqual(const Record* a, const Record* b) {
        return PmEx2::RecordsEqual(Ex2SchemaOf<Record>(), a, b);
    }
    static bool GetChangedColumns(const Record* edited, const Record* stored, int* ids, int* count) {
        return PmEx2::ChangedColumns(Ex2SchemaOf<Record>(), edited, stored, ids, count);
    }
};

// What the four store utilities share: the data manager they own after the base's
// members, and the record-level steps that do not differ between the kinds.
template <class Record, class DataMgr, int WhereRoom>
class PmEx2StoreUtil : public PmDBEx2Util {
public:
    PmEx2StoreUtil() : m_pDataMgr(new DataMgr) {}
    ~PmEx2StoreUtil() override { delete m_pDataMgr; }

    DataMgr* GetDataMgr() { return m_pDataMgr; }

    // First row for the key columns' values, converted into out.
    bool SelectByKeys(const char* const* names, const VARIANT* values, int count, Record* out) {
        if (out) std::memset(static_cast<void*>(out), 0, sizeof *out);
        return SelectByKeysInto(Ex2SchemaOf<Record>(), names, values, count, out, WhereRoom);
    }
    bool RowToRecord(Record* record, const VARIANT* values, int count) {
        return PmEx2::RowToRecord(Ex2SchemaOf<Record>(), record, values, count);
    }
    bool WriteRecord(const Record* record, const int* ids, int count) {
        return WriteColumns(Ex2SchemaOf<Record>(), record, ids, count);
    }
    bool FillCategoryName(Record* record) { return Ex2FillCategoryName(m_pCatMgr, record); }
    bool MapCategoryName(Record* record) { return Ex2MapCategoryName(m_pCatMgr, record); }

protected:
    // Each row of "Main" converted by the kind's step and added to the data manager.
    template <class Convert>
    bool LoadRowsWith(Convert convert) {
        if (!m_pDataMgr) return false;
        // A row that could not be kept fails the load: no record is left out unseen.
        bool added = true;
        bool walked = WalkRows(Ex2SchemaOf<Record>(), [&](VARIANT* row, int count) {
            if (!added) return;
            Record record;
            std::memset(static_cast<void*>(&record), 0, sizeof record);
            convert(&record, row, count);
            added = m_pDataMgr->AddRecord(&record);
        });
        if (!added) {
            CX_LOG(0, "%s", "Out of memory while loading the records.");
            m_pDataMgr->RemoveAll();
        }
        return walked && added;
    }
    template <class Prepare>
    bool UpdateRecordWith(Record* record, Prepare prepare) {
        return UpdateWith(Ex2SchemaOf<Record>(), record, sizeof *record, prepare);
    }

    DataMgr* m_pDataMgr;
};
