/*
 * Keeps the category table of a 6.x database. PmCategoryEx2Mgr reads every row of "Category"
 * through the accessor when it is constructed, and keeps heap copies in a CxList in load order.
 * PmCategoryEx2Index borrows those pointers to look categories up by ID and by name. AddNew
 * inserts a row under a fresh ID and then adds the category locally. Ex2FindCategoryByName also
 * resolves a name that was cut to a field's size. The list owns the copies, so the index must be
 * emptied before they are freed.
 */
#include "PalmCategoryEx2.h"

#include <algorithm>
#include <string_view>

#include "CxDebugUtil.h"
#include "PalmAccessorEx2.h"
#include "PalmEx2Row.h"

using PmEx2Detail::CopyCut;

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
// The column order must match the positions read by RowToCategory and the values written by
// AddNew.
const char* const kCategoryColumns[] = {"ID", "Name", "Status", "Color"};
}  // namespace

// Loading happens at construction; a null accessor leaves the table empty.
PmCategoryEx2Mgr::PmCategoryEx2Mgr(PmMDBAccessor* accessor) : m_pAccessor(accessor), m_pList(new CxList) { Load(); }

PmCategoryEx2Mgr::~PmCategoryEx2Mgr() {
    RemoveAll();
    delete m_pList;
}

int PmCategoryEx2Mgr::Count() { return static_cast<int>(m_pList->GetCount()); }

// The index is cleared first so that it never holds freed pointers.
void PmCategoryEx2Mgr::RemoveAll() {
    m_index.Clear();
    for (void* p = m_pList->GetFirst(); p; p = m_pList->GetNext()) delete static_cast<PmCategoryEx2*>(p);
    m_pList->RemoveAll(false);
}

// A copy is stored; it is undone again if either the list or the index refuses it.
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

// Example: with 3 categories loaded, a highest loaded ID of 7 and a highest table ID of 12, next
// is max(4, 8, 13) = 13. If the MAX query fails, the loaded values alone decide. nID is set even
// when the insert then fails.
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
    // New rows are written with status 1 and colour 0, and the same values are copied into the
    // category after the write.
    SetVariantInt(1, &values[2]);
    SetVariantInt(0, &values[3]);
    const PmBoundSql insert = m_pAccessor->CategorySql(nullptr, PM_SQL_INSERT, kCategoryColumns, values, 4);
    // An empty statement counts as a failed write.
    const bool written = !insert.Empty() && m_pAccessor->Execute(insert, false);
    // Clearing the variants releases the text held by the name variant.
    for (auto& v : values) VariantClear(&v);
    if (!written) return false;
    category.nStatus = 1;
    category.nColor = 0;
    return Add(category);
}

PmCategoryEx2* PmCategoryEx2Mgr::FindByID(int id) { return m_index.FindByID(id); }

// The index is a position in load order, not an ID.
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

// Looks for an exact match first. Example: with fieldSize 32, a 31-character name may be the cut
// start of a longer name, and the one category whose name extends it is returned.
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
    // strnlen stops at the field's end if the name is not terminated within it.
    return std::string_view(category->szName, strnlen(category->szName, sizeof category->szName));
}
}  // namespace

// A repeated name increases its entry's count but keeps the first category. The first entry sets
// the highest ID whatever its value.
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

// Example: prefix "Bus" with the names "Bus" and "Business" gives Business. Adding "Bust", or a
// second category named "Business", gives null.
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

// False when no category is indexed, so callers keep their own default.
bool PmCategoryEx2Index::MaxID(int* id) const {
    if (!id || m_byID.empty()) return false;
    *id = m_nMaxID;
    return true;
}

// First and Next share the list's cursor.
PmCategoryEx2* PmCategoryEx2Mgr::First() { return static_cast<PmCategoryEx2*>(m_pList->GetFirst()); }
PmCategoryEx2* PmCategoryEx2Mgr::Next() { return static_cast<PmCategoryEx2*>(m_pList->GetNext()); }

// A column that is missing, or an ID, status or colour that is not VT_I4, leaves that member at
// its current value.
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
    // Passes the expected column count to Select, which updates it.
    int count = 4;
    bool ok = m_pAccessor->Select("Category", kCategoryColumns, &row, &count);
    while (ok) {
        PmCategoryEx2 category;
        RowToCategory(&category, row, count);
        CX_LOG(2, "Category loaded: %s", category.szName);
        // A category that cannot be added is skipped, and loading goes on.
        Add(category);
        FreeVariants(row, count);
        row = nullptr;
        ok = m_pAccessor->SelectNext("Category", kCategoryColumns, &row, &count);
    }
}
