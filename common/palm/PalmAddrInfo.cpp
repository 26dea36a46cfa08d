/*
 * Supplies the contacts pieces that the shared PmInfoOps<PmAddrInfo> code needs: its log lines,
 * per-family field tables, and the step that turns a raw record of any of the three storage
 * families into the common contact record. Nearly every public method just forwards to PmInfoOps,
 * passing this instance, so the load, save and item-building logic lives there and calls back into
 * SetIdentity and FillCommRecord. FillCommRecord picks the family's tables from kFamilies, copies
 * the texts, then routes each phone through PlacePhone by its label, and finally sets the private
 * flag.
 */
#include "PalmAddrInfo.h"

#include <iterator>

using Ops = PmInfoOps<PmAddrInfo>;

const char* const PmAddrInfo::kSourceFile = __FILE__;
// Format strings for the load log; the first and third take the user ID through %d.
const PmInfoLines PmAddrInfo::kLines = {
    "Load Palm Desktop Contacts by user: %d",
    "Unknown Palm Desktop version",
    "Could not open Palm Desktop Contacts database by User: %d",
    false,
};

namespace {

using C = CommAddrRecord;

#define ADDR1(comm, raw) PM_TEXT_MAP(C, comm, PmAddrRecord, raw)
// Classic records have a single address block, which goes to the Work fields, and exactly four
// custom texts.
const PmTextMap kClassicTexts[] = {
    ADDR1(szFirstName, szFirstName),   ADDR1(szLastName, szLastName),
    ADDR1(szCompany, szCompany),       ADDR1(szTitle, szTitle),
    ADDR1(szWorkStreet, szAddress),    ADDR1(szWorkCity, szCity),
    ADDR1(szWorkState, szState),       ADDR1(szWorkPostal, szZipCode),
    ADDR1(szWorkCountry, szCountry),   ADDR1(szNote, szNote),
    ADDR1(szCustom[0], szCustom1),     ADDR1(szCustom[1], szCustom2),
    ADDR1(szCustom[2], szCustom3),     ADDR1(szCustom[3], szCustom4),
    ADDR1(szCategory, szCategoryName),
};
#undef ADDR1

// Extended records carry nine custom texts (indices 0 to 8), mapped one to one onto the common
// custom fields.
#define ADDR2(comm, raw) PM_TEXT_MAP(C, comm, PmAddrExRecord, raw)
// The three address blocks go to Work, Home and Other by position; their type fields
// are not consulted.
const PmTextMap kExTexts[] = {
    ADDR2(szFirstName, szFirstName),   ADDR2(szLastName, szLastName),
    ADDR2(szCompany, szCompany),       ADDR2(szTitle, szTitle),
    ADDR2(szWorkStreet, szAddress1),   ADDR2(szWorkCity, szCity1),
    ADDR2(szWorkState, szState1),      ADDR2(szWorkPostal, szZipCode1),
    ADDR2(szWorkCountry, szCountry1),  ADDR2(szHomeStreet, szAddress2),
    ADDR2(szHomeCity, szCity2),        ADDR2(szHomeState, szState2),
    ADDR2(szHomePostal, szZipCode2),   ADDR2(szHomeCountry, szCountry2),
    ADDR2(szOtherStreet, szAddress3),  ADDR2(szOtherCity, szCity3),
    ADDR2(szOtherState, szState3),     ADDR2(szOtherPostal, szZipCode3),
    ADDR2(szOtherCountry, szCountry3), ADDR2(szNote, szNote),
    ADDR2(szCustom[0], szCustom[0]),   ADDR2(szCustom[1], szCustom[1]),
    ADDR2(szCustom[2], szCustom[2]),   ADDR2(szCustom[3], szCustom[3]),
    ADDR2(szCustom[4], szCustom[4]),   ADDR2(szCustom[5], szCustom[5]),
    ADDR2(szCustom[6], szCustom[6]),   ADDR2(szCustom[7], szCustom[7]),
    ADDR2(szCustom[8], szCustom[8]),   ADDR2(szCategory, szCategoryText),
};
#undef ADDR2

#define ADDR3(comm, raw) PM_TEXT_MAP(C, comm, PmAddrEx2Record, raw)
// Phones are not in this table; kEx2Phones covers them. The display name comes from szEnglishName
// and the title from szJobTitle. The custom arrays szCustom and szCustomEx are not mapped here.
const PmTextMap kEx2Texts[] = {
    ADDR3(szFirstName, szFirstName),       ADDR3(szLastName, szLastName),
    ADDR3(szMiddleName, szMiddleName),     ADDR3(szPrefix, szPrefix),
    ADDR3(szSuffix, szSuffix),             ADDR3(szDisplayName, szEnglishName),
    ADDR3(szNickName, szNickName),         ADDR3(szNote, szNote),
    ADDR3(szCompany, szCompany),           ADDR3(szTitle, szJobTitle),
    ADDR3(szWorkStreet, szWorkStreet),     ADDR3(szWorkCity, szWorkCity),
    ADDR3(szWorkState, szWorkState),       ADDR3(szWorkPostal, szWorkZip),
    ADDR3(szWorkCountry, szWorkCountry),   ADDR3(szHomeStreet, szHomeStreet),
    ADDR3(szHomeCity, szHomeCity),         ADDR3(szHomeState, szHomeState),
    ADDR3(szHomePostal, szHomeZip),        ADDR3(szHomeCountry, szHomeCountry),
    ADDR3(szOtherStreet, szOtherStreet),   ADDR3(szOtherCity, szOtherCity),
    ADDR3(szOtherState, szOtherState),     ADDR3(szOtherPostal, szOtherZip),
    ADDR3(szOtherCountry, szOtherCountry), ADDR3(szIM1, szChat1),
    ADDR3(szIM2, szChat2),                 ADDR3(szAssistantName, szAssistantName),
    ADDR3(szAssistantPhone, szAssistantPhone), ADDR3(szCategory, szCategory),
};
#undef ADDR3

// One phone: its text and its label.
struct PhoneMap {
    // Byte offset of the phone text inside the raw record.
    uint32_t nTextOffset;
    // Byte size of the raw text field; the text need not be terminated within it.
    uint32_t nTextSize;
    // Byte offset of the label, read as a 4-byte value by FillCommRecord.
    uint32_t nLabelOffset;
};

// Builds one entry from a member's offsetof and sizeof, so the table follows the struct layout
// automatically.
#define PHONE(Raw, text, label) {offsetof(Raw, text), sizeof(Raw::text), offsetof(Raw, label)}
// Classic records keep five phones, each with its own label field.
const PhoneMap kClassicPhones[] = {
    PHONE(PmAddrRecord, szPhone1, nPhone1ID), PHONE(PmAddrRecord, szPhone2, nPhone2ID),
    PHONE(PmAddrRecord, szPhone3, nPhone3ID), PHONE(PmAddrRecord, szPhone4, nPhone4ID),
    PHONE(PmAddrRecord, szPhone5, nPhone5ID),
};
// The extended and 6.x records use the same member names for their seven phone slots, so one
// initialiser serves both.
#define PHONES_OF(Raw)                                                                  \
    {                                                                                   \
        PHONE(Raw, szPhone[0], nPhoneLabel[0]), PHONE(Raw, szPhone[1], nPhoneLabel[1]), \
        PHONE(Raw, szPhone[2], nPhoneLabel[2]), PHONE(Raw, szPhone[3], nPhoneLabel[3]), \
        PHONE(Raw, szPhone[4], nPhoneLabel[4]), PHONE(Raw, szPhone[5], nPhoneLabel[5]), \
        PHONE(Raw, szPhone[6], nPhoneLabel[6]),                                         \
    }
// Extended family table.
const PhoneMap kExPhones[] = PHONES_OF(PmAddrExRecord);
// 6.x family table.
const PhoneMap kEx2Phones[] = PHONES_OF(PmAddrEx2Record);
#undef PHONES_OF
#undef PHONE

// What one family's raw contact gives.
struct AddrFamilyMap {
    // Text mappings of the family.
    const PmTextMap* pTexts;
    // Number of text mappings.
    size_t nTextCount;
    // Phone mappings of the family.
    const PhoneMap* pPhones;
    // Number of phone mappings.
    size_t nPhoneCount;
    // Location of the family's private flag.
    PmValueRef privateFlag;
};

// Indexed by nFamily - 1 in FillCommRecord, so the order (classic, extended, 6.x) must match the
// numbering of PmStoreFamily.
const AddrFamilyMap kFamilies[] = {
    {kClassicTexts, std::size(kClassicTexts), kClassicPhones, std::size(kClassicPhones),
     PM_VALUE_REF(PmAddrRecord, nPrivate)},
    {kExTexts, std::size(kExTexts), kExPhones, std::size(kExPhones),
     PM_VALUE_REF(PmAddrExRecord, nPrivate)},
    {kEx2Texts, std::size(kEx2Texts), kEx2Phones, std::size(kEx2Phones),
     PM_VALUE_REF(PmAddrEx2Record, bPrivate)},
};

}  // namespace

PmAddrInfo::PmAddrInfo() { Ops::Construct(*this); }
PmAddrInfo::~PmAddrInfo() { Ops::Destroy(*this); }
bool PmAddrInfo::LoadByUser(int32_t userID) { return Ops::LoadByUser(*this, userID); }
bool PmAddrInfo::Save() { return Ops::Save(*this); }
bool PmAddrInfo::SaveLeftStoreAsItWas() const { return Ops::SaveLeftStoreAsItWas(*this); }
std::string PmAddrInfo::SaveKeptFile() const { return Ops::SaveKeptFile(*this); }
PmSaveCause PmAddrInfo::SaveCause() const { return Ops::SaveCause(*this); }
PmSaveNotes PmAddrInfo::SaveNotes() const { return Ops::SaveNotes(*this); }
std::string PmAddrInfo::LoadRefusal() const { return Ops::LoadRefusal(*this); }
std::vector<PmLeftover> PmAddrInfo::LeftoverFiles() const { return Ops::LeftoverFiles(*this); }
bool PmAddrInfo::StoreReplaced() { return Ops::StoreReplaced(*this); }
void PmAddrInfo::ClearAll() { Ops::ClearAll(*this); }
void PmAddrInfo::ClearItems() { Ops::ClearItems(*this); }
void PmAddrInfo::BuildItems() { Ops::BuildItems(*this); }

// Restarts iteration over the built items. Both iterators return null when no item list exists.
PmAddrInfoItem* PmAddrInfo::GetFirstItem()
{
    return m_pItems ? static_cast<PmAddrInfoItem*>(m_pItems->GetFirst()) : nullptr;
}

PmAddrInfoItem* PmAddrInfo::GetNextItem()
{
    return m_pItems ? static_cast<PmAddrInfoItem*>(m_pItems->GetNext()) : nullptr;
}

// Neither the family nor the record ID is used. The source type 1 matches what FillCommRecord
// sets.
void PmAddrInfo::SetIdentity(CommAddrRecord* record, PmStoreFamily, int32_t status, int32_t)
{
    record->nSourceType = 1;
    record->nStatus = status;
}

// Later calls overwrite earlier ones: CommCopyText replaces whatever the field held. Returns false
// for a null record as well as for an empty text.
bool PmAddrInfo::PlacePhone(const char* text, int32_t label, CommAddrRecord* record)
{
    if (text == nullptr || text[0] == '\0' || record == nullptr)
        return false;
    char* field = nullptr;
    size_t size = 0;
    switch (label) {
    case 0: field = record->szWorkPhone; size = sizeof record->szWorkPhone; break;
    case 1: field = record->szHomePhone; size = sizeof record->szHomePhone; break;
    case 2: field = record->szWorkFax; size = sizeof record->szWorkFax; break;
    case 3: field = record->szOtherPhone; size = sizeof record->szOtherPhone; break;
    case 4: field = record->szEmail; size = sizeof record->szEmail; break;
    case 5: field = record->szPrimaryPhone; size = sizeof record->szPrimaryPhone; break;
    // A pager number has its own common field; dropping it would lose it from the list
    // pages and viewers.
    case 6: field = record->szPager; size = sizeof record->szPager; break;
    case 7: field = record->szMobilePhone; size = sizeof record->szMobilePhone; break;
    // Labels outside 0 to 7 count as handled, and nothing is stored.
    default: return true;  // a label no common field stands for
    }
    CommCopyText(field, size, text);
    return true;
}

// Example: an extended item has nFamily 2, so it uses kFamilies[1], with 30 text mappings and 7
// phones.
bool PmAddrInfo::FillCommRecord(const PmAddrInfoItem* item, CommAddrRecord* record)
{
    if (item == nullptr || record == nullptr || !PmIsKnownFamily(item->nFamily))
        return false;
    const AddrFamilyMap& map = kFamilies[item->nFamily - 1];
    const void* raw = &item->Raw;
    PmCopyTexts(map.pTexts, map.nTextCount, raw, record);
    // Phones in field order: a later phone of the same label replaces an earlier one.
    const auto* bytes = static_cast<const char*>(raw);
    for (size_t i = 0; i < map.nPhoneCount; ++i) {
        const PhoneMap& phone = map.pPhones[i];
        // Sized one byte above a 6.x phone slot (128 + 1), so a slot filled to its last byte still
        // gets a terminator.
        char text[sizeof item->Raw.Ex2.szPhone[0] + 1];
        PmCopyRawText(text, sizeof text, bytes + phone.nTextOffset, phone.nTextSize);
        // PlacePhone's result is ignored, so an empty phone slot is simply passed over.
        PlacePhone(text, PmReadValue(raw, {phone.nLabelOffset, 4}), record);
    }
    // Any nonzero stored flag becomes 1 in the common record.
    record->nPrivate = PmReadValue(raw, map.privateFlag) != 0 ? 1 : 0;
    record->nSourceType = 1;
    return true;
}
