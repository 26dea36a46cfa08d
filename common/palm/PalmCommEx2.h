// Access to the Palm Desktop 6.x databases: the database accessor, the SQL text
// builders, the VARIANT helpers, the categories and Information values, and the base
// of the four 6.x store utilities.
//
// Values never become SQL text. The builders write the statement text the log shows,
// and beside it keep the same statement with every value bound as a parameter; the
// accessor runs that bound form whenever it is handed a text a builder made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
// As BuildWhere, but a column whose orNull flag is set also matches a NULL in the row:
// the value a NULL column loads as. orNull may be null.
bool BuildRowWhere(const char* const* columns, int count, const VARIANT* values, const bool* orNull, char* out,
                   int size);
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
    // Runs the SELECT text and counts its rows, stopping at limit; -1 when it failed.
    int CountRows(const char* text, int limit);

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

// Finds the categories of a list by ID and by name at a cost that does not grow with
// the list, so that a Category table of any size costs each record one lookup. It points
// at the list's categories: the list tells it of every change (Add, Clear), and its
// categories are not renamed or renumbered in place.
class PmCategoryEx2Index {
public:
    // Notes a category added at the end of the list; false when there is no memory.
    bool Add(PmCategoryEx2* category);
    void Clear();
    // The earliest noted category with the ID, or with exactly the name; null for none.
    PmCategoryEx2* FindByID(int id) const;
    PmCategoryEx2* FindByName(const char* name) const;
    // The one category whose name is longer than the len characters of prefix and
    // begins with them; null for none or for several.
    PmCategoryEx2* FindOnlyLonger(const char* prefix, size_t len) const;
    // The highest ID noted; false when none is.
    bool MaxID(int* id) const;

private:
    struct Named {
        PmCategoryEx2* first;
        size_t count;
    };
    std::unordered_map<int32_t, PmCategoryEx2*> m_byID;
    std::map<std::string, Named, std::less<>> m_byName;  // ordered: names sharing a beginning are neighbours
    int32_t m_nMaxID = 0;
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

    // The one category whose name is longer than the len characters of prefix and
    // begins with them; null for none or for several.
    PmCategoryEx2* FindOnlyLongerName(const char* prefix, size_t len) const;

    void Load();
    void SetAccessor(PmMDBAccessor* accessor) { m_pAccessor = accessor; }
    static void RowToCategory(PmCategoryEx2* category, const VARIANT* row, int count);

private:
    PmMDBAccessor* m_pAccessor;
    CxList* m_pList;
    PmCategoryEx2Index m_index;  // of the list's categories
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
    const int* keys;           // ids of the key columns, "Record ID" first
    int keyCount;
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
// Whether the two records hold the same values in every key column.
bool KeysEqual(const PmEx2Schema& schema, const void* a, const void* b);
// Whether a row's Record ID value was read as the very number it holds: not NULL, not
// a text other than that number's digits, not an integer beyond 32 bits.
bool RecordIDReadWhole(const VARIANT* value);
// The columns whose row value the record's field does not hold exactly, as the database
// compares it: a text cut to its field, a character the code page lacks, a value that
// is not a text; a floating value, bytes, an integer past 32 bits or a text that is not
// just the number in a number or yes/no column.
std::vector<int16_t> ValuesNotHeld(const PmEx2Schema& schema, const void* record, const VARIANT* values, int count);
// Whether two records hold the same value in the column.
bool ColumnEqual(const PmEx2Schema& schema, int id, const void* a, const void* b);
// The id of the column "Status" (the record's status word), -1 for none.
int StatusColumn(const PmEx2Schema& schema);
// Every value through VariantToField; false when any gave false or count differs.
bool RowToRecord(const PmEx2Schema& schema, void* record, const VARIANT* values, int count);
}  // namespace PmEx2

// How a record's row was looked for: exactly one row found, no row, several rows, or
// the query failed; CHANGED: the one row found no longer holds, in a column to write,
// the value the record was loaded with (or last written with).
enum PmEx2Lookup { PM_EX2_FOUND, PM_EX2_ABSENT, PM_EX2_FAILED, PM_EX2_SEVERAL, PM_EX2_CHANGED };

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

    // A batch of writes starts (an update run): a database that another program holds
    // locked is waited for again, once.
    void RenewBusyWait();

    PmMDBAccessor* GetAccessor() const { return m_pAccessor; }
    PmCategoryEx2Mgr* GetCategoryMgr() const { return m_pCatMgr; }
    PmInfoEx2* GetInfo() const { return m_pInfo; }

protected:
    // Walks all rows of "Main" in the schema's columns; each row goes to perRow, which
    // must not free it. False without an accessor.
    template <class PerRow>
    bool WalkRows(const PmEx2Schema& schema, PerRow perRow);
    // The WHERE text that matches the row of the record and no other: its Record ID
    // when no other row has that ID, else the Record ID and the record's values of the
    // kind's key columns. FOUND only when exactly one row matches. keysUsed, when
    // given, gets the number of key columns the WHERE text compares.
    PmEx2Lookup LocateRow(const PmEx2Schema& schema, const void* record, std::string* where,
                          int* keysUsed = nullptr);
    // The first row for the WHERE text, converted into out.
    PmEx2Lookup ReadRow(const PmEx2Schema& schema, const char* where, void* out);
    // First row for the key columns' values, converted into out. whereRoom is the
    // room of the WHERE text.
    bool SelectByKeysInto(const PmEx2Schema& schema, const char* const* names, const VARIANT* values, int count,
                          void* out, int whereRoom);
    // An INSERT of the listed columns when the first id is 0, else an UPDATE of them in
    // the record's row (LocateRow). True only when a row was written.
    bool WriteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count);
    // An UPDATE of the listed columns in the one row the WHERE text matches, or an
    // INSERT of them without a WHERE text. True only when exactly that row was written.
    bool WriteColumnsTo(const PmEx2Schema& schema, const void* record, const int* ids, int count, const char* where);
    // As WriteColumnsTo; the number of rows changed, -1 when the statement failed.
    int ExecuteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count, const char* where);
    // Writes the listed columns of the record into the row LocateRow finds for key, in
    // one statement that finds and writes the row: it is undone unless it changed
    // exactly one row. FOUND only when that row was written.
    // With guard, key also stands for what the row holds: a listed column is written
    // only while the row still holds key's value in it and in its Status column (a
    // column named in inexact, whose value key does not hold exactly, is not compared).
    // A row that holds another value in any of them is left whole: CHANGED.
    PmEx2Lookup UpdateLocatedRow(const PmEx2Schema& schema, const void* record, const void* key, const int* ids,
                                 int count, bool guard = false, const std::vector<int16_t>* inexact = nullptr);
    // The step of UpdateLocatedRow inside its transaction: locates the row of key, writes
    // the listed columns there while the row holds key's values in the guarded columns,
    // and tells how it went.
    PmEx2Lookup WriteLocatedRow(const PmEx2Schema& schema, const void* record, const void* key, const int* ids,
                                int count, const std::vector<int>& guarded);
    // Writes the columns of the record that differ from its row. The row is the one
    // the loaded copy was read from (LocateRow on the loaded values); it is never added
    // again, and when it cannot be told from the others nothing is written. Without a
    // loaded copy the record's own values find its row, and a record without one is
    // inserted. rowCopy, when given, is what the row holds, so it is not read back.
    // prepare runs on the record before it is compared, with the stored row or null.
    // keepColumn names a column the UPDATE leaves as it is (-1: none). written, when
    // given, gets the ids of the columns written.
    // A row handed in as rowCopy is written only where it still holds rowCopy's values
    // (UpdateLocatedRow with guard; rowInexact: the columns rowCopy does not hold
    // exactly): what another program wrote since is kept, and the record refused.
    // refusal, when given, gets how the row was found when the record was refused.
    template <class Prepare>
    bool UpdateWith(const PmEx2Schema& schema, void* record, size_t recordSize, const void* loaded,
                    const void* rowCopy, int keepColumn, Prepare prepare, std::vector<int>* written = nullptr,
                    const std::vector<int16_t>* rowInexact = nullptr, PmEx2Lookup* refusal = nullptr);
    // The store's own transaction around one record's write. Begin is false (logged) when
    // none was begun: the file was replaced, the lock not had, or a transaction of the
    // store's could not be ended before, which stops its writes while it stays open.
    // End commits or rolls back; false (logged) when that did not happen.
    bool BeginOwnTransaction(TADOConnection* conn);
    bool EndOwnTransaction(TADOConnection* conn, bool commit);
    // The level-0 line of a transaction that could not be begun or ended; once only for
    // a database file replaced since the load.
    void LogTransactionError(TADOConnection* conn, const EDatabaseError& e);
    // The level-0 line of a record whose row cannot be identified.
    static void LogUnidentified(int32_t recordID, const char* why);
    // The level-0 line of a record whose row another program changed since the load.
    static void LogChangedElsewhere(int32_t recordID);

    PmMDBAccessor* m_pAccessor;
    PmCategoryEx2Mgr* m_pCatMgr;
    PmInfoEx2* m_pInfo;
    bool m_bOwnTransaction = false;  // the connection's transaction is the store's own
    bool m_bReplacedLogged = false;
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
bool PmDBEx2Util::UpdateWith(const PmEx2Schema& schema, void* record, size_t recordSize, const void* loaded,
                             const void* rowCopy, int keepColumn, Prepare prepare, std::vector<int>* written,
                             const std::vector<int16_t>* rowInexact, PmEx2Lookup* refusal) {
    if (!record) return false;
    const void* key = loaded ? loaded : record;
    auto refuse = [&](PmEx2Lookup found) {
        if (refusal) *refusal = found;
        if (found == PM_EX2_SEVERAL)
            LogUnidentified(*static_cast<const int32_t*>(key), "several rows hold its Record ID and key values");
        else if (found == PM_EX2_ABSENT)
            LogUnidentified(*static_cast<const int32_t*>(key), "no row holds its Record ID and key values");
        else if (found == PM_EX2_CHANGED)
            LogChangedElsewhere(*static_cast<const int32_t*>(key));
        return false;
    };
    std::vector<int> ids(static_cast<size_t>(schema.count));
    int count = 0;
    auto changedColumns = [&](const void* stored) {
        PmEx2::ChangedColumns(schema, record, stored, ids.data(), &count);
        count = static_cast<int>(std::remove(ids.begin(), ids.begin() + count, keepColumn) - ids.begin());
    };
    // What the row holds is known: the columns to write are picked first, and the
    // UPDATE itself finds the row, so the row is neither read back nor counted first.
    if (rowCopy && loaded) {
        if (!prepare(record, rowCopy)) return false;
        if (!PmEx2::RecordsEqual(schema, record, rowCopy)) changedColumns(rowCopy);
        if (count > 0) {
            PmEx2Lookup found = UpdateLocatedRow(schema, record, key, ids.data(), count, true, rowInexact);
            if (found != PM_EX2_FOUND) return refuse(found);
            if (written) written->assign(ids.begin(), ids.begin() + count);
            return true;
        }
        // Nothing to write: the row must still be there, and alone.
        std::string where;
        PmEx2Lookup found = LocateRow(schema, key, &where);
        return found == PM_EX2_FOUND ? true : refuse(found);
    }
    std::string where;
    PmEx2Lookup found = LocateRow(schema, key, &where);
    // A failed lookup must not turn into a second row, and a record read from a row
    // is that row's: it is never added as another one.
    if (found == PM_EX2_FAILED || found == PM_EX2_SEVERAL || (found == PM_EX2_ABSENT && loaded)) return refuse(found);
    std::vector<unsigned char> scratch;
    const void* stored = nullptr;
    if (found == PM_EX2_FOUND) {
        scratch.assign(recordSize, 0);
        if (ReadRow(schema, where.c_str(), scratch.data()) != PM_EX2_FOUND) return false;
        stored = scratch.data();
    }
    if (!prepare(record, stored)) return false;
    if (stored) {
        if (PmEx2::RecordsEqual(schema, record, stored)) return true;
        changedColumns(stored);
    } else {
        PmEx2::AllColumns(schema, ids.data(), &count);
    }
    if (count == 0) return true;
    if (!WriteColumnsTo(schema, record, ids.data(), count, stored ? where.c_str() : nullptr)) return false;
    if (written) written->assign(ids.begin(), ids.begin() + count);
    return true;
}

// The schema of a record kind; each store defines the one of its record.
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
        m_unidentified.clear();
        m_valuesNotHeld.clear();
        m_changedElsewhere.clear();
        if (!m_pList) return;
        for (void* p = m_pList->GetFirst(); p; p = m_pList->GetNext()) {
            FreeRecordParts(static_cast<Record*>(p));
            CxFreeRoom(p);
        }
        m_pList->RemoveAll(false);
    }
    bool AddRecord(const Record* record) { return AddRecord(record, true); }
    // idRead false: the row's Record ID did not load as the number it holds, so the
    // record's ID does not find its row.
    // valuesNotHeld: the columns whose row value the record does not hold exactly.
    bool AddRecord(const Record* record, bool idRead, std::vector<int16_t> valuesNotHeld = {}) {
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
        if (!idRead) m_unidentified.insert(copy);
        if (!valuesNotHeld.empty()) {
            try {
                m_valuesNotHeld.emplace(copy, std::move(valuesNotHeld));
            } catch (const std::bad_alloc&) {
                m_pList->Remove(copy, false);
                m_unidentified.erase(copy);
                CxFreeRoom(copy);
                return false;
            }
        }
        return true;
    }
    // Whether the row of a loaded record holds exactly the value of its field in the
    // column, as the load found it and the writes since left it.
    bool RowHoldsValue(const Record* record, int id) const {
        auto it = m_valuesNotHeld.find(record);
        return it == m_valuesNotHeld.end() || std::find(it->second.begin(), it->second.end(), id) == it->second.end();
    }
    void SetRowHoldsValue(const Record* record, int id, bool held) {
        auto it = m_valuesNotHeld.find(record);
        if (held) {
            if (it == m_valuesNotHeld.end()) return;
            std::erase(it->second, static_cast<int16_t>(id));
            if (it->second.empty()) m_valuesNotHeld.erase(it);
        } else if (RowHoldsValue(record, id)) {
            m_valuesNotHeld[record].push_back(static_cast<int16_t>(id));
        }
    }
    // The columns whose row value the loaded record does not hold exactly; null for none.
    const std::vector<int16_t>* ValuesNotHeldOf(const Record* record) const {
        auto it = m_valuesNotHeld.find(record);
        return it == m_valuesNotHeld.end() ? nullptr : &it->second;
    }
    // A loaded record whose row another program was found to have changed since the
    // load: its copy no longer tells what the row holds, so it is refused until the
    // store is loaded again.
    void SetChangedElsewhere(const Record* record) {
        try {
            m_changedElsewhere.insert(record);
        } catch (const std::bad_alloc&) {
            // Not kept: the next write's own check still finds the row changed.
        }
    }
    bool IsChangedElsewhere(const Record* record) const { return m_changedElsewhere.count(record) != 0; }
    // Whether the loaded record's Record ID is the one its row holds.
    bool IsIdentified(const Record* record) const { return !m_unidentified.count(record); }
    // The loaded record a copy was made from: the one with its Record ID, or, when
    // several have that ID, the one whose key columns hold the copy's values. Null
    // without one; *several is set when more than one fits.
    const Record* LoadedCopyOf(const Record* record, bool* several) const {
        if (several) *several = false;
        if (!record || !m_pList) return nullptr;
        const Record* withID = nullptr;
        const Record* withKeys = nullptr;
        int nID = 0, nKeys = 0;
        for (uint32_t i = 0; i < m_pList->GetCount(); ++i) {
            auto* r = static_cast<const Record*>(m_pList->GetAt(i));
            if (!r || r->nRecordID != record->nRecordID) continue;
            if (r == record) return r;
            withID = r;
            ++nID;
            if (PmEx2::KeysEqual(Ex2SchemaOf<Record>(), r, record)) {
                withKeys = r;
                ++nKeys;
            }
        }
        if (nID == 1) return withID;
        if (nKeys == 1) return withKeys;
        if (several && nID > 1) *several = true;
        return nullptr;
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
    std::unordered_set<const Record*> m_unidentified;
    std::unordered_map<const Record*, std::vector<int16_t>> m_valuesNotHeld;
    std::unordered_set<const Record*> m_changedElsewhere;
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

// The category a record's category name stands for: the one with that whole name;
// failing that, when the name fills the record's field, the one category whose longer
// name the field holds the beginning of. Null for none, or for several such.
PmCategoryEx2* Ex2FindCategoryByName(PmCategoryEx2Mgr* categories, const char* name, size_t fieldSize);

// The Category ID of a record from its category name: 0 for an empty name, false for
// a name no category has.
template <class Record>
bool Ex2MapCategoryName(PmCategoryEx2Mgr* categories, Record* record) {
    if (!record || !categories) return false;
    if (!record->szCategory[0]) {
        record->nCategory = 0;
        return true;
    }
    PmCategoryEx2* category = Ex2FindCategoryByName(categories, record->szCategory, sizeof record->szCategory);
    if (!category) return false;
    record->nCategory = category->nID;
    return true;
}

// Whether the record's category is still the one it was loaded with: neither its
// Category ID nor its category name was changed.
template <class Record>
bool Ex2SameCategory(const Record* record, const Record* loaded) {
    return record && loaded && record->nCategory == loaded->nCategory &&
           std::strncmp(record->szCategory, loaded->szCategory, sizeof record->szCategory) == 0;
}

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
    // The columns of the row a loaded record was read from (found as UpdateRecord
    // finds it); false when that row cannot be told from the others.
    // Whether the row of a loaded record of the data manager holds exactly the text of
    // the record's field in the text column, as known from the load and the writes
    // since; false when that row's Record ID does not find it.
    bool RowHoldsLoadedText(const Record* loaded, int id) const {
        return loaded && m_pDataMgr && m_pDataMgr->IsIdentified(loaded) && m_pDataMgr->RowHoldsValue(loaded, id);
    }
    bool SelectLoadedRow(const Record* loaded, const char* const* columns, VARIANT** row, int* count) {
        if (!loaded || !m_pDataMgr || !m_pDataMgr->IsIdentified(loaded)) return false;
        std::string where;
        if (LocateRow(Ex2SchemaOf<Record>(), loaded, &where) != PM_EX2_FOUND) return false;
        return SelectWhere(where.c_str(), columns, row, count);
    }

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
            added = m_pDataMgr->AddRecord(&record, count > 0 && PmEx2::RecordIDReadWhole(&row[0]),
                                          PmEx2::ValuesNotHeld(Ex2SchemaOf<Record>(), &record, row, count));
        });
        if (!added) {
            CX_LOG(0, "%s", "Out of memory while loading the records.");
            m_pDataMgr->RemoveAll();
        }
        return walked && added;
    }
    // UpdateWith for a record of this store. loaded is the record as it was read from
    // its row (null: the data manager's record it was copied from, when there is one).
    // mapsCategory: a category name that was changed is turned into its ID (refused
    // when no category has it); an unchanged category leaves the column as it is.
    // A loaded copy handed in stands for its row as it now is: the caller keeps it in
    // step with each write, so the row is not read back.
    template <class Prepare>
    bool UpdateRecordWith(Record* record, const Record* loaded, bool mapsCategory, Prepare prepare) {
        return UpdateRecordAs(record, loaded, loaded != nullptr, mapsCategory, prepare);
    }
    // handed: the loaded copy came from the caller (not found by the store).
    template <class Prepare>
    bool UpdateRecordAs(Record* record, const Record* loaded, bool handed, bool mapsCategory, Prepare prepare) {
        if (!record || !FindLoadedCopy(record, &loaded)) return false;
        if (loaded && m_pDataMgr && m_pDataMgr->IsChangedElsewhere(loaded)) {
            LogChangedElsewhere(loaded->nRecordID);
            return false;
        }
        const bool sameCategory = Ex2SameCategory(record, loaded);
        if (mapsCategory && !sameCategory && !MapCategoryName(record)) return false;
        std::vector<int> written;
        // A record handed in as its own loaded copy says nothing of its row.
        handed = handed && loaded != record;
        PmEx2Lookup refusal = PM_EX2_FOUND;
        if (!UpdateWith(Ex2SchemaOf<Record>(), record, sizeof *record, loaded, handed ? loaded : nullptr,
                        sameCategory ? kCategoryColumn : -1, prepare, &written,
                        handed && m_pDataMgr ? m_pDataMgr->ValuesNotHeldOf(loaded) : nullptr, &refusal)) {
            if (refusal == PM_EX2_CHANGED && loaded && m_pDataMgr) m_pDataMgr->SetChangedElsewhere(loaded);
            return false;
        }
        if (loaded) NoteRowValues(record, loaded, written, handed);
        return true;
    }
    // What the row of the loaded record holds after the record's update: in a written
    // column the record's value, in any other what it held.
    void NoteRowValues(const Record* record, const Record* loaded, const std::vector<int>& written, bool handed) {
        const PmEx2Schema& schema = Ex2SchemaOf<Record>();
        for (int id = 0; id < schema.count; ++id) {
            if (schema.columns[id].kind == PM_EX2_NONE) continue;
            const bool differs = !PmEx2::ColumnEqual(schema, id, record, loaded);
            // A handed copy takes the record's values next.
            if (std::find(written.begin(), written.end(), id) != written.end())
                m_pDataMgr->SetRowHoldsValue(loaded, id, handed || !differs);
            else if (handed && differs)
                m_pDataMgr->SetRowHoldsValue(loaded, id, false);
        }
    }
    static constexpr int kCategoryColumn = 4;

    // Without a loaded copy, the data manager's record the record was copied from.
    // False (logged) when that cannot be told, or when the loaded record's Record ID
    // does not find its row.
    bool FindLoadedCopy(const Record* record, const Record** loaded) {
        if (!*loaded && m_pDataMgr) {
            bool several = false;
            *loaded = m_pDataMgr->LoadedCopyOf(record, &several);
            if (several) {
                LogUnidentified(record->nRecordID, "several loaded records hold its Record ID and key values");
                return false;
            }
        }
        if (*loaded && m_pDataMgr && !m_pDataMgr->IsIdentified(*loaded)) {
            LogUnidentified((*loaded)->nRecordID, "its row's Record ID is not a 32-bit number");
            return false;
        }
        return true;
    }

    DataMgr* m_pDataMgr;
};
