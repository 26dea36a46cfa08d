/*
 * Presents the tasks of all three store families through one class. Each lifecycle and save method
 * forwards to PmInfoOps<PmTodoInfo>, which takes its log texts from kSourceFile and kLines.
 * kFamilies, indexed by family minus 1, says per family which text members go to a CommTaskRecord
 * and where its completed, alarm, private, due-date and priority values sit. FillCommRecord reads
 * an item's raw record through that entry, and SetIdentity stamps the family's loader code.
 */
#include "PalmTodoInfo.h"

#include <iterator>

using Ops = PmInfoOps<PmTodoInfo>;

const char* const PmTodoInfo::kSourceFile = __FILE__;
// Format strings that Ops fills with the user ID when logging a load.
const PmInfoLines PmTodoInfo::kLines = {
    "Load Palm Desktop Tasks by user: %d",
    "Unknown Palm Desktop version.",
    "Failed to load Palm Desktop Tasks database by User: %d",
    false,
};

namespace {

using C = CommTaskRecord;

// The classic family has no category text to copy, so it maps two texts where the others map
// three.
const PmTextMap kClassicTexts[] = {
    PM_TEXT_MAP(C, szSubject, PmTodoRecord, szDescription),
    PM_TEXT_MAP(C, szNote, PmTodoRecord, szNote),
};
const PmTextMap kExTexts[] = {
    PM_TEXT_MAP(C, szSubject, PmTodoExRecord, szDescription),
    PM_TEXT_MAP(C, szNote, PmTodoExRecord, szNote),
    PM_TEXT_MAP(C, szCategory, PmTodoExRecord, szCategoryText),
};
const PmTextMap kEx2Texts[] = {
    PM_TEXT_MAP(C, szSubject, PmTodoEx2Record, szDescription),
    PM_TEXT_MAP(C, szNote, PmTodoEx2Record, szNote),
    PM_TEXT_MAP(C, szCategory, PmTodoEx2Record, szCategory),
};

// Per-family value references are read with PmReadValue. PM_NO_VALUE marks a value the family
// lacks, as the classic alarm.
struct TodoFamilyMap {
    const PmTextMap* pTexts;
    size_t nTextCount;
    PmValueRef completed, alarm, privateFlag, dueDate, priority;
    int32_t nSource;  // the loader code of the family's tasks
};

// Entry i serves family i+1. The loader codes are 1, 2 and 16, in the same order.
const TodoFamilyMap kFamilies[] = {
    {kClassicTexts, std::size(kClassicTexts), PM_VALUE_REF(PmTodoRecord, nCompleted), PM_NO_VALUE,
     PM_VALUE_REF(PmTodoRecord, nPrivate), PM_VALUE_REF(PmTodoRecord, nDueDate),
     PM_VALUE_REF(PmTodoRecord, nPriority), 1},
    {kExTexts, std::size(kExTexts), PM_VALUE_REF(PmTodoExRecord, nCompleted),
     PM_VALUE_REF(PmTodoExRecord, nAlarmSet), PM_VALUE_REF(PmTodoExRecord, nPrivate),
     PM_VALUE_REF(PmTodoExRecord, nDueDate), PM_VALUE_REF(PmTodoExRecord, nPriority), 2},
    {kEx2Texts, std::size(kEx2Texts), PM_VALUE_REF(PmTodoEx2Record, bCompleted),
     PM_VALUE_REF(PmTodoEx2Record, bAlarmSet), PM_VALUE_REF(PmTodoEx2Record, bPrivate),
     PM_VALUE_REF(PmTodoEx2Record, nDueDate), PM_VALUE_REF(PmTodoEx2Record, nPriority), 16},
};

// Raw priority 1 is high, 5 low; every other value is normal.
int32_t CommPriority(int32_t raw)
{
    // The value is switched on as unsigned, so only 1 and 5 match. For example, raw 3 or -1 both
    // give 0, normal.
    switch (static_cast<uint32_t>(raw)) {
    case 1: return 1;
    case 5: return 2;
    default: return 0;
    }
}

}  // namespace

// Every member below hands this object to the matching Ops function.
PmTodoInfo::PmTodoInfo() { Ops::Construct(*this); }
PmTodoInfo::~PmTodoInfo() { Ops::Destroy(*this); }
bool PmTodoInfo::LoadByUser(int32_t userID) { return Ops::LoadByUser(*this, userID); }
bool PmTodoInfo::Save() { return Ops::Save(*this); }
bool PmTodoInfo::SaveLeftStoreAsItWas() const { return Ops::SaveLeftStoreAsItWas(*this); }
std::string PmTodoInfo::SaveKeptFile() const { return Ops::SaveKeptFile(*this); }
PmSaveCause PmTodoInfo::SaveCause() const { return Ops::SaveCause(*this); }
PmSaveNotes PmTodoInfo::SaveNotes() const { return Ops::SaveNotes(*this); }
std::string PmTodoInfo::LoadRefusal() const { return Ops::LoadRefusal(*this); }
std::vector<PmLeftover> PmTodoInfo::LeftoverFiles() const { return Ops::LeftoverFiles(*this); }
bool PmTodoInfo::StoreReplaced() { return Ops::StoreReplaced(*this); }
void PmTodoInfo::ClearAll() { Ops::ClearAll(*this); }
void PmTodoInfo::ClearItems() { Ops::ClearItems(*this); }
void PmTodoInfo::BuildItems() { Ops::BuildItems(*this); }

PmTodoInfoItem* PmTodoInfo::GetFirstItem()
{
    // Without an item list this gives null. Walking goes through the list's GetFirst and GetNext,
    // so call this before GetNextItem.
    return m_pItems ? static_cast<PmTodoInfoItem*>(m_pItems->GetFirst()) : nullptr;
}

PmTodoInfoItem* PmTodoInfo::GetNextItem()
{
    return m_pItems ? static_cast<PmTodoInfoItem*>(m_pItems->GetNext()) : nullptr;
}

void PmTodoInfo::SetIdentity(CommTaskRecord* record, PmStoreFamily family, int32_t status,
                             int32_t recordID)
{
    // An unknown family falls back to code 1, the classic one. For example, a 6.x family gives 16.
    record->nSource = PmIsKnownFamily(family) ? kFamilies[family - 1].nSource : 1;
    record->nStatus = status;
    record->nRecordID = recordID;
}

bool PmTodoInfo::FillCommRecord(const PmTodoInfoItem* item, CommTaskRecord* record)
{
    // Checked before kFamilies is indexed with nFamily - 1, which would otherwise go out of range.
    if (item == nullptr || record == nullptr || !PmIsKnownFamily(item->nFamily))
        return false;
    const TodoFamilyMap& map = kFamilies[item->nFamily - 1];
    const void* raw = &item->Raw;
    PmCopyTexts(map.pTexts, map.nTextCount, raw, record);
    // Any nonzero stored value becomes 1, so a flag stored as 0x80 still reads as completed.
    record->bCompleted = PmReadValue(raw, map.completed) != 0 ? 1 : 0;
    record->bAlarm = PmReadValue(raw, map.alarm) != 0 ? 1 : 0;
    // bAlarmSet always mirrors bAlarm.
    record->bAlarmSet = record->bAlarm;
    record->bPrivate = PmReadValue(raw, map.privateFlag) != 0 ? 1 : 0;
    record->nDueDate = PmReadValue(raw, map.dueDate);
    record->nPriority = CommPriority(PmReadValue(raw, map.priority));
    // The private code is 2 when private and 0 otherwise.
    record->nPrivateCode = record->bPrivate ? 2 : 0;
    // Here the source is 1 for every family, while SetIdentity gives the family's own code.
    record->nSource = 1;
    return true;
}
