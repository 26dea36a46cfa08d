// The memos front class: picks the storage family, loads one user's memos, wraps every
// live raw record into an item with its common record, and saves the store back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommNote.h"
#include "PalmMemo.h"
#include "PalmMemoEx.h"
#include "PalmMemoEx2.h"
#include "PalmInfo.h"

// One memo as the wizard edits it: a copy of the raw record of its family,
// the raw record in its store, and its common record.
struct PmMemoInfoItem {
    PmStoreFamily nFamily;
    union {
        PmMemoRecord Classic;
        PmMemoExRecord Ex;  // owns its own blob buffers
        PmMemoEx2Record Ex2;
    } Raw;
    void* pStoreRecord;
    CommNoteRecord* pCommRecord;
};

class PmMemoInfo {
public:
    PmMemoInfo();
    virtual ~PmMemoInfo();
    PmMemoInfo(const PmMemoInfo&) = delete;
    PmMemoInfo& operator=(const PmMemoInfo&) = delete;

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
    CommNoteMgr* GetCommMgr() { return m_pCommMgr; }
    PmStoreFamily GetFamily() const { return m_nLoadedFamily; }
    PmStoreFamily GetChosenFamily() const { return m_nChosenFamily; }
    PmMemoUtil* GetUtil() { return m_pUtil; }
    PmMemoExUtil* GetExUtil() { return m_pExUtil; }
    PmMemoEx2Util* GetEx2Util() { return m_pEx2Util; }
    void ClearAll();
    void ClearItems();
    void BuildItems();
    PmMemoInfoItem* GetFirstItem();
    PmMemoInfoItem* GetNextItem();

    // Fills a zeroed common record from the item's raw record; false for a null
    // argument or an item of no known family (the record is then left as it was).
    static bool FillCommRecord(const PmMemoInfoItem* item, CommNoteRecord* record);

private:
    friend struct PmInfoOps<PmMemoInfo>;
    using Item = PmMemoInfoItem;
    using CommRecord = CommNoteRecord;
    using CommMgr = CommNoteMgr;
    using Rec1 = PmMemoRecord;
    using Rec2 = PmMemoExRecord;
    using Rec3 = PmMemoEx2Record;
    using Util1 = PmMemoUtil;
    using Util2 = PmMemoExUtil;
    using Util3 = PmMemoEx2Util;
    static constexpr bool kNeeds350 = true;
    static const char* const kSourceFile;
    static const PmInfoLines kLines;
    static bool IsHidden(const void*, PmStoreFamily) { return false; }
    static void SetIdentity(CommNoteRecord* record, PmStoreFamily family, int32_t status,
                            int32_t recordID);

    PmStoreFamily m_nChosenFamily;
    PmStoreFamily m_nLoadedFamily;
    CxList* m_pItems;
    CommNoteMgr* m_pCommMgr;
    PmMemoUtil* m_pUtil;
    PmMemoExUtil* m_pExUtil;
    PmMemoEx2Util* m_pEx2Util;
};
