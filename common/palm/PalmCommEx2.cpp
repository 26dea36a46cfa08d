#include "PalmCommEx2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "CxDebugUtil.h"
#include "PmChangedElsewhere.h"
#include "DmMain.h"
#include "PalmComm.h"
#include "WinUtil.h"

using PmEx2Detail::CopyCut;
using PmEx2Detail::KeysWhere;
using PmEx2Detail::kWhereRoom;
using PmEx2Detail::RowConditions;

namespace {

bool FileExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsMissing(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Why the database at path cannot be updated where it is: the file or its folder
// (PmUpdateRefusal), or a rollback journal, write-ahead log or log index that SQLite keeps
// beside the file the path leads to and that this program may not write; a database
// loaded so would have every write of the run refused. It only asks, as the effective
// user: no other program sees anything of it.
std::string DatabaseUpdateRefusal(const char* path) {
    std::string refusal = PmUpdateRefusal(path);
    if (!refusal.empty()) return refusal;
    char* real = ::realpath(path, nullptr);
    if (!real) return refusal;
    const std::string file(real);
    std::free(real);
    static const struct {
        const char* suffix;
        const char* name;
    } kBeside[] = {{"-journal", "rollback journal"}, {"-wal", "write-ahead log"}, {"-shm", "log index"}};
    for (const auto& beside : kBeside) {
        const std::string name = file + beside.suffix;
        if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EPERM || errno == EROFS))
            return std::string("Failed to open ") + path + " to load it: its " + beside.name + " " + name +
                   " is read-only and so the file cannot be updated.";
    }
    return refusal;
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

// ---- Accessors -----------------------------------------------------------------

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

bool PmDataAccessor::Select(const char*, const char* const*, VARIANT**, int*) { return false; }
bool PmDataAccessor::SelectNext(const char*, const char* const*, VARIANT**, int*) { return false; }
bool PmDataAccessor::QueryFirst(const char*, VARIANT**, int*) { return false; }
bool PmDataAccessor::QueryNext(const char*, VARIANT**, int*) { return false; }
bool PmDataAccessor::Execute(const char*, bool) { return false; }
bool PmDataAccessor::Execute(const PmBoundSql&, bool) { return false; }

PmMDBAccessor::PmMDBAccessor(int kind, const char* path)
    : m_pModule(dmMain), m_nKind(kind), m_nRowsAffected(0), m_bLastFailed(false) {
    m_szPath[0] = '\0';
    OpenDatabase(kind, path);
}

TADOQuery* PmMDBAccessor::GetAddrQuery() { return m_pModule ? m_pModule->qryAddr : nullptr; }
TADOQuery* PmMDBAccessor::GetDateQuery() { return m_pModule ? m_pModule->qryDate : nullptr; }
TADOQuery* PmMDBAccessor::GetTodoQuery() { return m_pModule ? m_pModule->qryTodo : nullptr; }
TADOQuery* PmMDBAccessor::GetMemoQuery() { return m_pModule ? m_pModule->qryMemo : nullptr; }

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
    m_szPath[0] = '\0';
    TADOConnection* conn = GetConnection();
    // When this file cannot be opened, statements must fail, not run on the file the
    // connection had open before.
    auto closeQuietly = [conn]() {
        if (conn && conn->Connected()) conn->Close();
    };
    if (path && std::strlen(path) >= sizeof m_szPath) {
        CX_LOG(0, "The database file path is too long: %s", path);
        closeQuietly();
        return;
    }
    if (path) CopyCut(m_szPath, sizeof m_szPath, path);
    CX_LOG(2, "Set database file to be opened: %s", m_szPath);
    if (!FileExists(m_szPath)) {
        CX_LOG(0, "The file doesn't exist. Abort.");
        closeQuietly();
        return;
    }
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
        CX_LOG(0, "Database Connection Error, Connection String=%s, Error=%s", cs.c_str(), e.Message().c_str());
    } catch (...) {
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
    m_nRowsAffected = 0;
    m_bLastFailed = true;
    TADOQuery* query = GetQuery();
    if (!query) return false;
    // A built statement's text is made only for a line the log writes.
    auto shown = [&]() { return statement ? statement->Text() : std::string(text); };
    if (AppDebugLog.Writes(2)) CX_LOG(2, "Execute SQL Query: %s", shown().c_str());
    try {
        query->Close();
        query->SQL.Clear();
        if (statement) {
            query->SQL.Add(statement->sql);
            query->Parameters = statement->params;
        } else {
            query->SQL.Add(text);
            query->Parameters.clear();
        }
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
    if (query->Eof()) return false;
    return FetchRow(query, row, count);
}

bool PmMDBAccessor::Select(const char* table, const char* const* columns, VARIANT** row, int* count) {
    m_bLastFailed = true;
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

bool PmMDBAccessor::SelectNext(const char*, const char* const*, VARIANT** row, int* count) {
    return QueryNext(m_szSelect, row, count);
}

TParameter PmMDBAccessor::StoredValue(int index) {
    TADOQuery* query = GetQuery();
    TField* field = query ? query->Fields(index) : nullptr;
    return field ? field->StoredValue() : TParameter();
}

int PmMDBAccessor::CountRows(const PmBoundSql& select, int limit) {
    TADOQuery* query = GetQuery();
    if (!query || !Execute(select, true)) return -1;
    int n = 0;
    try {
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
    auto* values = new VARIANT[static_cast<size_t>(n > 0 ? n : 1)];
    for (int i = 0; i < n; ++i) {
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
        VariantClear(&v);
    }
    *row = values;
    *count = n;
    return true;
}

// ---- Categories ----------------------------------------------------------------

PmCategoryEx2::PmCategoryEx2() : nID(0), nStatus(0), nColor(0) { std::memset(szName, 0, sizeof szName); }
PmCategoryEx2::PmCategoryEx2(const PmCategoryEx2& o) : nID(o.nID), nStatus(o.nStatus), nColor(o.nColor) {
    std::memcpy(szName, o.szName, sizeof szName);
}
PmCategoryEx2& PmCategoryEx2::operator=(const PmCategoryEx2& o) {
    nID = o.nID;
    std::memcpy(szName, o.szName, sizeof szName);
    nStatus = o.nStatus;
    nColor = o.nColor;
    return *this;
}
PmCategoryEx2::~PmCategoryEx2() {}

namespace {
const char* const kCategoryColumns[] = {"ID", "Name", "Status", "Color"};
const char* const kInfoColumns[] = {"Name", "Note"};
}  // namespace

PmCategoryEx2Mgr::PmCategoryEx2Mgr(PmMDBAccessor* accessor) : m_pAccessor(accessor), m_pList(new CxList) { Load(); }

PmCategoryEx2Mgr::~PmCategoryEx2Mgr() {
    RemoveAll();
    delete m_pList;
}

int PmCategoryEx2Mgr::Count() { return static_cast<int>(m_pList->GetCount()); }

void PmCategoryEx2Mgr::RemoveAll() {
    m_index.Clear();
    for (void* p = m_pList->GetFirst(); p; p = m_pList->GetNext()) delete static_cast<PmCategoryEx2*>(p);
    m_pList->RemoveAll(false);
}

bool PmCategoryEx2Mgr::Add(const PmCategoryEx2& category) {
    auto* copy = new (std::nothrow) PmCategoryEx2(category);
    if (!copy) return false;
    if (!m_pList->Add(copy)) {
        delete copy;
        return false;
    }
    // A category the index cannot hold is not kept: the lookups must see every one.
    if (!m_index.Add(copy)) {
        m_pList->Remove(copy, false);
        delete copy;
        return false;
    }
    return true;
}

bool PmCategoryEx2Mgr::AddNew(PmCategoryEx2& category) {
    if (!m_pAccessor) return false;
    // An ID that neither a loaded category nor a row of the table has: the table
    // may hold rows that were not loaded, and its IDs need not be contiguous.
    int next = Count() + 1;
    int maxID = 0;
    if (m_index.MaxID(&maxID)) next = std::max(next, maxID + 1);
    VARIANT* row = nullptr;
    int n = 0;
    if (m_pAccessor->QueryFirst("SELECT MAX([ID]) FROM Category", &row, &n)) {
        maxID = 0;
        if (n > 0 && GetVariantInt(&row[0], &maxID)) next = std::max(next, maxID + 1);
        FreeVariants(row, n);
    }
    category.nID = next;
    VARIANT values[4];
    SetVariantInt(category.nID, &values[0]);
    char name[256];
    CopyCut(name, sizeof name, category.szName);
    SetVariantText(name, &values[1]);
    SetVariantInt(1, &values[2]);
    SetVariantInt(0, &values[3]);
    const PmBoundSql insert = m_pAccessor->CategorySql(nullptr, PM_SQL_INSERT, kCategoryColumns, values, 4);
    const bool written = !insert.Empty() && m_pAccessor->Execute(insert, false);
    for (auto& v : values) VariantClear(&v);
    if (!written) return false;
    category.nStatus = 1;
    category.nColor = 0;
    return Add(category);
}

PmCategoryEx2* PmCategoryEx2Mgr::FindByID(int id) { return m_index.FindByID(id); }

PmCategoryEx2* PmCategoryEx2Mgr::ByIndex(int index) {
    if (index < 0) return nullptr;
    return static_cast<PmCategoryEx2*>(m_pList->GetAt(static_cast<uint32_t>(index)));
}

PmCategoryEx2* PmCategoryEx2Mgr::FindByName(const char* name) {
    if (!name || !*name) return nullptr;
    return m_index.FindByName(name);
}

PmCategoryEx2* PmCategoryEx2Mgr::FindOnlyLongerName(const char* prefix, size_t len) const {
    return m_index.FindOnlyLonger(prefix, len);
}

PmCategoryEx2* Ex2FindCategoryByName(PmCategoryEx2Mgr* categories, const char* name, size_t fieldSize) {
    if (!categories || !name || !*name) return nullptr;
    if (PmCategoryEx2* whole = categories->FindByName(name)) return whole;
    const size_t len = strnlen(name, fieldSize);
    // Only a name that fills the field can be the cut beginning of a longer one.
    if (fieldSize == 0 || len != fieldSize - 1) return nullptr;
    return categories->FindOnlyLongerName(name, len);
}

namespace {
// A category's name as far as it goes within its field.
std::string_view NameOf(const PmCategoryEx2* category) {
    return std::string_view(category->szName, strnlen(category->szName, sizeof category->szName));
}
}  // namespace

bool PmCategoryEx2Index::Add(PmCategoryEx2* category) {
    if (!category) return false;
    try {
        m_byID.emplace(category->nID, category);  // an earlier one with the ID stays first
        auto it = m_byName.find(NameOf(category));
        if (it == m_byName.end()) it = m_byName.emplace(std::string(NameOf(category)), Named{category, 0}).first;
        ++it->second.count;
        if (m_byID.size() == 1 || category->nID > m_nMaxID) m_nMaxID = category->nID;
    } catch (const std::bad_alloc&) {
        // Neither lookup may keep a category the list gives up.
        auto id = m_byID.find(category->nID);
        if (id != m_byID.end() && id->second == category) m_byID.erase(id);
        auto named = m_byName.find(NameOf(category));
        if (named != m_byName.end() && named->second.first == category) m_byName.erase(named);
        return false;
    }
    return true;
}

void PmCategoryEx2Index::Clear() {
    m_byID.clear();
    m_byName.clear();
}

PmCategoryEx2* PmCategoryEx2Index::FindByID(int id) const {
    auto it = m_byID.find(id);
    return it == m_byID.end() ? nullptr : it->second;
}

PmCategoryEx2* PmCategoryEx2Index::FindByName(const char* name) const {
    if (!name) return nullptr;
    auto it = m_byName.find(std::string_view(name));
    return it == m_byName.end() ? nullptr : it->second.first;
}

PmCategoryEx2* PmCategoryEx2Index::FindOnlyLonger(const char* prefix, size_t len) const {
    if (!prefix) return nullptr;
    const std::string_view head(prefix, strnlen(prefix, len));
    if (head.size() != len) return nullptr;
    PmCategoryEx2* found = nullptr;
    // The names that begin with the prefix follow it in order; the prefix itself comes
    // first when a category has it.
    for (auto it = m_byName.lower_bound(head); it != m_byName.end() && it->first.starts_with(head); ++it) {
        if (it->first.size() == len) continue;
        if (found || it->second.count > 1) return nullptr;
        found = it->second.first;
    }
    return found;
}

bool PmCategoryEx2Index::MaxID(int* id) const {
    if (!id || m_byID.empty()) return false;
    *id = m_nMaxID;
    return true;
}

PmCategoryEx2* PmCategoryEx2Mgr::First() { return static_cast<PmCategoryEx2*>(m_pList->GetFirst()); }
PmCategoryEx2* PmCategoryEx2Mgr::Next() { return static_cast<PmCategoryEx2*>(m_pList->GetNext()); }

void PmCategoryEx2Mgr::RowToCategory(PmCategoryEx2* category, const VARIANT* row, int count) {
    if (!category || !row || count <= 0) return;
    int v = 0;
    if (count > 0 && row[0].vt == VT_I4 && GetVariantInt(&row[0], &v)) category->nID = v;
    if (count > 1) GetVariantText(&row[1], category->szName, sizeof category->szName);
    if (count > 2 && row[2].vt == VT_I4 && GetVariantInt(&row[2], &v)) category->nStatus = v;
    if (count > 3 && row[3].vt == VT_I4 && GetVariantInt(&row[3], &v)) category->nColor = v;
}

void PmCategoryEx2Mgr::Load() {
    if (!m_pAccessor) return;
    VARIANT* row = nullptr;
    int count = 4;
    bool ok = m_pAccessor->Select("Category", kCategoryColumns, &row, &count);
    while (ok) {
        PmCategoryEx2 category;
        RowToCategory(&category, row, count);
        CX_LOG(2, "Category loaded: %s", category.szName);
        Add(category);
        FreeVariants(row, count);
        row = nullptr;
        ok = m_pAccessor->SelectNext("Category", kCategoryColumns, &row, &count);
    }
}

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
    // Refused before the connection opens it: the run would find every write refused.
    m_strLoadRefusal = DatabaseUpdateRefusal(path);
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
        if (IsAccessFile(path))
            CX_LOG(0, "%s is a Palm Desktop 6.x Access database; this build opens only its own 6.x databases.",
                   path);
        m_pCatMgr->RemoveAll();
        return false;
    }
    LoadCategories();
    return true;
}

void PmDBEx2Util::RenewBusyWait() {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    if (conn) conn->RenewBusyWait();
}

int PmDBEx2Util::LockRefusals() const {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    return conn ? conn->LockRefusals() : 0;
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
    CX_LOG(0, "Record %d %s", recordID, kPmChangedElsewhere);
}

void PmDBEx2Util::LogNoMemory(int32_t recordID) {
    CX_LOG(0, "Record %d: out of memory while it was written; the record is left unchanged.", recordID);
}

void PmDBEx2Util::LogStatusNotHeld(int32_t recordID) {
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
        else if (pass.found == PM_EX2_ABSENT)
            LogUnidentified(recordID, "no row holds its Record ID and key values");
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
