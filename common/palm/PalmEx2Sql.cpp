#include "PalmEx2Sql.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "CodePage.h"

using PmEx2Detail::Compare;
using PmEx2Detail::Condition;
using PmEx2Detail::CopyCut;
using PmEx2Detail::RowConditions;
using PmEx2Detail::StoredLiteral;
using PmEx2Detail::ToParameter;

namespace {

constexpr int kQuoteRoom = 20480;      // work room of EscapeQuotes
constexpr int kLiteralRoom = 40960;    // room of one INSERT or UPDATE literal
constexpr int kWhereLiteralRoom = 20480;
constexpr size_t kLongLiteral = 256;   // WHERE literals this long compare their beginning in the text

// A text between single quotes with each quote in it doubled, cut to at most inside
// bytes between the quotes. showControls: a NUL or other control byte is shown as \xNN, so
// that a log line holds the whole text and its closing quote.
std::string Quoted(const std::string& ansi, size_t inside, bool showControls = false) {
    std::string out;
    out.reserve(std::min(ansi.size() + 8, inside) + 2);
    out += '\'';
    for (char c : ansi) {
        if (out.size() - 1 >= inside) break;
        const auto byte = static_cast<unsigned char>(c);
        if (showControls && (byte < 0x20 || byte == 0x7F)) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "\\x%02X", byte);
            out += shown;
            continue;
        }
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


std::string Bracketed(const char* name) { return std::string("[") + (name ? name : "") + "]"; }

}  // namespace


// ---- Literal texts ----------------------------------------------------------------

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

void VariantToSql(const VARIANT* value, char* out, int size) {
    if (!value || !out || size <= 0) return;
    CopyCut(out, size, Literal(value, size));
}

// ---- Builders ------------------------------------------------------------------

namespace {

// The WHERE text of the conditions, all of which must hold, with its bound form; false
// when the text would be size bytes or more.
bool BuildConditions(const std::vector<Condition>& conditions, PmBoundSql* out, size_t size) {
    *out = PmBoundSql();
    if (conditions.empty()) return true;
    PmBoundSql& built = *out;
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
        if (c.how == Compare::Same) {
            // IS: a NULL matches NULL alone, and a value only one of its own storage class.
            std::string literal = StoredLiteral(*c.stored);
            if (literal.size() >= kLongLiteral) literal = literal.substr(0, kLongLiteral) + "...";
            text = column + " IS " + literal;
            sql = column + " IS ?";
            built.params.push_back(*c.stored);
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
    if (built.text.size() >= size) {
        *out = PmBoundSql();
        return false;
    }
    return true;
}

}  // namespace

bool BuildWhere(const char* const* columns, int count, const VARIANT* values, PmBoundSql* out, size_t room) {
    if (!out || room == 0) return false;
    *out = PmBoundSql();
    if (!columns || count <= 0 || !values) return true;
    std::vector<Condition> conditions;
    for (int i = 0; i < count; ++i) conditions.push_back({columns[i], &values[i], Compare::Equal, false});
    return BuildConditions(conditions, out, room);
}

PmBoundSql BuildSql(const char* table, const PmBoundSql* where, int kind, const char* const* columns,
                    const VARIANT* values, int count) {
    PmBoundSql built;
    if (!columns || count <= 0 || !table) return built;
    bool needsValues = kind == PM_SQL_INSERT || kind == PM_SQL_UPDATE;
    if (needsValues && !values) return built;

    static const std::vector<TParameter> kNone;
    static const std::string kNoTail;
    const std::string& tailText = where ? where->text : kNoTail;
    const std::string& tailSql = where ? where->sql : kNoTail;
    const std::vector<TParameter>& tailParams = where ? where->params : kNone;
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
    default: return PmBoundSql();
    }
    return built;
}

// ---- Conditions of a record's row ------------------------------------------------

namespace PmEx2Detail {

std::string StoredLiteral(const TParameter& p) {
    switch (p.kind) {
    case TParameter::pkInteger: return std::to_string(p.intValue);
    case TParameter::pkFloat: {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", p.floatValue);
        return text;
    }
    case TParameter::pkText: return Quoted(Utf16ToAnsi(p.text.data(), p.text.size()), SIZE_MAX, true);
    case TParameter::pkBlob:
    case TParameter::pkTextBytes: {
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex = "0x";
        for (uint8_t b : p.blob) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        return p.kind == TParameter::pkBlob ? hex : "CAST(" + hex + " AS TEXT)";
    }
    default: return "NULL";
    }
}

bool RowConditions::AddKeys(const PmEx2Schema& schema, const void* record, int n) {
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

bool RowConditions::AddGuards(const PmEx2Schema& schema, const void* record, const std::vector<int>& guarded,
                              const PmEx2RowState* row) {
    for (int id : guarded) {
        const TParameter* stored = row ? row->RowValue(id) : nullptr;
        if (!stored) {
            m_stored.push_back(row && row->RowNull(id) ? TParameter() : PmEx2::FieldParameter(schema, record, id));
            stored = &m_stored.back();
        }
        m_conditions.push_back({schema.columns[id].name, nullptr, Compare::Same, false, stored});
    }
    return true;
}

bool RowConditions::Where(PmBoundSql* where) const { return BuildConditions(m_conditions, where, kWhereRoom); }

bool KeysWhere(const PmEx2Schema& schema, const void* record, int n, PmBoundSql* where) {
    RowConditions conditions;
    return conditions.AddKeys(schema, record, n) && conditions.Where(where);
}

}  // namespace PmEx2Detail
