// The 6.x rows as the records hold them: the VARIANT helpers, the column schema of a
// record kind and its conversions between row values and record fields, and what is
// known of a loaded record's row beyond the values it holds.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "OleAuto.h"
#include "ado/ADODB.h"

void WideToAnsi(const OLECHAR* text, char* out, int size);
void AnsiToWide(const char* text, OLECHAR* out, int size);
void FreeVariants(VARIANT* row, int count);
bool SetVariantInt(int value, VARIANT* out);
bool SetVariantBool(bool value, VARIANT* out);
bool SetVariantText(const char* text, VARIANT* out);
bool SetVariantNumberText(int value, VARIANT* out);
bool GetVariantInt(const VARIANT* value, int* out);
bool GetVariantBool(const VARIANT* value, bool* out);
bool GetVariantText(const VARIANT* value, char* out, int size);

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
// Whether the text in a field of width bytes is exactly the row's value as the database
// compares it: the text as the code page turns it back, not cut, and no NULL for a
// text or text for a NULL. A value the load could not read (bytes, a floating value)
// is never held, not even by an empty text.
bool RowHoldsText(const char* text, size_t width, const VARIANT& value);
// The value of the record's field in the column as a write binds it.
TParameter FieldParameter(const PmEx2Schema& schema, const void* record, int id);
// Whether two records hold the same value in the column.
bool ColumnEqual(const PmEx2Schema& schema, int id, const void* a, const void* b);
// The id of the column "Status" (the record's status word), -1 for none.
int StatusColumn(const PmEx2Schema& schema);
// Every value through VariantToField; false when any gave false or count differs.
bool RowToRecord(const PmEx2Schema& schema, void* record, const VARIANT* values, int count);
}  // namespace PmEx2

// What is known of a loaded record's row beyond the values the record holds. Most rows
// have nothing to tell, and the data manager keeps a state only for those that do.
struct PmEx2RowState {
    // A column whose row value the record does not hold exactly, with that value as the
    // row holds it, so that a write of the column can still compare it exactly.
    struct Value {
        int16_t id;
        TParameter value;
    };

    // The columns of the most that a NULL is told of by a bit; a NULL in any later one
    // is kept as a value not held.
    static constexpr int kNullBits = 128;

    bool unidentified = false;      // the row's Record ID did not load as the number it holds
    bool changedElsewhere = false;  // another program changed the row since the load
    int32_t row = 0;                // of an unidentified row: its place in the table at the load, from 1
    std::vector<Value> notHeld;
    // The columns that hold NULL, where the record holds 0, no flag or an empty text,
    // which the row might hold instead.
    std::bitset<kNullBits> nulls;

    bool Empty() const { return !unidentified && !changedElsewhere && notHeld.empty() && nulls.none(); }
    // The row's value of a column the record does not hold exactly; null when it does.
    const TParameter* RowValue(int id) const {
        for (const Value& v : notHeld)
            if (v.id == id) return &v.value;
        return nullptr;
    }
    // Whether the row holds NULL in a column whose value the record holds.
    bool RowNull(int id) const { return id >= 0 && id < kNullBits && nulls.test(static_cast<size_t>(id)); }
    // The row holds the record's value in the column, as the record writes it.
    void Hold(int id) {
        if (RowNull(id)) nulls.reset(static_cast<size_t>(id));
        std::erase_if(notHeld, [id](const Value& v) { return v.id == id; });
    }
    // The row holds value in the column, which the record does not hold exactly.
    void Keep(int id, const TParameter& value) {
        if (RowNull(id)) nulls.reset(static_cast<size_t>(id));
        for (Value& v : notHeld)
            if (v.id == id) {
                v.value = value;
                return;
            }
        notHeld.push_back({static_cast<int16_t>(id), value});
    }
    // How a refusal names the row: by its Record ID as stored, or by its place.
    std::string Name(int32_t recordID) const;
};

// How a record's row was looked for: exactly one row found, no row, several rows, or
// the query failed; CHANGED: the one row found no longer holds, in a column to write,
// the value the record was loaded with (or last written with).
// NO_MEMORY: the row was written, but what it then holds could not be noted, so the
// write was undone.
enum PmEx2Lookup { PM_EX2_FOUND, PM_EX2_ABSENT, PM_EX2_FAILED, PM_EX2_SEVERAL, PM_EX2_CHANGED, PM_EX2_NO_MEMORY };

// The schema of a record kind; each store defines the one of its record.
template <class Record>
const PmEx2Schema& Ex2SchemaOf();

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

// Shared by the 6.x sources, not part of their interface.
namespace PmEx2Detail {
// The text cut to size - 1 bytes and ended, in out.
void CopyCut(char* out, int size, const std::string& text);
// The value that runs for a VARIANT: texts whole, NUL characters included.
TParameter ToParameter(const VARIANT* v);
}  // namespace PmEx2Detail
