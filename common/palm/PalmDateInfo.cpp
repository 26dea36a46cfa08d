/*
 * Implements the calendar front class by handing most of its work to the shared PmInfoOps template
 * and supplying only the calendar parts: which entries are hidden, how identity is set, and how a
 * raw record of any of the three storage families becomes a common record. A per-family table,
 * indexed by family minus one, gives the text fields to copy, where each value field sits, and the
 * offset of the repeat rule. This lets FillCommRecord and FillRepeatInfo read every family through
 * one code path.
 */
#include "PalmDateInfo.h"

#include <cstring>
#include <iterator>

using Ops = PmInfoOps<PmDateInfo>;

const char* const PmDateInfo::kSourceFile = __FILE__;
// Log and refusal texts for PmInfoOps; each %d takes the user ID.
const PmInfoLines PmDateInfo::kLines = {
    "Load Palm Desktop Calendar by user: %d",
    "Unknown Palm Desktop version.",
    "Failed to open Palm Desktop Calendar database by User: %d",
    true,
};

namespace {

using C = CommDateRecord;

// Each entry pairs a common-record text field with the raw field it is copied from. The 6.x family
// takes its description from szSummary.
const PmTextMap kClassicTexts[] = {
    PM_TEXT_MAP(C, szDescription, PmDateRecord, szDescription),
    PM_TEXT_MAP(C, szNote, PmDateRecord, szNote),
};
const PmTextMap kExTexts[] = {
    PM_TEXT_MAP(C, szDescription, PmDateExRecord, szDescription),
    PM_TEXT_MAP(C, szNote, PmDateExRecord, szNote),
    PM_TEXT_MAP(C, szLocation, PmDateExRecord, szLocation),
    PM_TEXT_MAP(C, szCategory, PmDateExRecord, szCategoryText),
};
const PmTextMap kEx2Texts[] = {
    PM_TEXT_MAP(C, szDescription, PmDateEx2Record, szSummary),
    PM_TEXT_MAP(C, szNote, PmDateEx2Record, szNote),
    PM_TEXT_MAP(C, szLocation, PmDateEx2Record, szLocation),
    PM_TEXT_MAP(C, szCategory, PmDateEx2Record, szCategory),
};

// What one family's raw calendar entry gives.
struct DateFamilyMap {
    const PmTextMap* pTexts;
    size_t nTextCount;
    // Where each value sits in the raw record, read through PmReadValue.
    PmValueRef allDay, start, end, alarm, alarmAdvance, alarmUnit, privateFlag;
    // Byte offset of the PmRepeatInfo inside the raw record; FillRepeatInfo copies the rule out
    // from there.
    uint32_t nRepeatOffset;
};

#define DATE_FAMILY(Raw, texts, allDay, alarm, privateFlag)                                  \
    {texts, std::size(texts), PM_VALUE_REF(Raw, allDay), PM_VALUE_REF(Raw, nStartTime),      \
     PM_VALUE_REF(Raw, nEndTime), PM_VALUE_REF(Raw, alarm), PM_VALUE_REF(Raw, nAlarmAdvance), \
     PM_VALUE_REF(Raw, nAlarmUnit), PM_VALUE_REF(Raw, privateFlag), offsetof(Raw, repeat)}
// Indexed by family minus one, so the order must match the family numbering.
const DateFamilyMap kFamilies[] = {
    DATE_FAMILY(PmDateRecord, kClassicTexts, nUntimed, nAlarmSet, nPrivate),
    DATE_FAMILY(PmDateExRecord, kExTexts, nAllDayEvent, nAlarm, nPrivate),
    DATE_FAMILY(PmDateEx2Record, kEx2Texts, bUntimed, bAlarm, bPrivate),
};
#undef DATE_FAMILY

// Raw alarm units 0, 1, 2 (minutes, hours, days) become 1, 2, 3; anything else minutes.
int32_t CommAlarmUnit(int32_t raw)
{
    return raw >= 0 && raw <= 2 ? raw + 1 : 1;
}

// The weekday of a monthly-by-weekday rule from its day flags (Sunday 0x01 = 0), for the
// 6.x store, which keeps the weekday only there.
int32_t WeekdayOfMask(uint8_t mask)
{
    // The lowest set bit wins: mask 0x14 (Tuesday and Thursday) gives 2, and an empty mask gives
    // 0, Sunday.
    for (int32_t day = 0; day < 7; ++day) {
        if (mask & (1u << day))
            return day;
    }
    return 0;
}

}  // namespace

PmDateInfo::PmDateInfo() { Ops::Construct(*this); }
PmDateInfo::~PmDateInfo() { Ops::Destroy(*this); }
bool PmDateInfo::LoadByUser(int32_t userID) { return Ops::LoadByUser(*this, userID); }
bool PmDateInfo::Save() { return Ops::Save(*this); }
bool PmDateInfo::SaveLeftStoreAsItWas() const { return Ops::SaveLeftStoreAsItWas(*this); }
std::string PmDateInfo::SaveKeptFile() const { return Ops::SaveKeptFile(*this); }
PmSaveCause PmDateInfo::SaveCause() const { return Ops::SaveCause(*this); }
PmSaveNotes PmDateInfo::SaveNotes() const { return Ops::SaveNotes(*this); }
std::string PmDateInfo::LoadRefusal() const { return Ops::LoadRefusal(*this); }
std::vector<PmLeftover> PmDateInfo::LeftoverFiles() const { return Ops::LeftoverFiles(*this); }
bool PmDateInfo::StoreReplaced() { return Ops::StoreReplaced(*this); }
void PmDateInfo::ClearAll() { Ops::ClearAll(*this); }
void PmDateInfo::ClearItems() { Ops::ClearItems(*this); }
void PmDateInfo::BuildItems() { Ops::BuildItems(*this); }

PmDateInfoItem* PmDateInfo::GetFirstItem()
{
    // Returns null until an item list exists. The list keeps its own cursor, so GetNextItem
    // continues from the last GetFirstItem.
    return m_pItems ? static_cast<PmDateInfoItem*>(m_pItems->GetFirst()) : nullptr;
}

PmDateInfoItem* PmDateInfo::GetNextItem()
{
    return m_pItems ? static_cast<PmDateInfoItem*>(m_pItems->GetNext()) : nullptr;
}

bool PmDateInfo::IsHidden(const void* raw, PmStoreFamily family)
{
    // Only classic records are ever hidden; records of other families, and null, are shown.
    if (family != PM_FAMILY_CLASSIC || raw == nullptr)
        return false;
    const auto* rec = static_cast<const PmDateRecord*>(raw);
    return rec->nStartTime == -1 || rec->nEndTime == -1;
}

void PmDateInfo::SetIdentity(CommDateRecord* record, PmStoreFamily, int32_t status, int32_t recordID)
{
    // Source 1 is the same value FillCommRecord writes.
    record->nSource = 1;
    record->nStatus = status;
    record->nRecordID = recordID;
}

bool PmDateInfo::FillCommRecord(const PmDateInfoItem* item, CommDateRecord* record)
{
    // The family check guards the kFamilies index below.
    if (item == nullptr || record == nullptr || !PmIsKnownFamily(item->nFamily))
        return false;
    const DateFamilyMap& map = kFamilies[item->nFamily - 1];
    const void* raw = &item->Raw;
    PmCopyTexts(map.pTexts, map.nTextCount, raw, record);
    // Flags become 0 or 1 whatever nonzero value the store keeps.
    record->nAllDay = PmReadValue(raw, map.allDay) != 0 ? 1 : 0;
    PmLocalSystemTime(PmReadValue(raw, map.start), &record->stStartTime);
    PmLocalSystemTime(PmReadValue(raw, map.end), &record->stEndTime);
    record->nPrivate = PmReadValue(raw, map.privateFlag) != 0 ? 1 : 0;
    record->nSource = 1;
    // Advance and unit are filled only when the alarm is on; otherwise they keep the record's
    // previous values.
    if (PmReadValue(raw, map.alarm) != 0) {
        record->nAlarm = 1;
        record->nAlarmSet = 1;
        record->nAlarmAdvance = PmReadValue(raw, map.alarmAdvance);
        record->nAlarmUnit = CommAlarmUnit(PmReadValue(raw, map.alarmUnit));
    } else {
        record->nAlarm = 0;
        record->nAlarmSet = 0;
    }
    FillRepeatInfo(item, &record->Repeat);
    return true;
}

void PmDateInfo::FillRepeatInfo(const PmDateInfoItem* item, CommRepeatInfo* info)
{
    if (item == nullptr || info == nullptr || !PmIsKnownFamily(item->nFamily))
        return;
    PmRepeatInfo rule;
    const auto* raw = reinterpret_cast<const char*>(&item->Raw);
    // The rule's position differs per family, so it is copied out from the family's offset.
    std::memcpy(&rule, raw + kFamilies[item->nFamily - 1].nRepeatOffset, sizeof rule);
    switch (rule.nRepeatKind) {
    case 1:  // daily
        info->nKind = 1;
        info->nDay = rule.nDayIndex;
        info->nInterval = rule.nInterval;
        break;
    case 2:  // weekly
        info->nKind = 2;
        info->nWeek = 1;
        info->nDay = rule.byDaysMask;
        info->nInterval = rule.nInterval;
        break;
    case 3:  // monthly by weekday
        info->nKind = 3;
        // A 6.x rule keeps its weekday only in the day mask, so its first set day is used when
        // nDayIndex is 0. Other families use nDayIndex directly.
        info->nDay = item->nFamily == PM_FAMILY_EX2 && rule.nDayIndex == 0
                         ? WeekdayOfMask(rule.byDaysMask)
                         : rule.nDayIndex;
        info->nWeek = rule.nWeekIndex;
        info->nInterval = rule.nInterval;
        break;
    case 4:  // monthly by date
        info->nKind = 4;
        info->nDate = rule.nDayNumber;
        info->nInterval = rule.nInterval;
        break;
    case 5:  // yearly by date
        // Raw kinds 5 and 6 map to common kinds 6 and 5, in swapped order. Yearly by date also
        // moves the month from 0-based to 1-based.
        info->nKind = 6;
        info->nDate = rule.nDayNumber;
        info->nMonth = rule.nMonthIndex + 1;
        info->nInterval = rule.nInterval;
        break;
    case 6:  // yearly by day: still a yearly rule, though it carries no day of its own
        info->nKind = 5;
        info->nInterval = rule.nInterval;
        break;
    default:
        info->nKind = 0;
        break;
    }
    // Only a repeating rule ends, and only on a real date: the stores mark a rule without
    // end with their "no date" value, which depends on the zone that wrote the file.
    info->bHasEndDate = 0;
    // The end date is cleared first, so a rule without an end, or one whose conversion fails,
    // leaves a zeroed date with bHasEndDate 0.
    std::memset(&info->stEndDate, 0, sizeof info->stEndDate);
    if (info->nKind != 0 && !CommIsNoDate(rule.nEndDate) &&
        PmLocalSystemTime(rule.nEndDate, &info->stEndDate))
        info->bHasEndDate = 1;
}
