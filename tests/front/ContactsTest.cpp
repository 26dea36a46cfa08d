// Contacts of every family through PmAddrInfo: the common records field by field, and
// the phone placement.
#include <map>

#include "FrontFixture.h"
#include "PalmAddrInfo.h"

namespace fronttest {
namespace {

using Texts = std::map<std::string, std::string>;

// Every catalogue text field whose text differs from that of an empty record (the numbers
// are checked as numbers).
Texts TextsOf(const CommAddrRecord* record)
{
    // A zeroed record whose text for each field is the baseline, so the map holds only what the
    // loaded record sets.
    RecordBlock<CommAddrRecord> empty;
    Texts out;
    // 9000 bytes leave room for the 2048-character note checked below.
    std::vector<char> text(9000), blank(9000);
    for (const CommFieldInfo& info : CommAddrMgr::FieldInfoTable) {
        // Number fields are skipped here; the tests check them through the record members.
        if (info.nType != COMM_FIELD_TEXT) continue;
        // Both buffers are cleared first. A field that GetFieldText leaves unwritten then reads as
        // empty instead of keeping the previous field's text.
        text[0] = blank[0] = '\0';
        CommAddrMgr::GetFieldText(record, &info, text.data(), static_cast<unsigned>(text.size()));
        CommAddrMgr::GetFieldText(empty.get(), &info, blank.data(), static_cast<unsigned>(blank.size()));
        // Only fields that differ go in, keyed by catalogue name. Comparing with a literal map
        // therefore also catches any unexpected extra field.
        if (std::string(text.data()) != blank.data()) out[info.szName] = text.data();
    }
    return out;
}

// Adds one loading helper to FrontTest's environment and store writers.
class ContactsTest : public FrontTest {
protected:
    // Loads the user's contacts; the one record expected.
    const CommAddrRecord* LoadOne(PmAddrInfo& info, PmStoreFamily family)
    {
        // GetChosenFamily gives the family picked from the installed version before any load, and
        // GetFamily gives the family actually loaded. Both must match the family the environment
        // was made for.
        EXPECT_EQ(info.GetChosenFamily(), family);
        // gtest's ASSERT macros only work in functions returning void, so this helper uses EXPECT.
        // It returns null when nothing loaded, for the caller's ASSERT_NE.
        EXPECT_TRUE(info.LoadByUser(kUser));
        EXPECT_EQ(info.GetFamily(), family);
        auto records = RecordsOf(info.GetCommMgr());
        EXPECT_EQ(records.size(), 1u);
        // If more than one record loads, the first is returned, after the count check has already
        // failed.
        return records.empty() ? nullptr : records[0];
    }
};

TEST_F(ContactsTest, ClassicContactFieldByField)
{
    // The 4.1.1 version from VersionOf selects the classic stores.
    MakeEnv(PM_FAMILY_CLASSIC);
    qvtools::ClassicAddr a;
    a.id = 101;
    // Status 0x100 passes through as nStatus, unlike gone's 0x80, which drops that record.
    a.status = 0x100;
    a.lastName = "Lindqvist";
    a.firstName = "Maja";
    a.title = "Buyer";
    a.company = "Norrland Timber AB";
    // The labels follow PlacePhone's table: 0 Work Phone, 1 Home Phone, 4 Email, 6 Pager and 7
    // Mobile Phone, as the expected map shows.
    int32_t labels[5] = {0, 1, 4, 6, 7};
    const char* phones[5] = {"555-0100", "555-0101", "maja@example.com", "555-0166", "070-555"};
    for (int i = 0; i < 5; ++i) {
        a.phoneID[i] = labels[i];
        a.phone[i] = phones[i];
    }
    a.address = "Storgatan 4";
    a.city = "Umea";
    a.state = "AC";
    // Twenty digits go in; the common postal field keeps 15, "123456789012345".
    a.zip = "12345678901234567890";  // cut to the common field
    a.country = "Sweden";
    // The CR LF pair must come through unchanged.
    a.note = "Prefers mail.\r\nCall after ten.";
    a.isPrivate = 1;
    // Category ID 5 is "Personal" in WriteClassic's table, and the record shows it by name.
    a.category = 5;
    a.custom[0] = "one";
    a.custom[1] = "two";
    a.custom[2] = "three";
    a.custom[3] = "four";
    qvtools::ClassicAddr gone;
    gone.id = 102;
    // Status 0x80 keeps gone out of the load, leaving one record.
    gone.status = 0x80;
    gone.lastName = "Deleted";
    WriteClassic(qvtools::ClassicKind::Addr, {qvtools::ClassicRecordOf(a), qvtools::ClassicRecordOf(gone)});

    PmAddrInfo info;
    const CommAddrRecord* r = LoadOne(info, PM_FAMILY_CLASSIC);
    ASSERT_NE(r, nullptr);
    // The classic record's only address lands in the (Work) block, and its four custom texts fill
    // Custom 1 to 4.
    EXPECT_EQ(TextsOf(r), (Texts{
                              {"First Name", "Maja"},
                              {"Last Name", "Lindqvist"},
                              {"Title", "Buyer"},
                              {"Company", "Norrland Timber AB"},
                              {"Work Phone", "555-0100"},
                              {"Home Phone", "555-0101"},
                              {"Email", "maja@example.com"},
                              {"Pager", "555-0166"},
                              {"Mobile Phone", "070-555"},
                              {"(Work) Street", "Storgatan 4"},
                              {"(Work) City", "Umea"},
                              {"(Work) State", "AC"},
                              {"(Work) Postal", "123456789012345"},
                              {"(Work) Country", "Sweden"},
                              {"Note", "Prefers mail.\r\nCall after ten."},
                              {"Custom 1", "one"},
                              {"Custom 2", "two"},
                              {"Custom 3", "three"},
                              {"Custom 4", "four"},
                              {"Category", "Personal"},
                          }));
    EXPECT_EQ(r->nPrivate, 1);
    EXPECT_EQ(r->nStatus, 0x100);
    // nSourceType is 1 in each family's test.
    EXPECT_EQ(r->nSourceType, 1);
}

TEST_F(ContactsTest, ExContactFieldByField)
{
    // The 4.1.2 version selects the Ex stores.
    MakeEnv(PM_FAMILY_EX);
    using K = exfile::Kind;
    // Positions 26 to 32 label phone texts 19 to 25 in order, each read through PlacePhone's
    // table. Text 19 with label 5 goes to Primary Phone, 20 with 3 to Other Phone, 21 with 2 to
    // Work Fax, 22 with 0 to Work Phone, 24 with 6 to Pager and 25 with 4 to Email. Label 9 names
    // no field, so "555-0005" is dropped. The address types 2, 0 and 1 are ignored: the blocks at
    // 43, 49 and 55 land as Work, Home and Other by position.
    std::initializer_list<std::pair<int, int32_t>> ints = {
        {0, 501}, {2, 0x02}, {5, 2}, {6, 1},
        // labels of phones 1 to 7; address types that do not match the blocks' places
        {26, 5}, {27, 3}, {28, 2}, {29, 0}, {30, 9}, {31, 6}, {32, 4}, {42, 2}, {48, 0}, {54, 1}};
    // Text 33 is Custom 1, so 41 is Custom 9, and its 200 'z' are cut to 63. The text at 60 does
    // not appear in the expected map.
    exfile::Record rec = ExRecord(K::Contacts, ints,
                                  {{13, "Ann"},
                                   {14, "Baker"},
                                   {15, "Owner"},
                                   {16, "Baker's Bread"},
                                   {18, "Met at the fair"},
                                   {19, "555-0001"},
                                   {20, "555-0002"},
                                   {21, "555-0003"},
                                   {22, "555-0004"},
                                   {23, "555-0005"},
                                   {24, "555-0006"},
                                   {25, "ann@example.com"},
                                   {33, "c1"},
                                   {37, "c5"},
                                   {41, std::string(200, 'z')},
                                   {43, "1 Mill Road"},
                                   {44, "Leeds"},
                                   {45, "WY"},
                                   {46, "LS1"},
                                   {47, "UK"},
                                   {49, "2 Home Lane"},
                                   {50, "York"},
                                   {51, "NY"},
                                   {52, "YO1"},
                                   {53, "England"},
                                   {55, "3 Other St"},
                                   {56, "Hull"},
                                   {57, "EY"},
                                   {58, "HU1"},
                                   {59, "Britain"},
                                   {60, "ann-im"}});
    // Status 0x04 keeps this record out of the load.
    exfile::Record gone = ExRecord(K::Contacts, {{0, 502}, {2, 0x04}}, {{14, "Deleted"}});
    WriteEx(K::Contacts, {rec, gone});

    PmAddrInfo info;
    const CommAddrRecord* r = LoadOne(info, PM_FAMILY_EX);
    ASSERT_NE(r, nullptr);
    // Position 5 holds category 2, which WriteEx names "Personal".
    EXPECT_EQ(TextsOf(r), (Texts{
                              {"First Name", "Ann"},
                              {"Last Name", "Baker"},
                              {"Title", "Owner"},
                              {"Company", "Baker's Bread"},
                              {"Note", "Met at the fair"},
                              {"Primary Phone", "555-0001"},
                              {"Other Phone", "555-0002"},
                              {"Work Fax", "555-0003"},
                              {"Work Phone", "555-0004"},
                              {"Pager", "555-0006"},
                              {"Email", "ann@example.com"},
                              {"Custom 1", "c1"},
                              {"Custom 5", "c5"},
                              {"Custom 9", std::string(63, 'z')},
                              {"(Work) Street", "1 Mill Road"},
                              {"(Work) City", "Leeds"},
                              {"(Work) State", "WY"},
                              {"(Work) Postal", "LS1"},
                              {"(Work) Country", "UK"},
                              {"(Home) Street", "2 Home Lane"},
                              {"(Home) City", "York"},
                              {"(Home) State", "NY"},
                              {"(Home) Postal", "YO1"},
                              {"(Home) Country", "England"},
                              {"(Other) Street", "3 Other St"},
                              {"(Other) City", "Hull"},
                              {"(Other) State", "EY"},
                              {"(Other) Postal", "HU1"},
                              {"(Other) Country", "Britain"},
                              {"Category", "Personal"},
                          }));
    EXPECT_EQ(r->nPrivate, 1);
    EXPECT_EQ(r->nStatus, 0x02);
    EXPECT_EQ(r->nSourceType, 1);
}

TEST_F(ContactsTest, Ex2ContactFieldByField)
{
    // The 6.0 version selects the 6.x databases.
    MakeEnv(PM_FAMILY_EX2);
    using V = qvtools::Ex2Value;
    auto text = [](const char* s) { return V{std::string(s)}; };
    // Some columns change name on the way: NickName becomes Nick Name, English Name becomes
    // Display Name, Job Title becomes Title, and Chat1 and Chat2 become IM 1 and IM 2. Phone
    // columns are placed by the Phone Label after each, not by their names: "Work Fax" with label
    // 7 lands in Mobile Phone, "Work Mobile" with 4 in Email and "Home Phone" with 6 in Pager.
    // Custom 1 does not appear.
    qvtools::Ex2Row row = {
        {"Record ID", V{int64_t{7}}},     {"Status", V{int64_t{0x100}}},  {"Private", V{true}},
        {"Category", text("1")},           {"Note", text("A note")},       {"Prefix", text("Dr")},
        {"First Name", text("Carl")},      {"Middle Name", text("J")},     {"Last Name", text("Dunn")},
        {"Suffix", text("Jr")},            {"NickName", text("CJ")},       {"English Name", text("Carl Dunn")},
        {"Company", text("Dunn & Co")},    {"Job Title", text("Chief")},   {"Assistant Name", text("Amy")},
        {"Assistant Phone", text("555-9")}, {"Work Street", text("W St")}, {"Work City", text("W City")},
        {"Work State", text("WS")},        {"Work Zip", text("W1")},       {"Work Country", text("WC")},
        {"Home Street", text("H St")},     {"Home City", text("H City")},  {"Home State", text("HS")},
        {"Home Zip", text("H1")},          {"Home Country", text("HC")},   {"Other Street", text("O St")},
        {"Other City", text("O City")},    {"Other State", text("OS")},    {"Other Zip", text("O1")},
        {"Other Country", text("OC")},     {"Chat1", text("im-one")},      {"Chat2", text("im-two")},
        {"Custom 1", text("not shown")},   {"Work Phone", text("555-1")},  {"Phone Label1", V{int64_t{0}}},
        {"Work Fax", text("555-2")},       {"Phone Label2", V{int64_t{7}}}, {"Work Mobile", text("carl@x.org")},
        {"Phone Label3", V{int64_t{4}}},   {"Home Phone", text("555-4")},  {"Phone Label4", V{int64_t{6}}},
    };
    // Status 0x80 keeps this row out of the load.
    qvtools::Ex2Row gone = {{"Record ID", V{int64_t{8}}}, {"Status", V{int64_t{0x80}}}, {"Last Name", text("Gone")}};
    WriteEx2(qvtools::Ex2Kind::Addr, {row, gone});

    PmAddrInfo info;
    const CommAddrRecord* r = LoadOne(info, PM_FAMILY_EX2);
    ASSERT_NE(r, nullptr);
    // Category "1" becomes "Business", the name WriteEx2 gives ID 1.
    EXPECT_EQ(TextsOf(r), (Texts{
                              {"First Name", "Carl"},
                              {"Middle Name", "J"},
                              {"Last Name", "Dunn"},
                              {"Prefix", "Dr"},
                              {"Suffix", "Jr"},
                              {"Nick Name", "CJ"},
                              {"Display Name", "Carl Dunn"},
                              {"Note", "A note"},
                              {"Company", "Dunn & Co"},
                              {"Title", "Chief"},
                              {"Assistant Name", "Amy"},
                              {"Assistant Phone", "555-9"},
                              {"(Work) Street", "W St"},
                              {"(Work) City", "W City"},
                              {"(Work) State", "WS"},
                              {"(Work) Postal", "W1"},
                              {"(Work) Country", "WC"},
                              {"(Home) Street", "H St"},
                              {"(Home) City", "H City"},
                              {"(Home) State", "HS"},
                              {"(Home) Postal", "H1"},
                              {"(Home) Country", "HC"},
                              {"(Other) Street", "O St"},
                              {"(Other) City", "O City"},
                              {"(Other) State", "OS"},
                              {"(Other) Postal", "O1"},
                              {"(Other) Country", "OC"},
                              {"IM 1", "im-one"},
                              {"IM 2", "im-two"},
                              {"Work Phone", "555-1"},
                              {"Mobile Phone", "555-2"},
                              {"Email", "carl@x.org"},
                              {"Pager", "555-4"},
                              {"Category", "Business"},
                          }));
    EXPECT_EQ(r->nPrivate, 1);
    // Status 0x100 passes through unchanged.
    EXPECT_EQ(r->nStatus, 0x100);
    EXPECT_EQ(r->nSourceType, 1);
}

// Phones are placed in field order: a later phone of the same label replaces an earlier
// one, an empty later phone does not.
TEST(ContactPhones, LaterPhoneOfSameLabelWins)
{
    struct Case {
        const char* phone3;
        const char* expectedWork;
    };
    // Phones 1 and 3 share label 0 (Work Phone), and phone 2 has label 1 with empty text. In the
    // first case phone 3 replaces phone 1. In the second, an empty phone 3 leaves "555-0001". Any
    // phone left zeroed by calloc also carries label 0 and empty text, so it must not clear the
    // field either.
    for (const Case& c : {Case{"555-0003", "555-0003"}, Case{"", "555-0001"}}) {
        ItemBlock<PmAddrInfoItem> item;
        item->nFamily = PM_FAMILY_CLASSIC;
        PmAddrRecord& raw = item->Raw.Classic;
        raw.nPhone1ID = 0;
        raw.nPhone3ID = 0;
        raw.nPhone2ID = 1;
        std::strcpy(raw.szPhone1, "555-0001");
        std::strcpy(raw.szPhone3, c.phone3);
        RecordBlock<CommAddrRecord> rec;
        ASSERT_TRUE(PmAddrInfo::FillCommRecord(item.get(), rec.get()));
        EXPECT_STREQ(rec->szWorkPhone, c.expectedWork);
    }
}

TEST(ContactPhones, PlacePhoneByLabel)
{
    struct Case {
        int32_t label;
        size_t offset;  // of the field that receives the text; 0: none
    };
    // Labels 0 to 7 each name one field. Labels 8 and -1 name none, yet PlacePhone still returns
    // true and writes nothing.
    const Case cases[] = {
        {0, offsetof(CommAddrRecord, szWorkPhone)},    {1, offsetof(CommAddrRecord, szHomePhone)},
        {2, offsetof(CommAddrRecord, szWorkFax)},      {3, offsetof(CommAddrRecord, szOtherPhone)},
        {4, offsetof(CommAddrRecord, szEmail)},        {5, offsetof(CommAddrRecord, szPrimaryPhone)},
        {6, offsetof(CommAddrRecord, szPager)},        {7, offsetof(CommAddrRecord, szMobilePhone)},
        {8, 0},                                         {-1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordBlock<CommAddrRecord> rec, empty;
        // The text is 42 characters long. A phone field keeps 23 of them, while Email takes all
        // 42.
        EXPECT_TRUE(PmAddrInfo::PlacePhone("a phone number longer than any phone field", c.label, rec.get()));
        if (c.offset == 0) {
            // memcmp against a second zeroed record shows that no byte was written anywhere.
            EXPECT_EQ(std::memcmp(rec.get(), empty.get(), sizeof(CommAddrRecord)), 0);
        } else {
            const char* field = reinterpret_cast<const char*>(rec.get()) + c.offset;
            // Cut to the field: 23 characters for a phone, the whole text for Email.
            EXPECT_STREQ(field, c.label == 4 ? "a phone number longer than any phone field"
                                             : "a phone number longer t");
        }
    }
    RecordBlock<CommAddrRecord> rec;
    // An empty or null text, or a null record, returns false.
    EXPECT_FALSE(PmAddrInfo::PlacePhone("", 0, rec.get()));
    EXPECT_FALSE(PmAddrInfo::PlacePhone(nullptr, 0, rec.get()));
    EXPECT_FALSE(PmAddrInfo::PlacePhone("555", 0, nullptr));
}

// A raw text that fills its field to the last byte (no terminator) is read no further
// than its field, even where the common field is larger.
TEST(ContactTexts, UnterminatedRawTextStaysInsideItsField)
{
    ItemBlock<PmAddrInfoItem> item;
    // Every raw byte becomes 'x', so no raw text has a terminator; nFamily lies outside Raw and is
    // set afterwards.
    std::memset(static_cast<void*>(&item->Raw), 'x', sizeof item->Raw);
    item->nFamily = PM_FAMILY_CLASSIC;
    // The category name fills its own field with 'k' and no terminator. The 16 'k' checked below
    // must carry none of the 'x' bytes that follow it.
    std::memset(item->Raw.Classic.szCategoryName, 'k', sizeof item->Raw.Classic.szCategoryName);
    RecordBlock<CommAddrRecord> rec;
    ASSERT_TRUE(PmAddrInfo::FillCommRecord(item.get(), rec.get()));
    EXPECT_EQ(std::string(rec->szCategory), std::string(16, 'k'));
    // First name comes out as 31 characters and the note as 2048, each stopping at a field limit
    // even though no raw terminator was found.
    EXPECT_EQ(std::string(rec->szFirstName), std::string(31, 'x'));
    EXPECT_EQ(std::string(rec->szNote), std::string(2048, 'x'));
}

}  // namespace
}  // namespace fronttest
