/*
 * Keeps the category table of a ".dat" record file. PmCategory holds one entry: its slot index,
 * ID, name, derived file name, flags, and the dirty value exactly as read from the file.
 * PmCategoryMgr owns up to 16 heap copies, each in the slot of its index. Add picks a free slot
 * and a free ID when the category has none, and derives the file name from the name. First and
 * Next walk the slots with a cursor stored in the manager.
 */
#include "PalmCategory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>

#include "PalmComm.h"

// -1 marks an index or ID as not yet assigned; PmCategoryMgr::Add then picks one.
PmCategory::PmCategory() : m_nIndex(-1), m_nID(-1), m_nFlags(0), m_nDirtyValue(0) {
    m_szName[0] = '\0';
    m_szFileName[0] = '\0';
}

// Delegates to operator=, which assigns all six members.
PmCategory::PmCategory(const PmCategory& other) { *this = other; }

PmCategory& PmCategory::operator=(const PmCategory& other) {
    if (this == &other) return *this;
    m_nIndex = other.m_nIndex;
    m_nID = other.m_nID;
    // The whole buffers are copied, including the zero bytes after the terminator.
    std::memcpy(m_szName, other.m_szName, sizeof m_szName);
    std::memcpy(m_szFileName, other.m_szFileName, sizeof m_szFileName);
    m_nFlags = other.m_nFlags;
    m_nDirtyValue = other.m_nDirtyValue;
    return *this;
}

PmCategory::~PmCategory() = default;

int PmCategory::GetIndex() const { return m_nIndex; }
int PmCategory::GetID() const { return m_nID; }
const char* PmCategory::GetName() const { return m_szName; }
int PmCategory::GetFlags() const { return m_nFlags; }
void PmCategory::SetIndex(int index) { m_nIndex = index; }
void PmCategory::SetID(int id) { m_nID = id; }
void PmCategory::SetFlags(int flags) { m_nFlags = flags; }
bool PmCategory::TestFlag01() const { return (m_nFlags & FLAG_01) != 0; }

// *len is the capacity on entry and the text length on success. The buffer is zeroed first, so a
// failed copy leaves it empty. Example: "Work" fits a capacity of 5 and sets *len to 4, but fails
// with a capacity of 4.
static bool CopyOut(const char* text, char* buf, int* len) {
    if (!buf || !len || *len <= 0) return false;
    std::memset(buf, 0, static_cast<size_t>(*len));
    int n = static_cast<int>(std::strlen(text));
    // The text and its terminator must fit.
    if (n == 0 || n >= *len) return false;
    std::memcpy(buf, text, static_cast<size_t>(n));
    buf[n] = '\0';
    *len = n;
    return true;
}

bool PmCategory::CopyName(char* buf, int* len) const { return CopyOut(m_szName, buf, len); }
bool PmCategory::CopyFileName(char* buf, int* len) const { return CopyOut(m_szFileName, buf, len); }

bool PmCategory::SetName(const char* name) {
    // Zeroing first leaves every byte after the copied text at zero.
    std::memset(m_szName, 0, sizeof m_szName);
    PmCopyText(m_szName, sizeof m_szName, name);
    return true;
}

bool PmCategory::SetFileName(const char* fileName) {
    std::memset(m_szFileName, 0, sizeof m_szFileName);
    PmCopyText(m_szFileName, sizeof m_szFileName, fileName);
    return true;
}

void PmCategory::SetDirty(bool dirty) {
    if (dirty) m_nFlags |= FLAG_DIRTY; else m_nFlags &= ~FLAG_DIRTY;
}

// Stores the raw value and sets the dirty bit when the value is nonzero.
void PmCategory::SetDirtyValue(int32_t value) {
    m_nDirtyValue = value;
    SetDirty(value != 0);
}

// Returns the stored value only while the dirty bit agrees with it. Example: after
// SetDirtyValue(5), this returns 5; after SetDirty(false) it returns 0; after SetDirty(true) it
// returns 5 again.
int32_t PmCategory::GetDirtyValue() const {
    bool dirty = (m_nFlags & FLAG_DIRTY) != 0;
    if (dirty == (m_nDirtyValue != 0)) return m_nDirtyValue;
    return dirty ? 1 : 0;
}

// The file name and the flags play no part in the comparison.
bool PmCategory::Equals(const PmCategory* other) const {
    return other && m_nIndex == other->m_nIndex && m_nID == other->m_nID &&
           std::strcmp(m_szName, other->m_szName) == 0;
}

PmCategoryMgr::PmCategoryMgr() : m_nNextFreeID(128), m_nIterPos(0), m_nCount(0), m_bModified(false) {
    for (auto& slot : m_pSlots) slot = nullptr;
}

PmCategoryMgr::~PmCategoryMgr() {
    for (auto& slot : m_pSlots) {
        delete slot;
        slot = nullptr;
    }
}

int PmCategoryMgr::Count() const { return m_nCount; }

// Returns the first match in slot order.
PmCategory* PmCategoryMgr::FindByID(int id) const {
    for (PmCategory* cat : m_pSlots)
        if (cat && cat->GetID() == id) return cat;
    return nullptr;
}

// The unsigned cast makes a negative index fail the bound check: -1 becomes 65535, which is not
// below 16.
PmCategory* PmCategoryMgr::ByIndex(int16_t index) const {
    uint16_t i = static_cast<uint16_t>(index);
    return i < MAX_CATEGORIES ? m_pSlots[i] : nullptr;
}

// Matches case-insensitively. A null or empty name finds nothing.
PmCategory* PmCategoryMgr::FindByName(const char* name) const {
    if (!name || !*name) return nullptr;
    for (PmCategory* cat : m_pSlots)
        if (cat && strcasecmp(cat->GetName(), name) == 0) return cat;
    return nullptr;
}

// Resets the shared cursor, so an iteration nested inside another disturbs it.
PmCategory* PmCategoryMgr::First() {
    m_nIterPos = 0;
    return Next();
}

// Skips empty slots. Returns null once slot 15 has been passed.
PmCategory* PmCategoryMgr::Next() {
    while (m_nIterPos >= 0 && m_nIterPos < MAX_CATEGORIES) {
        PmCategory* cat = m_pSlots[m_nIterPos++];
        if (cat) return cat;
    }
    return nullptr;
}

// Above every ID of the table, in every slot: a category after an empty slot counts as
// well, or a new one could take its ID. -1 when the table is full or the highest ID
// leaves no room above it.
int PmCategoryMgr::NextID() const {
    if (m_nCount >= MAX_CATEGORIES) return -1;
    int next = -1;
    for (PmCategory* cat : m_pSlots) {
        // Example: IDs 3, 7 and 5 in slot order give 4, then 8; 5 is below 8 and is skipped, so
        // the result is 8.
        if (!cat || cat->GetID() < next) continue;
        if (cat->GetID() == INT32_MAX) return -1;
        next = cat->GetID() + 1;
    }
    return next;
}

// Example: "A/B.c" becomes "A_B_c".
void PmCategoryMgr::MakeFileName(const char* name, char* out, int cap) {
    if (!out || cap <= 0) return;
    PmCopyText(out, static_cast<size_t>(cap), name);
    for (char* p = out; *p; ++p)
        if (std::strchr("\"*+,./:;<=>?[\\]^|", *p)) *p = '_';
}

// On success the manager stores a copy and the caller keeps the argument. The argument's index,
// ID, dirty bit and file name may have been set even when Add returns false.
bool PmCategoryMgr::Add(PmCategory* category) {
    if (!category || m_nCount >= MAX_CATEGORIES) return false;
    int index = category->GetIndex();
    if (index == -1) {
        // Slot 0 is never chosen automatically; only a category that arrives with index 0 takes
        // it.
        for (int i = 1; i < MAX_CATEGORIES && index == -1; ++i)
            if (!m_pSlots[i]) index = i;
        if (index == -1) return false;
        category->SetIndex(index);
        category->SetDirty(true);
    } else if (index < 0 || index >= MAX_CATEGORIES) {
        return false;
    }
    // A filled slot is not replaced: the earlier category would be lost.
    if (m_pSlots[index]) return false;
    // An ID of -1 gets the next one above all existing IDs. An explicit ID already in use is
    // refused.
    if (category->GetID() == -1) {
        int id = NextID();
        if (id == -1 || FindByID(id)) return false;
        category->SetID(id);
        category->SetDirty(true);
    } else if (FindByID(category->GetID())) {
        return false;
    }
    // A category without a name keeps the file name it already had.
    if (category->GetName()[0]) {
        char fileName[256];
        MakeFileName(category->GetName(), fileName, sizeof fileName);
        category->SetFileName(fileName);
    }
    // The copy is freed by the manager's destructor.
    PmCategory* copy = new (std::nothrow) PmCategory(*category);
    if (!copy) return false;
    m_pSlots[index] = copy;
    ++m_nCount;
    m_bModified = true;
    return true;
}

// Always returns true.
bool PmCategoryMgr::SetModified(bool modified) {
    m_bModified = modified;
    return true;
}
