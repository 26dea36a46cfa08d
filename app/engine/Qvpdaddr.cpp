/*
 * Describes the contact fields of three record families and where each lives in its record. For
 * each family, a FieldDesc table lists the fields by id, and a QVFieldLoc table maps the same ids
 * to a member of that family's record structure. kFamilies pairs the two tables in family order.
 * The choice lists of the choice fields are set by InitFieldTables once the utility knows its
 * family, which it finds through kChoiceUses.
 */
#include "Qvpdaddr.h"

#include <cstdio>

namespace {

// Family 1 has 25 fields with ids 3 to 28, 24 not among them, and kAddrLocs1 lists the same 25
// ids. Its five choice ids, the odd ids 7 to 15, are exactly family 1's entries in kChoiceUses;
// each is followed by the phone text it labels.
const FieldDesc kAddrFields1[] = {
    QV_TEXT(3, "Last Name", 32),
    QV_TEXT(4, "First Name", 32),
    QV_TEXT_D(5, "Title", "Job Title", 32),
    QV_TEXT_D(6, "Company", "Company Name", 256),
    QV_CHOICE(7, "Phone 1 ID", "Phone Number 1 ID"),
    QV_TEXT_D(8, "Phone 1", "Phone Number 1", 32),
    QV_CHOICE(9, "Phone 2 ID", "Phone Number 2 ID"),
    QV_TEXT_D(10, "Phone 2", "Phone Number 2", 32),
    QV_CHOICE(11, "Phone 3 ID", "Phone Number 3 ID"),
    QV_TEXT_D(12, "Phone 3", "Phone Number 3", 32),
    QV_CHOICE(13, "Phone 4 ID", "Phone Number 4 ID"),
    QV_TEXT_D(14, "Phone 4", "Phone Number 4", 32),
    QV_CHOICE(15, "Phone 5 ID", "Phone Number 5 ID"),
    QV_TEXT_D(16, "Phone 5", "Phone Number 5", 32),
    QV_TEXT_D(17, "Address", "Street Address", 256),
    QV_TEXT_D(18, "City", "City Name", 32),
    QV_TEXT_D(19, "State", "State Name", 32),
    QV_TEXT(20, "Zip Code", 32),
    QV_TEXT(21, "Country", 32),
    QV_TEXT(22, "Note", 2048),
    QV_BOOL(23, "Private", 4),
    QV_TEXT_D(25, "Custom 1", "Custom Text 1", 64),
    QV_TEXT_D(26, "Custom 2", "Custom Text 2", 64),
    QV_TEXT_D(27, "Custom 3", "Custom Text 3", 64),
    QV_TEXT_D(28, "Custom 4", "Custom Text 4", 64),
};

// Family 2 keeps its entries out of id order: Private 6 comes first, and Last Name 14 comes before
// First Name 13. InitFieldTables reaches entries through FindField by id, so the order does not
// change what it fills. Its 13 choice ids are 17, 26 to 32, the address types 42, 48 and 54, and
// the IM types 62 and 63. Private has size 4 here, as in family 1, against size 1 in family 3.
const FieldDesc kAddrFields2[] = {
    QV_BOOL(6, "Private", 4),
    QV_TEXT(14, "Last Name", 32),
    QV_TEXT(13, "First Name", 32),
    QV_TEXT_D(15, "Title", "Job Title", 32),
    QV_TEXT_D(16, "Company", "Company Name", 256),
    QV_CHOICE(17, "Primary Phone", "Primary Phone Label"),
    QV_TEXT(18, "Note", 2048),
    QV_TEXT_D(19, "Phone 1", "Phone Number 1", 32),
    QV_TEXT_D(20, "Phone 2", "Phone Number 2", 32),
    QV_TEXT_D(21, "Phone 3", "Phone Number 3", 32),
    QV_TEXT_D(22, "Phone 4", "Phone Number 4", 32),
    QV_TEXT_D(23, "Phone 5", "Phone Number 5", 32),
    QV_TEXT_D(24, "Phone 6", "Phone Number 6", 32),
    QV_TEXT_D(25, "Phone 7", "Phone Number 7", 32),
    QV_CHOICE(26, "Phone Label 1", "Phone Label 1"),
    QV_CHOICE(27, "Phone Label 2", "Phone Label 2"),
    QV_CHOICE(28, "Phone Label 3", "Phone Label 3"),
    QV_CHOICE(29, "Phone Label 4", "Phone Label 4"),
    QV_CHOICE(30, "Phone Label 5", "Phone Label 5"),
    QV_CHOICE(31, "Phone Label 6", "Phone Label 6"),
    QV_CHOICE(32, "Phone Label 7", "Phone Label 7"),
    QV_TEXT_D(33, "Custom 1", "Custom Text 1", 64),
    QV_TEXT_D(34, "Custom 2", "Custom Text 2", 64),
    QV_TEXT_D(35, "Custom 3", "Custom Text 3", 64),
    QV_TEXT_D(36, "Custom 4", "Custom Text 4", 64),
    QV_TEXT_D(37, "Custom 5", "Custom Text 5", 64),
    QV_TEXT_D(38, "Custom 6", "Custom Text 6", 64),
    QV_TEXT_D(39, "Custom 7", "Custom Text 7", 64),
    QV_TEXT_D(40, "Custom 8", "Custom Text 8", 64),
    QV_TEXT_D(41, "Custom 9", "Custom Text 9", 64),
    QV_CHOICE(42, "Address 1 Type", "Address 1 Type"),
    QV_TEXT_D(43, "Address 1", "Street Address 1", 256),
    QV_TEXT_D(44, "City 1", "City Name 1", 32),
    QV_TEXT_D(45, "State 1", "State Name 1", 32),
    QV_TEXT(46, "Zip Code 1", 32),
    QV_TEXT(47, "Country 1", 32),
    QV_CHOICE(48, "Address 2 Type", "Address 2 Type"),
    QV_TEXT_D(49, "Address 2", "Street Address 2", 256),
    QV_TEXT_D(50, "City 2", "City Name 2", 32),
    QV_TEXT_D(51, "State 2", "State Name 2", 32),
    QV_TEXT(52, "Zip Code 2", 32),
    QV_TEXT(53, "Country 2", 32),
    QV_CHOICE(54, "Address 3 Type", "Address 3 Type"),
    QV_TEXT_D(55, "Address 3", "Street Address 3", 256),
    QV_TEXT_D(56, "City 3", "City Name 3", 32),
    QV_TEXT_D(57, "State 3", "State Name 3", 32),
    QV_TEXT(58, "Zip Code 3", 32),
    QV_TEXT(59, "Country 3", 32),
    QV_TEXT_D(60, "IM 1", "IM Account 1", 32),
    QV_TEXT_D(61, "IM 2", "IM Account 2", 32),
    QV_CHOICE(62, "IM 1 Type", "IM Account 1 Type"),
    QV_CHOICE(63, "IM 2 Type", "IM Account 2 Type"),
    QV_TEXT(64, "Home Page", 256),
    QV_DATE(65, "Birthday", 8),
    QV_BOOL(66, "Birthday Remind", 4),
    QV_INT(67, "Birthday Remind Days"),
};

// In family 3, Custom 1 to 4 use ids 48 to 51 and Custom 5 to 14 use ids 68 to 77. The phone
// labels 53 to 59 sit between them, and Private, id 3, comes last with size 1. Ids 4, 41 to 47, 52
// and 60 to 62 have no entry. Company is 128 here against 256 in families 1 and 2.
const FieldDesc kAddrFields3[] = {
    QV_TEXT(5, "Note", 2048),
    QV_TEXT_D(6, "Prefix", "Prefix of Name", 32),
    QV_TEXT(7, "First Name", 32),
    QV_TEXT(8, "Middle Name", 32),
    QV_TEXT(9, "Last Name", 32),
    QV_TEXT_D(10, "Suffix", "Suffix of Name", 32),
    QV_TEXT(11, "Nick Name", 32),
    QV_DATE(12, "Anniversary", 8),
    QV_DATE(13, "Birthday", 8),
    QV_TEXT(14, "Profession", 128),
    QV_TEXT_D(15, "Company", "Company Name", 128),
    QV_TEXT(16, "Job Title", 128),
    QV_TEXT(17, "Assistant Name", 64),
    QV_TEXT_D(18, "Assistant Phone", "Assistant Phone Number", 64),
    QV_TEXT_D(19, "Work Street", "Work Street Address", 256),
    QV_TEXT(20, "Work City", 32),
    QV_TEXT(21, "Work State", 32),
    QV_TEXT(22, "Work Zip Code", 32),
    QV_TEXT(23, "Work Country", 32),
    QV_TEXT_D(24, "Home Stret", "Home Street Address", 256),
    QV_TEXT(25, "Home City", 32),
    QV_TEXT(26, "Home State", 32),
    QV_TEXT(27, "Home Zip Code", 32),
    QV_TEXT(28, "Home Country", 32),
    QV_TEXT_D(29, "Other Street", "Other Street Address", 256),
    QV_TEXT(30, "Other City", 32),
    QV_TEXT(31, "Other State", 32),
    QV_TEXT(32, "Other Zip Code", 32),
    QV_TEXT(33, "Other Country", 32),
    QV_TEXT_D(34, "Phone 1", "Phone Number 1", 32),
    QV_TEXT_D(35, "Phone 2", "Phone Number 2", 32),
    QV_TEXT_D(36, "Phone 3", "Phone Number 3", 32),
    QV_TEXT_D(37, "Phone 4", "Phone Number 4", 32),
    QV_TEXT_D(38, "Phone 5", "Phone Number 5", 32),
    QV_TEXT_D(39, "Phone 6", "Phone Number 6", 32),
    QV_TEXT_D(40, "Phone 7", "Phone Number 7", 32),
    QV_CHOICE(53, "Phone Label 1", "Phone Label 1"),
    QV_CHOICE(54, "Phone Label 2", "Phone Label 2"),
    QV_CHOICE(55, "Phone Label 3", "Phone Label 3"),
    QV_CHOICE(56, "Phone Label 4", "Phone Label 4"),
    QV_CHOICE(57, "Phone Label 5", "Phone Label 5"),
    QV_CHOICE(58, "Phone Label 6", "Phone Label 6"),
    QV_CHOICE(59, "Phone Label 7", "Phone Label 7"),
    QV_TEXT_D(48, "Custom 1", "Custom Text 1", 64),
    QV_TEXT_D(49, "Custom 2", "Custom Text 2", 64),
    QV_TEXT_D(50, "Custom 3", "Custom Text 3", 64),
    QV_TEXT_D(51, "Custom 4", "Custom Text 4", 64),
    QV_TEXT_D(68, "Custom 5", "Custom Text 5", 64),
    QV_TEXT_D(69, "Custom 6", "Custom Text 6", 64),
    QV_TEXT_D(70, "Custom 7", "Custom Text 7", 64),
    QV_TEXT_D(71, "Custom 8", "Custom Text 8", 64),
    QV_TEXT_D(72, "Custom 9", "Custom Text 9", 64),
    QV_TEXT_D(73, "Custom 10", "Custom Text 10", 64),
    QV_TEXT_D(74, "Custom 11", "Custom Text 11", 64),
    QV_TEXT_D(75, "Custom 12", "Custom Text 12", 64),
    QV_TEXT_D(76, "Custom 13", "Custom Text 13", 64),
    QV_TEXT_D(77, "Custom 14", "Custom Text 14", 64),
    QV_TEXT_D(63, "IM 1", "IM Account 1", 128),
    QV_TEXT_D(64, "IM 2", "IM Account 2", 128),
    QV_CHOICE(65, "IM 1 Label", "IM 1 Label"),
    QV_CHOICE(66, "IM 2 Label", "IM 2 Label"),
    QV_TEXT(67, "Website", 256),
    QV_BOOL(3, "Private", 1),
};

using R1 = PmAddrRecord;
// Each entry ties a field id to the record type, the way the value is held and the member written.
// Every id of kAddrFields1 appears here once, in the same order.
const QVFieldLoc kAddrLocs1[] = {
    QV_LOC(R1, 3, Text, szLastName),   QV_LOC(R1, 4, Text, szFirstName), QV_LOC(R1, 5, Text, szTitle),
    QV_LOC(R1, 6, Text, szCompany),    QV_LOC(R1, 7, Choice, nPhone1ID), QV_LOC(R1, 8, Text, szPhone1),
    QV_LOC(R1, 9, Choice, nPhone2ID),  QV_LOC(R1, 10, Text, szPhone2),   QV_LOC(R1, 11, Choice, nPhone3ID),
    QV_LOC(R1, 12, Text, szPhone3),    QV_LOC(R1, 13, Choice, nPhone4ID), QV_LOC(R1, 14, Text, szPhone4),
    QV_LOC(R1, 15, Choice, nPhone5ID), QV_LOC(R1, 16, Text, szPhone5),   QV_LOC(R1, 17, Text, szAddress),
    QV_LOC(R1, 18, Text, szCity),      QV_LOC(R1, 19, Text, szState),    QV_LOC(R1, 20, Text, szZipCode),
    QV_LOC(R1, 21, Text, szCountry),   QV_LOC(R1, 22, Text, szNote),     QV_LOC(R1, 23, Flag32, nPrivate),
    QV_LOC(R1, 25, Text, szCustom1),   QV_LOC(R1, 26, Text, szCustom2),  QV_LOC(R1, 27, Text, szCustom3),
    QV_LOC(R1, 28, Text, szCustom4),
};

using R2 = PmAddrExRecord;
// Array members take one id each in sequence: ids 19 to 25 are szPhone[0] to [6], 26 to 32 are
// nPhoneLabel[0] to [6], and 33 to 41 are szCustom[0] to [8]. Id 21, for example, writes
// szPhone[2]. The entries here follow the ids, not the order of kAddrFields2.
const QVFieldLoc kAddrLocs2[] = {
    QV_LOC(R2, 6, Flag32, nPrivate),   QV_LOC(R2, 13, Text, szFirstName), QV_LOC(R2, 14, Text, szLastName),
    QV_LOC(R2, 15, Text, szTitle),     QV_LOC(R2, 16, Text, szCompany),   QV_LOC(R2, 17, Choice, nPrimaryPhone),
    QV_LOC(R2, 18, Text, szNote),
    QV_LOC(R2, 19, Text, szPhone[0]),  QV_LOC(R2, 20, Text, szPhone[1]),  QV_LOC(R2, 21, Text, szPhone[2]),
    QV_LOC(R2, 22, Text, szPhone[3]),  QV_LOC(R2, 23, Text, szPhone[4]),  QV_LOC(R2, 24, Text, szPhone[5]),
    QV_LOC(R2, 25, Text, szPhone[6]),
    QV_LOC(R2, 26, Choice, nPhoneLabel[0]), QV_LOC(R2, 27, Choice, nPhoneLabel[1]),
    QV_LOC(R2, 28, Choice, nPhoneLabel[2]), QV_LOC(R2, 29, Choice, nPhoneLabel[3]),
    QV_LOC(R2, 30, Choice, nPhoneLabel[4]), QV_LOC(R2, 31, Choice, nPhoneLabel[5]),
    QV_LOC(R2, 32, Choice, nPhoneLabel[6]),
    QV_LOC(R2, 33, Text, szCustom[0]), QV_LOC(R2, 34, Text, szCustom[1]), QV_LOC(R2, 35, Text, szCustom[2]),
    QV_LOC(R2, 36, Text, szCustom[3]), QV_LOC(R2, 37, Text, szCustom[4]), QV_LOC(R2, 38, Text, szCustom[5]),
    QV_LOC(R2, 39, Text, szCustom[6]), QV_LOC(R2, 40, Text, szCustom[7]), QV_LOC(R2, 41, Text, szCustom[8]),
    QV_LOC(R2, 42, Choice, nAddress1Type), QV_LOC(R2, 43, Text, szAddress1), QV_LOC(R2, 44, Text, szCity1),
    QV_LOC(R2, 45, Text, szState1),    QV_LOC(R2, 46, Text, szZipCode1),  QV_LOC(R2, 47, Text, szCountry1),
    QV_LOC(R2, 48, Choice, nAddress2Type), QV_LOC(R2, 49, Text, szAddress2), QV_LOC(R2, 50, Text, szCity2),
    QV_LOC(R2, 51, Text, szState2),    QV_LOC(R2, 52, Text, szZipCode2),  QV_LOC(R2, 53, Text, szCountry2),
    QV_LOC(R2, 54, Choice, nAddress3Type), QV_LOC(R2, 55, Text, szAddress3), QV_LOC(R2, 56, Text, szCity3),
    QV_LOC(R2, 57, Text, szState3),    QV_LOC(R2, 58, Text, szZipCode3),  QV_LOC(R2, 59, Text, szCountry3),
    QV_LOC(R2, 60, Text, szIM1),       QV_LOC(R2, 61, Text, szIM2),       QV_LOC(R2, 62, Choice, nIM1Type),
    QV_LOC(R2, 63, Choice, nIM2Type),  QV_LOC(R2, 64, Text, szHomePage),
    // The birthday fields, which the store keeps as read: an OLE date, a flag, a count.
    QV_LOC(R2, 65, OleDate, dBirthday), QV_LOC(R2, 66, Flag32, nBirthdayRemind),
    QV_LOC(R2, 67, Int, nBirthdayRemindDays),
};

using R3 = PmAddrEx2Record;
// Custom 1 to 4 (ids 48 to 51) go to szCustom[0] to [3], and Custom 5 to 14 (ids 68 to 77) go to
// szCustomEx[0] to [9], so Custom 5 writes szCustomEx[0]. The IM fields 63 and 64 go to szChat1
// and szChat2, with their labels 65 and 66 in the nChat*LabelID members. Private is held as Flag8
// here, matching its size of 1.
const QVFieldLoc kAddrLocs3[] = {
    QV_LOC(R3, 3, Flag8, bPrivate),     QV_LOC(R3, 5, Text, szNote),          QV_LOC(R3, 6, Text, szPrefix),
    QV_LOC(R3, 7, Text, szFirstName),   QV_LOC(R3, 8, Text, szMiddleName),   QV_LOC(R3, 9, Text, szLastName),
    QV_LOC(R3, 10, Text, szSuffix),     QV_LOC(R3, 11, Text, szNickName),
    // Both dates are 32-bit columns, which the family fills with local time_t values as
    // it does its calendar and task dates.
    QV_LOC(R3, 12, TimeT, nAnniversary), QV_LOC(R3, 13, TimeT, nBirthday),
    QV_LOC(R3, 14, Text, szProfession), QV_LOC(R3, 15, Text, szCompany),      QV_LOC(R3, 16, Text, szJobTitle),
    QV_LOC(R3, 17, Text, szAssistantName), QV_LOC(R3, 18, Text, szAssistantPhone),
    QV_LOC(R3, 19, Text, szWorkStreet), QV_LOC(R3, 20, Text, szWorkCity),     QV_LOC(R3, 21, Text, szWorkState),
    QV_LOC(R3, 22, Text, szWorkZip),    QV_LOC(R3, 23, Text, szWorkCountry),
    QV_LOC(R3, 24, Text, szHomeStreet), QV_LOC(R3, 25, Text, szHomeCity),     QV_LOC(R3, 26, Text, szHomeState),
    QV_LOC(R3, 27, Text, szHomeZip),    QV_LOC(R3, 28, Text, szHomeCountry),
    QV_LOC(R3, 29, Text, szOtherStreet), QV_LOC(R3, 30, Text, szOtherCity),  QV_LOC(R3, 31, Text, szOtherState),
    QV_LOC(R3, 32, Text, szOtherZip),   QV_LOC(R3, 33, Text, szOtherCountry),
    QV_LOC(R3, 34, Text, szPhone[0]),   QV_LOC(R3, 35, Text, szPhone[1]),     QV_LOC(R3, 36, Text, szPhone[2]),
    QV_LOC(R3, 37, Text, szPhone[3]),   QV_LOC(R3, 38, Text, szPhone[4]),     QV_LOC(R3, 39, Text, szPhone[5]),
    QV_LOC(R3, 40, Text, szPhone[6]),
    QV_LOC(R3, 48, Text, szCustom[0]),  QV_LOC(R3, 49, Text, szCustom[1]),    QV_LOC(R3, 50, Text, szCustom[2]),
    QV_LOC(R3, 51, Text, szCustom[3]),
    QV_LOC(R3, 53, Choice, nPhoneLabel[0]), QV_LOC(R3, 54, Choice, nPhoneLabel[1]),
    QV_LOC(R3, 55, Choice, nPhoneLabel[2]), QV_LOC(R3, 56, Choice, nPhoneLabel[3]),
    QV_LOC(R3, 57, Choice, nPhoneLabel[4]), QV_LOC(R3, 58, Choice, nPhoneLabel[5]),
    QV_LOC(R3, 59, Choice, nPhoneLabel[6]),
    QV_LOC(R3, 63, Text, szChat1),      QV_LOC(R3, 64, Text, szChat2),
    QV_LOC(R3, 65, Choice, nChat1LabelID), QV_LOC(R3, 66, Choice, nChat2LabelID),
    QV_LOC(R3, 67, Text, szWebsite),
    QV_LOC(R3, 68, Text, szCustomEx[0]), QV_LOC(R3, 69, Text, szCustomEx[1]), QV_LOC(R3, 70, Text, szCustomEx[2]),
    QV_LOC(R3, 71, Text, szCustomEx[3]), QV_LOC(R3, 72, Text, szCustomEx[4]), QV_LOC(R3, 73, Text, szCustomEx[5]),
    QV_LOC(R3, 74, Text, szCustomEx[6]), QV_LOC(R3, 75, Text, szCustomEx[7]), QV_LOC(R3, 76, Text, szCustomEx[8]),
    QV_LOC(R3, 77, Text, szCustomEx[9]),
};

// The three choice lists and the ids that get them, per family.
struct ChoiceList {
    // The number of used slots, at most QV_MAX_CHOICES. Values and labels are parallel, slot i of
    // one going with slot i of the other, and FillChoices reads no slot past count.
    int count;
    int32_t values[QV_MAX_CHOICES];
    const char* labels[QV_MAX_CHOICES];
};

// Eight phone labels whose values equal their slots, 0 to 7.
const ChoiceList kPhoneLabels = {8,
                                 {0, 1, 2, 3, 4, 5, 6, 7},
                                 {"Business Phone", "Home Phone", "Fax Number", "Other Phone", "Email Address",
                                  "Main Phone", "Pager Number", "Mobile Phone"}};
// Three address types, values 0 to 2, again equal to their slots.
const ChoiceList kAddressTypes = {3, {0, 1, 2}, {"Business Address", "Home Address", "Other Address"}};
// IM types start at 1, so each value is one more than its slot. A definition value of 0 matches
// none of them, and FormatDefinitionSummary then shows "<Not Specified>".
const ChoiceList kIMTypes = {5, {1, 2, 3, 4, 5}, {"AIM", "MSN", "Yahoo", "AOL", "General"}};

struct ChoiceUse {
    // Numbered from 1 and compared with FamilyIndex() + 1; id is a field id within that family's
    // table.
    int family;
    int id;
    const ChoiceList* list;
};

// 27 uses: 5 for family 1, 13 for family 2 and 9 for family 3, one for each QV_CHOICE entry of
// that family's table. Ids repeat across families with different lists: 54 is an address type in
// family 2 but a phone label in family 3. That is why each use also carries its family.
const ChoiceUse kChoiceUses[] = {
    {1, 7, &kPhoneLabels},   {1, 9, &kPhoneLabels},   {1, 11, &kPhoneLabels},  {1, 13, &kPhoneLabels},
    {1, 15, &kPhoneLabels},  {2, 17, &kPhoneLabels},  {2, 26, &kPhoneLabels},  {2, 27, &kPhoneLabels},
    {2, 28, &kPhoneLabels},  {2, 29, &kPhoneLabels},  {2, 30, &kPhoneLabels},  {2, 31, &kPhoneLabels},
    {2, 32, &kPhoneLabels},  {2, 42, &kAddressTypes}, {2, 48, &kAddressTypes}, {2, 54, &kAddressTypes},
    {2, 62, &kIMTypes},      {2, 63, &kIMTypes},      {3, 53, &kPhoneLabels},  {3, 54, &kPhoneLabels},
    {3, 55, &kPhoneLabels},  {3, 56, &kPhoneLabels},  {3, 57, &kPhoneLabels},  {3, 58, &kPhoneLabels},
    {3, 59, &kPhoneLabels},  {3, 65, &kIMTypes},      {3, 66, &kIMTypes},
};

// Writes all QV_MAX_CHOICES slots, the unused ones with value 0 and an empty label, so nothing
// from an earlier fill remains past count. Labels are cut to 31 characters by the 32-byte slot;
// the longest here, "Business Address", is 16. The count is copied unclamped, and the lists hold
// 8, 3 and 5.
void FillChoices(FieldDesc* entry, const ChoiceList& list) {
    entry->nChoiceCount = list.count;
    for (int i = 0; i < QV_MAX_CHOICES; ++i) {
        entry->nChoiceValues[i] = i < list.count ? list.values[i] : 0;
        std::snprintf(entry->szChoiceLabels[i], sizeof entry->szChoiceLabels[i], "%s",
                      i < list.count ? list.labels[i] : "");
    }
}

}  // namespace

// Ordered as families 1 to 3, the numbering kChoiceUses uses.
const QVFamilyFields QVAddrKind::kFamilies[3] = {
    QV_FAMILY(kAddrFields1, kAddrLocs1),
    QV_FAMILY(kAddrFields2, kAddrLocs2),
    QV_FAMILY(kAddrFields3, kAddrLocs3),
};
const PmEx2Schema& QVAddrKind::Ex2Schema() { return AddrEx2::kSchema; }
const char* const QVAddrKind::kKindName = "Contact";

// Works on the current family only. A negative FamilyIndex() returns false with no entry touched.
// Otherwise each use of family FamilyIndex() + 1 fills its entry, and an id that FindField does
// not find is passed over while the result stays true. Family index 2 fills the nine entries 53 to
// 59, 65 and 66.
bool CxQVPDAddrUtil::InitFieldTables() {
    const int f = FamilyIndex();
    if (f < 0) return false;
    for (const ChoiceUse& use : kChoiceUses) {
        if (use.family != f + 1) continue;
        if (FieldDesc* entry = FindField(use.id)) FillChoices(entry, *use.list);
    }
    return true;
}
