/*
 * Compares two loads of a store, called first and again, and returns an empty string when they
 * agree. Otherwise it returns a short text naming the first difference found. CompareRecords
 * checks the counts, then walks both held lists in step and hands each pair to CompareOne.
 * CompareOne goes through the record layout field by field, by kind, including kept whole texts
 * and repeat extras. CompareCategories and CompareSchemas check the category table and the file
 * schema the same way.
 */
#include "StoreRoundTrip.h"

#include <cstring>

#include "PalmCategory.h"

namespace qvfuzz {

namespace {

// For example, At(2, 13, "text") gives "record 2 position 13: text".
std::string At(int record, int pos, const char* what) {
    return "record " + std::to_string(record) + " position " + std::to_string(pos) + ": " + what;
}

bool SameBlob(const PmBlob& a, const PmBlob& b) {
    if (a.nTag != b.nTag || a.nCount != b.nCount || a.nHeader1 != b.nHeader1 || a.nHeader2 != b.nHeader2 ||
        a.nSize != b.nSize)
        return false;
    // With every header member equal and size 0, the data pointers are not looked at. Otherwise
    // both must be non-null and hold equal bytes.
    if (a.nSize == 0) return true;
    return a.pData && b.pData && std::memcmp(a.pData, b.pData, a.nSize) == 0;
}

// A record without extras has no kept text.
const std::string* KeptText(const PmRecExtras* extras, int pos) { return extras ? extras->KeptText(pos) : nullptr; }

std::string CompareOne(const PmRecordLayout& layout, int index, const uint8_t* a, const uint8_t* b,
                       const PmRecExtras* ea, const PmRecExtras* eb) {
    for (int pos = 0; pos < layout.nFieldCount; ++pos) {
        const PmFieldLayout& f = layout.pFields[pos];
        const uint8_t* fa = a + f.nOffset;
        const uint8_t* fb = b + f.nOffset;
        switch (f.kind) {
        case PmFieldKind::Int:
        case PmFieldKind::Eight:
            // Compared as raw bytes of the field's size.
            if (std::memcmp(fa, fb, f.nSize) != 0) return At(index, pos, "value");
            break;
        case PmFieldKind::Text: {
            const char* ta = reinterpret_cast<const char*>(fa);
            const char* tb = reinterpret_cast<const char*>(fb);
            // Checked before strcmp, which would read past a buffer with no terminator.
            if (strnlen(ta, f.nSize) == f.nSize || strnlen(tb, f.nSize) == f.nSize)
                return At(index, pos, "text without its terminator");
            if (std::strcmp(ta, tb) != 0) return At(index, pos, "text");
            const std::string* ka = KeptText(ea, pos);
            const std::string* kb = KeptText(eb, pos);
            // The kept text must be present in both or in neither, and equal when present.
            if (!ka != !kb || (ka && *ka != *kb)) return At(index, pos, "text kept whole");
            break;
        }
        case PmFieldKind::Repeat: {
            PmRepeatInfo ra, rb;
            // Copied out because the field may sit at any offset inside the record bytes.
            std::memcpy(&ra, fa, sizeof ra);
            std::memcpy(&rb, fb, sizeof rb);
            if (!SameRepeat(ra, rb)) return At(index, pos, "repeat rule");
            PmRepeatExtra none;
            // A record without extras compares as a default-constructed PmRepeatExtra.
            if (!SameRepeatExtra(ea ? ea->repeat : none, eb ? eb->repeat : none))
                return At(index, pos, "repeat exceptions or class");
            break;
        }
        case PmFieldKind::Blob: {
            PmBlob ba, bb;
            std::memcpy(&ba, fa, sizeof ba);
            std::memcpy(&bb, fb, sizeof bb);
            if (!SameBlob(ba, bb)) return At(index, pos, "blob");
            break;
        }
        }
    }
    // Checked only when the layout has a category name, bounded by its size, and reported at the
    // category position.
    if (layout.nCategoryTextSize &&
        std::strncmp(reinterpret_cast<const char*>(a + layout.nCategoryTextOffset),
                     reinterpret_cast<const char*>(b + layout.nCategoryTextOffset), layout.nCategoryTextSize) != 0)
        return At(index, layout.nCategoryPos, "category name");
    return "";
}

}  // namespace

// The members a repeat field carries for its kind; a kind-0 rule carries none, even
// when the file held a class record for it.
bool SameRepeat(const PmRepeatInfo& a, const PmRepeatInfo& b) {
    // Kinds 6 and above compare only interval, end date and reserved. For example, two weekly
    // rules also need the same day index and day mask.
    if (a.nRepeatKind != b.nRepeatKind) return false;
    if (a.nRepeatKind == 0) return true;
    if (a.nInterval != b.nInterval || a.nEndDate != b.nEndDate || a.nReserved != b.nReserved) return false;
    switch (a.nRepeatKind) {
    case 1: return a.nDayIndex == b.nDayIndex;
    case 2: return a.nDayIndex == b.nDayIndex && a.byDaysMask == b.byDaysMask;
    case 3: return a.nDayIndex == b.nDayIndex && a.nWeekIndex == b.nWeekIndex;
    case 4: return a.nDayNumber == b.nDayNumber;
    case 5: return a.nDayNumber == b.nDayNumber && a.nMonthIndex == b.nMonthIndex;
    default: return true;
    }
}

bool SameRepeatExtra(const PmRepeatExtra& a, const PmRepeatExtra& b) {
    return a.exceptions == b.exceptions && a.nClassTag == b.nClassTag && a.className == b.className;
}

std::string CompareRecords(PmDatRecList& first, PmDatRecList& again) {
    // Counts are checked first, so the loop below ends on both lists together.
    if (first.HeldCount() != again.HeldCount())
        return "record count " + std::to_string(first.HeldCount()) + " / " + std::to_string(again.HeldCount());
    if (first.ListedCount() != again.ListedCount()) return "listed record count";
    // The layout of first serves both lists.
    const PmRecordLayout& layout = *first.Layout();
    int index = 0;
    for (void *a = first.FirstHeld(), *b = again.FirstHeld(); a && b;
         a = first.NextHeld(), b = again.NextHeld(), ++index) {
        std::string diff = CompareOne(layout, index, static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b),
                                      first.ExtrasOf(a), again.ExtrasOf(b));
        if (!diff.empty()) return diff;
    }
    return "";
}

std::string CompareCategories(PmCategoryMgr* first, PmCategoryMgr* again) {
    // Two missing tables agree; one missing is a difference.
    if (!first || !again) return !first == !again ? "" : "category table";
    if (first->Count() != again->Count()) return "category count";
    // Every slot is scanned, and a slot empty in both is skipped.
    for (int16_t slot = 0; slot < PmCategoryMgr::MAX_CATEGORIES; ++slot) {
        const PmCategory* a = first->ByIndex(slot);
        const PmCategory* b = again->ByIndex(slot);
        if (!a && !b) continue;
        const std::string where = "category at index " + std::to_string(slot);
        if (!a || !b) return where;
        if (a->GetID() != b->GetID()) return where + ": ID";
        if (std::strcmp(a->GetName(), b->GetName()) != 0) return where + ": name";
        if (a->GetDirtyValue() != b->GetDirtyValue()) return where + ": dirty value";
    }
    return "";
}

std::string CompareSchemas(const PmDatSchema& a, const PmDatSchema& b) {
    // Header members are compared first, then the field types.
    if (a.nResourceID != b.nResourceID || a.nFieldsPerRow != b.nFieldsPerRow || a.nRecordIDPos != b.nRecordIDPos ||
        a.nStatusPos != b.nStatusPos || a.nPlacementPos != b.nPlacementPos || a.nFieldCount != b.nFieldCount)
        return "schema";
    // Capped at PM_SCHEMA_MAX_TYPES so that a larger nFieldCount reads no further than
    // aFieldTypes.
    for (int i = 0; i < a.nFieldCount && i < PM_SCHEMA_MAX_TYPES; ++i)
        if (a.aFieldTypes[i] != b.aFieldTypes[i]) return "schema field type " + std::to_string(i);
    return "";
}

}  // namespace qvfuzz
