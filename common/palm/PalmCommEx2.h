// The Palm Desktop 6.x databases' Information values and the base of the four 6.x store
// utilities: their transactions, the protocol that writes a record into its row, and the
// data manager of the loaded records. The database accessor is in PalmAccessorEx2.h, the
// categories in PalmCategoryEx2.h; the statement texts are built in PalmEx2Sql.h, the row
// values are held and converted in PalmEx2Row.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "CxAlloc.h"
#include "CxDebugUtil.h"
#include "CxList.h"
#include "PalmEx2Row.h"
#include "PalmEx2Sql.h"
#include "PalmRooms.h"
#include "OleAuto.h"
#include "ado/ADODB.h"
#include "PalmAccessorEx2.h"
#include "PalmCategoryEx2.h"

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

// The step a record kind takes on a record before it is compared with its row: stored
// is the row as read into a record of the kind (null: there is none). False stops the
// update. It refers to the callable it is made from, which outlives it as a call's
// argument.
class PmEx2Prepare {
public:
    template <class Step>
        requires(!std::is_same_v<std::remove_cvref_t<Step>, PmEx2Prepare> &&
                 std::is_invocable_r_v<bool, const Step&, void*, const void*>)
    PmEx2Prepare(const Step& step)
        : m_step(&step), m_call([](const void* s, void* record, const void* stored) -> bool {
              return (*static_cast<const Step*>(s))(record, stored);
          }) {}
    bool operator()(void* record, const void* stored) const { return m_call(m_step, record, stored); }

private:
    const void* m_step;
    bool (*m_call)(const void* step, void* record, const void* stored);
};

// How the database at path can be read without leaving beside it a file that was not there.
enum class PmEx2Look {
    Plain,      // by a reader as any: what it needs beside the file is there, or it needs nothing
    FileAlone,  // the file alone: it holds every commit, its log being empty or missing
    Not,        // a reader would leave the index of the database's log beside it
};
PmEx2Look PmEx2LookLeavingNothing(const char* path);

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
    virtual bool SelectWhere(const PmBoundSql& where, const char* const* columns, VARIANT** row, int* count);

    // A batch of writes starts (an update run): a database that another program holds
    // locked is waited for again, once.
    void RenewBusyWait();
    // How many statements another program's lock on the database refused since the load
    // (TADOConnection::LockRefusals); 0 without a connection.
    int LockRefusals() const;
    // How many records were refused since the load because another program changed their
    // rows since they were loaded.
    int ChangedElsewhere() const { return m_nChangedElsewhere; }
    // How many records were refused since the load because no row holds them any more:
    // another program deleted it since it was loaded.
    int RowsGone() const { return m_nRowsGone; }
    // How many records were refused since the load because their row holds a Status the
    // record cannot hold whole.
    int StatusNotHeld() const { return m_nStatusNotHeld; }
    // How many statements a fault of the file or its disk refused since the load
    // (TADOConnection::Faults); 0 without a connection.
    int Faults(TADOConnection::Fault fault) const;
    // After a load that Open refused for a reason the user can mend (a database that is
    // missing, or that this program may not update where it is): the level-0 line that
    // says so; empty otherwise.
    const std::string& LoadRefusal() const { return m_strLoadRefusal; }
    // Whether another program replaced or removed the database file, or repointed a link on
    // the way to it, since the load (asked now). Found once, it is logged once, and the
    // connection to the replaced file is let go of.
    bool FileReplaced();
    // Whether, once the file was found replaced, some of this program's commits could not
    // be taken out of the write-ahead log at the path: the file now there may read them.
    bool CommitsLeftInLog() const { return m_bCommitsLeftInLog; }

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
    PmEx2Lookup LocateRow(const PmEx2Schema& schema, const void* record, PmBoundSql* where,
                          int* keysUsed = nullptr);
    // The first row for the WHERE text, converted into out. notHeld, when given, gets the
    // columns whose value out does not hold exactly.
    PmEx2Lookup ReadRow(const PmEx2Schema& schema, const PmBoundSql& where, void* out,
                        std::vector<int16_t>* notHeld = nullptr);
    // First row for the key columns' values, converted into out. whereRoom is the
    // room of the WHERE text.
    bool SelectByKeysInto(const PmEx2Schema& schema, const char* const* names, const VARIANT* values, int count,
                          void* out, int whereRoom);
    // An INSERT of the listed columns when the first id is 0, else an UPDATE of them in
    // the record's row (LocateRow). True only when a row was written.
    bool WriteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count);
    // An UPDATE of the listed columns in the one row the WHERE text matches, or an
    // INSERT of them without a WHERE text. True only when exactly that row was written.
    bool WriteColumnsTo(const PmEx2Schema& schema, const void* record, const int* ids, int count,
                        const PmBoundSql* where);
    // As WriteColumnsTo; the number of rows changed, -1 when the statement failed.
    int ExecuteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count,
                       const PmBoundSql* where);
    // Runs step, which tells how the record's row was found and written, in a transaction
    // of the record's own that holds the write lock from its start: no other program
    // writes between finding the row and writing it, and anything but the one row
    // written (FOUND) is undone. Inside a caller's transaction step runs in that one,
    // which holds the lock and decides what is kept.
    template <class Step>
    PmEx2Lookup InRecordTransaction(Step step);
    // Writes the listed columns of the record into the row LocateRow finds for key, in
    // one statement that finds and writes the row: it is undone unless it changed
    // exactly one row. FOUND only when that row was written.
    // key also stands for what the row holds: a listed column is written only while the
    // row still holds key's value in it and in its Status column; where row (when given)
    // tells a value key does not hold exactly, the row must still hold that value. A row
    // that holds another value in any of them is left whole: CHANGED.
    // noteRow, when given, runs before the commit as RecordUpdate's does.
    PmEx2Lookup UpdateLocatedRow(const PmEx2Schema& schema, const void* record, const void* key, const int* ids,
                                 int count, const PmEx2RowState* row,
                                 const std::function<bool(const std::vector<int>&)>* noteRow);
    // The step of UpdateLocatedRow inside its transaction: locates the row of key, writes
    // the listed columns there while the row holds key's values (or row's) in the
    // guarded columns, and tells how it went.
    PmEx2Lookup WriteLocatedRow(const PmEx2Schema& schema, const void* record, const void* key, const int* ids,
                                int count, const std::vector<int>& guarded, const PmEx2RowState* row);

    // One record's update, for UpdateWith: what goes in and what comes back.
    struct RecordUpdate {
        void* record = nullptr;
        size_t recordSize = 0;
        // The record as it was read from its row; null: the record's own values find the
        // row, and a record without one is inserted.
        const void* loaded = nullptr;
        // loaded stands for what the row now holds (the caller keeps it in step with each
        // write), and row for what it holds beyond loaded's values: the row is written
        // only where it still holds them, so what another program wrote since is kept.
        // Otherwise the row is read back in the record's transaction.
        bool handed = false;
        const PmEx2RowState* row = nullptr;
        int keepColumn = -1;          // a column the UPDATE leaves as it is (-1: none)
        std::vector<int> written;     // out: the ids of the columns written
        PmEx2Lookup refusal = PM_EX2_FOUND;  // out: how the row was found when refused
        // Runs inside the record's transaction once the columns are written, before the
        // commit; false when what the row then holds could not be noted, which undoes
        // the write. Null: nothing to note.
        std::function<bool(const std::vector<int>& written)> noteRow;

        // The values that find the row: the loaded copy's, else the record's own.
        const void* Key() const { return loaded ? loaded : record; }
    };
    // Writes the columns of the record that differ from its row. The row is the one
    // the loaded copy was read from (LocateRow on the loaded values); it is never added
    // again, and when it cannot be told from the others nothing is written. A row whose
    // Status the load could not hold exactly is never written.
    // prepare runs on the record before it is compared, with the stored row or null.
    bool UpdateWith(const PmEx2Schema& schema, RecordUpdate& update, PmEx2Prepare prepare);
    // How one pass of UpdateWith went: how the row was found (FOUND: written, or nothing
    // to write), the columns it picked to write, and whether the kind's prepare step or
    // a Status the record cannot hold stopped it.
    struct WritePass {
        PmEx2Lookup found = PM_EX2_FAILED;
        std::vector<int> columns;
        bool prepareFailed = false;
        bool statusNotHeld = false;
    };
    // The pass of a record whose handed loaded copy tells what its row holds: the record
    // is prepared on that copy and its columns picked first, and the UPDATE itself finds
    // the row, so the row is neither read back nor counted first.
    WritePass WriteHandedRow(const PmEx2Schema& schema, const RecordUpdate& update, PmEx2Prepare prepare);
    // One pass of a record whose row is read back: the row is found and read, the record
    // prepared on it and the columns to write picked; with write, they are written (an
    // INSERT of every column when the record has no row and no loaded copy). A failed
    // lookup must not turn into a second row, and a record read from a row is that
    // row's: it is never added as another one.
    WritePass ReadBackAndWrite(const PmEx2Schema& schema, const RecordUpdate& update, PmEx2Prepare prepare,
                               bool write);
    // The store's own transaction around one record's write. Begin is false (logged) when
    // none was begun: the file was replaced (asked once the lock is held, before anything
    // is written), the lock not had, or a transaction of the store's could not be ended
    // before, which stops its writes while it stays open. End commits or rolls back; false
    // (logged) when that did not happen. After a commit the file is asked about again: a
    // record committed as the file was replaced is not counted as in the file at the path.
    bool BeginOwnTransaction(TADOConnection* conn);
    bool EndOwnTransaction(TADOConnection* conn, bool commit);
    // The level-0 line of a transaction that could not be begun or ended, or of a database
    // file found replaced since the load (once only).
    void LogTransactionError(TADOConnection* conn, const EDatabaseError& e);
    // Whether the file was found replaced: asked now with ask, else as last found. When
    // found, the line is logged once, and outside a transaction the connection is closed at
    // once: its close moves this program's commits out of the write-ahead log at the path
    // where that log holds nothing else, and while it stayed open, its index of that log
    // would tell the old file's size to every program opening the new one.
    bool FoundReplaced(TADOConnection* conn, bool ask);
    // At the end of a run, whose records were each committed as they were written: in a
    // database kept in a write-ahead log, this program's commits are moved from the log
    // into the file while the log holds nothing else, so that none waits at the path for a
    // file another program may put there while the working data stays open.
    void WithdrawLog();
    // The level-0 line of a record whose row cannot be identified.
    static void LogUnidentified(int32_t recordID, const char* why);
    static void LogUnidentified(const char* name, const char* why);
    // What the load keeps of a row beyond the record converted from it: the values the
    // record does not hold exactly, as stored, and the NULLs it holds as 0 or empty.
    void NoteRowState(const PmEx2Schema& schema, const void* record, const VARIANT* row, int count,
                      PmEx2RowState* state);
    // After a load that failed: when another program's lock refused it (locked), the refusal
    // and its level-0 line say so (LoadRefusal).
    void NoteLoadLocked(const char* path, bool locked);
    // The level-0 line of a record whose row another program changed since the load; each
    // is counted (ChangedElsewhere).
    void LogChangedElsewhere(int32_t recordID);
    // The level-0 line of a record whose row holds a Status the record cannot hold; each is
    // counted (StatusNotHeld).
    void LogStatusNotHeld(int32_t recordID);
    // The level-0 line of a record left unchanged for want of memory.
    static void LogNoMemory(int32_t recordID);

    PmMDBAccessor* m_pAccessor;
    PmCategoryEx2Mgr* m_pCatMgr;
    PmInfoEx2* m_pInfo;
    bool m_bOwnTransaction = false;  // the connection's transaction is the store's own
    bool m_bReplacedLogged = false;
    std::string m_strLoadRefusal;
    bool m_bCommitsLeftInLog = false;
    int m_nChangedElsewhere = 0;
    int m_nRowsGone = 0;
    int m_nStatusNotHeld = 0;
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

template <class Step>
PmEx2Lookup PmDBEx2Util::InRecordTransaction(Step step) {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    if (!conn) return PM_EX2_FAILED;
    if (conn->InTransaction() && !m_bOwnTransaction) return step();
    if (!BeginOwnTransaction(conn)) return PM_EX2_FAILED;
    const PmEx2Lookup result = step();
    return EndOwnTransaction(conn, result == PM_EX2_FOUND) ? result : PM_EX2_FAILED;
}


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
        m_states.clear();
        if (!m_pList) return;
        for (void* p = m_pList->GetFirst(); p; p = m_pList->GetNext()) {
            FreeRecordParts(static_cast<Record*>(p));
            CxFreeRoom(p);
        }
        m_pList->RemoveAll(false);
    }
    bool AddRecord(const Record* record) { return AddRecord(record, PmEx2RowState()); }
    // state: what the load found of the record's row beyond its values.
    bool AddRecord(const Record* record, PmEx2RowState state) {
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
        if (!state.Empty()) {
            try {
                m_states.emplace(copy, std::move(state));
            } catch (const std::bad_alloc&) {
                m_pList->Remove(copy, false);
                CxFreeRoom(copy);
                return false;
            }
        }
        return true;
    }
    // What is known of the row of a loaded record beyond its values.
    const PmEx2RowState& StateOf(const Record* record) const {
        static const PmEx2RowState kNothing;
        auto it = m_states.find(record);
        return it == m_states.end() ? kNothing : it->second;
    }
    // Whether the row of a loaded record holds exactly the value of its field in the
    // column, as the load found it and the writes since left it.
    bool RowHoldsValue(const Record* record, int id) const { return !StateOf(record).RowValue(id); }
    // Makes room for a state of the loaded record, so that PutState cannot fail; false
    // when there is no memory for it.
    bool ReserveState(const Record* record) {
        try {
            m_states.try_emplace(record);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // The loaded record's state becomes state, in the room ReserveState made (or none,
    // for a state with nothing to tell).
    void PutState(const Record* record, PmEx2RowState&& state) noexcept {
        auto it = m_states.find(record);
        if (it == m_states.end()) return;
        if (state.Empty())
            m_states.erase(it);
        else
            it->second = std::move(state);
    }
    // Gives back a room ReserveState made that was not used.
    void DropEmptyState(const Record* record) noexcept {
        auto it = m_states.find(record);
        if (it != m_states.end() && it->second.Empty()) m_states.erase(it);
    }
    // A loaded record whose row another program was found to have changed since the
    // load: its copy no longer tells what the row holds, so it is refused until the
    // store is loaded again.
    void SetChangedElsewhere(const Record* record) {
        try {
            m_states[record].changedElsewhere = true;
        } catch (const std::bad_alloc&) {
            // Not kept: the next write's own check still finds the row changed.
        }
    }
    bool IsChangedElsewhere(const Record* record) const { return StateOf(record).changedElsewhere; }
    // Whether the loaded record's Record ID is the one its row holds.
    bool IsIdentified(const Record* record) const { return !StateOf(record).unidentified; }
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
    // The states of the loaded records that have anything to tell, by record.
    std::unordered_map<const Record*, PmEx2RowState> m_states;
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
    // Whether the row of a loaded record of the data manager holds exactly the text of
    // the record's field in the text column, as known from the load and the writes
    // since. A row its Record ID does not find is not asked about: its write is refused
    // as such, naming the row.
    bool RowHoldsLoadedText(const Record* loaded, int id) const {
        return loaded && m_pDataMgr && (!m_pDataMgr->IsIdentified(loaded) || m_pDataMgr->RowHoldsValue(loaded, id));
    }
    // The columns of the row a loaded record was read from (found as UpdateRecord
    // finds it); false when that row cannot be told from the others.
    bool SelectLoadedRow(const Record* loaded, const char* const* columns, VARIANT** row, int* count) {
        if (!loaded || !m_pDataMgr || !m_pDataMgr->IsIdentified(loaded)) return false;
        PmBoundSql where;
        if (LocateRow(Ex2SchemaOf<Record>(), loaded, &where) != PM_EX2_FOUND) return false;
        return SelectWhere(where, columns, row, count);
    }
    // After the file was found replaced: how many of the records written since the load have
    // their rows, in the database now at the path, hold what was written into them. Read
    // there through a connection of its own that writes nothing; -1 (logged) when that
    // cannot be read.
    int WrittenHeldAtPath() {
        if (m_bWrittenUnknown || !m_pDataMgr) return -1;
        if (m_written.empty()) return 0;
        const char* path = m_pAccessor ? m_pAccessor->GetPath() : "";
        const PmEx2Look look = PmEx2LookLeavingNothing(path);
        if (look == PmEx2Look::Not) {
            CX_LOG(0, "The database now at %s is not read to tell whether it holds this program's changes: its "
                      "write-ahead log has no index beside it, which a reader would leave there.",
                   path);
            return -1;
        }
        TADOConnection reader;
        reader.ReadOnly = true;
        reader.FileAlone = look == PmEx2Look::FileAlone;
        reader.BusyTimeout = 0;
        reader.ConnectionString = std::string("Data Source=\"") + path + "\"";
        static const char* const kID[] = {"Record ID"};
        int held = 0;
        try {
            reader.Open();
            TADOQuery query;
            query.Connection = &reader;
            for (const auto& [loaded, columns] : m_written) {
                PmEx2Detail::RowConditions conditions;
                PmBoundSql where;
                if (!conditions.AddKeys(Ex2SchemaOf<Record>(), loaded, 1) ||
                    !conditions.AddGuards(Ex2SchemaOf<Record>(), loaded, columns, &m_pDataMgr->StateOf(loaded)) ||
                    !conditions.Where(&where))
                    return -1;
                const PmBoundSql select = BuildSql("Main", &where, PM_SQL_SELECT, kID, nullptr, 1);
                query.SQL.Clear();
                query.SQL.Add(select.sql);
                query.Parameters = select.params;
                query.Open();
                held += query.Eof() ? 0 : 1;
                query.Close();
            }
        } catch (const EDatabaseError& e) {
            CX_LOG(0, "The database now at %s could not be read to tell whether it holds this program's changes: %s",
                   path, e.Message().c_str());
            return -1;
        }
        return held;
    }

protected:
    // Each row of "Main" converted by the kind's step and added to the data manager.
    template <class Convert>
    bool LoadRowsWith(Convert convert) {
        if (!m_pDataMgr) return false;
        // A row that could not be kept fails the load: no record is left out unseen.
        bool added = true;
        int32_t place = 0;
        bool walked = WalkRows(Ex2SchemaOf<Record>(), [&](VARIANT* row, int count) {
            if (!added) return;
            Record record;
            std::memset(static_cast<void*>(&record), 0, sizeof record);
            convert(&record, row, count);
            ++place;
            PmEx2RowState state;
            try {
                NoteRowState(Ex2SchemaOf<Record>(), &record, row, count, &state);
            } catch (const std::bad_alloc&) {
                added = false;
                return;
            }
            if (state.unidentified) state.row = place;
            added = m_pDataMgr->AddRecord(&record, std::move(state));
        });
        if (!added) {
            CX_LOG(0, "%s", "Out of memory while loading the records.");
            m_pDataMgr->RemoveAll();
        }
        // The rows are read just after the open, which counts the lock's refusals afresh.
        if (!walked) NoteLoadLocked(m_pAccessor ? m_pAccessor->GetPath() : "", LockRefusals() > 0);
        return walked && added;
    }
    // UpdateWith for a record of this store. loaded is the record as it was read from
    // its row (null: the data manager's record it was copied from, when there is one).
    // mapsCategory: a category name that was changed is turned into its ID (refused
    // when no category has it); an unchanged category leaves the column as it is.
    // A loaded copy handed in stands for its row as it now is: the caller keeps it in
    // step with each write, so the row is not read back.
    bool UpdateRecordWith(Record* record, const Record* loaded, bool mapsCategory, PmEx2Prepare prepare) {
        // A record handed in as its own loaded copy says nothing of its row.
        return UpdateRecordAs(record, loaded, loaded != nullptr && loaded != record, mapsCategory, prepare);
    }
    // handed: the loaded copy came from the caller (not found by the store) and tells
    // what the row holds.
    bool UpdateRecordAs(Record* record, const Record* loaded, bool handed, bool mapsCategory,
                        PmEx2Prepare prepare) {
        if (!record || !FindLoadedCopy(record, &loaded)) return false;
        if (loaded && m_pDataMgr && m_pDataMgr->IsChangedElsewhere(loaded)) {
            LogChangedElsewhere(loaded->nRecordID);
            return false;
        }
        const bool sameCategory = Ex2SameCategory(record, loaded);
        if (mapsCategory && !sameCategory && !MapCategoryName(record)) return false;
        RecordUpdate update;
        update.record = record;
        update.recordSize = sizeof *record;
        update.loaded = loaded;
        update.handed = handed && loaded;
        if (update.handed && m_pDataMgr) update.row = &m_pDataMgr->StateOf(loaded);
        update.keepColumn = sameCategory ? kCategoryColumn : -1;
        // What the row holds after the write is noted inside the record's transaction,
        // before its commit: memory that runs out there undoes the write.
        PmEx2RowState next;
        bool noted = false;
        if (loaded && m_pDataMgr) {
            update.noteRow = [&](const std::vector<int>& written) {
                try {
                    next = NextRowState(record, loaded, written, update.handed);
                } catch (const std::bad_alloc&) {
                    return false;
                }
                noted = true;
                return m_pDataMgr->ReserveState(loaded);
            };
        }
        if (!UpdateWith(Ex2SchemaOf<Record>(), update, prepare)) {
            if (m_pDataMgr && loaded) m_pDataMgr->DropEmptyState(loaded);
            if (update.refusal == PM_EX2_CHANGED && loaded && m_pDataMgr) m_pDataMgr->SetChangedElsewhere(loaded);
            return false;
        }
        if (loaded && m_pDataMgr) {
            // Nothing was written: the handed copy may still differ from the row.
            if (!noted && !update.noteRow(update.written)) {
                m_pDataMgr->DropEmptyState(loaded);
                LogNoMemory(loaded->nRecordID);
                return false;
            }
            m_pDataMgr->PutState(loaded, std::move(next));
            NoteWritten(loaded, update.written);
        }
        return true;
    }
    // A record written into its row, for WrittenHeldAtPath; without memory for it, that can
    // no longer be told.
    void NoteWritten(const Record* loaded, const std::vector<int>& columns) noexcept {
        if (columns.empty()) return;
        try {
            m_written.emplace_back(loaded, columns);
        } catch (const std::bad_alloc&) {
            m_bWrittenUnknown = true;
        }
    }
    // What the row of the loaded record holds after the record's update: in a written
    // column the record's value, in any other what it held.
    PmEx2RowState NextRowState(const Record* record, const Record* loaded, const std::vector<int>& written,
                               bool handed) const {
        const PmEx2Schema& schema = Ex2SchemaOf<Record>();
        PmEx2RowState state = m_pDataMgr->StateOf(loaded);
        std::vector<bool> isWritten(static_cast<size_t>(schema.count));
        for (int id : written)
            if (id >= 0 && id < schema.count) isWritten[static_cast<size_t>(id)] = true;
        for (int id = 0; id < schema.count; ++id) {
            if (schema.columns[id].kind == PM_EX2_NONE) continue;
            // A handed copy takes the record's values next; the data manager's own copy
            // keeps what it was loaded with.
            if (isWritten[static_cast<size_t>(id)]) {
                if (handed || PmEx2::ColumnEqual(schema, id, record, loaded))
                    state.Hold(id);
                else
                    state.Keep(id, PmEx2::FieldParameter(schema, record, id));
            } else if (handed && !state.RowValue(id) && !state.RowNull(id) &&
                       !PmEx2::ColumnEqual(schema, id, record, loaded)) {
                state.Keep(id, PmEx2::FieldParameter(schema, loaded, id));
            }
        }
        return state;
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
            LogUnidentified(m_pDataMgr->StateOf(*loaded).Name((*loaded)->nRecordID).c_str(),
                            "its row's Record ID is not a 32-bit number");
            return false;
        }
        return true;
    }

    DataMgr* m_pDataMgr;
    // The records written since the load, each with the columns written into its row.
    std::vector<std::pair<const Record*, std::vector<int>>> m_written;
    bool m_bWrittenUnknown = false;
};
