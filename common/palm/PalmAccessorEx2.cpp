/*
 * Runs SQL against a Jet database file, one record kind per accessor. PmDataAccessor only builds
 * statements by table and answers every query with false. PmMDBAccessor takes the connection and
 * query of its kind from the global data module, points the connection at its file in OpenDatabase
 * and loads each statement into that query in Run. Walks start with QueryFirst or Select and
 * continue with QueryNext or SelectNext, and FetchRow copies the current record into a new VARIANT
 * array. Accessors of one kind share one query, so a statement run through one closes another's
 * walk. m_nRowsAffected and m_bLastFailed describe the last statement.
 */
#include "PalmAccessorEx2.h"

#include <sys/stat.h>

#include <cstring>

#include "CxDebugUtil.h"
#include "DmMain.h"
#include "PalmEx2Row.h"
#include "WinUtil.h"

using PmEx2Detail::CopyCut;

namespace {

bool FileExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PmDataAccessor::PmDataAccessor() { m_szSelect[0] = '\0'; }
PmDataAccessor::~PmDataAccessor() {}

PmBoundSql PmDataAccessor::InformationSql(const PmBoundSql* where, int kind, const char* const* columns,
                                     const VARIANT* values, int count) {
    return BuildSql("Information", where, kind, columns, values, count);
}

PmBoundSql PmDataAccessor::CategorySql(const PmBoundSql* where, int kind, const char* const* columns,
                                     const VARIANT* values, int count) {
    return BuildSql("Category", where, kind, columns, values, count);
}

PmBoundSql PmDataAccessor::MainSql(const PmBoundSql* where, int kind, const char* const* columns,
                                     const VARIANT* values, int count) {
    return BuildSql("Main", where, kind, columns, values, count);
}

// The base class has no database: every query and statement fails.
bool PmDataAccessor::Select(const char*, const char* const*, VARIANT**, int*) { return false; }
bool PmDataAccessor::SelectNext(const char*, const char* const*, VARIANT**, int*) { return false; }
bool PmDataAccessor::QueryFirst(const char*, VARIANT**, int*) { return false; }
bool PmDataAccessor::QueryNext(const char*, VARIANT**, int*) { return false; }
bool PmDataAccessor::Execute(const char*, bool) { return false; }
bool PmDataAccessor::Execute(const PmBoundSql&, bool) { return false; }

// dmMain is read once here. An accessor made while it is null keeps no connection or query, and
// all its operations fail.
PmMDBAccessor::PmMDBAccessor(int kind, const char* path)
    : m_pModule(dmMain), m_nKind(kind), m_nRowsAffected(0), m_bLastFailed(false) {
    m_szPath[0] = '\0';
    OpenDatabase(kind, path);
}

TADOQuery* PmMDBAccessor::GetAddrQuery() { return m_pModule ? m_pModule->qryAddr : nullptr; }
TADOQuery* PmMDBAccessor::GetDateQuery() { return m_pModule ? m_pModule->qryDate : nullptr; }
TADOQuery* PmMDBAccessor::GetTodoQuery() { return m_pModule ? m_pModule->qryTodo : nullptr; }
TADOQuery* PmMDBAccessor::GetMemoQuery() { return m_pModule ? m_pModule->qryMemo : nullptr; }

// An unknown kind gives no query, so every statement on the accessor fails.
TADOQuery* PmMDBAccessor::GetQuery() {
    switch (m_nKind) {
    case PM_DB_ADDR: return GetAddrQuery();
    case PM_DB_DATE: return GetDateQuery();
    case PM_DB_TODO: return GetTodoQuery();
    case PM_DB_MEMO: return GetMemoQuery();
    default: return nullptr;
    }
}

TADOConnection* PmMDBAccessor::GetAddrConnection() { return m_pModule ? m_pModule->connAddr : nullptr; }
TADOConnection* PmMDBAccessor::GetDateConnection() { return m_pModule ? m_pModule->connDate : nullptr; }
TADOConnection* PmMDBAccessor::GetTodoConnection() { return m_pModule ? m_pModule->connTodo : nullptr; }
TADOConnection* PmMDBAccessor::GetMemoConnection() { return m_pModule ? m_pModule->connMemo : nullptr; }

TADOConnection* PmMDBAccessor::GetConnection() {
    switch (m_nKind) {
    case PM_DB_ADDR: return GetAddrConnection();
    case PM_DB_DATE: return GetDateConnection();
    case PM_DB_TODO: return GetTodoConnection();
    case PM_DB_MEMO: return GetMemoConnection();
    default: return nullptr;
    }
}

void PmMDBAccessor::OpenDatabase(int kind, const char* path) {
    m_nKind = kind;
    m_bOpenLocked = false;
    m_szPath[0] = '\0';
    TADOConnection* conn = GetConnection();
    // When this file cannot be opened, statements must fail, not run on the file the
    // connection had open before.
    auto closeQuietly = [conn]() {
        if (conn && conn->Connected()) conn->Close();
    };
    // A path too long for m_szPath is refused rather than cut, since a cut path would name another
    // file.
    if (path && std::strlen(path) >= sizeof m_szPath) {
        CX_LOG(0, "The database file path is too long: %s", path);
        closeQuietly();
        return;
    }
    // The check above leaves room for the whole path and its terminator. A null path leaves
    // m_szPath empty, which FileExists refuses.
    if (path) CopyCut(m_szPath, sizeof m_szPath, path);
    CX_LOG(2, "Set database file to be opened: %s", m_szPath);
    if (!FileExists(m_szPath)) {
        CX_LOG(0, "The file doesn't exist. Abort.");
        closeQuietly();
        return;
    }
    // Without a connection there is nothing to close or open.
    if (!conn) {
        CX_LOG(0, "There is no valid database connection to open this file.");
        return;
    }
    std::string cs = std::string("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"") + m_szPath + "\"";
    try {
        if (conn->Connected()) {
            CX_LOG(2, "The connection is already opened, close it now.");
            conn->Close();
        }
        conn->ConnectionString = cs;
        CX_LOG(2, "Connection String: %s", cs.c_str());
        conn->Open();
    } catch (const EDatabaseError& e) {
        // The open counts the refusals of its own statements from its start.
        m_bOpenLocked = conn->LockRefusals() > 0;
        CX_LOG(0, "Database Connection Error, Connection String=%s, Error=%s", cs.c_str(), e.Message().c_str());
    } catch (...) {
        // An error of another type leaves m_bOpenLocked false.
        CX_LOG(0, "Database Connection Error, Connection String=%s.", cs.c_str());
    }
}

bool PmMDBAccessor::Execute(const char* text, bool withRows) {
    if (!text || !*text) {
        m_nRowsAffected = 0;
        m_bLastFailed = true;
        return false;
    }
    return Run(text, nullptr, withRows);
}

bool PmMDBAccessor::Execute(const PmBoundSql& statement, bool withRows) {
    if (statement.sql.empty()) {
        m_nRowsAffected = 0;
        m_bLastFailed = true;
        return false;
    }
    return Run(nullptr, &statement, withRows);
}

bool PmMDBAccessor::Run(const char* text, const PmBoundSql* statement, bool withRows) {
    // Failure is assumed until the statement has run, so each early return leaves m_nRowsAffected
    // 0 and m_bLastFailed set.
    m_nRowsAffected = 0;
    m_bLastFailed = true;
    TADOQuery* query = GetQuery();
    if (!query) return false;
    // A built statement's text is made only for a line the log writes.
    auto shown = [&]() { return statement ? statement->Text() : std::string(text); };
    if (AppDebugLog.Writes(2)) CX_LOG(2, "Execute SQL Query: %s", shown().c_str());
    try {
        // The query is closed and emptied first because the same query carries every statement of
        // its kind.
        query->Close();
        query->SQL.Clear();
        if (statement) {
            query->SQL.Add(statement->sql);
            query->Parameters = statement->params;
        } else {
            query->SQL.Add(text);
            // Plain text clears the parameters so those of an earlier built statement are not
            // bound to it.
            query->Parameters.clear();
        }
        // Row statements are opened for walking; other statements run once and report the rows
        // they changed.
        if (withRows)
            query->Open();
        else
            m_nRowsAffected = query->ExecSQL();
    } catch (const EDatabaseError& e) {
        CX_LOG(0, "Database Query Error, Query String=%s, Error=%s", shown().c_str(), e.Message().c_str());
        return false;
    } catch (...) {
        CX_LOG(0, "Database Query Error, Query String=%s", shown().c_str());
        return false;
    }
    CX_LOG(2, "Query executed successfully.");
    m_bLastFailed = false;
    return true;
}

bool PmMDBAccessor::QueryFirst(const char* text, VARIANT** row, int* count) {
    if (!text || !*text) return InvalidQuery();
    // FetchFirst also fails on an empty result, so false here means either a failed statement or
    // no rows; m_bLastFailed tells the two apart.
    return GetQuery() && Execute(text, true) && FetchFirst(row, count);
}

bool PmMDBAccessor::QueryFirst(const PmBoundSql& statement, VARIANT** row, int* count) {
    if (statement.Empty()) return InvalidQuery();
    return GetQuery() && Execute(statement, true) && FetchFirst(row, count);
}

bool PmMDBAccessor::InvalidQuery() {
    CX_LOG(0, "Invalid query string found.");
    return false;
}

bool PmMDBAccessor::FetchFirst(VARIANT** row, int* count) {
    TADOQuery* query = GetQuery();
    return query && !query->Eof() && FetchRow(query, row, count);
}

bool PmMDBAccessor::QueryNext(const char* text, VARIANT** row, int* count) {
    if (!text || !*text) {
        CX_LOG(0, "Invalid query string found.");
        return false;
    }
    // Only the statement Select remembered can be continued; any other text is refused without
    // touching the query.
    if (std::strcmp(text, m_szSelect) != 0) {
        CX_LOG(2, "This query is not same with former query. Ignore this query.");
        return false;
    }
    TADOQuery* query = GetQuery();
    m_bLastFailed = true;
    if (!query) return false;
    try {
        query->Next();
    } catch (const EDatabaseError& e) {
        CX_LOG(0, "Database Query Error, Query String=%s, Error=%s", text, e.Message().c_str());
        return false;
    }
    m_bLastFailed = false;
    // Reaching the end returns false with m_bLastFailed clear, unlike a failed Next.
    if (query->Eof()) return false;
    return FetchRow(query, row, count);
}

bool PmMDBAccessor::Select(const char* table, const char* const* columns, VARIANT** row, int* count) {
    m_bLastFailed = true;
    // count carries the number of columns in and, after QueryFirst, the number of fields out.
    if (!GetQuery() || !count) return false;
    const PmBoundSql select = BuildSql(table, nullptr, PM_SQL_SELECT, columns, nullptr, *count);
    const std::string text = select.Text();
    // A text cut to the remembered room would be another statement.
    if (text.size() >= sizeof m_szSelect) {
        m_szSelect[0] = '\0';
        CX_LOG(0, "Invalid query string found.");
        return false;
    }
    CopyCut(m_szSelect, sizeof m_szSelect, text);
    return QueryFirst(select, row, count);
}

// Table and columns are ignored: the walk continues with the text Select remembered.
bool PmMDBAccessor::SelectNext(const char*, const char* const*, VARIANT** row, int* count) {
    return QueryNext(m_szSelect, row, count);
}

TParameter PmMDBAccessor::StoredValue(int index) {
    TADOQuery* query = GetQuery();
    TField* field = query ? query->Fields(index) : nullptr;
    // No query or no such field gives a default TParameter.
    return field ? field->StoredValue() : TParameter();
}

void PmMDBAccessor::EndQuery() {
    if (TADOQuery* query = GetQuery()) query->Close();
}

int PmMDBAccessor::CountRows(const PmBoundSql& select, int limit) {
    TADOQuery* query = GetQuery();
    if (!query || !Execute(select, true)) return -1;
    int n = 0;
    try {
        // Next runs only while another row is wanted, so the cursor stays on the last counted row.
        // With limit 2 and 5 rows, n goes to 1 (then Next), then 2, and the loop ends.
        while (n < limit && !query->Eof()) {
            ++n;
            if (n < limit) query->Next();
        }
    } catch (const EDatabaseError& e) {
        CX_LOG(0, "Database Query Error, Query String=%s, Error=%s", select.Text().c_str(), e.Message().c_str());
        m_bLastFailed = true;
        return -1;
    }
    return n;
}

bool PmMDBAccessor::FetchRow(TADOQuery* dataset, VARIANT** row, int* count) {
    if (!dataset || !row || !count) return false;
    int n = dataset->FieldCount();
    // At least one slot is allocated so a record without fields still yields an array.
    auto* values = new VARIANT[static_cast<size_t>(n > 0 ? n : 1)];
    for (int i = 0; i < n; ++i) {
        // Each slot starts empty, so a type the switch does not convert stays VT_EMPTY.
        VariantInit(&values[i]);
        VARIANT v;
        dataset->Fields(i)->GetValue(&v);
        switch (v.vt) {
        case VT_I2: SetVariantInt(v.iVal, &values[i]); break;
        case VT_I4: SetVariantInt(v.lVal, &values[i]); break;
        case VT_BOOL: SetVariantBool(v.boolVal != 0, &values[i]); break;
        case VT_BSTR: values[i] = v; continue;  // the string moves into the row
        // NULL stays apart from a value the row holds in a form no field takes.
        case VT_NULL: values[i].vt = VT_NULL; break;
        default: break;
        }
        // The BSTR case skips this clear because the string now belongs to the row; every other
        // source value is released here.
        VariantClear(&v);
    }
    *row = values;
    *count = n;
    // The array is made with new[], and count becomes the field count.
    return true;
}
