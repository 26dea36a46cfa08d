// What the four per-kind utilities share: their own copies of the kind's three field
// tables, the field locators into the raw record copy of an item, applying one
// definition and handing a changed record to its store. A kind is described by a small
// traits struct (its front class, item, raw record types and tables).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "CxDebugUtil.h"
#include "OleAuto.h"
#include "PalmCommEx2.h"
#include "PalmDatLayout.h"
#include "PalmInfo.h"
#include "Qvcommon.h"

// What one raw field is, as a locator hands it out.
enum class QVLocKind : uint8_t {
    Text,     // char[width]
    TimeT,    // int32 local time_t
    OleDate,  // 8-byte OLE automation date
    Int,      // int32
    Flag32,   // int32 yes/no: -1 or 0
    Flag8,    // byte yes/no: 1 or 0
    Choice,   // int32 value of a choice list
};

// One locator: the field with that id in the family's raw record.
struct QVFieldLoc {
    int32_t nID;
    QVLocKind kind;
    uint32_t nOffset;
    uint32_t nWidth;
};

#define QV_LOC(Rec, id, kind, member) \
    {(id), QVLocKind::kind, static_cast<uint32_t>(offsetof(Rec, member)), static_cast<uint32_t>(sizeof(Rec::member))}

// The static table and the locators of one kind in one family.
struct QVFamilyFields {
    const FieldDesc* pTable;
    int nCount;
    const QVFieldLoc* pLocs;
    int nLocCount;
};

// What the stores refused so far, by cause: another program's lock, a row another program
// changed or deleted since the load, no room on the disk, a folder or file that cannot be
// written, a stored value the record cannot hold whole.
struct QVRefusals {
    int locked = 0;
    int changedElsewhere = 0;
    int rowsGone = 0;
    int noRoom = 0;
    int folderNotWritable = 0;
    int fileNotWritable = 0;
    int notHeld = 0;
};

template <class K>
class CxQVPDUtilOf : public CxQVCommonUtil {
public:
    using Info = typename K::Info;
    using Item = typename K::Item;

    CxQVPDUtilOf() : m_pInfo(nullptr) {
        for (int f = 0; f < 3; ++f)
            m_Tables[f].assign(K::kFamilies[f].pTable, K::kFamilies[f].pTable + K::kFamilies[f].nCount);
    }

    void SetInfo(Info* info) { m_pInfo = info; }
    Info* GetInfo() const { return m_pInfo; }

    int GetFieldCount() {
        int f = FamilyIndex();
        return f < 0 ? 0 : static_cast<int>(m_Tables[f].size());
    }
    FieldDesc* GetFieldTable() {
        int f = FamilyIndex();
        return f < 0 || m_Tables[f].empty() ? nullptr : m_Tables[f].data();
    }
    FieldDesc* GetFieldAt(int index) {
        FieldDesc* table = GetFieldTable();
        return table && index >= 0 && index < GetFieldCount() ? &table[index] : nullptr;
    }
    FieldDesc* FindField(int id) {
        FieldDesc* table = GetFieldTable();
        for (int i = 0, n = GetFieldCount(); table && i < n; ++i)
            if (table[i].nID == id) return &table[i];
        return nullptr;
    }
    // Only the contacts carry choice lists; the other kinds have nothing to fill.
    bool InitFieldTables() { return true; }

    // Locators: the field with that id in the item's raw record copy, or null.
    char* GetTextField(Item* item, int id) { return static_cast<char*>(Field(item, id, QVLocKind::Text)); }
    int32_t* GetDateField(Item* item, int id) { return static_cast<int32_t*>(Field(item, id, QVLocKind::TimeT)); }
    double* GetOleDateField(Item* item, int id) { return static_cast<double*>(Field(item, id, QVLocKind::OleDate)); }
    int32_t* GetIntField(Item* item, int id) { return static_cast<int32_t*>(Field(item, id, QVLocKind::Int)); }
    // A byte or an int32, as the field's entry size says (1 or 4).
    void* GetBoolField(Item* item, int id) {
        void* p = Field(item, id, QVLocKind::Flag32);
        return p ? p : Field(item, id, QVLocKind::Flag8);
    }
    int32_t* GetChoiceField(Item* item, int id) { return static_cast<int32_t*>(Field(item, id, QVLocKind::Choice)); }

    // Writes one definition into the item's raw record copy. False, with the record copy
    // possibly changed in other fields by earlier definitions, when the definition cannot
    // be applied whole: the caller then puts the record back.
    bool ApplyDefinition(Item* item, const FieldUpdateDef* def) {
        if (!item || !def) return false;
        const FieldDesc* entry = FindField(def->nFieldID);
        if (!entry) return false;
        const int id = def->nFieldID;
        const QVFieldLoc* loc = nullptr;
        void* field = nullptr;
        switch (entry->nType) {
        case QV_FIELD_TEXT:
            if (!(loc = Locate(item, id, QVLocKind::Text, &field))) return false;
            if (!TextHeldWhole(item, *loc)) {
                ++m_nNotHeld;
                CX_LOG(0, "%s record %d: the stored text of field %d is not held whole by the record; "
                          "the record is left unchanged.",
                       K::kKindName, RecordIDOf(item), id);
                return false;
            }
            // The raw field's own width is the limit, so a text the user did not ask to
            // change is never cut to a smaller table size. Set starts from nothing: its
            // value is held to the table's size, and the whole raw field is cleared.
            if (def->nOperation == QV_OP_SET && entry->nSize > 0 &&
                static_cast<uint32_t>(entry->nSize) < loc->nWidth) {
                FieldUpdateDef set = *def;
                const size_t keep = std::min(sizeof set.szValue, static_cast<size_t>(entry->nSize - 1));
                std::memset(set.szValue + keep, 0, sizeof set.szValue - keep);
                return UpdateString(static_cast<char*>(field), loc->nWidth, &set);
            }
            return UpdateString(static_cast<char*>(field), loc->nWidth, def);
        case QV_FIELD_DATE:
        case QV_FIELD_DATETIME:
            if (Locate(item, id, QVLocKind::TimeT, &field)) {
                // -1 is what a date outside the stores' range converts to, and also the
                // stores' mark of an entry without times: never written as a date.
                if (def->bDateSet == 1 && def->nValue == -1) {
                    CX_LOG(0, "%s record %d: the date of field %d cannot be stored; the record is left unchanged.",
                           K::kKindName, RecordIDOf(item), id);
                    return false;
                }
                return SetTimeTValue(static_cast<int32_t*>(field), def);
            }
            if (Locate(item, id, QVLocKind::OleDate, &field)) return SetOleDateValue(static_cast<double*>(field), def);
            return false;
        case QV_FIELD_BOOL:
            if (Locate(item, id, QVLocKind::Flag8, &field)) return SetByteValue(static_cast<uint8_t*>(field), def);
            if (Locate(item, id, QVLocKind::Flag32, &field)) {
                FieldUpdateDef flag = *def;
                flag.nValue = def->bValue ? -1 : 0;
                return SetIntValue(static_cast<int32_t*>(field), &flag);
            }
            return false;
        case QV_FIELD_INTEGER:
            return Locate(item, id, QVLocKind::Int, &field) && SetIntValue(static_cast<int32_t*>(field), def);
        case QV_FIELD_CHOICE:
            return Locate(item, id, QVLocKind::Choice, &field) && SetIntValue(static_cast<int32_t*>(field), def);
        default:
            return false;
        }
    }

    // A run starts: a 6.x store waits again, once, for a database that another program
    // holds locked; the records after a wait that ran out try once without waiting.
    void BeginRun() {
        if (m_pInfo && m_pInfo->GetFamily() == PM_FAMILY_EX2 && m_pInfo->GetEx2Util())
            m_pInfo->GetEx2Util()->RenewBusyWait();
    }

    // What the stores refused so far, by cause (the 6.x store's causes are 0 for a ".dat"
    // store): a record that fails while one of them grows was refused for that cause.
    QVRefusals Refusals() const {
        QVRefusals r;
        r.notHeld = m_nNotHeld;
        if (m_pInfo && m_pInfo->GetFamily() == PM_FAMILY_EX2 && m_pInfo->GetEx2Util()) {
            const PmDBEx2Util* store = m_pInfo->GetEx2Util();
            r.locked = store->LockRefusals();
            r.changedElsewhere = store->ChangedElsewhere();
            r.rowsGone = store->RowsGone();
            r.noRoom = store->Faults(TADOConnection::Fault::NoRoom);
            r.folderNotWritable = store->Faults(TADOConnection::Fault::FolderNotWritable);
            r.fileNotWritable = store->Faults(TADOConnection::Fault::FileNotWritable);
            r.notHeld += store->StatusNotHeld();
        }
        return r;
    }

    // Sets the changed bit in the item's raw record copy and hands the record to its store:
    // the ".dat" stores get it copied over their own record (the 4.1.2+ store record keeps
    // its own blobs), the 6.x store writes it to its database at once. False when the
    // record reached no store.
    bool MarkChanged(Item* item) {
        if (!m_pInfo || !item || item->nFamily != m_pInfo->GetFamily()) return false;
        switch (m_pInfo->GetFamily()) {
        case PM_FAMILY_CLASSIC: {
            auto* raw = &item->Raw.Classic;
            if (!item->pStoreRecord) return false;
            SetChangedBit(raw);
            PmSyncUsed(RawRooms(PM_FAMILY_CLASSIC), raw, item->pStoreRecord, sizeof *raw);
            return true;
        }
        case PM_FAMILY_EX: {
            auto* raw = &item->Raw.Ex;
            if (!item->pStoreRecord) return false;
            SetChangedBit(raw);
            CopyKeepingBlobs(raw, static_cast<decltype(raw)>(item->pStoreRecord));
            return true;
        }
        case PM_FAMILY_EX2: {
            auto* raw = &item->Raw.Ex2;
            auto* store = m_pInfo->GetEx2Util();
            SetChangedBit(raw);
            // The store record is the record as its row holds it: it finds that row.
            const auto* loaded = static_cast<const std::remove_pointer_t<decltype(raw)>*>(item->pStoreRecord);
            if (!store || !store->UpdateRecord(raw, loaded)) return false;
            // The loaded record follows its row, so that a later run compares against
            // what the database now holds.
            if (item->pStoreRecord) PmSyncUsed(RawRooms(PM_FAMILY_EX2), raw, item->pStoreRecord, sizeof *raw);
            return true;
        }
        default:
            return false;
        }
    }

    // Whether the text field's stored text is the whole of what the record holds: a ".dat"
    // store keeps aside a text its field could not hold, a 6.x row may hold more than the
    // record. Editing a text held in part would write it back cut.
    bool IsTextHeldWhole(Item* item, int id) {
        const QVFieldLoc* loc = nullptr;
        void* field = nullptr;
        return (loc = Locate(item, id, QVLocKind::Text, &field)) != nullptr && TextHeldWhole(item, *loc);
    }

protected:
    // 0 to 2 for the loaded families 1 to 3; -1 without a front class or a loaded store.
    int FamilyIndex() const {
        if (!m_pInfo) return -1;
        int32_t family = m_pInfo->GetFamily();
        return PmIsKnownFamily(family) ? family - 1 : -1;
    }

    const QVFieldLoc* Locate(Item* item, int id, QVLocKind kind, void** field) {
        *field = nullptr;
        int f = FamilyIndex();
        // The family is the front class's; an item of another family has another layout.
        if (!item || f < 0 || item->nFamily != f + 1) return nullptr;
        // Only fields the table offers are ever located.
        if (!FindField(id)) return nullptr;
        const QVFamilyFields& fields = K::kFamilies[f];
        for (int i = 0; i < fields.nLocCount; ++i) {
            const QVFieldLoc& loc = fields.pLocs[i];
            if (loc.nID == id && loc.kind == kind) {
                *field = reinterpret_cast<unsigned char*>(&item->Raw) + loc.nOffset;
                return &loc;
            }
        }
        return nullptr;
    }

    void* Field(Item* item, int id, QVLocKind kind) {
        void* field = nullptr;
        Locate(item, id, kind, &field);
        return field;
    }

    bool TextHeldWhole(Item* item, const QVFieldLoc& loc) {
        switch (item->nFamily) {
        case PM_FAMILY_CLASSIC: return NotKeptAside(m_pInfo->GetUtil(), item, loc.nID);
        case PM_FAMILY_EX: return NotKeptAside(m_pInfo->GetExUtil(), item, loc.nID);
        case PM_FAMILY_EX2: return RowTextHeld(item, loc);
        default: return false;
        }
    }

    template <class Util>
    static bool NotKeptAside(Util* util, Item* item, int id) {
        if (!util || !util->GetDataMgr() || !item->pStoreRecord) return false;
        const PmRecExtras* extras = util->GetDataMgr()->ExtrasOf(item->pStoreRecord);
        return !extras || !extras->KeptText(id);
    }

    // The row's column is exactly the text of the loaded record's field.
    bool RowTextHeld(Item* item, const QVFieldLoc& loc) {
        auto* store = m_pInfo->GetEx2Util();
        const auto* loaded = item->pStoreRecord ? static_cast<const unsigned char*>(item->pStoreRecord)
                                                : reinterpret_cast<const unsigned char*>(&item->Raw.Ex2);
        const char* text = reinterpret_cast<const char*>(loaded + loc.nOffset);
        const size_t len = strnlen(text, loc.nWidth);
        if (!store || len >= loc.nWidth) return false;
        // The store knows from the load and from its writes since whether the row holds
        // the loaded record's text in the field's own column.
        const PmEx2Schema& schema = K::Ex2Schema();
        using Ex2Record = std::remove_reference_t<decltype(item->Raw.Ex2)>;
        if (item->pStoreRecord && loc.nID >= 0 && loc.nID < schema.count) {
            const PmEx2Column& column = schema.columns[loc.nID];
            if (column.kind == PM_EX2_TEXT && column.offset == loc.nOffset && column.size == loc.nWidth)
                return store->RowHoldsLoadedText(static_cast<const Ex2Record*>(item->pStoreRecord), loc.nID);
        }
        const char* name = PmEx2::ColumnName(schema, loc.nID);
        VARIANT* row = nullptr;
        int count = 1;
        // The row the record was loaded from, not the first one with its Record ID.
        const auto* loadedRecord = item->pStoreRecord ? static_cast<const Ex2Record*>(item->pStoreRecord) : &item->Raw.Ex2;
        if (!name || !*name || !store->SelectLoadedRow(loadedRecord, &name, &row, &count)) return false;
        // The same test as the store's at the load.
        const bool whole = row && count >= 1 && PmEx2::RowHoldsText(text, loc.nWidth, row[0]);
        FreeVariants(row, count);
        return whole;
    }

    template <class Rec>
    static void SetChangedBit(Rec* raw) {
        if constexpr (requires { raw->nRecordStatus; })
            raw->nRecordStatus |= 0x2;
        else
            raw->nStatus |= 0x2;
    }

    // Everything but the four blobs, which each record owns.
    template <class Rec>
    static void CopyKeepingBlobs(const Rec* from, Rec* to) {
        PmBlob own[std::size(Rec{}.blobs)];
        std::memcpy(own, to->blobs, sizeof own);
        PmSyncUsed(RawRooms(PM_FAMILY_EX), from, to, sizeof(Rec));
        std::memcpy(to->blobs, own, sizeof own);
    }

public:
    // The text fields of the family's raw record: the copies between an item and its
    // store record move only what the texts use.
    static const PmRooms& RawRooms(int32_t family) { return PmInfoOps<Info>::Rooms(family); }
    // The size of the family's raw record, which may be less than the item's room for it.
    static size_t RawSize(int32_t family) { return PmInfoOps<Info>::RawSize(family); }

    // The record ID of the item's raw record; 0 for an item of no known family.
    static int RecordIDOf(const Item* item) {
        switch (item->nFamily) {
        case PM_FAMILY_CLASSIC: return item->Raw.Classic.nRecordID;
        case PM_FAMILY_EX: return item->Raw.Ex.nRecordID;
        case PM_FAMILY_EX2: return item->Raw.Ex2.nRecordID;
        default: return 0;
        }
    }

    // The record as the run's log lines name it: as its 6.x store names its row (a row
    // whose Record ID the record does not hold by its stored value, or by its place without
    // one), else by its record ID.
    std::string RecordNameOf(const Item* item) const {
        if (item->nFamily == PM_FAMILY_EX2 && item->pStoreRecord && m_pInfo && m_pInfo->GetEx2Util() &&
            m_pInfo->GetEx2Util()->GetDataMgr()) {
            using Ex2Record = std::remove_reference_t<decltype(item->Raw.Ex2)>;
            const auto* loaded = static_cast<const Ex2Record*>(item->pStoreRecord);
            return m_pInfo->GetEx2Util()->GetDataMgr()->StateOf(loaded).Name(loaded->nRecordID);
        }
        return "Record " + std::to_string(RecordIDOf(item));
    }

protected:
    // This working data's own copies: the choice lists written into one never reach
    // another utility.
    std::vector<FieldDesc> m_Tables[3];
    Info* m_pInfo;
    // Records refused so far because a stored text is more than the record holds.
    int m_nNotHeld = 0;
};

// Table entries; the description repeats the name unless given.
#define QV_FIELD(id, type, name, desc, size) {(id), (type), name, desc, (size), 0, {}, {}}
#define QV_TEXT(id, name, size) QV_FIELD(id, QV_FIELD_TEXT, name, name, size)
#define QV_TEXT_D(id, name, desc, size) QV_FIELD(id, QV_FIELD_TEXT, name, desc, size)
#define QV_BOOL(id, name, size) QV_FIELD(id, QV_FIELD_BOOL, name, name, size)
#define QV_INT(id, name) QV_FIELD(id, QV_FIELD_INTEGER, name, name, 4)
#define QV_CHOICE(id, name, desc) QV_FIELD(id, QV_FIELD_CHOICE, name, desc, 4)
#define QV_DATE(id, name, size) QV_FIELD(id, QV_FIELD_DATE, name, name, size)
#define QV_DATETIME(id, name, size) QV_FIELD(id, QV_FIELD_DATETIME, name, name, size)

#define QV_FAMILY(table, locs) {table, static_cast<int>(std::size(table)), locs, static_cast<int>(std::size(locs))}
