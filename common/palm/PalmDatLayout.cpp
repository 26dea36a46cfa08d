/*
 * Reads and writes the three sections of a ".dat" file (schema, categories, records) and keeps the
 * loaded records in memory. Record input and output follow a layout table: each entry gives a
 * position's kind, offset and size, and PmReadRecord and PmWriteRecord hand each position to the
 * matching PmDBUtil reader or writer. PmReadRecordRows reads every row into one scratch block, and
 * PmDatRecList::AddCopy then stores a deep copy. Texts cut short and repeat extras are moved into
 * a side map keyed by the copy's address, so PmWriteRecordRows can write them back.
 * PmReadTotalFields needs the schema's fields-per-row value, so the schema is read before the
 * records.
 */
#include "PalmDatLayout.h"

#include "PalmRooms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CxAlloc.h"
#include "CxAssert.h"
#include "CxDebugUtil.h"
#include "PalmEnv.h"

namespace {

// Gives a typed pointer at a byte offset into a raw record; layout offsets come from offsetof, so
// the pointer lands on that member.
template <typename T>
T* At(void* rec, uint32_t offset) {
    return reinterpret_cast<T*>(static_cast<char*>(rec) + offset);
}

template <typename T>
const T* At(const void* rec, uint32_t offset) {
    return reinterpret_cast<const T*>(static_cast<const char*>(rec) + offset);
}

// The text a field shows of a kept text: up to its width less one and its first zero.
size_t ShownLength(const std::string& kept, uint32_t width) {
    // For example, kept "abcdef" in a field of width 4 gives min(6, 3) = 3, so "abc" is shown; a
    // zero inside the kept text shortens the length further.
    return strnlen(kept.c_str(), std::min<size_t>(kept.size(), width - 1));
}

}  // namespace

// Searches linearly by schema position and returns the first match, or null when that position
// kept no text.
const std::string* PmRecExtras::KeptText(int pos) const {
    for (const PmKeptText& t : texts)
        if (t.nPos == pos) return &t.text;
    return nullptr;
}

// ---- Schema --------------------------------------------------------------------

void PmDatSchema::Set(int32_t resourceID, int32_t recordIDPos, int32_t statusPos,
                      int32_t placementPos, std::initializer_list<uint16_t> types) {
    // Zeroes the whole schema first, so type slots past the given list read as zero.
    std::memset(this, 0, sizeof *this);
    nResourceID = resourceID;
    nRecordIDPos = recordIDPos;
    nStatusPos = statusPos;
    nPlacementPos = placementPos;
    nFieldCount = static_cast<uint16_t>(types.size());
    // Fields per row equals the type count, the same rule PmReadSchema enforces on every schema it
    // accepts.
    nFieldsPerRow = nFieldCount;
    int i = 0;
    for (uint16_t t : types) aFieldTypes[i++] = t;
}

// Reads the items in file order and stops at the first one that fails, returning that item; the
// schema keeps whatever was read before the failure.
PmSchemaItem PmReadSchema(PmDBUtil* db, PmDatSchema* schema, int knownFields, int* typeIndex,
                          uint16_t* countRead) {
    // Stays -1 unless a field type read fails.
    if (typeIndex) *typeIndex = -1;
    if (!db->ReadInt32(&schema->nResourceID)) return PmSchemaItem::ResourceID;
    if (!db->ReadInt32(&schema->nFieldsPerRow)) return PmSchemaItem::FieldsPerRow;
    if (!db->ReadInt32(&schema->nRecordIDPos)) return PmSchemaItem::RecordIDPos;
    if (!db->ReadInt32(&schema->nStatusPos)) return PmSchemaItem::StatusPos;
    if (!db->ReadInt32(&schema->nPlacementPos)) return PmSchemaItem::PlacementPos;
    uint16_t count = 0;
    if (!db->ReadUInt16(&count)) return PmSchemaItem::FieldCount;
    if (countRead) *countRead = count;
    // The count is checked before any type is read, so aFieldTypes is never written past its 80
    // slots. For example, with knownFields 27 a stored count of 28 is refused here.
    int limit = std::min<int>(knownFields, PM_SCHEMA_MAX_TYPES);
    if (count > limit) {
        CX_LOG(0, "Unsupported database schema: %u field types, this record type has %d fields.",
               count, knownFields);
        return PmSchemaItem::Unsupported;
    }
    schema->nFieldCount = count;
    for (int i = 0; i < count; ++i) {
        if (!db->ReadUInt16(&schema->aFieldTypes[i])) {
            if (typeIndex) *typeIndex = i;
            return PmSchemaItem::FieldType;
        }
    }
    int perRow = schema->nFieldsPerRow;
    // Checked only after the types are read. For example, 15 types with 14 fields per row is
    // refused, because every row must hold one field per type.
    if (perRow <= 0 || perRow > knownFields || perRow != count) {
        CX_LOG(0,
               "Unsupported database schema: %d fields per row and %u field types, this record "
               "type has %d fields.",
               perRow, count, knownFields);
        return PmSchemaItem::Unsupported;
    }
    return PmSchemaItem::None;
}

PmSchemaItem PmWriteSchema(PmDBUtil* db, const PmDatSchema* schema, int* typeIndex) {
    if (typeIndex) *typeIndex = -1;
    if (!db->WriteInt32(schema->nResourceID)) return PmSchemaItem::ResourceID;
    if (!db->WriteInt32(schema->nFieldsPerRow)) return PmSchemaItem::FieldsPerRow;
    if (!db->WriteInt32(schema->nRecordIDPos)) return PmSchemaItem::RecordIDPos;
    if (!db->WriteInt32(schema->nStatusPos)) return PmSchemaItem::StatusPos;
    if (!db->WriteInt32(schema->nPlacementPos)) return PmSchemaItem::PlacementPos;
    // The count is clamped to the array size, so the count written always matches the number of
    // types written after it.
    uint16_t count = std::min<uint16_t>(schema->nFieldCount, PM_SCHEMA_MAX_TYPES);
    if (!db->WriteUInt16(count)) return PmSchemaItem::FieldCount;
    for (int i = 0; i < count; ++i) {
        if (!db->WriteUInt16(schema->aFieldTypes[i])) {
            if (typeIndex) *typeIndex = i;
            return PmSchemaItem::FieldType;
        }
    }
    return PmSchemaItem::None;
}

// ---- Categories ----------------------------------------------------------------

PmCatItem PmReadCategories(PmDBUtil* db, PmCategoryMgr** mgr, bool lowWordCount,
                           PmCatObserver* obs) {
    // The old table is deleted first. If the allocation fails, *mgr is null; if a later read
    // fails, *mgr holds the partly filled new table.
    delete *mgr;
    *mgr = new (std::nothrow) PmCategoryMgr();
    if (!*mgr) return PmCatItem::Manager;
    int32_t value = 0;
    if (!db->ReadInt32(&value)) return PmCatItem::NextID;
    (*mgr)->SetNextFreeID(value);
    int32_t count = 0;
    if (!db->ReadInt32(&count)) return PmCatItem::Count;
    // With lowWordCount, a stored 0x00010003 gives 3 categories.
    uint32_t n = lowWordCount ? (static_cast<uint32_t>(count) & 0xFFFF) : static_cast<uint32_t>(count);

    // The file does not store "Unfiled", so it is added as index 0 and ID 0 before the file's
    // categories; PmWriteCategories skips ID 0 and writes count - 1 to match.
    PmCategory unfiled;
    unfiled.SetIndex(0);
    unfiled.SetID(0);
    unfiled.SetName("Unfiled");
    if (!(*mgr)->Add(&unfiled)) return PmCatItem::Unfiled;

    char text[257];
    for (uint32_t i = 0; i < n; ++i) {
        PmCategory cat;
        if (!db->ReadInt32(&value)) return PmCatItem::Index;
        cat.SetIndex(value);
        if (!db->ReadInt32(&value)) return PmCatItem::ID;
        cat.SetID(value);
        if (!db->ReadInt32(&value)) return PmCatItem::Dirty;
        cat.SetDirtyValue(value);
        // The capacity is passed by pointer, so it is set to 256 again before each string read;
        // the 257-byte buffer leaves room for a terminator.
        unsigned cap = 256;
        if (!db->ReadString(text, &cap)) return PmCatItem::Name;
        if (obs) obs->OnNameRead(text);
        cat.SetName(text);
        cap = 256;
        if (!db->ReadString(text, &cap)) return PmCatItem::FileName;
        cat.SetFileName(text);
        if (!(*mgr)->Add(&cat)) return PmCatItem::Add;
    }
    (*mgr)->SetModified(false);
    return PmCatItem::None;
}

PmCatItem PmWriteCategories(PmDBUtil* db, const PmCategoryMgr* mgr, PmCatObserver* obs,
                            const PmCategory** failed) {
    if (failed) *failed = nullptr;
    // With no manager, the count is taken as 1 (only "Unfiled") and the next free ID as 128, so
    // the section written is 128 followed by 0.
    int count = mgr ? mgr->Count() : 1;
    int32_t nextID = mgr ? mgr->GetNextFreeID() : 128;
    if (!db->WriteInt32(nextID)) return PmCatItem::NextID;
    // Fewer than two entries means no category beyond "Unfiled", so a zero count is written and
    // the loop is skipped; this also keeps a null mgr from being dereferenced below.
    if (count < 2) return db->WriteInt32(0) ? PmCatItem::None : PmCatItem::Count;
    if (!db->WriteInt32(count - 1)) return PmCatItem::Count;
    // Every slot is walked, and the slot number is written as the category's index, so the index
    // read back equals its slot.
    for (int slot = 0; slot < PmCategoryMgr::MAX_CATEGORIES; ++slot) {
        const PmCategory* cat = mgr->ByIndex(static_cast<int16_t>(slot));
        if (!cat) {
            if (obs) obs->OnEmptySlot(slot);
            continue;
        }
        if (cat->GetID() == 0) {
            if (obs) obs->OnUnfiledSkipped();
            continue;
        }
        // Set before each category's writes so that a failure reports that category; it is cleared
        // again once all writes succeed.
        if (failed) *failed = cat;
        if (!db->WriteInt32(slot)) return PmCatItem::Index;
        if (!db->WriteInt32(cat->GetID())) return PmCatItem::ID;
        if (!db->WriteInt32(cat->GetDirtyValue())) return PmCatItem::Dirty;
        if (!db->WriteString(cat->GetName())) return PmCatItem::Name;
        if (obs) obs->OnNameWritten(cat->GetName());
        // The zeroed buffer with a capacity of 256 keeps a terminator after the copied name.
        char fileName[257] = {};
        int len = 256;
        cat->CopyFileName(fileName, &len);
        if (!db->WriteString(fileName)) return PmCatItem::FileName;
    }
    if (failed) *failed = nullptr;
    return PmCatItem::None;
}

// ---- Records -------------------------------------------------------------------

bool PmReadRecord(PmDBUtil* db, const PmRecordLayout& layout, int n, void* rec,
                  PmRecExtras* extras, int* failedPos) {
    // One string is reused for every text field; its contents are moved into the extras only when
    // the field had to be cut.
    std::string whole;
    // Only positions below both n and the layout's count are read; any later positions stay as the
    // caller zeroed them.
    for (int pos = 0; pos < n && pos < layout.nFieldCount; ++pos) {
        const PmFieldLayout& f = layout.pFields[pos];
        // Set before each read, so after a failure it names the position that failed.
        if (failedPos) *failedPos = pos;
        bool ok = false;
        switch (f.kind) {
        case PmFieldKind::Int: ok = db->ReadIntField(At<int32_t>(rec, f.nOffset)); break;
        case PmFieldKind::Text: {
            int32_t extra = 0;
            bool cut = false;
            ok = db->ReadTextFieldKeep(At<char>(rec, f.nOffset), f.nSize, &extra, &whole, &cut);
            // Only cut texts are kept, keyed by position. Without extras, the part that did not
            // fit is dropped.
            if (ok && cut && extras) extras->texts.push_back({pos, std::move(whole)});
            break;
        }
        case PmFieldKind::Repeat:
            ok = PmLoadRepeat(db, At<PmRepeatInfo>(rec, f.nOffset), extras ? &extras->repeat : nullptr);
            break;
        case PmFieldKind::Blob: ok = db->ReadBlobField(At<PmBlob>(rec, f.nOffset)); break;
        case PmFieldKind::Eight: ok = db->Read8ByteField(At<char>(rec, f.nOffset)); break;
        }
        if (!ok) return false;
        // After the category ID is read, its name is copied into the record's category text. The
        // text is zeroed first, so an ID with no name leaves it empty.
        if (pos == layout.nCategoryPos && layout.nCategoryTextSize > 0) {
            char name[16] = {};
            char* text = At<char>(rec, layout.nCategoryTextOffset);
            std::memset(text, 0, layout.nCategoryTextSize);
            if (db->GetCategoryName(*At<int32_t>(rec, f.nOffset), name))
                PmCopyText(text, layout.nCategoryTextSize, name);
        }
    }
    return true;
}

bool PmWriteRecord(PmDBUtil* db, const PmRecordLayout& layout, int n, const void* rec,
                   const PmRecExtras* extras, int* failedPos) {
    for (int pos = 0; pos < n && pos < layout.nFieldCount; ++pos) {
        const PmFieldLayout& f = layout.pFields[pos];
        if (failedPos) *failedPos = pos;
        bool ok = false;
        switch (f.kind) {
        case PmFieldKind::Int:
            // Each integer is written as the layout's tag for that field, then its value.
            ok = db->WriteInt32(f.nWriteTag) && db->WriteInt32(*At<int32_t>(rec, f.nOffset));
            break;
        case PmFieldKind::Text: {
            const char* text = At<char>(rec, f.nOffset);
            // The shown text is at most nSize - 1 bytes, the room left before the terminator.
            size_t len = PmTextLength(text, f.nSize - 1);
            const std::string* kept = extras ? extras->KeptText(pos) : nullptr;
            // The whole stored text goes back unless this very field was changed.
            if (kept && ShownLength(*kept, f.nSize) == len && std::memcmp(kept->data(), text, len) == 0) {
                text = kept->data();
                len = kept->size();
            }
            ok = db->WriteInt32(PM_TAG_TEXT) && db->WriteInt32(1) && db->WriteStringBytes(text, len);
            break;
        }
        case PmFieldKind::Repeat:
            ok = PmSaveRepeat(db, At<PmRepeatInfo>(rec, f.nOffset), extras ? &extras->repeat : nullptr);
            break;
        case PmFieldKind::Blob: ok = db->WriteBlobField(At<PmBlob>(rec, f.nOffset)); break;
        case PmFieldKind::Eight: ok = db->Write8ByteField(At<char>(rec, f.nOffset)); break;
        }
        if (!ok) return false;
    }
    return true;
}

// Frees only the blob fields' buffers; the record block itself stays with the caller, and a null
// record does nothing.
void PmFreeRecordBlobs(const PmRecordLayout& layout, void* rec) {
    if (!rec) return;
    for (int pos = 0; pos < layout.nFieldCount; ++pos)
        if (layout.pFields[pos].kind == PmFieldKind::Blob)
            FreeBlob(At<PmBlob>(rec, layout.pFields[pos].nOffset));
}

namespace {

// dst starts as a shallow copy, so its blob pointers point at src's buffers. After the first
// failed copy, the remaining pointers are set to null, and everything copied so far is freed; this
// way dst neither owns nor shares any buffer.
bool CopyBlobs(const PmRecordLayout& layout, const void* src, void* dst) {
    bool ok = true;
    for (int pos = 0; pos < layout.nFieldCount; ++pos) {
        const PmFieldLayout& f = layout.pFields[pos];
        if (f.kind != PmFieldKind::Blob) continue;
        PmBlob* to = At<PmBlob>(dst, f.nOffset);
        if (ok) {
            ok = CopyBlob(At<PmBlob>(src, f.nOffset), to);
        } else {
            to->pData = nullptr;
        }
    }
    if (!ok) PmFreeRecordBlobs(layout, dst);
    return ok;
}

}  // namespace

bool PmCopyRecordUsed(const PmRecordLayout& layout, const PmRooms& rooms, const void* src, void* dst) {
    // Unlike PmCopyRecord, the same block as both source and target is refused here.
    if (!src || !dst || src == dst) return false;
    PmCopyUsed(rooms, src, dst, layout.nRecordSize);
    return CopyBlobs(layout, src, dst);
}

bool PmCopyRecord(const PmRecordLayout& layout, const void* src, void* dst) {
    if (!src || !dst) return false;
    // memcpy also copies the blob pointers; CopyBlobs then replaces them with buffers of dst's
    // own.
    if (src != dst) std::memcpy(dst, src, layout.nRecordSize);
    return CopyBlobs(layout, src, dst);
}

// The list is allocated without throwing, and the check here is only an assert, so the other
// methods test m_Recs for null.
PmDatRecList::PmDatRecList(const PmRecordLayout* layout) : m_Recs(new (std::nothrow) CxList()), m_pLayout(layout) {
    CX_ASSERT(m_Recs);
}

PmDatRecList::~PmDatRecList() {
    RemoveAll();
    delete m_Recs;
}

void PmDatRecList::RemoveAll() {
    if (m_Recs) {
        // Each record's blob buffers are freed first, then its block; the list is emptied
        // afterwards, since its items are already freed.
        for (void* rec = m_Recs->GetFirst(); rec; rec = m_Recs->GetNext()) {
            PmFreeRecordBlobs(*m_pLayout, rec);
            CxFreeRoom(rec);
        }
        m_Recs->RemoveAll(false);
    }
    // Both side containers are keyed by the addresses just freed, so they are cleared too.
    m_Extras.clear();
    m_Hidden.clear();
}

bool PmDatRecList::AddCopy(const void* rec, PmRecExtras* extras) {
    if (!rec || !m_Recs) return false;
    // A store of memos or notes is mostly unused text room, which a zeroed room never
    // touches (10,000 memos would otherwise fill 650 MB).
    void* copy = CxAllocRoom(m_pLayout->nRecordSize);
    if (!copy) return false;
    // Only the used part of each text room is copied into the zeroed room; the rest is left as it
    // is.
    PmCopyUsed(Rooms(), rec, copy, m_pLayout->nRecordSize);
    if (!CopyBlobs(*m_pLayout, rec, copy)) {
        CxFreeRoom(copy);
        return false;
    }
    // Extras are stored only when non-empty, so the map holds entries just for records that carry
    // some; the caller's extras are left moved-from.
    if (extras && !extras->Empty()) {
        try {
            m_Extras[copy] = std::move(*extras);
        } catch (const std::bad_alloc&) {
            PmFreeRecordBlobs(*m_pLayout, copy);
            CxFreeRoom(copy);
            return false;
        }
    }
    // Whether a record is hidden is decided once, on the copy, when it is added; later edits to
    // the record do not change it.
    bool hidden = m_pLayout->pIsHidden && m_pLayout->pIsHidden(copy);
    bool added = false;
    try {
        if (hidden) m_Hidden.insert(copy);
        added = m_Recs->Add(copy);
    } catch (const std::bad_alloc&) {
    }
    // The side entries are removed before the block is freed, so a later record given the same
    // address does not inherit stale extras or a hidden mark.
    if (!added) {
        m_Extras.erase(copy);
        m_Hidden.erase(copy);
        PmFreeRecordBlobs(*m_pLayout, copy);
        CxFreeRoom(copy);
        return false;
    }
    return true;
}

// Always returns true, including for null.
bool PmDatRecList::FreeRecord(void* rec) {
    if (!rec) return true;
    // A record still held is taken out of the list first, so nothing dangles.
    if (m_Recs && m_Recs->FindNode(rec)) m_Recs->Remove(rec, false);
    // Clears the side entries for the same reason as AddCopy's failure path: a reused address must
    // not find them.
    m_Extras.erase(rec);
    m_Hidden.erase(rec);
    PmFreeRecordBlobs(*m_pLayout, rec);
    CxFreeRoom(rec);
    return true;
}

bool PmDatRecList::Listed(const void* rec) const { return m_Hidden.count(rec) == 0; }

// The listed walk and the held walk move the same list cursor, so one must not run inside the
// other.
void* PmDatRecList::FirstListed() {
    CX_ASSERT(m_Recs);
    void* rec = m_Recs->GetFirst();
    while (rec && !Listed(rec)) rec = m_Recs->GetNext();
    return rec;
}

void* PmDatRecList::NextListed() {
    CX_ASSERT(m_Recs);
    void* rec = m_Recs->GetNext();
    while (rec && !Listed(rec)) rec = m_Recs->GetNext();
    return rec;
}

int PmDatRecList::ListedCount() const {
    // Subtracting the hidden count relies on every hidden record also being in the list, which
    // AddCopy and FreeRecord maintain.
    return m_Recs ? static_cast<int>(m_Recs->GetCount() - m_Hidden.size()) : 0;
}

void* PmDatRecList::FirstHeld() { return m_Recs ? m_Recs->GetFirst() : nullptr; }
void* PmDatRecList::NextHeld() { return m_Recs ? m_Recs->GetNext() : nullptr; }
int PmDatRecList::HeldCount() const { return m_Recs ? static_cast<int>(m_Recs->GetCount()) : 0; }

// Built once, on first use, from the layout, which stays fixed for the list's lifetime.
const PmRooms& PmDatRecList::Rooms() {
    if (!m_bRooms) {
        m_Rooms = PmRoomsOfLayout(*m_pLayout);
        m_bRooms = true;
    }
    return m_Rooms;
}

const PmRecExtras* PmDatRecList::ExtrasOf(const void* rec) const {
    auto it = m_Extras.find(rec);
    return it == m_Extras.end() ? nullptr : &it->second;
}

// Creates an empty entry when none exists, so calling it for a record outside the list adds a map
// entry; ExtrasOf never adds one.
PmRecExtras* PmDatRecList::ExtrasFor(const void* rec) { return &m_Extras[rec]; }

PmRecordsResult PmReadTotalFields(PmDBUtil* db, const PmDatSchema& schema, int32_t* total,
                                  uint32_t* records) {
    *records = 0;
    if (!db->ReadInt32(total)) return PmRecordsResult::TotalFailed;
    uint32_t perRow = static_cast<uint32_t>(schema.nFieldsPerRow);
    // For example, a total of 45 with 15 fields per row gives 3 records, while 46 is refused; a
    // zero per-row count is refused before the division.
    if (perRow == 0 || *total < 0 || static_cast<uint32_t>(*total) % perRow != 0) {
        // Whole rows only: a remainder could not be written back.
        CX_LOG(0, "The total field count %d is not a whole number of rows of %d fields.", *total,
               schema.nFieldsPerRow);
        return PmRecordsResult::Unsupported;
    }
    *records = static_cast<uint32_t>(*total) / perRow;
    return PmRecordsResult::Ok;
}

PmRecordsResult PmReadRecordRows(PmDBUtil* db, const PmRecordLayout& layout, int n,
                                 uint32_t records, PmDatRecList* list, int* failedPos) {
    // One scratch block serves every row; it is zeroed before each read, as PmReadRecord expects.
    void* rec = CxAlloc(layout.nRecordSize);
    if (!rec) return PmRecordsResult::AddFailed;
    PmRecExtras extras;
    PmRecordsResult result = PmRecordsResult::Ok;
    // Reading stops at the first failure, and rows added before it stay in the list.
    for (uint32_t i = 0; i < records && result == PmRecordsResult::Ok; ++i) {
        std::memset(rec, 0, layout.nRecordSize);
        extras.Clear();
        if (!PmReadRecord(db, layout, n, rec, &extras, failedPos))
            result = PmRecordsResult::ReadFailed;
        else if (!list || !list->AddCopy(rec, &extras))
            result = PmRecordsResult::AddFailed;
        // AddCopy made its own buffers, so the scratch block's blobs are freed after every row,
        // whether or not it was added.
        PmFreeRecordBlobs(layout, rec);
    }
    std::free(rec);
    return result;
}

PmRecordsResult PmWriteRecordRows(PmDBUtil* db, int n, PmDatRecList* list, int* failedPos) {
    if (!list) return PmRecordsResult::WriteFailed;
    // The total is computed in 64 bits. For example, 200,000,000 records of 15 fields exceed
    // INT32_MAX and are refused before anything is written.
    int64_t total = static_cast<int64_t>(list->HeldCount()) * n;
    if (total > INT32_MAX || !db->WriteInt32(static_cast<int32_t>(total)))
        return PmRecordsResult::TotalFailed;
    const PmRecordLayout& layout = *list->Layout();
    // Hidden records are written too, each with its extras, so the file keeps every record it was
    // read with.
    for (void* rec = list->FirstHeld(); rec; rec = list->NextHeld())
        if (!PmWriteRecord(db, layout, n, rec, list->ExtrasOf(rec), failedPos))
            return PmRecordsResult::WriteFailed;
    return PmRecordsResult::Ok;
}
