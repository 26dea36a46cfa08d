// What the four front classes (PmAddrInfo, PmDateInfo, PmMemoInfo, PmTodoInfo) share:
// the storage family, its choice by Palm Desktop's version, the field maps their
// conversions into common records are written in, and the load, build and save steps,
// which are the same for every kind over the kind's own types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "CommRecord.h"
#include "CxAlloc.h"
#include "CxDebugUtil.h"
#include "CxList.h"
#include "PalmCommEx2.h"
#include "PalmDatLayout.h"
#include "PalmEnv.h"
#include "PalmRooms.h"
#include "Windows.h"

// The storage family of a store.
enum PmStoreFamily : int32_t {
    PM_FAMILY_NONE = 0,        // the installed Palm Desktop is too old for the kind
    PM_FAMILY_CLASSIC = 1,     // ".dat" of Palm Desktop up to 4.1.1
    PM_FAMILY_EX = 2,          // ".dat" with the "PalmSG Database" header, 4.1.2 to 5.x
    PM_FAMILY_EX2 = 3,         // Palm Desktop 6.x database
    PM_FAMILY_REFUSED = 255,   // loaded family only: the load was refused for family 0
};

inline bool PmIsKnownFamily(int32_t family)
{
    return family >= PM_FAMILY_CLASSIC && family <= PM_FAMILY_EX2;
}

// The family for a Palm Desktop version number (major x 10000 + minor x 100 + third part;
// all bits set when it cannot be read). Contacts and memos need 3.5.0 for the classic
// family; calendar and tasks take it for any older version.
PmStoreFamily PmChooseStoreFamily(unsigned version, bool needs350);

// ---- Field maps of the conversions ------------------------------------------------------

// One text of a raw record copied into one text of a common record.
struct PmTextMap {
    uint32_t nCommOffset;
    uint32_t nCommSize;
    uint32_t nRawOffset;
    uint32_t nRawSize;
};

#define PM_TEXT_MAP(Comm, commMember, Raw, rawMember)                                    \
    {offsetof(Comm, commMember), sizeof(Comm::commMember), offsetof(Raw, rawMember), \
     sizeof(Raw::rawMember)}

// One integer or flag of a raw record (4 or 1 bytes); width 0: the family has none.
struct PmValueRef {
    uint32_t nOffset;
    uint32_t nWidth;
};

#define PM_VALUE_REF(Raw, member) {offsetof(Raw, member), sizeof(Raw::member)}
#define PM_NO_VALUE {0, 0}

// Copies a raw text into a common text: at most dstSize - 1 characters, never reading
// beyond the raw field, always terminated.
void PmCopyRawText(char* dst, size_t dstSize, const char* src, size_t srcSize);
void PmCopyTexts(const PmTextMap* map, size_t count, const void* raw, void* comm);

template <size_t N>
void PmCopyTexts(const PmTextMap (&map)[N], const void* raw, void* comm)
{
    PmCopyTexts(map, N, raw, comm);
}

// The value, widened to int32; 0 for a field the family does not hold.
int32_t PmReadValue(const void* raw, PmValueRef ref);

// A stored time_t as local date and time; day of week and milliseconds 0. A time the
// conversion refuses (before 1970, as the stores' own runtime refuses it) gives false
// and an all-zero value.
bool PmLocalSystemTime(int32_t t, SYSTEMTIME* out);

// Bit 0x04 or 0x80 of a raw status word marks a deleted record.
inline bool PmIsDeletedStatus(int32_t status)
{
    return (static_cast<uint32_t>(status) & 0x84u) != 0;
}

// The status word: its own member in the 4.1.2+ records, nStatus in the others.
template <class Rec>
int32_t PmStatusOf(const Rec* rec)
{
    if constexpr (requires { rec->nRecordStatus; })
        return rec->nRecordStatus;
    else
        return rec->nStatus;
}

// The texts a front class logs.
struct PmInfoLines {
    const char* pszLoad;       // level 2, with the user ID
    const char* pszNoFamily;   // level 0
    const char* pszFailure;    // level 0, with the user ID
    bool bSaveLogsUnknown;     // Save of an unloaded store logs pszNoFamily
};

// The steps every front class runs over its own types. Info names its item, common
// record and manager types, its three raw record and utility types, its source file,
// lines and needs350 flag, and gives FillCommRecord, IsHidden and SetIdentity.
template <class Info>
struct PmInfoOps {
    using Item = typename Info::Item;
    using Comm = typename Info::CommRecord;

    static void Construct(Info& in)
    {
        unsigned version = GetPalmDesktopVersion();
        in.m_nChosenFamily = PmChooseStoreFamily(version, Info::kNeeds350);
        AppDebugLog.Log(2, Info::kSourceFile, __LINE__, "Palm Desktop Version: %d",
                        static_cast<int>(version));
        in.m_nLoadedFamily = PM_FAMILY_NONE;
        in.m_pUtil = new (std::nothrow) typename Info::Util1;
        in.m_pExUtil = new (std::nothrow) typename Info::Util2;
        in.m_pEx2Util = new (std::nothrow) typename Info::Util3;
        in.m_pItems = new (std::nothrow) CxList;
        in.m_pCommMgr = new (std::nothrow) typename Info::CommMgr;
        if (in.m_pCommMgr != nullptr)
            in.m_pCommMgr->SetItemCopy(&CopyItem);
    }

    static void Destroy(Info& in)
    {
        delete in.m_pUtil;
        in.m_pUtil = nullptr;
        delete in.m_pExUtil;
        in.m_pExUtil = nullptr;
        delete in.m_pEx2Util;
        in.m_pEx2Util = nullptr;
        ClearItems(in);
        delete in.m_pItems;
        in.m_pItems = nullptr;
        delete in.m_pCommMgr;
        in.m_pCommMgr = nullptr;
    }

    static bool LoadByUser(Info& in, int32_t userID)
    {
        ClearAll(in);
        AppDebugLog.Log(2, Info::kSourceFile, __LINE__, Info::kLines.pszLoad, userID);
        bool ok = false;
        switch (in.m_nChosenFamily) {
        case PM_FAMILY_CLASSIC:
            ok = in.m_pUtil != nullptr && in.m_pUtil->LoadByUser(userID);
            break;
        case PM_FAMILY_EX:
            ok = in.m_pExUtil != nullptr && in.m_pExUtil->LoadByUser(userID);
            break;
        case PM_FAMILY_EX2:
            ok = in.m_pEx2Util != nullptr && in.m_pEx2Util->LoadByUser(userID);
            break;
        default:
            AppDebugLog.Log(0, Info::kSourceFile, __LINE__, "%s", Info::kLines.pszNoFamily);
            in.m_nLoadedFamily = PM_FAMILY_REFUSED;
            return false;
        }
        if (!ok) {
            AppDebugLog.Log(0, Info::kSourceFile, __LINE__, Info::kLines.pszFailure, userID);
            // What a failed load left in a store is not the user's data: drop it.
            ClearAll(in);
            return false;
        }
        in.m_nLoadedFamily = in.m_nChosenFamily;
        if (!BuildItems(in)) {
            // A record left out would look like a record the store does not have.
            AppDebugLog.Log(0, Info::kSourceFile, __LINE__, "%s", "Out of memory while building the records.");
            AppDebugLog.Log(0, Info::kSourceFile, __LINE__, Info::kLines.pszFailure, userID);
            ClearAll(in);
            return false;
        }
        return true;
    }

    static bool Save(Info& in)
    {
        switch (in.m_nLoadedFamily) {
        case PM_FAMILY_CLASSIC:
            return in.m_pUtil != nullptr && in.m_pUtil->Save();
        case PM_FAMILY_EX:
            return in.m_pExUtil != nullptr && in.m_pExUtil->Save();
        case PM_FAMILY_EX2:
            return in.m_pEx2Util != nullptr && in.m_pEx2Util->Save();
        default:
            if (Info::kLines.bSaveLogsUnknown)
                AppDebugLog.Log(0, Info::kSourceFile, __LINE__, "%s", Info::kLines.pszNoFamily);
            return false;
        }
    }

    // A ".dat" store knows whether its failed save replaced its file; a 6.x store's rows
    // are written as the run goes, and a store of no family was never saved.
    static bool SaveLeftStoreAsItWas(const Info& in)
    {
        const PmDBUtil* util = DatUtil(in, in.m_nLoadedFamily);
        return util != nullptr && util->SaveLeftFileAsItWas();
    }

    static std::string SaveKeptFile(const Info& in)
    {
        const PmDBUtil* util = DatUtil(in, in.m_nLoadedFamily);
        return util != nullptr ? util->SaveKeptFile() : std::string();
    }

    static PmSaveCause SaveCause(const Info& in)
    {
        const PmDBUtil* util = DatUtil(in, in.m_nLoadedFamily);
        return util != nullptr ? util->SaveCause() : PmSaveCause::None;
    }

    static PmSaveNotes SaveNotes(const Info& in)
    {
        const PmDBUtil* util = DatUtil(in, in.m_nLoadedFamily);
        return util != nullptr ? util->SaveNotes() : PmSaveNotes();
    }

    static std::vector<PmLeftover> LeftoverFiles(const Info& in)
    {
        const PmDBUtil* util = DatUtil(in, in.m_nLoadedFamily);
        return util != nullptr ? util->LeftoverFiles() : std::vector<PmLeftover>();
    }

    // After a failed load the loaded family is reset: the chosen one tried it.
    static std::string LoadRefusal(const Info& in)
    {
        if (in.m_nChosenFamily == PM_FAMILY_EX2)
            return in.m_pEx2Util != nullptr ? in.m_pEx2Util->LoadRefusal() : std::string();
        const PmDBUtil* util = DatUtil(in, in.m_nChosenFamily);
        return util != nullptr ? util->LoadRefusal() : std::string();
    }

    // The ".dat" store of a family; none for the others.
    static const PmDBUtil* DatUtil(const Info& in, int32_t family)
    {
        switch (family) {
        case PM_FAMILY_CLASSIC:
            return in.m_pUtil;
        case PM_FAMILY_EX:
            return in.m_pExUtil;
        default:
            return nullptr;
        }
    }

    // A 6.x store's rows are written as the run goes: once another program replaced or
    // removed the database, none of them is known to be in the file at the path.
    static bool StoreReplaced(Info& in)
    {
        return in.m_nLoadedFamily == PM_FAMILY_EX2 && in.m_pEx2Util != nullptr && in.m_pEx2Util->FileReplaced();
    }

    static void ClearAll(Info& in)
    {
        in.m_nLoadedFamily = PM_FAMILY_NONE;
        if (in.m_pUtil != nullptr && in.m_pUtil->GetDataMgr() != nullptr)
            in.m_pUtil->GetDataMgr()->RemoveAll();
        if (in.m_pExUtil != nullptr && in.m_pExUtil->GetDataMgr() != nullptr)
            in.m_pExUtil->GetDataMgr()->RemoveAll();
        if (in.m_pEx2Util != nullptr && in.m_pEx2Util->GetDataMgr() != nullptr)
            in.m_pEx2Util->GetDataMgr()->RemoveAll();
        ClearItems(in);
    }

    static void ClearItems(Info& in)
    {
        if (in.m_pItems != nullptr) {
            for (void* p = in.m_pItems->GetFirst(); p != nullptr; p = in.m_pItems->GetNext())
                FreeItem(static_cast<Item*>(p));
            in.m_pItems->RemoveAll(false);
        }
        if (in.m_pCommMgr != nullptr)
            in.m_pCommMgr->RemoveAll();
    }

    // False when memory ran out before every live record had its item and common record.
    static bool BuildItems(Info& in)
    {
        if (in.m_pItems == nullptr || in.m_pCommMgr == nullptr)
            return false;
        switch (in.m_nLoadedFamily) {
        case PM_FAMILY_CLASSIC:
            return in.m_pUtil == nullptr || Wrap(in, in.m_pUtil->GetDataMgr(), PM_FAMILY_CLASSIC);
        case PM_FAMILY_EX:
            return in.m_pExUtil == nullptr || Wrap(in, in.m_pExUtil->GetDataMgr(), PM_FAMILY_EX);
        case PM_FAMILY_EX2:
            return in.m_pEx2Util == nullptr || Wrap(in, in.m_pEx2Util->GetDataMgr(), PM_FAMILY_EX2);
        default:
            return true;
        }
    }

    // Frees an item made by BuildItems; a 4.1.2+ raw copy owns its blob buffers.
    static void FreeItem(Item* item)
    {
        if (item == nullptr)
            return;
        if (item->nFamily == PM_FAMILY_EX)
            FreeRecordBlobs(&item->Raw.Ex);
        CxFreeRoom(item);
    }

    // The text fields of the raw record of a family (none for an unknown family).
    static const PmRooms& Rooms(int32_t family)
    {
        static const PmRooms none;
        switch (family) {
        case PM_FAMILY_CLASSIC: {
            static const PmRooms rooms = LayoutRooms<typename Info::Util1>();
            return rooms;
        }
        case PM_FAMILY_EX: {
            static const PmRooms rooms = LayoutRooms<typename Info::Util2>();
            return rooms;
        }
        case PM_FAMILY_EX2: {
            static const PmRooms rooms = PmRoomsOfSchema(Ex2SchemaOf<typename Info::Rec3>());
            return rooms;
        }
        default:
            return none;
        }
    }

    // The manager's copy of an item: into a zeroed room, the bytes the raw record uses.
    static void CopyItem(void* dst, const void* src, size_t size)
    {
        const auto* from = static_cast<const Item*>(src);
        auto* to = static_cast<Item*>(dst);
        if (size != sizeof(Item) || !PmIsKnownFamily(from->nFamily)) {
            std::memcpy(dst, src, size);
            return;
        }
        constexpr size_t head = offsetof(Item, Raw);
        constexpr size_t tail = offsetof(Item, Raw) + sizeof(Item::Raw);
        std::memcpy(dst, src, head);
        std::memcpy(reinterpret_cast<char*>(to) + tail, reinterpret_cast<const char*>(from) + tail,
                    sizeof(Item) - tail);
        PmCopyUsed(Rooms(from->nFamily), &from->Raw, &to->Raw, RawSize(from->nFamily));
    }

    // The size of the raw record of a family inside the union.
    static size_t RawSize(int32_t family)
    {
        switch (family) {
        case PM_FAMILY_CLASSIC: return sizeof(typename Info::Rec1);
        case PM_FAMILY_EX: return sizeof(typename Info::Rec2);
        default: return sizeof(typename Info::Rec3);
        }
    }

private:
    template <class Util>
    static PmRooms LayoutRooms()
    {
        std::remove_pointer_t<decltype(std::declval<Util&>().GetDataMgr())> mgr;
        return PmRoomsOfLayout(*mgr.Layout());
    }

    // The raw copy inside an item, by the record's type.
    template <class Rec>
    static Rec* RawOf(Item* item)
    {
        if constexpr (std::is_same_v<Rec, typename Info::Rec1>)
            return &item->Raw.Classic;
        else if constexpr (std::is_same_v<Rec, typename Info::Rec2>)
            return &item->Raw.Ex;
        else
            return &item->Raw.Ex2;
    }

    template <class DataMgr>
    static bool Wrap(Info& in, DataMgr* mgr, PmStoreFamily family)
    {
        if (mgr == nullptr)
            return true;
        const CommNoDateScope oneZone;
        bool ok = true;
        for (auto* rec = mgr->GetFirst(); rec != nullptr && ok; rec = mgr->GetNext()) {
            using Rec = std::remove_pointer_t<decltype(rec)>;
            if (PmIsDeletedStatus(PmStatusOf(rec)) || Info::IsHidden(rec, family))
                continue;
            ok = false;
            // A zeroed room whose text rooms stay untouched behind what the record uses.
            auto* item = static_cast<Item*>(CxAllocRoom(sizeof(Item)));
            if (item == nullptr)
                break;
            item->nFamily = family;
            Rec* raw = RawOf<Rec>(item);
            if constexpr (std::is_same_v<Rec, typename Info::Rec3>) {
                PmCopyUsed(Rooms(family), rec, raw, sizeof(Rec));
            } else if (!PmCopyRecordUsed(*mgr->Layout(), mgr->Rooms(), rec, raw)) {
                // The copy owns no buffer after a failed deep copy.
                CxFreeRoom(item);
                break;
            }
            item->pStoreRecord = rec;
            if (!in.m_pItems->Add(item)) {
                FreeItem(item);
                break;
            }
            // Filled in the manager's own zeroed record: common records are large and
            // mostly empty room.
            Comm* comm = in.m_pCommMgr->NewRecord();
            if (comm == nullptr)
                break;
            Info::FillCommRecord(item, comm);
            comm->pInfoItem = item;
            comm->nInfoItemSize = static_cast<int32_t>(sizeof(Item));
            Info::SetIdentity(comm, family, PmStatusOf(rec), rec->nRecordID);
            item->pCommRecord = in.m_pCommMgr->AdoptRecord(comm);
            ok = item->pCommRecord != nullptr;
        }
        return ok;
    }
};
