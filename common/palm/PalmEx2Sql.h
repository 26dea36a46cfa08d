// The texts of the 6.x statements: the statement and WHERE builders, the literal texts
// of values, and the conditions that find and guard a record's row.
//
// Values never become SQL text. A builder makes the statement with every value bound as
// a parameter, beside the text the log shows; the accessor is handed the statement
// itself and runs its bound form, never the text.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "PalmEx2Row.h"

// Statement kinds of the builders.
enum PmSqlKind : int32_t {
    PM_SQL_SELECT = 1,
    PM_SQL_INSERT = 2,
    PM_SQL_DELETE = 3,
    PM_SQL_UPDATE = 4,
};

// How the log shows a bound value, by its place in the statement.
enum class PmShown : uint8_t {
    Value,  // written into a column: its literal
    Equal,  // compared with '=': a long text shows its beginning, compared with LEFT()
    Same,   // compared with IS: the value as stored, a long one its beginning and "..."
};

// A statement (or a WHERE fragment) a builder made: what runs, and how the log shows
// each value. The text the log shows, with the values written out, never runs; it is
// made only when asked, as most statements run while the log shows none.
struct PmBoundSql {
    std::string sql;                  // with a '?' for each value
    std::vector<TParameter> params;
    std::vector<PmShown> shown;       // of each value

    bool Empty() const { return sql.empty(); }
    // The text as the log shows it.
    std::string Text() const;
};

class PmDataAccessor;

bool EscapeQuotes(char* text, int size);
void VariantToSql(const VARIANT* value, char* out, int size);
// The WHERE fragment of the columns' equality conditions (empty for no columns). False
// when out is null or its text would be room bytes or more.
bool BuildWhere(const char* const* columns, int count, const VARIANT* values, PmBoundSql* out, size_t room);
// The statement of the kind on the table with the WHERE fragment (null: none); empty for
// no columns or an unknown kind.
PmBoundSql BuildSql(const char* table, const PmBoundSql* where, int kind, const char* const* columns,
                    const VARIANT* values, int count);

namespace PmEx2Detail {

// Most bytes of a WHERE text the store builds for a record's row, its end included.
constexpr size_t kWhereRoom = 40960;

// How one condition of a WHERE text compares its column with its value.
enum class Compare : uint8_t {
    Equal,  // the value as it is
    Same,   // exactly the stored value, of its own storage class, NULL included
};

struct Condition {
    const char* column;
    const VARIANT* value;
    Compare how;
    bool orNull;                         // a NULL in the column also matches
    const TParameter* stored = nullptr;  // the value of a Same condition
};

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
    bool AddKeys(const PmEx2Schema& schema, const void* record, int n);

    // Each guarded column still holds exactly the value it held when the record was
    // loaded (or last written), of the same storage class: the record's value as it
    // writes it, which the row held, or what row tells of it (NULL, or a value the
    // record does not hold exactly). The column's type keeps a value that is stored in
    // one class only (a number as a text in a text column, as an integer in a number
    // column), so the record's value, bound in its own class, finds that one.
    bool AddGuards(const PmEx2Schema& schema, const void* record, const std::vector<int>& guarded,
                   const PmEx2RowState* row);

    // The WHERE fragment; false when it cannot be made.
    bool Where(PmBoundSql* where) const;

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
    std::deque<TParameter> m_stored;  // the compared values the conditions point at
};

// The WHERE text that matches the record's values of the first n key columns.
bool KeysWhere(const PmEx2Schema& schema, const void* record, int n, PmBoundSql* where);

// The SQL text of a value as a row stores it, for the log.
std::string StoredLiteral(const TParameter& p);

}  // namespace PmEx2Detail
