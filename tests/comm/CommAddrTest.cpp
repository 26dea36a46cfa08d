// The contact catalogue and the contact field texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "CommAddr.h"

namespace {

// What GetFieldText gives for a field.
enum Text { kStored, kEmpty, kDate, kSource, kFails };

// One expected catalogue entry: the id, name, type code and size that GetFieldInfo should report,
// how GetFieldText treats the field, and the byte offset of the field's member in CommAddrRecord.
// The offset lets the tests write any field by its row without naming the member.
struct Row {
    int id;
    const char* name;
    int type;
    int size;
    Text text;
    size_t offset;
};

// ROW takes the offset with offsetof on the named member, so each row is bound to its member in
// the record's real layout.
#define ROW(id, name, type, size, text, member) \
    Row{id, name, type, size, text, offsetof(CommAddrRecord, member)}
// TXT is shorthand for a type-1 field whose text GetFieldText returns as stored. Most of the
// catalogue is written this way.
#define TXT(id, name, size, member) ROW(id, name, 1, size, kStored, member)

// The catalogue as the contact list pages and viewers know it, in its stored order.
const Row kCatalogue[] = {
    TXT(1, "First Name", 32, szFirstName),
    TXT(2, "Middle Name", 32, szMiddleName),
    TXT(3, "Last Name", 32, szLastName),
    TXT(4, "Prefix", 32, szPrefix),
    TXT(5, "Suffix", 32, szSuffix),
    TXT(6, "Nick Name", 32, szNickName),
    TXT(7, "Display Name", 32, szDisplayName),
    ROW(8, "Gender", 4, 4, kEmpty, nGender),
    TXT(9, "(Work) Street", 256, szWorkStreet),
    TXT(10, "(Work) City", 32, szWorkCity),
    TXT(11, "(Work) State", 32, szWorkState),
    TXT(12, "(Work) Postal", 16, szWorkPostal),
    TXT(13, "(Work) Country", 32, szWorkCountry),
    TXT(14, "(Home) Street", 256, szHomeStreet),
    TXT(15, "(Home) City", 32, szHomeCity),
    TXT(16, "(Home) State", 32, szHomeState),
    TXT(17, "(Home) Postal", 16, szHomePostal),
    TXT(18, "(Home) Country", 32, szHomeCountry),
    TXT(19, "(Other) Street", 256, szOtherStreet),
    TXT(20, "(Other) City", 32, szOtherCity),
    TXT(21, "(Other) State", 32, szOtherState),
    TXT(22, "(Other) Postal", 16, szOtherPostal),
    TXT(23, "(Other) Country", 32, szOtherCountry),
    TXT(24, "Home Phone", 24, szHomePhone),
    TXT(25, "Work Phone", 24, szWorkPhone),
    TXT(26, "Mobile Phone", 24, szMobilePhone),
    TXT(27, "Other Phone", 24, szOtherPhone),
    TXT(28, "Primary Phone", 24, szPrimaryPhone),
    TXT(29, "Callback Phone", 24, szCallbackPhone),
    TXT(30, "Car Phone", 24, szCarPhone),
    TXT(31, "Radio Phone", 24, szRadioPhone),
    TXT(32, "Work Phone 2", 24, szWorkPhone2),
    TXT(33, "Home Phone 2", 24, szHomePhone2),
    TXT(34, "Work Fax", 24, szWorkFax),
    TXT(35, "Home Fax", 24, szHomeFax),
    TXT(36, "Pager", 24, szPager),
    TXT(37, "Email", 64, szEmail),
    ROW(38, "Email 2", 1, 64, kFails, szEmail2),
    ROW(39, "Email 3", 1, 64, kFails, szEmail3),
    TXT(41, "Work Home Page", 256, szWorkHomePage),
    TXT(40, "Personal Home Page", 256, szPersonalHomePage),
    TXT(42, "FTP Site", 256, szFtpSite),
    TXT(43, "Note", 8192, szNote),
    TXT(44, "Custom 1", 64, szCustom[0]),
    TXT(45, "Custom 2", 64, szCustom[1]),
    TXT(46, "Custom 3", 64, szCustom[2]),
    TXT(47, "Custom 4", 64, szCustom[3]),
    TXT(48, "Custom 5", 64, szCustom[4]),
    TXT(49, "Custom 6", 64, szCustom[5]),
    TXT(50, "Custom 7", 64, szCustom[6]),
    TXT(51, "Custom 8", 64, szCustom[7]),
    TXT(52, "Custom 9", 64, szCustom[8]),
    TXT(53, "Company", 64, szCompany),
    TXT(55, "Title", 32, szTitle),
    TXT(54, "Department", 32, szDepartment),
    TXT(56, "IM 1", 32, szIM1),
    TXT(57, "IM 2", 32, szIM2),
    TXT(58, "Manager Name", 32, szManagerName),
    TXT(59, "Assistant Name", 32, szAssistantName),
    TXT(60, "Assistant Phone", 24, szAssistantPhone),
    ROW(61, "Spouse Name", 1, 32, kFails, szSpouseName),
    ROW(62, "Children's Names", 1, 32, kFails, szChildrenNames),
    TXT(63, "Profession", 64, szProfession),
    TXT(64, "Hobby", 64, szHobby),
    TXT(65, "Account", 32, szAccount),
    ROW(67, "Birthday", 6, 8, kDate, dtBirthday),
    ROW(66, "Anniversary", 6, 8, kDate, dtAnniversary),
    TXT(68, "Keyword", 64, szKeyword),
    TXT(69, "Language", 64, szLanguage),
    TXT(70, "Location", 64, szLocation),
    TXT(71, "MHS Common Name", 32, szMhsCommonName),
    TXT(72, "Customer ID", 32, szCustomerID),
    TXT(73, "Government ID", 32, szGovernmentID),
    TXT(74, "Organization ID", 32, szOrganizationID),
    TXT(75, "Category", 256, szCategory),
    ROW(76, "Creation Time", 6, 8, kDate, dtCreationTime),
    ROW(77, "Last Modification Time", 6, 8, kDate, dtLastModTime),
    ROW(78, "Source Type", 5, 4, kSource, nSourceType),
    ROW(79, "Status", 5, 4, kFails, nStatus),
    ROW(80, "ID", 1, 64, kFails, szID),
    ROW(81, "Private", 5, 4, kFails, nPrivate),
    TXT(82, "Custom Label 1", 64, szCustomLabel[0]),
    TXT(83, "Custom Label 2", 64, szCustomLabel[1]),
    TXT(84, "Custom Label 3", 64, szCustomLabel[2]),
    TXT(85, "Custom Label 4", 64, szCustomLabel[3]),
    TXT(86, "Custom Label 5", 64, szCustomLabel[4]),
    TXT(87, "Custom Label 6", 64, szCustomLabel[5]),
    TXT(88, "Custom Label 7", 64, szCustomLabel[6]),
    TXT(89, "Custom Label 8", 64, szCustomLabel[7]),
    TXT(90, "Custom Label 9", 64, szCustomLabel[8]),
};

#undef TXT
#undef ROW

// Allocates the record on the heap and zeroes every byte, so any field a test does not write reads
// as an empty string or a zero number.
std::unique_ptr<CommAddrRecord> ZeroRecord()
{
    auto rec = std::make_unique<CommAddrRecord>();
    // The cast to void* keeps compilers from warning about memset on a class type; the record is
    // then filled through raw offsets.
    std::memset(static_cast<void*>(rec.get()), 0, sizeof *rec);
    return rec;
}

// Gives a writable pointer to the byte at offset inside rec. With a Row's offset it reaches that
// row's field, for example the start of szWorkPostal for id 12.
char* At(CommAddrRecord& rec, size_t offset) { return reinterpret_cast<char*>(&rec) + offset; }

// The text of a field through its own catalogue entry, into a buffer of len bytes.
bool FieldText(const CommAddrRecord& rec, int id, std::string& text, unsigned len = 9000)
{
    // The entry is looked up by id, so a wrong or missing catalogue entry marks the test failed.
    // The text is still read after that, so the rest of the test goes on running.
    CommFieldInfo info{};
    EXPECT_TRUE(CommAddrMgr::GetFieldInfo(id, &info)) << id;
    // The buffer is prefilled with 0x7f bytes. If GetFieldText writes nothing, no terminator
    // appears before len, so text comes back as len copies of 0x7f; BufferMustBeLargerThanTheField
    // relies on this.
    std::string buf(len, '\x7f');
    bool ok = CommAddrMgr::GetFieldText(&rec, &info, buf.data(), len);
    // c_str stops at the first terminator GetFieldText wrote, so text holds exactly the characters
    // it produced.
    text = buf.c_str();
    return ok;
}

TEST(CommAddrCatalogue, HoldsTheNinetyFieldsInOrder)
{
    // The sizes are asserted first, so indexing FieldInfoTable[i] in the loop cannot run past its
    // end. kCatalogue holds 90 rows with ids 1 to 90, each once.
    ASSERT_EQ(std::size(kCatalogue), CommAddrMgr::FieldInfoTable.size());
    for (size_t i = 0; i < std::size(kCatalogue); ++i) {
        const Row& want = kCatalogue[i];
        const CommFieldInfo& got = CommAddrMgr::FieldInfoTable[i];
        // The ids are compared by position, which pins down the three swapped pairs as well: index
        // 39 holds id 41 and index 40 holds id 40's neighbour 40.
        EXPECT_EQ(got.nID, want.id) << "entry " << i;
        EXPECT_STREQ(got.szName, want.name) << "entry " << i;
        EXPECT_EQ(got.nType, want.type) << want.name;
        EXPECT_EQ(got.nSize, want.size) << want.name;
    }
}

// Ids 40/41, 54/55 and 66/67 are stored out of order, so GetFieldInfo must search by nID. Taking
// the id as an index would return the neighbour's name. Ids 2 and 3 sit in order and act as
// controls. Ids 0 and 91 lie just outside the catalogue and must fail.
TEST(CommAddrCatalogue, SwappedIdsAreFoundByIdNotPosition)
{
    const std::pair<int, const char*> cases[] = {
        {41, "Work Home Page"}, {40, "Personal Home Page"}, {2, "Middle Name"}, {3, "Last Name"},
        {54, "Department"},     {55, "Title"},              {66, "Anniversary"}, {67, "Birthday"},
    };
    for (const auto& [id, name] : cases) {
        CommFieldInfo info{};
        ASSERT_TRUE(CommAddrMgr::GetFieldInfo(id, &info));
        EXPECT_STREQ(info.szName, name);
    }
    CommFieldInfo info{};
    EXPECT_FALSE(CommAddrMgr::GetFieldInfo(0, &info));
    EXPECT_FALSE(CommAddrMgr::GetFieldInfo(91, &info));
}

// Every field gets a text of its own that fills it; each id must show its own field, whole.
TEST(CommAddrFieldText, EachIdShowsItsOwnField)
{
    auto rec = ZeroRecord();
    // Only stored and failing fields are filled, because they are the char arrays here. Gender,
    // the dates and the source type keep their zero bytes.
    for (const Row& row : kCatalogue) {
        if (row.text != kStored && row.text != kFails)
            continue;
        std::string text = std::to_string(row.id) + ":";
        // Each text is the id, a colon, then a letter chosen by id % 26, padded to size - 1
        // characters. For id 12 with size 16 this gives "12:" and 12 'M's, 15 characters in all.
        text.resize(static_cast<size_t>(row.size - 1), static_cast<char>('A' + row.id % 26));
        // The copy includes the terminator, so the text fills all size bytes of the field. Any
        // read that starts at a neighbour's offset, or that is cut short, then shows.
        std::memcpy(At(*rec, row.offset), text.c_str(), text.size() + 1);
    }
    // Stored fields must return size - 1 characters that begin with their own id. Failing fields
    // must return false and an empty text, even though bytes are present. Gender succeeds with an
    // empty text. Dates and the source type are checked in their own tests.
    for (const Row& row : kCatalogue) {
        std::string text;
        bool ok = FieldText(*rec, row.id, text);
        switch (row.text) {
        case kStored:
            EXPECT_TRUE(ok) << row.name;
            EXPECT_EQ(text.size(), static_cast<size_t>(row.size - 1)) << row.name;
            // Only the prefix up to the first colon is compared, because the padding letter
            // repeats every 26 ids.
            EXPECT_EQ(text.substr(0, text.find(':') + 1), std::to_string(row.id) + ":") << row.name;
            break;
        case kEmpty:
            EXPECT_TRUE(ok) << row.name;
            EXPECT_EQ(text, "") << row.name;
            break;
        case kFails:
            EXPECT_FALSE(ok) << row.name;
            EXPECT_EQ(text, "") << row.name;
            break;
        case kDate:
        case kSource:
            break;
        }
    }
}

// The buffer must be larger than the field's catalogue size, not just large enough for the current
// text. A 32-byte first name is refused at len 32 even though "Ann" fits, and is accepted at 33.
// The 8192-byte note is refused at 1024 and accepted at 8193.
TEST(CommAddrFieldText, BufferMustBeLargerThanTheField)
{
    auto rec = ZeroRecord();
    std::strcpy(rec->szFirstName, "Ann");
    std::strcpy(rec->szNote, "note");
    std::string text;
    EXPECT_FALSE(FieldText(*rec, 1, text, 32));
    // A refused call writes nothing, not even a terminator, so all 32 prefilled bytes remain.
    EXPECT_EQ(text, std::string(32, '\x7f')) << "a refused buffer stays untouched";
    EXPECT_TRUE(FieldText(*rec, 1, text, 33));
    EXPECT_EQ(text, "Ann");
    // The list pages' buffers are too small for the note.
    EXPECT_FALSE(FieldText(*rec, 43, text, 1024));
    EXPECT_TRUE(FieldText(*rec, 43, text, 8193));
    EXPECT_EQ(text, "note");
}

TEST(CommAddrFieldText, UnterminatedFieldIsReadNoFurtherThanItself)
{
    auto rec = ZeroRecord();
    // All 16 bytes of the postal field are 'P' with no terminator, and the next field holds
    // "Peru". A read that runs past the field would append "Peru".
    std::memset(rec->szWorkPostal, 'P', sizeof rec->szWorkPostal);
    std::strcpy(rec->szWorkCountry, "Peru");
    std::string text;
    // An entry that claims a smaller size must not lead into the next field.
    CommFieldInfo info{};
    ASSERT_TRUE(CommAddrMgr::GetFieldInfo(12, &info));
    // With the entry's size forced to 0, GetFieldText still returns exactly the 16 characters of
    // the field and stops there.
    info.nSize = 0;
    char buf[100];
    ASSERT_TRUE(CommAddrMgr::GetFieldText(rec.get(), &info, buf, sizeof buf));
    EXPECT_EQ(std::string(buf), std::string(16, 'P'));
    // With the catalogue's own size the text is cut to the buffer.
    ASSERT_TRUE(FieldText(*rec, 12, text, 17));
    EXPECT_EQ(text, std::string(16, 'P'));
}

TEST(CommAddrFieldText, IdsOutsideTheCatalogueFail)
{
    auto rec = ZeroRecord();
    // Each id lies outside the catalogue (below 1 or above 90). The entry is built by hand because
    // GetFieldInfo would refuse these ids.
    for (int id : {0, 91, -1, 1000}) {
        CommFieldInfo info{id, "x", 1, 0};
        // The buffer starts as "junk", so the expected empty string shows that a failing call
        // still clears the buffer.
        char buf[64] = "junk";
        EXPECT_FALSE(CommAddrMgr::GetFieldText(rec.get(), &info, buf, sizeof buf)) << id;
        EXPECT_STREQ(buf, "") << id;
    }
}

TEST(CommAddrFieldText, SourceTypeNames)
{
    // Values 1 to 15 each map to a fixed name. Values 0, 16 and -1 fail with an empty text.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Palm"},     {2, "Palm(4.1.2 and aboves)"}, {3, "Outlook"}, {4, "Windows Address Book"},
        {5, "MSN"},      {6, "ICQ"},                    {7, "Yahoo"},   {8, "Google"},
        {9, "Domino"},   {10, "Endora"},                {11, "CSV"},    {12, "XML"},
        {13, "VCard"},   {14, "Database"},              {15, "Nexacard"},
    };
    auto rec = ZeroRecord();
    std::string text;
    for (const auto& [value, name] : cases) {
        rec->nSourceType = value;
        EXPECT_TRUE(FieldText(*rec, 78, text)) << value;
        EXPECT_EQ(text, name);
    }
    for (int32_t value : {0, 16, -1}) {
        rec->nSourceType = value;
        EXPECT_FALSE(FieldText(*rec, 78, text)) << value;
        EXPECT_EQ(text, "");
    }
    // Like every text, the name is cut to the buffer.
    rec->nSourceType = 4;
    // Unlike stored fields, the source name is not refused for a short buffer. With len 8 it keeps
    // 7 characters and the terminator.
    EXPECT_TRUE(FieldText(*rec, 78, text, 8));
    EXPECT_EQ(text, "Windows");
}

TEST(CommAddrFieldText, DatesShowMonthDayYearAndTime)
{
    auto rec = ZeroRecord();
    // The dates are day counts with a fraction for the time of day; the comments give the moment
    // each value means.
    rec->dtBirthday = 40728.5;             // 4 July 2011, noon
    rec->dtAnniversary = 47848.0;          // 31 December 2030
    rec->dtCreationTime = 47849.25;        // 1 January 2031, 06:00: no date text after 2030
    rec->dtLastModTime = 1e300;            // no date at all
    const std::pair<int, const char*> cases[] = {
        {67, "07/04/2011 12:00:00"},
        {66, "12/31/2030 00:00:00"},
        {76, " 06:00:00"},
        {77, ""},
    };
    std::string text;
    for (const auto& [id, expected] : cases) {
        // Each date text succeeds. That includes the empty text for a value that is no date, and
        // the time-only text after 2030.
        EXPECT_TRUE(FieldText(*rec, id, text)) << id;
        EXPECT_EQ(text, expected) << id;
    }
    // A len of 11 holds the 10-character date and the terminator, so the time part is dropped
    // rather than the call refused.
    EXPECT_TRUE(FieldText(*rec, 67, text, 11));
    EXPECT_EQ(text, "07/04/2011");
}

}  // namespace
