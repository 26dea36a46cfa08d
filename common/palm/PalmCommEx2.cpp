#include "PalmCommEx2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "CxDebugUtil.h"
#include "PmChangedElsewhere.h"
#include "PalmComm.h"
#include "WinUtil.h"

using PmEx2Detail::CopyCut;
using PmEx2Detail::KeysWhere;
using PmEx2Detail::kWhereRoom;
using PmEx2Detail::RowConditions;

namespace {

const char* const kInfoColumns[] = {"Name", "Note"};

bool FileExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsMissing(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// What SQLite keeps beside a database under its name, in each journal mode: a database
// loaded with one of them that this program may not write would have every write of the
// run refused. SQLite does not open the files of the other mode, whatever their rights.
constexpr PmSideFile kJournalSides[] = {{"-journal", "rollback journal"}};
constexpr PmSideFile kLogSides[] = {{"-wal", "write-ahead log"}, {"-shm", "log index"}};

// The size of the file SQLite keeps beside the database at path under suffix; -1 where
// there is none.
long long SideFileSize(const char* path, const char* suffix) {
    char* real = ::realpath(path, nullptr);
    if (!real) return -1;
    const std::string side = std::string(real) + suffix;
    std::free(real);
    struct stat st;
    return ::stat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

// SQLite also opens a log that is not empty beside a database whose header names a rollback
// mode (what a crash in the middle of a change of mode leaves), and then writes through it.
bool HasLogBeside(const char* path) { return SideFileSize(path, "-wal") > 0; }

bool UsesLog(const char* path) { return KeepsWriteAheadLog(path) || HasLogBeside(path); }

std::span<const PmSideFile> DatabaseSides(const char* path) {
    if (UsesLog(path)) return kLogSides;
    return kJournalSides;
}

// Palm Desktop 6.x keeps its databases as Access files, whose header names the engine
// at offset 4.
bool IsAccessFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char head[20] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 ||
                                std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
}

}  // namespace

// ---- Information ---------------------------------------------------------------

PmInfoEx2::PmInfoEx2()
    : nLicense(0), nVersion(0), nMinor(0), nCodePage(0), nPreSahara(0), nFreeRecID(0) {
    std::memset(szTableString, 0, sizeof szTableString);
}
PmInfoEx2::~PmInfoEx2() {}

// ---- Base of the stores --------------------------------------------------------

PmDBEx2Util::PmDBEx2Util() : m_pAccessor(nullptr), m_pCatMgr(new PmCategoryEx2Mgr(nullptr)), m_pInfo(new PmInfoEx2) {}

PmDBEx2Util::~PmDBEx2Util() {
    delete m_pCatMgr;
    delete m_pInfo;
    delete m_pAccessor;
}

bool PmDBEx2Util::Open(int kind, const char* path) {
    m_strLoadRefusal.clear();
    if (!FileExists(path)) {
        if (IsMissing(path)) {
            m_strLoadRefusal = std::string("Failed to open ") + path + " to load it: the database is missing.";
            CX_LOG(0, "%s", m_strLoadRefusal.c_str());
        }
        return false;
    }
    // Asked, not opened: closing a descriptor of the file would drop the locks this process's
    // connection holds on it.
    if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0 && errno == EACCES) {
        m_strLoadRefusal = std::string("Failed to open ") + path + " to load it: the database cannot be read.";
        CX_LOG(0, "%s", m_strLoadRefusal.c_str());
        return false;
    }
    // Refused before the connection opens it: the run would find every write refused.
    m_strLoadRefusal = PmUpdateRefusal(path, DatabaseSides(path));
    if (!m_strLoadRefusal.empty()) {
        CX_LOG(0, "%s", m_strLoadRefusal.c_str());
        return false;
    }
    m_bOwnTransaction = false;
    m_bReplacedLogged = false;
    m_bCommitsLeftInLog = false;
    if (!m_pAccessor)
        m_pAccessor = new PmMDBAccessor(kind, path);
    else
        m_pAccessor->OpenDatabase(kind, path);
    m_pCatMgr->SetAccessor(m_pAccessor);
    // A file the provider could not open is a failed load, not an empty store.
    TADOConnection* conn = m_pAccessor->GetConnection();
    if (!conn || !conn->Connected()) {
        NoteLoadLocked(path, m_pAccessor->OpenRefusedByLock());
        if (IsAccessFile(path))
            CX_LOG(0, "%s is a Palm Desktop 6.x Access database; this build opens only its own 6.x databases.",
                   path);
        m_pCatMgr->RemoveAll();
        return false;
    }
    LoadCategories();
    return true;
}

PmEx2Look PmEx2LookLeavingNothing(const char* path) {
    // A reader of a database that uses its log makes the log and the log's index where they
    // are missing, and cannot remove them again when it is the last to close.
    if (!UsesLog(path)) return PmEx2Look::Plain;
    // Without a log that holds anything the file holds every commit, and is read alone.
    if (!HasLogBeside(path)) return PmEx2Look::FileAlone;
    return SideFileSize(path, "-shm") >= 0 ? PmEx2Look::Plain : PmEx2Look::Not;
}

void PmDBEx2Util::NoteLoadLocked(const char* path, bool locked) {
    if (!m_strLoadRefusal.empty() || !locked) return;
    m_strLoadRefusal = std::string("Failed to open ") + path + " to load it: another program holds it locked.";
    CX_LOG(0, "%s", m_strLoadRefusal.c_str());
}

void PmDBEx2Util::RenewBusyWait() {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    if (conn) conn->RenewBusyWait();
}

int PmDBEx2Util::LockRefusals() const {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    return conn ? conn->LockRefusals() : 0;
}

int PmDBEx2Util::Faults(TADOConnection::Fault fault) const {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    return conn ? conn->Faults(fault) : 0;
}

bool PmDBEx2Util::LoadCategories() {
    if (!m_pAccessor) return false;
    CX_LOG(2, "Start loading Palm Desktop category information.");
    m_pCatMgr->RemoveAll();
    m_pCatMgr->Load();
    CX_LOG(2, "Categories information loaded successfully.");
    return true;
}

bool PmDBEx2Util::LoadInformation() {
    if (!m_pAccessor) return false;
    VARIANT* row = nullptr;
    int count = 2;
    bool ok = m_pAccessor->Select("Information", kInfoColumns, &row, &count);
    while (ok) {
        if (count >= 2 && row[0].vt == VT_BSTR && row[1].vt == VT_BSTR) {
            char name[64];
            char note[1024];
            GetVariantText(&row[0], name, sizeof name);
            GetVariantText(&row[1], note, sizeof note);
            int32_t number = static_cast<int32_t>(StringToInt(note));
            if (!std::strcmp(name, "License")) m_pInfo->nLicense = number;
            else if (!std::strcmp(name, "Version")) m_pInfo->nVersion = number;
            else if (!std::strcmp(name, "Minor")) m_pInfo->nMinor = number;
            else if (!std::strcmp(name, "CodePage")) m_pInfo->nCodePage = number;
            else if (!std::strcmp(name, "PreSahara")) m_pInfo->nPreSahara = number;
            else if (!std::strcmp(name, "FreeRecID")) m_pInfo->nFreeRecID = number;
            else if (!std::strcmp(name, "TableString")) CopyCut(m_pInfo->szTableString, sizeof m_pInfo->szTableString, note);
        }
        FreeVariants(row, count);
        row = nullptr;
        ok = m_pAccessor->SelectNext("Information", kInfoColumns, &row, &count);
    }
    return true;
}

bool PmDBEx2Util::SelectByRecordID(int recordID, const char* const* columns, VARIANT** row, int* count) {
    if (!m_pAccessor || !count) return false;
    static const char* const kKey[] = {"Record ID"};
    VARIANT id;
    SetVariantInt(recordID, &id);
    PmBoundSql where;
    if (!BuildWhere(kKey, 1, &id, &where, kWhereRoom)) return false;
    return SelectWhere(where, columns, row, count);
}

bool PmDBEx2Util::SelectWhere(const PmBoundSql& where, const char* const* columns, VARIANT** row, int* count) {
    if (!m_pAccessor || !count) return false;
    return m_pAccessor->QueryFirst(m_pAccessor->MainSql(&where, PM_SQL_SELECT, columns, nullptr, *count), row, count);
}

void PmDBEx2Util::LogUnidentified(int32_t recordID, const char* why) {
    LogUnidentified(("Record " + std::to_string(recordID)).c_str(), why);
}

void PmDBEx2Util::LogUnidentified(const char* name, const char* why) {
    CX_LOG(0, "%s is not written: its row in the database cannot be identified (%s).", name, why);
}

std::string PmEx2RowState::Name(int32_t recordID) const {
    if (const TParameter* id = RowValue(0)) return "Record " + PmEx2Detail::StoredLiteral(*id);
    if (RowNull(0)) return "The record of row " + std::to_string(row) + " (without a Record ID)";
    return "Record " + std::to_string(recordID);
}

void PmDBEx2Util::NoteRowState(const PmEx2Schema& schema, const void* record, const VARIANT* row, int count,
                               PmEx2RowState* state) {
    state->unidentified = !(count > 0 && PmEx2::RecordIDReadWhole(&row[0]));
    std::vector<int16_t> notHeld = PmEx2::ValuesNotHeld(schema, record, row, count);
    for (int id = 0; id < count && id < schema.count; ++id) {
        const PmEx2Column& c = schema.columns[id];
        if (c.kind == PM_EX2_NONE) continue;
        // A set flag is held only as the 1 the record writes.
        if (c.kind == PM_EX2_FLAG && row[id].vt == VT_BOOL && row[id].boolVal != 0) {
            const TParameter stored = m_pAccessor->StoredValue(id);
            if (stored.kind != TParameter::pkInteger || stored.intValue != 1) notHeld.push_back(static_cast<int16_t>(id));
        } else if (row[id].vt == VT_NULL && std::find(notHeld.begin(), notHeld.end(), id) == notHeld.end()) {
            if (id < PmEx2RowState::kNullBits)
                state->nulls.set(static_cast<size_t>(id));
            else
                notHeld.push_back(static_cast<int16_t>(id));
        }
    }
    for (int16_t id : notHeld) state->notHeld.push_back({id, m_pAccessor->StoredValue(id)});
}

void PmDBEx2Util::LogChangedElsewhere(int32_t recordID) {
    ++m_nChangedElsewhere;
    CX_LOG(0, "Record %d %s", recordID, kPmChangedElsewhere);
}

void PmDBEx2Util::LogNoMemory(int32_t recordID) {
    CX_LOG(0, "Record %d: out of memory while it was written; the record is left unchanged.", recordID);
}

void PmDBEx2Util::LogStatusNotHeld(int32_t recordID) {
    ++m_nStatusNotHeld;
    CX_LOG(0, "Record %d: the stored Status is not held whole by the record; the record is left unchanged.", recordID);
}

namespace {

// Rows matching the record's values of the first n key columns, counted up to 2; the
// WHERE text goes into where. -1 when the query failed.
int CountMatching(PmMDBAccessor* accessor, const PmEx2Schema& schema, const void* record, int n, PmBoundSql* where) {
    if (!KeysWhere(schema, record, n, where)) return -1;
    static const char* const kID[] = {"Record ID"};
    const PmBoundSql select = accessor->MainSql(where, PM_SQL_SELECT, kID, nullptr, 1);
    return select.Empty() ? -1 : accessor->CountRows(select, 2);
}

}  // namespace

PmEx2Lookup PmDBEx2Util::LocateRow(const PmEx2Schema& schema, const void* record, PmBoundSql* where,
                                   int* keysUsed) {
    if (!m_pAccessor || !record || !where || schema.keyCount <= 0) return PM_EX2_FAILED;
    // The Record ID alone when no other row has it; the key columns tell rows that
    // share it apart.
    if (keysUsed) *keysUsed = 1;
    int count = CountMatching(m_pAccessor, schema, record, 1, where);
    if (count > 1 && schema.keyCount > 1) {
        if (keysUsed) *keysUsed = schema.keyCount;
        count = CountMatching(m_pAccessor, schema, record, schema.keyCount, where);
    }
    if (count < 0) return PM_EX2_FAILED;
    return count == 1 ? PM_EX2_FOUND : count == 0 ? PM_EX2_ABSENT : PM_EX2_SEVERAL;
}

PmEx2Lookup PmDBEx2Util::WriteLocatedRow(const PmEx2Schema& schema, const void* record, const void* key,
                                         const int* ids, int count, const std::vector<int>& guarded,
                                         const PmEx2RowState* row) {
    // Locate: the one row the keys find.
    PmBoundSql where;
    int keysUsed = 1;
    const PmEx2Lookup found = LocateRow(schema, key, &where, &keysUsed);
    if (found != PM_EX2_FOUND) return found;
    // Write: only while that row still holds what the guarded columns say.
    RowConditions conditions;
    if (!conditions.AddKeys(schema, key, keysUsed) || !conditions.AddGuards(schema, key, guarded, row) ||
        !conditions.Where(&where))
        return PM_EX2_FAILED;
    const int changed = ExecuteColumns(schema, record, ids, count, &where);
    // Decide: the row was found alone just now, so an UPDATE that changed none found it
    // holding other values.
    if (changed == 1) return PM_EX2_FOUND;
    return changed == 0 && !guarded.empty() ? PM_EX2_CHANGED : PM_EX2_FAILED;
}

PmEx2Lookup PmDBEx2Util::UpdateLocatedRow(const PmEx2Schema& schema, const void* record, const void* key,
                                          const int* ids, int count, const PmEx2RowState* row,
                                          const std::function<bool(const std::vector<int>&)>* noteRow) {
    if (!record || !key || schema.keyCount <= 0) return PM_EX2_FAILED;
    // The columns whose value in the row key stands for: those written, and the row's
    // Status, which tells Palm Desktop the row was changed.
    std::vector<int> guarded;
    auto addGuard = [&](int id) {
        if (id < 0 || id >= schema.count || schema.columns[id].kind == PM_EX2_NONE) return;
        if (std::find(guarded.begin(), guarded.end(), id) == guarded.end()) guarded.push_back(id);
    };
    for (int i = 0; i < count; ++i) addGuard(ids[i]);
    addGuard(PmEx2::StatusColumn(schema));
    return InRecordTransaction([&]() {
        const PmEx2Lookup found = WriteLocatedRow(schema, record, key, ids, count, guarded, row);
        if (found == PM_EX2_FOUND && noteRow && *noteRow && !(*noteRow)(std::vector<int>(ids, ids + count)))
            return PM_EX2_NO_MEMORY;
        return found;
    });
}

namespace {
// The columns to write: those in which the record differs from what its row holds,
// but keepColumn.
std::vector<int> ColumnsToWrite(const PmEx2Schema& schema, const void* record, const void* stored, int keepColumn) {
    std::vector<int> ids(static_cast<size_t>(schema.count));
    int count = 0;
    if (!PmEx2::RecordsEqual(schema, record, stored)) {
        PmEx2::ChangedColumns(schema, record, stored, ids.data(), &count);
        count = static_cast<int>(std::remove(ids.begin(), ids.begin() + count, keepColumn) - ids.begin());
    }
    ids.resize(static_cast<size_t>(count));
    return ids;
}
}  // namespace

bool PmDBEx2Util::UpdateWith(const PmEx2Schema& schema, RecordUpdate& update, PmEx2Prepare prepare) {
    // A file found replaced was let go of; its line says why nothing more is written.
    if (!update.record || m_bReplacedLogged) return false;
    const int32_t recordID = *static_cast<const int32_t*>(update.Key());
    WritePass pass;
    if (update.handed && update.loaded) {
        pass = WriteHandedRow(schema, update, prepare);
    } else {
        // A record its row already holds leaves the file as it is; one to write is found,
        // read and written again in its own transaction, so that nothing another program
        // writes in between is written over. Each pass prepares the record on the row
        // as it read it.
        pass = ReadBackAndWrite(schema, update, prepare, false);
        if (pass.found == PM_EX2_FOUND && !pass.columns.empty()) {
            WritePass written;  // stays as made when no transaction could be begun
            const PmEx2Lookup found = InRecordTransaction([&]() {
                written = ReadBackAndWrite(schema, update, prepare, true);
                if (written.found == PM_EX2_FOUND && !written.columns.empty() && update.noteRow &&
                    !update.noteRow(written.columns))
                    written.found = PM_EX2_NO_MEMORY;
                return written.found;
            });
            pass = std::move(written);
            pass.found = found;
        }
    }
    if (pass.prepareFailed) return false;
    if (pass.statusNotHeld) {
        LogStatusNotHeld(recordID);
        return false;
    }
    if (pass.found != PM_EX2_FOUND) {
        update.refusal = pass.found;
        if (pass.found == PM_EX2_SEVERAL)
            LogUnidentified(recordID, "several rows hold its Record ID and key values");
        else if (pass.found == PM_EX2_ABSENT) {
            // The load read the row: no row holds it now, as another program deleted it.
            if (update.loaded) ++m_nRowsGone;
            LogUnidentified(recordID, "no row holds its Record ID and key values");
        }
        else if (pass.found == PM_EX2_CHANGED)
            LogChangedElsewhere(recordID);
        else if (pass.found == PM_EX2_NO_MEMORY)
            LogNoMemory(recordID);
        return false;
    }
    update.written = std::move(pass.columns);
    return true;
}

PmDBEx2Util::WritePass PmDBEx2Util::WriteHandedRow(const PmEx2Schema& schema, const RecordUpdate& update,
                                                   PmEx2Prepare prepare) {
    WritePass pass;
    if (!prepare(update.record, update.loaded)) {
        pass.prepareFailed = true;
        return pass;
    }
    pass.columns = ColumnsToWrite(schema, update.record, update.loaded, update.keepColumn);
    const int status = PmEx2::StatusColumn(schema);
    PmBoundSql where;
    if (pass.columns.empty())
        pass.found = LocateRow(schema, update.Key(), &where);  // nothing to write: the row must still be there, and alone
    else if (update.row && update.row->RowValue(status))
        pass.statusNotHeld = true;
    else
        pass.found = UpdateLocatedRow(schema, update.record, update.Key(), pass.columns.data(),
                                      static_cast<int>(pass.columns.size()), update.row, &update.noteRow);
    return pass;
}

PmDBEx2Util::WritePass PmDBEx2Util::ReadBackAndWrite(const PmEx2Schema& schema, const RecordUpdate& update,
                                                     PmEx2Prepare prepare, bool write) {
    WritePass pass;
    PmBoundSql where;
    pass.found = LocateRow(schema, update.Key(), &where);
    if (pass.found == PM_EX2_FAILED || pass.found == PM_EX2_SEVERAL || (pass.found == PM_EX2_ABSENT && update.loaded))
        return pass;
    std::vector<unsigned char> stored;
    std::vector<int16_t> notHeld;
    if (pass.found == PM_EX2_FOUND) {
        stored.assign(update.recordSize, 0);
        pass.found = ReadRow(schema, where, stored.data(), &notHeld);
        if (pass.found != PM_EX2_FOUND) return pass;
    }
    pass.found = PM_EX2_FAILED;
    if (!prepare(update.record, stored.empty() ? nullptr : stored.data())) {
        pass.prepareFailed = true;
        return pass;
    }
    if (stored.empty()) {
        pass.columns.resize(static_cast<size_t>(schema.count));
        int count = 0;
        PmEx2::AllColumns(schema, pass.columns.data(), &count);
        pass.columns.resize(static_cast<size_t>(count));
    } else {
        pass.columns = ColumnsToWrite(schema, update.record, stored.data(), update.keepColumn);
        const int status = PmEx2::StatusColumn(schema);
        if (!pass.columns.empty() && std::find(notHeld.begin(), notHeld.end(), status) != notHeld.end()) {
            pass.statusNotHeld = true;
            return pass;
        }
    }
    if (pass.columns.empty() || !write) {
        pass.found = PM_EX2_FOUND;
        return pass;
    }
    pass.found = WriteColumnsTo(schema, update.record, pass.columns.data(), static_cast<int>(pass.columns.size()),
                                stored.empty() ? nullptr : &where)
                     ? PM_EX2_FOUND
                     : PM_EX2_FAILED;
    return pass;
}

bool PmDBEx2Util::BeginOwnTransaction(TADOConnection* conn) {
    if (m_bOwnTransaction) {
        // Logged when it could not be ended; nothing is written inside it, where no
        // commit would follow.
        if (conn->InTransaction()) return false;
        m_bOwnTransaction = false;
    }
    // The previous commit was followed by a look at the file; nothing is asked here.
    if (FoundReplaced(conn, false)) return false;
    // A look at the row before the transaction (the run's check of a loaded text) may
    // still stand on it.
    m_pAccessor->EndQuery();
    try {
        conn->BeginTrans();
    } catch (const EDatabaseError& e) {
        LogTransactionError(conn, e);
        return false;
    }
    m_bOwnTransaction = true;
    // Asked with the write lock held, before anything is written or committed; the log is
    // withdrawn from once the transaction has ended.
    if (conn->FileReplaced()) {
        EndOwnTransaction(conn, false);
        FoundReplaced(conn, false);
        return false;
    }
    return true;
}

bool PmDBEx2Util::EndOwnTransaction(TADOConnection* conn, bool commit) {
    try {
        if (commit)
            conn->CommitTrans();
        else
            conn->RollbackTrans();
        m_bOwnTransaction = false;
        // A replacement that landed while the commit ran: FileReplaced tells the run so.
        if (commit) FoundReplaced(conn, true);
        return true;
    } catch (const EDatabaseError& e) {
        LogTransactionError(conn, e);
    }
    try {
        if (conn->InTransaction()) conn->RollbackTrans();
    } catch (const EDatabaseError&) {
    }
    if (!conn->InTransaction()) {
        m_bOwnTransaction = false;
        return false;
    }
    CX_LOG(0,
           "A transaction this program began in %s could not be ended; no more records are written to the "
           "database until it is loaded again.",
           m_pAccessor ? m_pAccessor->GetPath() : "");
    return false;
}

bool PmDBEx2Util::FileReplaced() {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    if (!conn) return false;
    // The connection to a file found replaced is closed, and still tells so.
    if (!conn->Connected()) return m_bReplacedLogged;
    return FoundReplaced(conn, true);
}

bool PmDBEx2Util::FoundReplaced(TADOConnection* conn, bool ask) {
    if (!(ask ? conn->FileReplaced() : conn->FoundReplaced())) return false;
    const char* path = m_pAccessor ? m_pAccessor->GetPath() : "";
    if (!m_bReplacedLogged) {
        m_bReplacedLogged = true;
        CX_LOG(0,
               "The database %s was replaced or removed by another program since it was loaded; no record is "
               "written to it until it is loaded again.",
               path);
    }
    // Let go of at once: every further write is refused anyway, and the next load opens the
    // file at the path afresh. A transaction still open is ended first by its owner.
    if (conn->Connected() && !conn->InTransaction()) {
        conn->Close();
        if (conn->CommitsInLog() && !m_bCommitsLeftInLog) {
            m_bCommitsLeftInLog = true;
            CX_LOG(0,
                   "This program's changes to %s could not be taken out of the database's write-ahead log, which "
                   "SQLite finds by the file's name: the file now at that path may read some of them.",
                   path);
        }
    }
    return true;
}

void PmDBEx2Util::WithdrawLog() {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    if (conn && conn->Connected()) conn->WithdrawLog();
}

void PmDBEx2Util::LogTransactionError(TADOConnection* conn, const EDatabaseError& e) {
    if (!FoundReplaced(conn, false)) CX_LOG(0, "Database Transaction Error, Error=%s", e.Message().c_str());
}

PmEx2Lookup PmDBEx2Util::ReadRow(const PmEx2Schema& schema, const PmBoundSql& where, void* out,
                                 std::vector<int16_t>* notHeld) {
    if (!m_pAccessor || !out) return PM_EX2_FAILED;
    VARIANT* row = nullptr;
    int count = schema.count;
    if (!SelectWhere(where, schema.names, &row, &count))
        return m_pAccessor->LastFailed() ? PM_EX2_FAILED : PM_EX2_ABSENT;
    for (int i = 0; i < count && i < schema.count; ++i) PmEx2::VariantToField(schema, &row[i], i, out);
    if (notHeld) *notHeld = PmEx2::ValuesNotHeld(schema, out, row, count);
    FreeVariants(row, count);
    return PM_EX2_FOUND;
}

bool PmDBEx2Util::SelectByKeysInto(const PmEx2Schema& schema, const char* const* names, const VARIANT* values,
                                   int count, void* out, int whereRoom) {
    if (!names || !values || count <= 0 || !out) return false;
    PmBoundSql where;
    if (!BuildWhere(names, count, values, &where, static_cast<size_t>(whereRoom))) return false;
    VARIANT* row = nullptr;
    int n = schema.count;
    if (!SelectWhere(where, schema.names, &row, &n)) return false;
    for (int i = 0; i < n && i < schema.count; ++i) PmEx2::VariantToField(schema, &row[i], i, out);
    FreeVariants(row, n);
    return true;
}

bool PmDBEx2Util::WriteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count) {
    if (!record || !ids || count <= 0 || !m_pAccessor) return false;
    if (ids[0] == 0) return WriteColumnsTo(schema, record, ids, count, nullptr);
    // The row is found by the record's Record ID, so that changed key columns update
    // it instead of missing it; only rows sharing that ID are told apart by the keys.
    PmBoundSql where;
    PmEx2Lookup found = LocateRow(schema, record, &where);
    if (found != PM_EX2_FOUND) {
        if (found != PM_EX2_FAILED)
            LogUnidentified(*static_cast<const int32_t*>(record),
                            found == PM_EX2_SEVERAL ? "several rows hold its Record ID and key values"
                                                    : "no row holds its Record ID and key values");
        return false;
    }
    return WriteColumnsTo(schema, record, ids, count, &where);
}

bool PmDBEx2Util::WriteColumnsTo(const PmEx2Schema& schema, const void* record, const int* ids, int count,
                                 const PmBoundSql* where) {
    const int changed = ExecuteColumns(schema, record, ids, count, where);
    // The WHERE text matched one row when it was made; an UPDATE that changed
    // another number of rows did not change the record's row alone.
    return where == nullptr ? changed > 0 : changed == 1;
}

int PmDBEx2Util::ExecuteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count,
                                const PmBoundSql* where) {
    if (!record || !ids || count <= 0 || !m_pAccessor) return -1;
    const bool insert = where == nullptr;
    std::vector<const char*> names;
    std::vector<VARIANT> values;
    values.reserve(static_cast<size_t>(count));
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const PmEx2Column* c = ids[i] >= 0 && ids[i] < schema.count ? &schema.columns[ids[i]] : nullptr;
        if (!c) ok = false;
        else if (c->kind == PM_EX2_NONE) continue;  // no field: the row keeps what it has
        else {
            values.emplace_back();
            names.push_back(c->name);
            ok = PmEx2::FieldToVariant(schema, record, ids[i], &values.back());
        }
    }
    int changed = -1;
    if (ok && !names.empty()) {
        const PmBoundSql statement =
            m_pAccessor->MainSql(insert ? nullptr : where, insert ? PM_SQL_INSERT : PM_SQL_UPDATE, names.data(),
                                 values.data(), static_cast<int>(names.size()));
        if (!statement.Empty() && m_pAccessor->Execute(statement, false)) changed = m_pAccessor->RowsAffected();
    }
    for (auto& v : values) VariantClear(&v);
    return changed;
}
