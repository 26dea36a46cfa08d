#include "PalmCommEx2.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

#include "CodePage.h"
#include "CxDebugUtil.h"
#include "PmChangedElsewhere.h"
#include "DmMain.h"
#include "WinUtil.h"

namespace {

constexpr int kQuoteRoom = 20480;      // work room of EscapeQuotes
constexpr int kLiteralRoom = 40960;    // room of one INSERT or UPDATE literal
constexpr int kWhereLiteralRoom = 20480;
constexpr size_t kLongLiteral = 256;   // WHERE literals this long compare their beginning in the text
constexpr size_t kWhereRoom = 40960;   // most bytes of a WHERE text the store builds, its end included

// Recently built statements and WHERE fragments with their bound forms. The caller
// hands a text to the accessor right after building it; a few are kept so that a
// WHERE fragment survives the statement built around it.
class BuiltRing {
public:
    void Put(PmBoundSql entry) {
        m_entries.push_front(std::move(entry));
        if (m_entries.size() > 4) m_entries.pop_back();
    }
    const PmBoundSql* Find(const char* text) const {
        if (!text) return nullptr;
        for (const auto& e : m_entries)
            if (e.text == text) return &e;
        return nullptr;
    }

private:
    std::deque<PmBoundSql> m_entries;
};

BuiltRing g_builtStatements;
BuiltRing g_builtWheres;

bool FileExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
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

void CopyCut(char* out, int size, const std::string& text) {
    if (!out || size <= 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::u16string BstrText(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

// The value that runs for a VARIANT: texts whole, NUL characters included.
TParameter ToParameter(const VARIANT* v) {
    if (!v) return TParameter();
    switch (v->vt) {
    case VT_I4: return TParameter::Integer(v->lVal);
    case VT_I2: return TParameter::Integer(v->iVal);
    case VT_I1: return TParameter::Integer(v->cVal);
    case VT_BOOL: return TParameter::Integer(v->boolVal != 0 ? 1 : 0);
    case VT_BSTR: return TParameter::Text(BstrText(v->bstrVal));
    default: return TParameter();
    }
}

// A text between single quotes with each quote in it doubled, cut to at most inside
// bytes between the quotes.
std::string Quoted(const std::string& ansi, size_t inside) {
    std::string out;
    out.reserve(std::min(ansi.size() + 8, inside) + 2);
    out += '\'';
    for (char c : ansi) {
        if (out.size() - 1 >= inside) break;
        out += c;
        if (c == '\'' && out.size() - 1 < inside) out += '\'';
    }
    out += '\'';
    return out;
}

// The SQL text of a value, at most room - 1 bytes: a text quoted and, when too long,
// cut within its quotes.
std::string Literal(const VARIANT* v, int room) {
    if (!v || room <= 0) return std::string();
    const size_t most = static_cast<size_t>(room - 1);
    std::string out;
    switch (v->vt) {
    case VT_BOOL: out = v->boolVal != 0 ? "1" : "0"; break;
    case VT_I4: out = std::to_string(v->lVal); break;
    case VT_I2: out = std::to_string(v->iVal); break;
    case VT_I1: out = std::to_string(static_cast<int>(v->cVal)); break;
    case VT_BSTR: {
        std::string ansi;
        if (v->bstrVal) {
            size_t len = 0;
            while (v->bstrVal[len]) ++len;
            ansi = Utf16ToAnsi(v->bstrVal, len);
        }
        // The literal and its NUL fit in room bytes.
        out = Quoted(ansi, room >= 3 ? static_cast<size_t>(room - 3) : 0);
        break;
    }
    default: out = "NULL"; break;
    }
    if (out.size() > most) out.resize(most);
    return out;
}

// The SQL text of a value as a row stores it, for the log.
std::string StoredLiteral(const TParameter& p) {
    switch (p.kind) {
    case TParameter::pkInteger: return std::to_string(p.intValue);
    case TParameter::pkFloat: {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", p.floatValue);
        return text;
    }
    case TParameter::pkText: return Quoted(Utf16ToAnsi(p.text.data(), p.text.size()), SIZE_MAX);
    case TParameter::pkBlob: {
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex = "0x";
        for (uint8_t b : p.blob) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        return hex;
    }
    default: return "NULL";
    }
}

std::string Bracketed(const char* name) { return std::string("[") + (name ? name : "") + "]"; }

}  // namespace

const PmBoundSql* FindBuiltStatement(const char* text) { return g_builtStatements.Find(text); }
const PmBoundSql* FindBuiltWhere(const char* text) { return g_builtWheres.Find(text); }

// ---- Texts and VARIANTs ------------------------------------------------------------

bool EscapeQuotes(char* text, int size) {
    if (!text) return false;
    if (!*text) return true;
    if (size > kQuoteRoom) size = kQuoteRoom;
    if (size <= 0) return false;
    std::string work;
    for (int i = 0; i < size && text[i] && work.size() < static_cast<size_t>(kQuoteRoom); ++i) {
        work += text[i];
        if (text[i] == '\'') work += '\'';
    }
    CopyCut(text, size, work);
    return true;
}

void WideToAnsi(const OLECHAR* text, char* out, int size) {
    if (!out || size <= 0) return;
    size_t len = 0;
    if (text)
        while (text[len]) ++len;
    CopyCut(out, size, Utf16ToAnsi(text, len));
}

void AnsiToWide(const char* text, OLECHAR* out, int size) {
    if (!out || size <= 0) return;
    std::u16string w = text ? AnsiToUtf16(text, std::strlen(text)) : std::u16string();
    size_t n = std::min(w.size(), static_cast<size_t>(size - 1));
    std::copy(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = 0;
}

void VariantToSql(const VARIANT* value, char* out, int size) {
    if (!value || !out || size <= 0) return;
    CopyCut(out, size, Literal(value, size));
}

void FreeVariants(VARIANT* row, int count) {
    if (!row) return;
    for (int i = 0; i < count; ++i)
        if (row[i].vt == VT_BSTR) SysFreeString(row[i].bstrVal);
    delete[] row;
}

bool SetVariantInt(int value, VARIANT* out) {
    if (!out) return false;
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = value;
    return true;
}

bool SetVariantBool(bool value, VARIANT* out) {
    if (!out) return false;
    VariantInit(out);
    out->vt = VT_BOOL;
    out->boolVal = value ? 1 : 0;
    return true;
}

bool SetVariantText(const char* text, VARIANT* out) {
    if (!out) return false;
    VariantInit(out);
    out->vt = VT_BSTR;
    if (!text || !*text) return true;
    std::u16string w = AnsiToUtf16(text, std::strlen(text));
    BSTR s = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (!s) {
        VariantInit(out);
        return false;
    }
    out->bstrVal = s;
    return true;
}

bool SetVariantNumberText(int value, VARIANT* out) {
    if (!out) return false;
    return SetVariantText(std::to_string(value).c_str(), out) && out->bstrVal != nullptr;
}

bool GetVariantInt(const VARIANT* value, int* out) {
    if (!value || !out) return false;
    switch (value->vt) {
    case VT_I4: *out = value->lVal; return true;
    case VT_I2: *out = value->iVal; return true;
    case VT_I1: *out = value->cVal; return true;
    case VT_BSTR: {
        char digits[32];
        digits[0] = '\0';
        if (value->bstrVal) WideToAnsi(value->bstrVal, digits, sizeof digits);
        *out = static_cast<int>(StringToInt(digits));
        return true;
    }
    default: return false;
    }
}

bool GetVariantBool(const VARIANT* value, bool* out) {
    if (!value || !out || value->vt != VT_BOOL) return false;
    *out = value->boolVal != 0;
    return true;
}

bool GetVariantText(const VARIANT* value, char* out, int size) {
    if (!value || !out || size <= 0 || value->vt != VT_BSTR) return false;
    WideToAnsi(value->bstrVal, out, size);
    return true;
}

// ---- Builders ------------------------------------------------------------------

bool BuildWhere(const char* const* columns, int count, const VARIANT* values, char* out, int size) {
    return BuildRowWhere(columns, count, values, nullptr, out, size);
}

namespace {

// How one condition of a WHERE text compares its column with its value.
enum class Compare : uint8_t {
    Equal,    // the value as it is
    Number,   // the column's number as a text or an integer holds it
    Nonzero,  // a yes/no column that is set (no value)
    Same,     // exactly the stored value, of its own storage class, NULL included
};

struct Condition {
    const char* column;
    const VARIANT* value;
    Compare how;
    bool orNull;                         // a NULL in the column also matches
    const TParameter* stored = nullptr;  // the value of a Same condition
};

// The WHERE text of the conditions, all of which must hold, with its bound form; false
// when the text would be size bytes or more.
bool BuildConditions(const std::vector<Condition>& conditions, std::string* out, size_t size) {
    out->clear();
    if (conditions.empty()) return true;
    PmBoundSql built;
    built.text = "WHERE ";
    built.sql = "WHERE ";
    for (size_t i = 0; i < conditions.size(); ++i) {
        const Condition& c = conditions[i];
        if (i) {
            built.text += " AND ";
            built.sql += " AND ";
        }
        const std::string column = Bracketed(c.column);
        std::string text, sql;
        if (c.how == Compare::Nonzero) {
            text = sql = "CAST(" + column + " AS INTEGER) <> 0";
        } else if (c.how == Compare::Same) {
            // IS: a NULL matches NULL alone, and a value only one of its own storage class.
            std::string literal = StoredLiteral(*c.stored);
            if (literal.size() >= kLongLiteral) literal = literal.substr(0, kLongLiteral) + "...";
            text = column + " IS " + literal;
            sql = column + " IS ?";
            built.params.push_back(*c.stored);
        } else if (c.how == Compare::Number) {
            text = "CAST(" + column + " AS INTEGER) = " + Literal(c.value, kWhereLiteralRoom);
            sql = "CAST(" + column + " AS INTEGER) = ?";
            built.params.push_back(ToParameter(c.value));
        } else {
            std::string literal = Literal(c.value, kWhereLiteralRoom);
            // The log shows only the beginning of a long text; the comparison that runs
            // takes the whole value.
            if (literal.size() < kLongLiteral)
                text = column + " = " + literal;
            else
                text = std::string("LEFT(") + c.column + ", 256) = " + literal.substr(0, kLongLiteral) + "'";
            sql = column + " = ?";
            built.params.push_back(ToParameter(c.value));
        }
        if (c.orNull) {
            text = "(" + text + " OR " + column + " IS NULL)";
            sql = "(" + sql + " OR " + column + " IS NULL)";
        }
        built.text += text;
        built.sql += sql;
    }
    if (built.text.size() >= size) return false;
    *out = built.text;
    g_builtWheres.Put(std::move(built));
    return true;
}

}  // namespace

bool BuildRowWhere(const char* const* columns, int count, const VARIANT* values, const bool* orNull, char* out,
                   int size) {
    if (!out || size <= 0) return false;
    out[0] = '\0';
    if (!columns || count <= 0 || !values) return true;
    std::vector<Condition> conditions;
    for (int i = 0; i < count; ++i)
        conditions.push_back({columns[i], &values[i], Compare::Equal, orNull && orNull[i]});
    std::string text;
    if (!BuildConditions(conditions, &text, static_cast<size_t>(size))) return false;
    CopyCut(out, size, text);
    return true;
}

const char* BuildSql(PmDataAccessor*, const char* table, const char* tail, int kind, const char* const* columns,
                     const VARIANT* values, int count) {
    // Grows with the statement, so a long one is never cut or overrun.
    static std::string text;
    text.clear();
    if (!columns || count <= 0 || !table) return text.c_str();
    bool needsValues = kind == PM_SQL_INSERT || kind == PM_SQL_UPDATE;
    if (needsValues && !values) return text.c_str();

    PmBoundSql built;
    std::string tailText = tail ? tail : "";
    std::string tailSql = tailText;
    std::vector<TParameter> tailParams;
    if (const PmBoundSql* where = FindBuiltWhere(tail)) {
        tailSql = where->sql;
        tailParams = where->params;
    }
    auto names = [&]() {
        std::string s;
        for (int i = 0; i < count; ++i) s += (i ? ", " : "") + Bracketed(columns[i]);
        return s;
    };
    switch (kind) {
    case PM_SQL_SELECT:
        built.text = "SELECT " + names() + " FROM " + table + " " + tailText;
        built.sql = "SELECT " + names() + " FROM " + table + " " + tailSql;
        built.params = tailParams;
        break;
    case PM_SQL_DELETE:
        built.text = std::string("DELETE FROM ") + table + " " + tailText;
        built.sql = std::string("DELETE FROM ") + table + " " + tailSql;
        built.params = tailParams;
        break;
    case PM_SQL_INSERT: {
        std::string cols = names(), lits, marks, extraCols, extraVals, extraSql;
        for (int i = 0; i < count; ++i) {
            lits += (i ? ", " : "") + Literal(&values[i], kLiteralRoom);
            marks += i ? ", ?" : "?";
            built.params.push_back(ToParameter(&values[i]));
        }
        if (count > 30) {
            extraCols += ", [Photo], [VoiceTag], [Ringtone]";
            extraVals += ", 0x00000000, 0x00000000, 0x00000000";
            extraSql += ", X'00000000', X'00000000', X'00000000'";
        }
        if (count > 4) {
            extraCols += ", [Blob]";
            extraVals += ", 0x00000000";
            extraSql += ", X'00000000'";
        }
        built.text = std::string("INSERT INTO ") + table + " (" + cols + extraCols + ") VALUES (" + lits + extraVals + ")";
        built.sql = std::string("INSERT INTO ") + table + " (" + cols + extraCols + ") VALUES (" + marks + extraSql + ")";
        break;
    }
    case PM_SQL_UPDATE: {
        std::string pairs, marks;
        for (int i = 0; i < count; ++i) {
            pairs += (i ? ", " : "") + Bracketed(columns[i]) + "=" + Literal(&values[i], kLiteralRoom);
            marks += (i ? ", " : "") + Bracketed(columns[i]) + "=?";
            built.params.push_back(ToParameter(&values[i]));
        }
        built.text = std::string("UPDATE ") + table + " SET " + pairs + " " + tailText;
        built.sql = std::string("UPDATE ") + table + " SET " + marks + " " + tailSql;
        built.params.insert(built.params.end(), tailParams.begin(), tailParams.end());
        break;
    }
    default: return text.c_str();
    }
    text = built.text;
    g_builtStatements.Put(std::move(built));
    return text.c_str();
}

// ---- Accessors -----------------------------------------------------------------

PmDataAccessor::PmDataAccessor() { m_szSelect[0] = '\0'; }
PmDataAccessor::~PmDataAccessor() {}

const char* PmDataAccessor::InformationSql(const char* tail, int kind, const char* const* columns,
                                           const VARIANT* values, int count) {
    return BuildSql(this, "Information", tail, kind, columns, values, count);
}

const char* PmDataAccessor::CategorySql(const char* tail, int kind, const char* const* columns,
                                        const VARIANT* values, int count) {
    return BuildSql(this, "Category", tail, kind, columns, values, count);
}

const char* PmDataAccessor::MainSql(const char* tail, int kind, const char* const* columns, const VARIANT* values,
                                    int count) {
    return BuildSql(this, "Main", tail, kind, columns, values, count);
}

bool PmDataAccessor::Select(const char*, const char* const*, VARIANT**, int*) { return false; }
bool PmDataAccessor::SelectNext(const char*, const char* const*, VARIANT**, int*) { return false; }
bool PmDataAccessor::QueryFirst(const char*, VARIANT**, int*) { return false; }
bool PmDataAccessor::QueryNext(const char*, VARIANT**, int*) { return false; }
bool PmDataAccessor::Execute(const char*, bool) { return false; }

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
    m_nRowsAffected = 0;
    m_bLastFailed = true;
    TADOQuery* query = GetQuery();
    if (!query || !text || !*text) return false;
    CX_LOG(2, "Execute SQL Query: %s", text);
    try {
        query->Close();
        query->SQL.Clear();
        query->Parameters.clear();
        if (const PmBoundSql* bound = FindBuiltStatement(text)) {
            query->SQL.Add(bound->sql);
            query->Parameters = bound->params;
        } else {
            query->SQL.Add(text);
        }
        if (withRows)
            query->Open();
        else
            m_nRowsAffected = query->ExecSQL();
    } catch (const EDatabaseError& e) {
        CX_LOG(0, "Database Query Error, Query String=%s, Error=%s", text, e.Message().c_str());
        return false;
    } catch (...) {
        CX_LOG(0, "Database Query Error, Query String=%s", text);
        return false;
    }
    CX_LOG(2, "Query executed successfully.");
    m_bLastFailed = false;
    return true;
}

bool PmMDBAccessor::QueryFirst(const char* text, VARIANT** row, int* count) {
    if (!text || !*text) {
        CX_LOG(0, "Invalid query string found.");
        return false;
    }
    TADOQuery* query = GetQuery();
    if (!query || !Execute(text, true)) return false;
    if (query->Eof()) return false;
    return FetchRow(query, row, count);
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
    const char* text = BuildSql(this, table, nullptr, PM_SQL_SELECT, columns, nullptr, *count);
    // A text cut to the remembered room would be another statement.
    if (std::strlen(text) >= sizeof m_szSelect) {
        m_szSelect[0] = '\0';
        CX_LOG(0, "Invalid query string found.");
        return false;
    }
    CopyCut(m_szSelect, sizeof m_szSelect, text);
    return QueryFirst(m_szSelect, row, count);
}

bool PmMDBAccessor::SelectNext(const char*, const char* const*, VARIANT** row, int* count) {
    return QueryNext(m_szSelect, row, count);
}

TParameter PmMDBAccessor::StoredValue(int index) {
    TADOQuery* query = GetQuery();
    TField* field = query ? query->Fields(index) : nullptr;
    return field ? field->StoredValue() : TParameter();
}

int PmMDBAccessor::CountRows(const char* text, int limit) {
    TADOQuery* query = GetQuery();
    if (!query || !Execute(text, true)) return -1;
    int n = 0;
    try {
        while (n < limit && !query->Eof()) {
            ++n;
            if (n < limit) query->Next();
        }
    } catch (const EDatabaseError& e) {
        CX_LOG(0, "Database Query Error, Query String=%s, Error=%s", text, e.Message().c_str());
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
    const char* text = m_pAccessor->CategorySql(nullptr, PM_SQL_INSERT, kCategoryColumns, values, 4);
    bool written = false;
    // A text cut to the buffer would be another statement: such a one is not run.
    if (*text && std::strlen(text) <= 1023) written = m_pAccessor->Execute(text, false);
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
    if (!FileExists(path)) return false;
    m_bOwnTransaction = false;
    m_bReplacedLogged = false;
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
    std::vector<char> where(40960);
    if (!BuildWhere(kKey, 1, &id, where.data(), static_cast<int>(where.size()))) return false;
    const char* text = m_pAccessor->MainSql(where.data(), PM_SQL_SELECT, columns, nullptr, *count);
    return m_pAccessor->QueryFirst(text, row, count);
}

bool PmDBEx2Util::SelectWhere(const char* where, const char* const* columns, VARIANT** row, int* count) {
    if (!m_pAccessor || !count) return false;
    const char* text = m_pAccessor->MainSql(where, PM_SQL_SELECT, columns, nullptr, *count);
    return m_pAccessor->QueryFirst(text, row, count);
}

// ---- Column tables of the stores -----------------------------------------------------

namespace PmEx2 {

namespace {
const PmEx2Column* Column(const PmEx2Schema& schema, int id) {
    return id >= 0 && id < schema.count ? &schema.columns[id] : nullptr;
}
template <class T>
T& At(void* record, uint32_t offset) { return *reinterpret_cast<T*>(static_cast<char*>(record) + offset); }
template <class T>
const T& At(const void* record, uint32_t offset) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}
bool FieldEqual(const PmEx2Column& c, const void* a, const void* b) {
    switch (c.kind) {
    case PM_EX2_INT:
    case PM_EX2_NUMTEXT: return At<int32_t>(a, c.offset) == At<int32_t>(b, c.offset);
    case PM_EX2_FLAG: return At<uint8_t>(a, c.offset) == At<uint8_t>(b, c.offset);
    case PM_EX2_TEXT: return std::strncmp(&At<char>(a, c.offset), &At<char>(b, c.offset), c.size) == 0;
    default: return true;
    }
}
}  // namespace

const char* ColumnName(const PmEx2Schema& schema, int id) {
    const PmEx2Column* c = Column(schema, id);
    return c ? c->name : "";
}

bool AllColumns(const PmEx2Schema& schema, int* ids, int* count) {
    if (!ids) return false;
    for (int i = 0; i < schema.count; ++i) ids[i] = i;
    if (count) *count = schema.count;
    return true;
}

bool FieldToVariant(const PmEx2Schema& schema, const void* record, int id, VARIANT* out) {
    const PmEx2Column* c = Column(schema, id);
    if (!record || !out || !c) return false;
    VariantInit(out);
    switch (c->kind) {
    case PM_EX2_INT: return SetVariantInt(At<int32_t>(record, c->offset), out);
    case PM_EX2_NUMTEXT: return SetVariantNumberText(At<int32_t>(record, c->offset), out);
    case PM_EX2_FLAG: return SetVariantBool(At<uint8_t>(record, c->offset) != 0, out);
    case PM_EX2_TEXT: {
        // A field that lost its terminator is still read only within its width.
        std::string text(&At<char>(record, c->offset), strnlen(&At<char>(record, c->offset), c->size));
        return SetVariantText(text.c_str(), out);
    }
    default: return false;
    }
}

bool VariantToField(const PmEx2Schema& schema, const VARIANT* value, int id, void* record) {
    const PmEx2Column* c = Column(schema, id);
    if (!value || !record || !c) return false;
    switch (c->kind) {
    case PM_EX2_INT:
    case PM_EX2_NUMTEXT: {
        int v = 0;
        if (!GetVariantInt(value, &v)) return false;
        At<int32_t>(record, c->offset) = v;
        if (c->textOffset)
            std::snprintf(&At<char>(record, c->textOffset), c->textSize, "%d", v);
        return true;
    }
    case PM_EX2_FLAG: {
        bool v = false;
        if (!GetVariantBool(value, &v)) return false;
        At<uint8_t>(record, c->offset) = v ? 1 : 0;
        return true;
    }
    case PM_EX2_TEXT: return GetVariantText(value, &At<char>(record, c->offset), static_cast<int>(c->size));
    default: return true;  // a column without a field: its value is dropped
    }
}

bool RecordsEqual(const PmEx2Schema& schema, const void* a, const void* b) {
    if (!a || !b) return false;
    if (a == b) return true;
    for (int i = 0; i < schema.count; ++i)
        if (schema.columns[i].compared && !FieldEqual(schema.columns[i], a, b)) return false;
    return true;
}

bool ChangedColumns(const PmEx2Schema& schema, const void* edited, const void* stored, int* ids, int* count) {
    if (!edited || !stored || !ids || !count) return false;
    *count = 0;
    for (int i = 0; i < schema.count; ++i)
        if (schema.columns[i].changed && !FieldEqual(schema.columns[i], edited, stored)) ids[(*count)++] = i;
    return true;
}

bool KeysEqual(const PmEx2Schema& schema, const void* a, const void* b) {
    if (!a || !b) return false;
    for (int k = 0; k < schema.keyCount; ++k) {
        const PmEx2Column* c = Column(schema, schema.keys[k]);
        if (c && !FieldEqual(*c, a, b)) return false;
    }
    return true;
}

bool RecordIDReadWhole(const VARIANT* value) {
    if (!value) return false;
    switch (value->vt) {
    case VT_I4:
    case VT_I2:
    case VT_I1: return true;
    case VT_BSTR: {
        int v = 0;
        if (!GetVariantInt(value, &v)) return false;
        std::u16string digits;
        for (char c : std::to_string(v)) digits += static_cast<char16_t>(c);
        return BstrText(value->bstrVal) == digits;
    }
    default: return false;
    }
}

bool RowHoldsText(const char* text, size_t width, const VARIANT& v) {
    if (!text) return false;
    const size_t len = strnlen(text, width);
    if (len >= width) return false;
    if (v.vt == VT_NULL) return len == 0;
    if (v.vt != VT_BSTR) return false;
    const UINT n = SysStringLen(v.bstrVal);
    bool ascii = true;
    for (size_t i = 0; i < len && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        if (n != len) return false;
        for (size_t i = 0; i < len; ++i)
            if (v.bstrVal[i] != static_cast<OLECHAR>(text[i])) return false;
        return true;
    }
    std::vector<OLECHAR> wide(len + 1);
    AnsiToWide(std::string(text, len).c_str(), wide.data(), static_cast<int>(wide.size()));
    std::u16string mine(wide.data());
    return mine.size() == n && (n == 0 || std::memcmp(mine.data(), v.bstrVal, n * sizeof(OLECHAR)) == 0);
}

namespace {
bool IsBlank(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether a number field holds the row's value as the database compares it (as an
// integer): NULL, a 32-bit integer, or a text that is just the field's number, which
// any reader takes the same way. A floating value, an integer past 32 bits, bytes, or a
// text the load cut or read in part are not held.
bool FieldHoldsNumber(int32_t number, const VARIANT& v) {
    switch (v.vt) {
    case VT_NULL: return number == 0;
    case VT_I4: return v.lVal == number;
    case VT_I2: return v.iVal == number;
    case VT_I1: return v.cVal == number;
    case VT_BSTR: break;
    default: return false;
    }
    const std::u16string text = BstrText(v.bstrVal);
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= INT64_C(1) << 32; ++i)
        value = value * 10 + (text[i] - '0');
    // An empty or blank text reads as 0 everywhere.
    if (i == digits) return digits == 0 && number == 0 && std::all_of(text.begin(), text.end(), IsBlank);
    while (i < text.size() && IsBlank(text[i])) ++i;
    return i == text.size() && (negative ? -value : value) == number;
}

// Whether a yes/no field holds the row's value as the database compares it: set for
// any non-zero integer, not set for 0 or NULL.
bool FieldHoldsFlag(uint8_t flag, const VARIANT& v) {
    if (v.vt == VT_NULL) return flag == 0;
    return v.vt == VT_BOOL && (v.boolVal != 0) == (flag != 0);
}
}  // namespace

std::vector<int16_t> ValuesNotHeld(const PmEx2Schema& schema, const void* record, const VARIANT* values, int count) {
    std::vector<int16_t> out;
    if (!record || !values) return out;
    for (int i = 0; i < count && i < schema.count; ++i) {
        const PmEx2Column& c = schema.columns[i];
        bool held = true;
        switch (c.kind) {
        case PM_EX2_TEXT: held = RowHoldsText(&At<char>(record, c.offset), c.size, values[i]); break;
        case PM_EX2_INT:
        case PM_EX2_NUMTEXT: held = FieldHoldsNumber(At<int32_t>(record, c.offset), values[i]); break;
        case PM_EX2_FLAG: held = FieldHoldsFlag(At<uint8_t>(record, c.offset), values[i]); break;
        default: break;
        }
        if (!held) out.push_back(static_cast<int16_t>(i));
    }
    return out;
}

TParameter FieldParameter(const PmEx2Schema& schema, const void* record, int id) {
    VARIANT v;
    VariantInit(&v);
    if (!FieldToVariant(schema, record, id, &v)) return TParameter();
    TParameter p = ToParameter(&v);
    VariantClear(&v);
    return p;
}

bool ColumnEqual(const PmEx2Schema& schema, int id, const void* a, const void* b) {
    const PmEx2Column* c = Column(schema, id);
    return !c || (a && b && FieldEqual(*c, a, b));
}

int StatusColumn(const PmEx2Schema& schema) {
    for (int i = 0; i < schema.count; ++i)
        if (std::strcmp(schema.columns[i].name, "Status") == 0) return i;
    return -1;
}

bool RowToRecord(const PmEx2Schema& schema, void* record, const VARIANT* values, int count) {
    if (!record || !values || count != schema.count) return false;
    bool ok = true;
    for (int i = 0; i < count; ++i)
        if (!VariantToField(schema, &values[i], i, record)) ok = false;
    return ok;
}

}  // namespace PmEx2

void PmDBEx2Util::LogUnidentified(int32_t recordID, const char* why) {
    CX_LOG(0, "Record %d is not written: its row in the database cannot be identified (%s).", recordID, why);
}

void PmDBEx2Util::LogChangedElsewhere(int32_t recordID) {
    CX_LOG(0, "Record %d %s", recordID, kPmChangedElsewhere);
}

void PmDBEx2Util::LogStatusNotHeld(int32_t recordID) {
    CX_LOG(0, "Record %d: the stored Status is not held whole by the record; the record is left unchanged.", recordID);
}

namespace {

// The conditions of a WHERE text and the values they point at.
class RowConditions {
public:
    RowConditions() = default;
    RowConditions(const RowConditions&) = delete;
    RowConditions& operator=(const RowConditions&) = delete;
    ~RowConditions() {
        for (auto& v : m_values) VariantClear(&v);
    }

    // The first n key columns hold the record's values. A NULL column loads as an empty
    // text or as 0, so the row the record came from may hold either. The Record ID of a
    // row that had none never gets here.
    bool AddKeys(const PmEx2Schema& schema, const void* record, int n) {
        for (int i = 0; i < n; ++i) {
            const int id = schema.keys[i];
            const PmEx2Column& c = schema.columns[id];
            VARIANT* v = NewValue();
            if (!PmEx2::FieldToVariant(schema, record, id, v)) return false;
            const bool orNull = id != 0 && (c.kind == PM_EX2_TEXT ? IsEmptyText(*v)
                                                                  : c.kind != PM_EX2_FLAG && NumberOf(c, record) == 0);
            m_conditions.push_back({c.name, v, Compare::Equal, orNull});
        }
        return true;
    }

    // Each guarded column still holds the record's value as the load read it: a text
    // exactly, a number whether the row keeps it as a text or as an integer, a yes/no
    // value as set or not set; a column whose value the record does not hold exactly
    // (row tells it) still holds that value.
    bool AddGuards(const PmEx2Schema& schema, const void* record, const std::vector<int>& guarded,
                   const PmEx2RowState* row) {
        for (int id : guarded) {
            const PmEx2Column& c = schema.columns[id];
            if (const TParameter* stored = row ? row->RowValue(id) : nullptr) {
                m_conditions.push_back({c.name, nullptr, Compare::Same, false, stored});
                continue;
            }
            if (c.kind == PM_EX2_FLAG && *(static_cast<const uint8_t*>(record) + c.offset) != 0) {
                m_conditions.push_back({c.name, nullptr, Compare::Nonzero, false});
                continue;
            }
            VARIANT* v = NewValue();
            if (c.kind == PM_EX2_TEXT) {
                if (!PmEx2::FieldToVariant(schema, record, id, v)) return false;
                m_conditions.push_back({c.name, v, Compare::Equal, IsEmptyText(*v)});
            } else {
                // A yes/no value that is not set reads as 0.
                const int32_t number = c.kind == PM_EX2_FLAG ? 0 : NumberOf(c, record);
                SetVariantInt(number, v);
                m_conditions.push_back({c.name, v, Compare::Number, number == 0});
            }
        }
        return true;
    }

    // The WHERE text; false when it cannot be made.
    bool Where(std::string* where) const { return BuildConditions(m_conditions, where, kWhereRoom); }

private:
    VARIANT* NewValue() {
        m_values.emplace_back();  // a deque: the conditions keep pointing at earlier values
        VariantInit(&m_values.back());
        return &m_values.back();
    }
    static bool IsEmptyText(const VARIANT& v) { return v.vt == VT_BSTR && (!v.bstrVal || !*v.bstrVal); }
    static int32_t NumberOf(const PmEx2Column& c, const void* record) {
        int32_t number = 0;
        if (c.kind == PM_EX2_INT || c.kind == PM_EX2_NUMTEXT)
            std::memcpy(&number, static_cast<const char*>(record) + c.offset, sizeof number);
        return number;
    }

    std::vector<Condition> m_conditions;
    std::deque<VARIANT> m_values;
};

// The WHERE text that matches the record's values of the first n key columns.
bool KeysWhere(const PmEx2Schema& schema, const void* record, int n, std::string* where) {
    RowConditions conditions;
    return conditions.AddKeys(schema, record, n) && conditions.Where(where);
}

// Rows matching the record's values of the first n key columns, counted up to 2; the
// WHERE text goes into where. -1 when the query failed.
int CountMatching(PmMDBAccessor* accessor, const PmEx2Schema& schema, const void* record, int n, std::string* where) {
    if (!KeysWhere(schema, record, n, where)) return -1;
    static const char* const kID[] = {"Record ID"};
    const char* select = accessor->MainSql(where->c_str(), PM_SQL_SELECT, kID, nullptr, 1);
    return *select ? accessor->CountRows(select, 2) : -1;
}

}  // namespace

PmEx2Lookup PmDBEx2Util::LocateRow(const PmEx2Schema& schema, const void* record, std::string* where,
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
    std::string where;
    int keysUsed = 1;
    const PmEx2Lookup found = LocateRow(schema, key, &where, &keysUsed);
    if (found != PM_EX2_FOUND) return found;
    // Write: only while that row still holds what the guarded columns say.
    RowConditions conditions;
    if (!conditions.AddKeys(schema, key, keysUsed) || !conditions.AddGuards(schema, key, guarded, row) ||
        !conditions.Where(&where))
        return PM_EX2_FAILED;
    const int changed = ExecuteColumns(schema, record, ids, count, where.c_str());
    // Decide: the row was found alone just now, so an UPDATE that changed none found it
    // holding other values.
    if (changed == 1) return PM_EX2_FOUND;
    return changed == 0 && !guarded.empty() ? PM_EX2_CHANGED : PM_EX2_FAILED;
}

PmEx2Lookup PmDBEx2Util::UpdateLocatedRow(const PmEx2Schema& schema, const void* record, const void* key,
                                          const int* ids, int count, bool guard, const PmEx2RowState* row) {
    if (!record || !key || schema.keyCount <= 0) return PM_EX2_FAILED;
    // The columns whose value in the row key stands for: those written, and the row's
    // Status, which tells Palm Desktop the row was changed.
    std::vector<int> guarded;
    auto addGuard = [&](int id) {
        if (id < 0 || id >= schema.count || schema.columns[id].kind == PM_EX2_NONE) return;
        if (std::find(guarded.begin(), guarded.end(), id) == guarded.end()) guarded.push_back(id);
    };
    for (int i = 0; guard && i < count; ++i) addGuard(ids[i]);
    if (guard) addGuard(PmEx2::StatusColumn(schema));
    return InRecordTransaction([&]() { return WriteLocatedRow(schema, record, key, ids, count, guarded, row); });
}

bool PmDBEx2Util::BeginOwnTransaction(TADOConnection* conn) {
    if (m_bOwnTransaction) {
        // Logged when it could not be ended; nothing is written inside it, where no
        // commit would follow.
        if (conn->InTransaction()) return false;
        m_bOwnTransaction = false;
    }
    try {
        conn->BeginTrans();
    } catch (const EDatabaseError& e) {
        LogTransactionError(conn, e);
        return false;
    }
    m_bOwnTransaction = true;
    return true;
}

bool PmDBEx2Util::EndOwnTransaction(TADOConnection* conn, bool commit) {
    try {
        if (commit)
            conn->CommitTrans();
        else
            conn->RollbackTrans();
        m_bOwnTransaction = false;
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

void PmDBEx2Util::SettleLog() {
    TADOConnection* conn = m_pAccessor ? m_pAccessor->GetConnection() : nullptr;
    if (conn && conn->Connected()) conn->EmptyLog();
}

void PmDBEx2Util::LogTransactionError(TADOConnection* conn, const EDatabaseError& e) {
    if (!conn->FileReplaced()) {
        CX_LOG(0, "Database Transaction Error, Error=%s", e.Message().c_str());
        return;
    }
    if (m_bReplacedLogged) return;
    m_bReplacedLogged = true;
    CX_LOG(0,
           "The database %s was replaced or removed by another program since it was loaded; no record is written "
           "to it until it is loaded again.",
           m_pAccessor ? m_pAccessor->GetPath() : "");
}

PmEx2Lookup PmDBEx2Util::ReadRow(const PmEx2Schema& schema, const char* where, void* out,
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
    std::vector<char> where(static_cast<size_t>(whereRoom));
    if (!BuildWhere(names, count, values, where.data(), whereRoom)) return false;
    VARIANT* row = nullptr;
    int n = schema.count;
    if (!SelectWhere(where.data(), schema.names, &row, &n)) return false;
    for (int i = 0; i < n && i < schema.count; ++i) PmEx2::VariantToField(schema, &row[i], i, out);
    FreeVariants(row, n);
    return true;
}

bool PmDBEx2Util::WriteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count) {
    if (!record || !ids || count <= 0 || !m_pAccessor) return false;
    if (ids[0] == 0) return WriteColumnsTo(schema, record, ids, count, nullptr);
    // The row is found by the record's Record ID, so that changed key columns update
    // it instead of missing it; only rows sharing that ID are told apart by the keys.
    std::string where;
    PmEx2Lookup found = LocateRow(schema, record, &where);
    if (found != PM_EX2_FOUND) {
        if (found != PM_EX2_FAILED)
            LogUnidentified(*static_cast<const int32_t*>(record),
                            found == PM_EX2_SEVERAL ? "several rows hold its Record ID and key values"
                                                    : "no row holds its Record ID and key values");
        return false;
    }
    return WriteColumnsTo(schema, record, ids, count, where.c_str());
}

bool PmDBEx2Util::WriteColumnsTo(const PmEx2Schema& schema, const void* record, const int* ids, int count,
                                 const char* where) {
    const int changed = ExecuteColumns(schema, record, ids, count, where);
    // The WHERE text matched one row when it was made; an UPDATE that changed
    // another number of rows did not change the record's row alone.
    return where == nullptr ? changed > 0 : changed == 1;
}

int PmDBEx2Util::ExecuteColumns(const PmEx2Schema& schema, const void* record, const int* ids, int count,
                                const char* where) {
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
        const char* text = m_pAccessor->MainSql(insert ? nullptr : where, insert ? PM_SQL_INSERT : PM_SQL_UPDATE,
                                                names.data(), values.data(), static_cast<int>(names.size()));
        if (*text && m_pAccessor->Execute(text, false)) changed = m_pAccessor->RowsAffected();
    }
    for (auto& v : values) VariantClear(&v);
    return changed;
}
