/*
 * Converts between COM VARIANT row values and fixed-layout records described by a PmEx2Schema, in
 * which each column gives a field's kind, byte offset and width. FieldToVariant and VariantToField
 * pick the SetVariant or GetVariant helper by that kind, and texts cross the code page through
 * AnsiToUtf16 and Utf16ToAnsi. RecordsEqual, ChangedColumns, KeysEqual and ColumnEqual all compare
 * through FieldEqual, using the schema's compared flags, changed flags or key list. After a load,
 * ValuesNotHeld finds the columns whose row value the record cannot give back exactly. No state is
 * shared between calls.
 */
#include "PalmEx2Row.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CodePage.h"
#include "WinUtil.h"

using PmEx2Detail::CopyCut;
using PmEx2Detail::ToParameter;

namespace {

// SysStringLen gives the length, so NUL characters inside the BSTR are kept; a null BSTR gives an
// empty text.
std::u16string BstrText(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

}  // namespace

namespace PmEx2Detail {

// Keeps at most size - 1 bytes, so text "hello" with size 4 gives "hel" and its terminator.
void CopyCut(char* out, int size, const std::string& text) {
    if (!out || size <= 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The value that runs for a VARIANT: texts whole, NUL characters included.
TParameter ToParameter(const VARIANT* v) {
    if (!v) return TParameter();
    switch (v->vt) {
    case VT_I4: return TParameter::Integer(v->lVal);
    case VT_I2: return TParameter::Integer(v->iVal);
    case VT_I1: return TParameter::Integer(v->cVal);
    // Any non-zero VARIANT_BOOL, VARIANT_TRUE included, becomes 1.
    case VT_BOOL: return TParameter::Integer(v->boolVal != 0 ? 1 : 0);
    case VT_BSTR: return TParameter::Text(BstrText(v->bstrVal));
    // NULL, floating values and every other kind give a default TParameter.
    default: return TParameter();
    }
}

}  // namespace PmEx2Detail

// ---- Texts and VARIANTs ------------------------------------------------------------

void WideToAnsi(const OLECHAR* text, char* out, int size) {
    if (!out || size <= 0) return;
    size_t len = 0;
    // The length runs to the first NUL, so a BSTR with NUL characters inside is cut there.
    if (text)
        while (text[len]) ++len;
    CopyCut(out, size, Utf16ToAnsi(text, len));
}

void AnsiToWide(const char* text, OLECHAR* out, int size) {
    if (!out || size <= 0) return;
    std::u16string w = text ? AnsiToUtf16(text, std::strlen(text)) : std::u16string();
    // Here size counts OLECHARs with the terminator, not bytes.
    size_t n = std::min(w.size(), static_cast<size_t>(size - 1));
    std::copy(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = 0;
}

// The row must come from new[]; only BSTR entries are freed, and entries of any other kind are not
// cleared.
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
    // Stores 1 for true; every reader in this code tests boolVal != 0, so 1 and VARIANT_TRUE read
    // alike.
    out->boolVal = value ? 1 : 0;
    return true;
}

bool SetVariantText(const char* text, VARIANT* out) {
    if (!out) return false;
    VariantInit(out);
    out->vt = VT_BSTR;
    // A null or empty text leaves VT_BSTR with a null bstrVal, which SysStringLen reads as length
    // 0.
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
    // The decimal text is never empty, so a null bstrVal here can only mean the allocation failed.
    return SetVariantText(std::to_string(value).c_str(), out) && out->bstrVal != nullptr;
}

bool GetVariantInt(const VARIANT* value, int* out) {
    if (!value || !out) return false;
    switch (value->vt) {
    case VT_I4: *out = value->lVal; return true;
    case VT_I2: *out = value->iVal; return true;
    case VT_I1: *out = value->cVal; return true;
    // Text reaches StringToInt cut to 31 bytes, and the call gives true whatever the text held;
    // RecordIDReadWhole checks separately whether the text was just the number.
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
    // Only VT_BOOL is read; an integer, even 0 or 1, is refused.
    if (!value || !out || value->vt != VT_BOOL) return false;
    *out = value->boolVal != 0;
    return true;
}

bool GetVariantText(const VARIANT* value, char* out, int size) {
    // VT_NULL and other kinds are refused, leaving the field's old bytes in place.
    if (!value || !out || size <= 0 || value->vt != VT_BSTR) return false;
    WideToAnsi(value->bstrVal, out, size);
    return true;
}

// ---- Column tables of the stores -----------------------------------------------------

namespace PmEx2 {

namespace {
const PmEx2Column* Column(const PmEx2Schema& schema, int id) {
    // An id outside the table gives null, which its callers turn into false, "" or "equal".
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
    case PM_EX2_TEXT: {
        // Most text fields are empty, or differ in their first byte: no call tells those.
        const char* x = &At<char>(a, c.offset);
        const char* y = &At<char>(b, c.offset);
        // A zero-width field always compares equal. When the first bytes differ the fields are
        // unequal at once: "Ann" against "Bob" stops at 'A' against 'B' without a strncmp.
        if (c.size == 0 || *x != *y) return c.size == 0;
        // strncmp is bounded by the width, so a field filled to its last byte with no terminator
        // is still compared safely.
        return *x == '\0' || std::strncmp(x, y, c.size) == 0;
    }
    // A PM_EX2_NONE column has no field, so it never makes two records differ.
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
    // ids must have room for schema.count entries.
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
    // For example, 42 is written as the BSTR "42".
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
        // The decimal copy is rewritten together with the integer so the two agree; snprintf cuts
        // it to textSize.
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
    // A text column refuses anything but a BSTR, NULL included.
    case PM_EX2_TEXT: return GetVariantText(value, &At<char>(record, c->offset), static_cast<int>(c->size));
    default: return true;  // a column without a field: its value is dropped
    }
}

bool RecordsEqual(const PmEx2Schema& schema, const void* a, const void* b) {
    if (!a || !b) return false;
    // The same record compares equal without looking at any field; only columns marked compared
    // are checked.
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
        // A key id outside the table is skipped, so a schema with no valid keys finds every pair
        // equal.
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
    // The text is read as a number and written back: "42" gives 42 and then "42", which matches;
    // "042" or " 42" also give 42, but "42" differs from the stored text, so they are not read
    // whole.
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
    // A text that fills its whole width may have been cut on load, so it is never held.
    if (len >= width) return false;
    if (v.vt == VT_NULL) return len == 0;
    if (v.vt != VT_BSTR) return false;
    const UINT n = SysStringLen(v.bstrVal);
    bool ascii = true;
    for (size_t i = 0; i < len && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
    // Pure ASCII needs no code page conversion; each byte is compared with its UTF-16 unit.
    if (ascii) {
        if (n != len) return false;
        for (size_t i = 0; i < len; ++i)
            if (v.bstrVal[i] != static_cast<OLECHAR>(text[i])) return false;
        return true;
    }
    // Any other text goes through the code page, and its UTF-16 units must match the BSTR's
    // exactly.
    const std::u16string mine = AnsiToUtf16(text, len);
    return mine.size() == n && std::memcmp(mine.data(), v.bstrVal, n * sizeof(OLECHAR)) == 0;
}

namespace {
// Whether a number field holds the row's value exactly: NULL for 0, a 32-bit integer,
// or a text that is just the field's number in its own digits. A floating value, an
// integer past 32 bits, bytes, or any other text (an empty one, blanks, a sign or
// leading zeros, more after the digits) are not held.
bool FieldHoldsNumber(int32_t number, const VARIANT& v) {
    switch (v.vt) {
    case VT_NULL: return number == 0;
    case VT_I4: return v.lVal == number;
    case VT_I2: return v.iVal == number;
    case VT_I1: return v.cVal == number;
    case VT_BSTR: break;
    default: return false;
    }
    // Only the number's own digits: the record writes no other text, and compares the
    // row with the text it writes.
    const std::string digits = std::to_string(number);
    const UINT n = SysStringLen(v.bstrVal);
    // For example, number 7 against "07" fails here, since the lengths 1 and 2 differ.
    if (n != digits.size()) return false;
    for (UINT i = 0; i < n; ++i)
        if (v.bstrVal[i] != static_cast<OLECHAR>(digits[i])) return false;
    return true;
}

// Whether a yes/no field holds the row's value as the database compares it: set for
// any non-zero integer, not set for 0 or NULL.
bool FieldHoldsFlag(uint8_t flag, const VARIANT& v) {
    if (v.vt == VT_NULL) return flag == 0;
    // Only VT_NULL and VT_BOOL can hold a flag; an integer value of any kind is not held.
    return v.vt == VT_BOOL && (v.boolVal != 0) == (flag != 0);
}
}  // namespace

std::vector<int16_t> ValuesNotHeld(const PmEx2Schema& schema, const void* record, const VARIANT* values, int count) {
    std::vector<int16_t> out;
    if (!record || !values) return out;
    // Only the first min(count, schema.count) values are checked, and PM_EX2_NONE columns always
    // count as held.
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
    // A field that cannot be turned into a VARIANT gives a default TParameter.
    if (!FieldToVariant(schema, record, id, &v)) return TParameter();
    TParameter p = ToParameter(&v);
    // ToParameter copied the text into a std::u16string, so clearing the VARIANT to free its BSTR
    // is needed and leaves p intact.
    VariantClear(&v);
    return p;
}

bool ColumnEqual(const PmEx2Schema& schema, int id, const void* a, const void* b) {
    const PmEx2Column* c = Column(schema, id);
    // An unknown column id counts as equal; a null record never does.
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
    // A failed column does not stop the loop, so the other fields are still written and the record
    // may be left partly updated.
    for (int i = 0; i < count; ++i)
        if (!VariantToField(schema, &values[i], i, record)) ok = false;
    return ok;
}

}  // namespace PmEx2
