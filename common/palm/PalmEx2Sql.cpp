#include "PalmEx2Sql.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>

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

// The SQL text of a value bound from a VARIANT, at most room - 1 bytes: a text quoted
// and, when too long, cut within its quotes. A text shows what comes before its first
// NUL character, as the VARIANT's text ends there.
std::string Literal(const TParameter& p, int room) {
    if (room <= 0) return std::string();
    const size_t most = static_cast<size_t>(room - 1);
    std::string out;
    switch (p.kind) {
    case TParameter::pkInteger: out = std::to_string(p.intValue); break;
    case TParameter::pkText: {
        const size_t len = std::min(p.text.find(u'\0'), p.text.size());
        // The literal and its NUL fit in room bytes.
        out = Quoted(Utf16ToAnsi(p.text.data(), len), room >= 3 ? static_cast<size_t>(room - 3) : 0);
        break;
    }
    default: out = "NULL"; break;
    }
    if (out.size() > most) out.resize(most);
    return out;
}

std::string Literal(const VARIANT* v, int room) {
    if (!v || room <= 0) return std::string();
    return Literal(ToParameter(v), room);
}

void AppendBracketed(std::string& out, const char* name) {
    out += '[';
    if (name) out += name;
    out += ']';
}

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
// when the text the log shows would be size bytes or more.
bool BuildConditions(const std::vector<Condition>& conditions, PmBoundSql* out, size_t size) {
    *out = PmBoundSql();
    if (conditions.empty()) return true;
    PmBoundSql& built = *out;
    built.sql = "WHERE ";
    built.params.reserve(conditions.size());
    built.shown.reserve(conditions.size());
    // A condition's text holds its column at most twice and at most 300 bytes beside (its
    // literal is cut to 259): the text is made only when that much could fill the room.
    size_t most = 6;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const Condition& c = conditions[i];
        if (i) built.sql += " AND ";
        most += 2 * (c.column ? std::strlen(c.column) : 0) + 300;
        if (c.orNull) built.sql += '(';
        AppendBracketed(built.sql, c.column);
        if (c.how == Compare::Same) {
            // IS: a NULL matches NULL alone, and a value only one of its own storage class.
            built.sql += " IS ?";
            built.params.push_back(*c.stored);
            built.shown.push_back(PmShown::Same);
        } else {
            built.sql += " = ?";
            built.params.push_back(ToParameter(c.value));
            built.shown.push_back(PmShown::Equal);
        }
        if (c.orNull) {
            built.sql += " OR ";
            AppendBracketed(built.sql, c.column);
            built.sql += " IS NULL)";
        }
    }
    if (most >= size && built.Text().size() >= size) {
        *out = PmBoundSql();
        return false;
    }
    return true;
}

}  // namespace

std::string PmBoundSql::Text() const {
    // The bound form with each value written out as its place shows it, and each blob
    // as the 0x... the program's own texts write.
    std::string out;
    out.reserve(sql.size() + 16 * params.size());
    size_t next = 0;
    size_t nameAt = 0;  // where the last bracketed name begins in out
    std::string_view name;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '[') {
            const size_t close = std::min(sql.find(']', i), sql.size() - 1);
            nameAt = out.size();
            name = std::string_view(sql).substr(i + 1, close - i - 1);
            out.append(sql, i, close - i + 1);
            i = close;
        } else if (c == 'X' && i + 1 < sql.size() && sql[i + 1] == '\'') {
            const size_t close = std::min(sql.find('\'', i + 2), sql.size());
            out += "0x";
            out.append(sql, i + 2, close - i - 2);
            i = close;
        } else if (c == '?' && next < params.size()) {
            const TParameter& p = params[next];
            const PmShown how = next < shown.size() ? shown[next] : PmShown::Value;
            ++next;
            if (how == PmShown::Same) {
                std::string literal = StoredLiteral(p);
                if (literal.size() >= kLongLiteral) literal = literal.substr(0, kLongLiteral) + "...";
                out += literal;
            } else if (how == PmShown::Equal) {
                const std::string literal = Literal(p, kWhereLiteralRoom);
                // The log shows only the beginning of a long text; the comparison that runs
                // takes the whole value.
                if (literal.size() < kLongLiteral) {
                    out += literal;
                } else {
                    out.resize(nameAt);
                    out += "LEFT(";
                    out += name;
                    out += ", 256) = ";
                    out.append(literal, 0, kLongLiteral);
                    out += '\'';
                }
            } else {
                out += Literal(p, kLiteralRoom);
            }
        } else {
            out += c;
        }
    }
    return out;
}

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

    auto addTail = [&]() {
        built.sql += ' ';
        if (!where) return;
        built.sql += where->sql;
        built.params.insert(built.params.end(), where->params.begin(), where->params.end());
        built.shown.insert(built.shown.end(), where->shown.begin(), where->shown.end());
    };
    auto addNames = [&]() {
        for (int i = 0; i < count; ++i) {
            if (i) built.sql += ", ";
            AppendBracketed(built.sql, columns[i]);
        }
    };
    auto addValue = [&](int i) {
        built.params.push_back(ToParameter(&values[i]));
        built.shown.push_back(PmShown::Value);
    };
    switch (kind) {
    case PM_SQL_SELECT:
        built.sql = "SELECT ";
        addNames();
        built.sql += " FROM ";
        built.sql += table;
        addTail();
        break;
    case PM_SQL_DELETE:
        built.sql = std::string("DELETE FROM ") + table;
        addTail();
        break;
    case PM_SQL_INSERT: {
        built.sql = std::string("INSERT INTO ") + table + " (";
        addNames();
        if (count > 30) built.sql += ", [Photo], [VoiceTag], [Ringtone]";
        if (count > 4) built.sql += ", [Blob]";
        built.sql += ") VALUES (";
        for (int i = 0; i < count; ++i) {
            built.sql += i ? ", ?" : "?";
            addValue(i);
        }
        if (count > 30) built.sql += ", X'00000000', X'00000000', X'00000000'";
        if (count > 4) built.sql += ", X'00000000'";
        built.sql += ')';
        break;
    }
    case PM_SQL_UPDATE: {
        built.sql = std::string("UPDATE ") + table + " SET ";
        built.params.reserve(static_cast<size_t>(count) + (where ? where->params.size() : 0));
        for (int i = 0; i < count; ++i) {
            if (i) built.sql += ", ";
            AppendBracketed(built.sql, columns[i]);
            built.sql += "=?";
            addValue(i);
        }
        addTail();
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
