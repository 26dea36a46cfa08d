// The contacts front class: picks the storage family, loads one user's contacts, wraps
// every live raw record into an item with its common record, and saves the store back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommAddr.h"
#include "PalmAddr.h"
#include "PalmAddrEx.h"
#include "PalmAddrEx2.h"
#include "PalmInfo.h"

// One contact as the wizard edits it: a copy of the raw record of its family, the raw
// record in its store, and its common record.
struct PmAddrInfoItem {
    PmStoreFamily nFamily;
    union {
        PmAddrRecord Classic;
        PmAddrExRecord Ex;  // owns its own blob buffers
        PmAddrEx2Record Ex2;
    } Raw;
    void* pStoreRecord;
    CommAddrRecord* pCommRecord;
};

class PmAddrInfo {
public:
    PmAddrInfo();
    virtual ~PmAddrInfo();
    PmAddrInfo(const PmAddrInfo&) = delete;
    PmAddrInfo& operator=(const PmAddrInfo&) = delete;

    bool LoadByUser(int32_t userID);
    bool Save();
    // After a failed Save: true when the store's file was left exactly as it was (a
    // ".dat" save refused, or failed before its new file was in place); false otherwise,
    // and always for a 6.x store.
    bool SaveLeftStoreAsItWas() const;
    // The file beside a ".dat" store that keeps another program's file after the last save
    // (PmDBUtil::SaveKeptFile); empty when none.
    std::string SaveKeptFile() const;
    // Why the last ".dat" save failed, or what kept it from doing all it should
    // (PmDBUtil::SaveCause); None for a 6.x store.
    PmSaveCause SaveCause() const;
    // What the last ".dat" save has to tell beyond its cause (PmDBUtil::SaveNotes).
    PmSaveNotes SaveNotes() const;
    // Why the last load was refused, when the user can mend it (PmDBUtil::LoadRefusal,
    // PmDBEx2Util::LoadRefusal).
    std::string LoadRefusal() const;
    // The files earlier saves left beside the loaded ".dat" store (PmDBUtil::LeftoverFiles).
    std::vector<PmLeftover> LeftoverFiles() const;
    // Whether another program replaced or removed the 6.x database since the load (asked
    // now): no record the run wrote is then known to be in the file at the path. False for
    // a ".dat" store.
    bool StoreReplaced();
    CommAddrMgr* GetCommMgr() { return m_pCommMgr; }
    PmStoreFamily GetFamily() const { return m_nLoadedFamily; }
    PmStoreFamily GetChosenFamily() const { return m_nChosenFamily; }
    PmAddrUtil* GetUtil() { return m_pUtil; }
    PmAddrExUtil* GetExUtil() { return m_pExUtil; }
    PmAddrEx2Util* GetEx2Util() { return m_pEx2Util; }
    void ClearAll();
    void ClearItems();
    void BuildItems();
    PmAddrInfoItem* GetFirstItem();
    PmAddrInfoItem* GetNextItem();

    // Fills a zeroed common record from the item's raw record; false for a null
    // argument or an item of no known family (the record is then left as it was).
    static bool FillCommRecord(const PmAddrInfoItem* item, CommAddrRecord* record);
    // Puts one phone text into the common field of its label (0 work, 1 home, 2 fax,
    // 3 other, 4 e-mail, 5 main, 6 pager, 7 mobile); false for an empty text.
    static bool PlacePhone(const char* text, int32_t label, CommAddrRecord* record);

private:
    friend struct PmInfoOps<PmAddrInfo>;
    using Item = PmAddrInfoItem;
    using CommRecord = CommAddrRecord;
    using CommMgr = CommAddrMgr;
    using Rec1 = PmAddrRecord;
    using Rec2 = PmAddrExRecord;
    using Rec3 = PmAddrEx2Record;
    using Util1 = PmAddrUtil;
    using Util2 = PmAddrExUtil;
    using Util3 = PmAddrEx2Util;
    static constexpr bool kNeeds350 = true;
    static const char* const kSourceFile;
    static const PmInfoLines kLines;
    static bool IsHidden(const void*, PmStoreFamily) { return false; }
    static void SetIdentity(CommAddrRecord* record, PmStoreFamily family, int32_t status,
                            int32_t recordID);

    PmStoreFamily m_nChosenFamily;
    PmStoreFamily m_nLoadedFamily;
    CxList* m_pItems;
    CommAddrMgr* m_pCommMgr;
    PmAddrUtil* m_pUtil;
    PmAddrExUtil* m_pExUtil;
    PmAddrEx2Util* m_pEx2Util;
};
