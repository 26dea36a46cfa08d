// The calendar front class: picks the storage family, loads one user's calendar, wraps
// every shown raw record into an item with its common record, and saves the store back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommDate.h"
#include "PalmDate.h"
#include "PalmDateEx.h"
#include "PalmDateEx2.h"
#include "PalmInfo.h"

// One calendar entry as the wizard edits it: a copy of the raw record of its family,
// the raw record in its store, and its common record.
struct PmDateInfoItem {
    PmStoreFamily nFamily;
    union {
        PmDateRecord Classic;
        PmDateExRecord Ex;  // owns its own blob buffers
        PmDateEx2Record Ex2;
    } Raw;
    void* pStoreRecord;
    CommDateRecord* pCommRecord;
};

class PmDateInfo {
public:
    PmDateInfo();
    virtual ~PmDateInfo();
    PmDateInfo(const PmDateInfo&) = delete;
    PmDateInfo& operator=(const PmDateInfo&) = delete;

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
    CommDateMgr* GetCommMgr() { return m_pCommMgr; }
    PmStoreFamily GetFamily() const { return m_nLoadedFamily; }
    PmStoreFamily GetChosenFamily() const { return m_nChosenFamily; }
    PmDateUtil* GetUtil() { return m_pUtil; }
    PmDateExUtil* GetExUtil() { return m_pExUtil; }
    PmDateEx2Util* GetEx2Util() { return m_pEx2Util; }
    void ClearAll();
    void ClearItems();
    void BuildItems();
    PmDateInfoItem* GetFirstItem();
    PmDateInfoItem* GetNextItem();

    // Fills a zeroed common record from the item's raw record; false for a null
    // argument or an item of no known family (the record is then left as it was).
    static bool FillCommRecord(const PmDateInfoItem* item, CommDateRecord* record);
    // Fills the repeat block from the item's raw repeat rule.
    static void FillRepeatInfo(const PmDateInfoItem* item, CommRepeatInfo* info);

private:
    friend struct PmInfoOps<PmDateInfo>;
    using Item = PmDateInfoItem;
    using CommRecord = CommDateRecord;
    using CommMgr = CommDateMgr;
    using Rec1 = PmDateRecord;
    using Rec2 = PmDateExRecord;
    using Rec3 = PmDateEx2Record;
    using Util1 = PmDateUtil;
    using Util2 = PmDateExUtil;
    using Util3 = PmDateEx2Util;
    static constexpr bool kNeeds350 = false;
    static const char* const kSourceFile;
    static const PmInfoLines kLines;
    // Classic entries whose start or end time is -1 stay in the store but are not shown.
    static bool IsHidden(const void* raw, PmStoreFamily family);
    static void SetIdentity(CommDateRecord* record, PmStoreFamily family, int32_t status,
                            int32_t recordID);

    PmStoreFamily m_nChosenFamily;
    PmStoreFamily m_nLoadedFamily;
    CxList* m_pItems;
    CommDateMgr* m_pCommMgr;
    PmDateUtil* m_pUtil;
    PmDateExUtil* m_pExUtil;
    PmDateEx2Util* m_pEx2Util;
};
