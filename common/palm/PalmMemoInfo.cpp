/*
 * Most methods of the memos front class forward to PmInfoOps<PmMemoInfo>, which works through the
 * private aliases and constants in the header. This file supplies the memo-specific data: the log
 * lines, and for each storage family the map from its raw record's texts to CommNoteRecord plus
 * the place of its private flag. FillCommRecord picks these by family and fills the common record.
 * Item iteration walks m_pItems and returns null while no list exists.
 */
#include "PalmMemoInfo.h"

#include <cstring>
#include <iterator>

using Ops = PmInfoOps<PmMemoInfo>;

const char* const PmMemoInfo::kSourceFile = __FILE__;
const PmInfoLines PmMemoInfo::kLines = {
    "Load Palm Desktop Memos by user: %d",
    "Unknown Palm Desktop version.",
    "Failed to load Palm Desktop Memo database by User: %d",
    false,
};

namespace {

using C = CommNoteRecord;

// Note and subject both take the whole memo; FillCommRecord later cuts the subject to its first
// line. The classic record has no category text, so the category is left as it was.
const PmTextMap kClassicTexts[] = {
    PM_TEXT_MAP(C, szNote, PmMemoRecord, szMemo),
    PM_TEXT_MAP(C, szSubject, PmMemoRecord, szMemo),
};
const PmTextMap kExTexts[] = {
    PM_TEXT_MAP(C, szNote, PmMemoExRecord, szMemo),
    PM_TEXT_MAP(C, szSubject, PmMemoExRecord, szMemo),
    PM_TEXT_MAP(C, szCategory, PmMemoExRecord, szCategoryText),
};
const PmTextMap kEx2Texts[] = {
    PM_TEXT_MAP(C, szNote, PmMemoEx2Record, szNote),
    PM_TEXT_MAP(C, szSubject, PmMemoEx2Record, szNote),
    PM_TEXT_MAP(C, szCategory, PmMemoEx2Record, szCategory),
};

struct MemoFamilyMap {
    const PmTextMap* pTexts;
    size_t nTextCount;
    PmValueRef privateFlag;
};

// Entries are picked by nFamily - 1, so their order is the family order starting at 1: classic,
// Ex, then Ex2.
const MemoFamilyMap kFamilies[] = {
    {kClassicTexts, std::size(kClassicTexts), PM_VALUE_REF(PmMemoRecord, nPrivate)},
    {kExTexts, std::size(kExTexts), PM_VALUE_REF(PmMemoExRecord, nPrivate)},
    {kEx2Texts, std::size(kEx2Texts), PM_VALUE_REF(PmMemoEx2Record, bPrivate)},
};

}  // namespace

PmMemoInfo::PmMemoInfo() { Ops::Construct(*this); }
PmMemoInfo::~PmMemoInfo() { Ops::Destroy(*this); }
bool PmMemoInfo::LoadByUser(int32_t userID) { return Ops::LoadByUser(*this, userID); }
bool PmMemoInfo::Save() { return Ops::Save(*this); }
bool PmMemoInfo::SaveLeftStoreAsItWas() const { return Ops::SaveLeftStoreAsItWas(*this); }
std::string PmMemoInfo::SaveKeptFile() const { return Ops::SaveKeptFile(*this); }
PmSaveCause PmMemoInfo::SaveCause() const { return Ops::SaveCause(*this); }
PmSaveNotes PmMemoInfo::SaveNotes() const { return Ops::SaveNotes(*this); }
std::string PmMemoInfo::LoadRefusal() const { return Ops::LoadRefusal(*this); }
std::vector<PmLeftover> PmMemoInfo::LeftoverFiles() const { return Ops::LeftoverFiles(*this); }
bool PmMemoInfo::StoreReplaced() { return Ops::StoreReplaced(*this); }
void PmMemoInfo::ClearAll() { Ops::ClearAll(*this); }
void PmMemoInfo::ClearItems() { Ops::ClearItems(*this); }
void PmMemoInfo::BuildItems() { Ops::BuildItems(*this); }

PmMemoInfoItem* PmMemoInfo::GetFirstItem()
{
    return m_pItems ? static_cast<PmMemoInfoItem*>(m_pItems->GetFirst()) : nullptr;
}

PmMemoInfoItem* PmMemoInfo::GetNextItem()
{
    return m_pItems ? static_cast<PmMemoInfoItem*>(m_pItems->GetNext()) : nullptr;
}

// The family argument is not used; every memo gets source 1.
void PmMemoInfo::SetIdentity(CommNoteRecord* record, PmStoreFamily, int32_t status, int32_t recordID)
{
    record->nSource = 1;
    record->nStatus = status;
    record->nRecordID = recordID;
}

bool PmMemoInfo::FillCommRecord(const PmMemoInfoItem* item, CommNoteRecord* record)
{
    if (item == nullptr || record == nullptr || !PmIsKnownFamily(item->nFamily))
        return false;
    // For example, an item of family 2 uses kFamilies[1], the map for PmMemoExRecord.
    const MemoFamilyMap& map = kFamilies[item->nFamily - 1];
    // For example, a memo "Shopping\r\nmilk" keeps its full text as the note, and its subject
    // becomes "Shopping".
    PmCopyTexts(map.pTexts, map.nTextCount, &item->Raw, record);
    // The subject is the first line, ended by CR LF; a lone line feed does not end it.
    if (char* end = std::strstr(record->szSubject, "\r\n"))
        *end = '\0';
    // The flag is read from the family's own member: the int32 nPrivate, or the one-byte bPrivate
    // for 6.x records.
    record->nPrivate = PmReadValue(&item->Raw, map.privateFlag);
    record->nSource = 1;
    return true;
}
