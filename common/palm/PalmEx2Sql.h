// The texts of the 6.x statements: the statement and WHERE builders, the literal texts
// of values, and the conditions that find and guard a record's row.
//
// Values never become SQL text. The builders write the statement text the log shows,
// and beside it keep the same statement with every value bound as a parameter; the
// accessor runs that bound form whenever it is handed a text a builder made.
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
void VariantToSql(const VARIANT* value, char* out, int size);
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

namespace PmEx2Detail {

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

    // Each guarded column still holds the record's value as the load read it: a text
    // exactly, a number whether the row keeps it as a text or as an integer, a yes/no
    // value as set or not set; a column whose value the record does not hold exactly
    // (row tells it) still holds that value.
    bool AddGuards(const PmEx2Schema& schema, const void* record, const std::vector<int>& guarded,
                   const PmEx2RowState* row);

    // The WHERE text; false when it cannot be made.
    bool Where(std::string* where) const;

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
bool KeysWhere(const PmEx2Schema& schema, const void* record, int n, std::string* where);

}  // namespace PmEx2Detail
