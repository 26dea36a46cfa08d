/*
 * Turns contact fields into display text by pairing each catalogue entry with where its value lies
 * in CommAddrRecord and a rule for formatting it. The macros take offset and storage size from the
 * record member itself, SizesMatch checks at compile time that every catalogue size equals that
 * storage, and MakeCatalogue copies the public parts into FieldInfoTable in the same order.
 * GetFieldText finds the entry by id, reads the bytes at its offset and applies its rule.
 * GetFieldInfo searches FieldInfoTable through CommFindFieldInfo.
 */
#include "CommAddr.h"

namespace {

// How a contact field becomes display text.
enum class Rule : uint8_t {
    Text,      // the stored text
    Gender,    // always the empty text
    DateTime,  // date and time of an OLE date
    Source,    // the name of the source type
    None,      // no text: the field text fails
};

// One catalogue entry: the public info that callers see, plus the rule, offset and storage size
// that GetFieldText uses to read a record.
struct Field {
    CommFieldInfo info;
    Rule rule;
    size_t offset;   // where the field lies in the record
    size_t storage;  // its byte size there
};

// Offset and size come from the named member, so the record's own layout decides them. For
// example, szLastName lies before szMiddleName in the record but after it here, and a renamed
// member stops the build.
#define ADDR_FIELD(id, name, type, size, rule, member)                                       \
    Field{{id, name, type, size}, Rule::rule, offsetof(CommAddrRecord, member),              \
          sizeof(CommAddrRecord::member)}
#define ADDR_TEXT(id, name, size, member) ADDR_FIELD(id, name, COMM_FIELD_TEXT, size, Text, member)
// OLE dates are given size 8, the size of the record's double members, which SizesMatch checks.
#define ADDR_DATE(id, name, member) ADDR_FIELD(id, name, COMM_FIELD_OLEDATE, 8, DateTime, member)

// The contact catalogue, in its published order.
constexpr std::array<Field, 90> kFields = {{
    ADDR_TEXT(1, "First Name", 32, szFirstName),
    ADDR_TEXT(2, "Middle Name", 32, szMiddleName),
    ADDR_TEXT(3, "Last Name", 32, szLastName),
    ADDR_TEXT(4, "Prefix", 32, szPrefix),
    ADDR_TEXT(5, "Suffix", 32, szSuffix),
    ADDR_TEXT(6, "Nick Name", 32, szNickName),
    ADDR_TEXT(7, "Display Name", 32, szDisplayName),
    ADDR_FIELD(8, "Gender", COMM_FIELD_GENDER, 4, Gender, nGender),
    ADDR_TEXT(9, "(Work) Street", 256, szWorkStreet),
    ADDR_TEXT(10, "(Work) City", 32, szWorkCity),
    ADDR_TEXT(11, "(Work) State", 32, szWorkState),
    ADDR_TEXT(12, "(Work) Postal", 16, szWorkPostal),
    ADDR_TEXT(13, "(Work) Country", 32, szWorkCountry),
    ADDR_TEXT(14, "(Home) Street", 256, szHomeStreet),
    ADDR_TEXT(15, "(Home) City", 32, szHomeCity),
    ADDR_TEXT(16, "(Home) State", 32, szHomeState),
    ADDR_TEXT(17, "(Home) Postal", 16, szHomePostal),
    ADDR_TEXT(18, "(Home) Country", 32, szHomeCountry),
    ADDR_TEXT(19, "(Other) Street", 256, szOtherStreet),
    ADDR_TEXT(20, "(Other) City", 32, szOtherCity),
    ADDR_TEXT(21, "(Other) State", 32, szOtherState),
    ADDR_TEXT(22, "(Other) Postal", 16, szOtherPostal),
    ADDR_TEXT(23, "(Other) Country", 32, szOtherCountry),
    ADDR_TEXT(24, "Home Phone", 24, szHomePhone),
    ADDR_TEXT(25, "Work Phone", 24, szWorkPhone),
    ADDR_TEXT(26, "Mobile Phone", 24, szMobilePhone),
    ADDR_TEXT(27, "Other Phone", 24, szOtherPhone),
    ADDR_TEXT(28, "Primary Phone", 24, szPrimaryPhone),
    ADDR_TEXT(29, "Callback Phone", 24, szCallbackPhone),
    ADDR_TEXT(30, "Car Phone", 24, szCarPhone),
    ADDR_TEXT(31, "Radio Phone", 24, szRadioPhone),
    ADDR_TEXT(32, "Work Phone 2", 24, szWorkPhone2),
    ADDR_TEXT(33, "Home Phone 2", 24, szHomePhone2),
    ADDR_TEXT(34, "Work Fax", 24, szWorkFax),
    ADDR_TEXT(35, "Home Fax", 24, szHomeFax),
    ADDR_TEXT(36, "Pager", 24, szPager),
    ADDR_TEXT(37, "Email", 64, szEmail),
    ADDR_FIELD(38, "Email 2", COMM_FIELD_TEXT, 64, None, szEmail2),
    ADDR_FIELD(39, "Email 3", COMM_FIELD_TEXT, 64, None, szEmail3),
    ADDR_TEXT(41, "Work Home Page", 256, szWorkHomePage),
    ADDR_TEXT(40, "Personal Home Page", 256, szPersonalHomePage),
    ADDR_TEXT(42, "FTP Site", 256, szFtpSite),
    ADDR_TEXT(43, "Note", 8192, szNote),
    ADDR_TEXT(44, "Custom 1", 64, szCustom[0]),
    ADDR_TEXT(45, "Custom 2", 64, szCustom[1]),
    ADDR_TEXT(46, "Custom 3", 64, szCustom[2]),
    ADDR_TEXT(47, "Custom 4", 64, szCustom[3]),
    ADDR_TEXT(48, "Custom 5", 64, szCustom[4]),
    ADDR_TEXT(49, "Custom 6", 64, szCustom[5]),
    ADDR_TEXT(50, "Custom 7", 64, szCustom[6]),
    ADDR_TEXT(51, "Custom 8", 64, szCustom[7]),
    ADDR_TEXT(52, "Custom 9", 64, szCustom[8]),
    ADDR_TEXT(53, "Company", 64, szCompany),
    ADDR_TEXT(55, "Title", 32, szTitle),
    ADDR_TEXT(54, "Department", 32, szDepartment),
    ADDR_TEXT(56, "IM 1", 32, szIM1),
    ADDR_TEXT(57, "IM 2", 32, szIM2),
    ADDR_TEXT(58, "Manager Name", 32, szManagerName),
    ADDR_TEXT(59, "Assistant Name", 32, szAssistantName),
    ADDR_TEXT(60, "Assistant Phone", 24, szAssistantPhone),
    ADDR_FIELD(61, "Spouse Name", COMM_FIELD_TEXT, 32, None, szSpouseName),
    ADDR_FIELD(62, "Children's Names", COMM_FIELD_TEXT, 32, None, szChildrenNames),
    ADDR_TEXT(63, "Profession", 64, szProfession),
    ADDR_TEXT(64, "Hobby", 64, szHobby),
    ADDR_TEXT(65, "Account", 32, szAccount),
    ADDR_DATE(67, "Birthday", dtBirthday),
    ADDR_DATE(66, "Anniversary", dtAnniversary),
    ADDR_TEXT(68, "Keyword", 64, szKeyword),
    ADDR_TEXT(69, "Language", 64, szLanguage),
    ADDR_TEXT(70, "Location", 64, szLocation),
    ADDR_TEXT(71, "MHS Common Name", 32, szMhsCommonName),
    ADDR_TEXT(72, "Customer ID", 32, szCustomerID),
    ADDR_TEXT(73, "Government ID", 32, szGovernmentID),
    ADDR_TEXT(74, "Organization ID", 32, szOrganizationID),
    ADDR_TEXT(75, "Category", 256, szCategory),
    ADDR_DATE(76, "Creation Time", dtCreationTime),
    ADDR_DATE(77, "Last Modification Time", dtLastModTime),
    ADDR_FIELD(78, "Source Type", COMM_FIELD_INTEGER, 4, Source, nSourceType),
    ADDR_FIELD(79, "Status", COMM_FIELD_INTEGER, 4, None, nStatus),
    ADDR_FIELD(80, "ID", COMM_FIELD_TEXT, 64, None, szID),
    ADDR_FIELD(81, "Private", COMM_FIELD_INTEGER, 4, None, nPrivate),
    ADDR_TEXT(82, "Custom Label 1", 64, szCustomLabel[0]),
    ADDR_TEXT(83, "Custom Label 2", 64, szCustomLabel[1]),
    ADDR_TEXT(84, "Custom Label 3", 64, szCustomLabel[2]),
    ADDR_TEXT(85, "Custom Label 4", 64, szCustomLabel[3]),
    ADDR_TEXT(86, "Custom Label 5", 64, szCustomLabel[4]),
    ADDR_TEXT(87, "Custom Label 6", 64, szCustomLabel[5]),
    ADDR_TEXT(88, "Custom Label 7", 64, szCustomLabel[6]),
    ADDR_TEXT(89, "Custom Label 8", 64, szCustomLabel[7]),
    ADDR_TEXT(90, "Custom Label 9", 64, szCustomLabel[8]),
}};

#undef ADDR_DATE
#undef ADDR_TEXT
#undef ADDR_FIELD

// The catalogue's sizes are the record's: a field resized in one place only fails here.
constexpr bool SizesMatch()
{
    // For example, Note is declared with size 8192 and szNote is char[8192], so it passes; a
    // catalogue size of 8000 would fail.
    for (const Field& f : kFields)
        if (static_cast<size_t>(f.info.nSize) != f.storage)
            return false;
    return true;
}
// A mismatch stops compilation instead of letting GetFieldText's buffer check and its copy
// disagree on a field's size.
static_assert(SizesMatch());

// Index i of the result describes the same field as kFields[i]. Being constexpr, it can initialise
// the constinit FieldInfoTable.
constexpr std::array<CommFieldInfo, kFields.size()> MakeCatalogue()
{
    std::array<CommFieldInfo, kFields.size()> out{};
    for (size_t i = 0; i < kFields.size(); ++i)
        out[i] = kFields[i].info;
    return out;
}

// Linear search by id, first match wins, null for an unknown id. Lookup goes by id and not by
// position, so entries placed out of sequence (41 before 40, 55 before 54, 67 before 66) are still
// found.
const Field* FindField(int id)
{
    for (const Field& f : kFields)
        if (f.info.nID == id)
            return &f;
    return nullptr;
}

// Indexed by source type minus one, so type 1 gives the first name and type 15 the last.
constexpr const char* kSourceNames[] = {
    "Palm",   "Palm(4.1.2 and aboves)", "Outlook", "Windows Address Book", "MSN",
    "ICQ",    "Yahoo",                  "Google",  "Domino",               "Endora",
    "CSV",    "XML",                    "VCard",   "Database",             "Nexacard",
};

}  // namespace

// Built at compile time, so it is ready before any static constructor runs.
constinit const std::array<CommFieldInfo, 90> CommAddrMgr::FieldInfoTable = MakeCatalogue();

bool CommAddrMgr::GetFieldInfo(int id, CommFieldInfo* info)
{
    return CommFindFieldInfo(FieldInfoTable, id, info);
}

// Only the id of info chooses the field to read. The caller's nSize is used just for the buffer
// check.
bool CommAddrMgr::GetFieldText(const CommAddrRecord* record, const CommFieldInfo* info, char* buf,
                               unsigned len)
{
    if (record == nullptr || info == nullptr || buf == nullptr || len == 0)
        return false;
    // The buffer must be strictly larger than the catalogue size, so the longest text plus its NUL
    // fits. A 32-byte name needs len of at least 33, and Note needs more than 8192.
    if (static_cast<int64_t>(info->nSize) >= static_cast<int64_t>(len))
        return false;
    // The text is set to empty before any branch, so Gender, an unknown id, an invalid date and a
    // failed source lookup leave buf as "".
    buf[0] = '\0';
    buf[len - 1] = '\0';

    const Field* field = FindField(info->nID);
    if (field == nullptr)
        return false;
    // The field's bytes within the record, located by the offset taken from offsetof.
    const char* at = reinterpret_cast<const char*>(record) + field->offset;
    switch (field->rule) {
    case Rule::Text:
        // Copies up to storage bytes and stops at the first NUL, so a member that fills its whole
        // array without a terminator still ends at its own bound. The result is cut to len - 1
        // characters.
        CommPutText(buf, len, at, field->storage);
        return true;
    case Rule::Gender:
        return true;
    case Rule::DateTime: {
        double date;
        // memcpy reads the double from a char pointer without assuming alignment; the same holds
        // for the int32 source below.
        std::memcpy(&date, at, sizeof date);
        CxDateTime value(date);
        // A date that cannot be converted shows as no text rather than a stale moment.
        if (value.IsValid())
            CommPutDateText(buf, len, value, &CxDateTime::FormatDateTime);
        return true;
    }
    case Rule::Source: {
        int32_t source;
        std::memcpy(&source, at, sizeof source);
        // Only 1 to 15 have names. A 0 or 16 returns false with buf left empty.
        if (source < 1 || source > static_cast<int32_t>(std::size(kSourceNames)))
            return false;
        const char* name = kSourceNames[source - 1];
        CommPutText(buf, len, name, std::strlen(name));
        return true;
    }
    // Fields with no text (the second and third Email, Spouse, Children, Status, ID and Private)
    // leave the switch and fail below.
    case Rule::None:
        break;
    }
    return false;
}
