// The 6.x contacts store: loading, and writing one edited record back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Ex2Fixture.h"
#include "PalmAddrEx2.h"
#include "PalmEnv.h"
#include "SampleEnv.h"

using qvtools::Ex2Kind;
using qvtools::Ex2Row;
using x6test::Db;

namespace {

class AddrStoreTest : public x6test::Ex2Test {
protected:
    // MakeSample stores the made file's path in the fixture as well as returning it, so a test can
    // load through the returned string and then open the same file with Db(path).
    std::string MakeSample() { return path = Make(Ex2Kind::Addr, qvtools::SampleEx2Spec(Ex2Kind::Addr)); }
    // Find walks the data manager's records with GetFirst/GetNext and returns the first one whose
    // nRecordID matches, or nullptr when none does.
    PmAddrEx2Record* Find(int id) {
        for (auto* r = util.GetDataMgr()->GetFirst(); r; r = util.GetDataMgr()->GetNext())
            if (r->nRecordID == id) return r;
        return nullptr;
    }
    // A copy of the loaded record, as the update engine edits it.
    PmAddrEx2Record Loaded(int id) {
        PmAddrEx2Record r;
        // The copy starts zeroed, so a failed Find (already reported by EXPECT_NE) hands back a
        // record with empty texts and zero numbers rather than stack garbage.
        std::memset(&r, 0, sizeof r);
        PmAddrEx2Record* found = Find(id);
        EXPECT_NE(found, nullptr);
        if (found) PmAddrEx2DataMgr::CopyRecord(found, &r);
        return r;
    }
    std::string path;
    PmAddrEx2Util util;
};

// Two text fields are equal when their texts are, up to the end of the field: what lies
// behind a text's end is no part of it.
TEST(AddrEx2RecordTest, TextFieldsCompareAsTexts) {
    // Column 6 is checked by name first, so that a reordered schema fails here instead of quietly
    // testing some other field.
    const PmEx2Schema& schema = Ex2SchemaOf<PmAddrEx2Record>();
    const int prefix = 6;  // "Prefix", a field of 32 bytes
    ASSERT_STREQ(PmEx2::ColumnName(schema, prefix), "Prefix");
    const std::string full(32, 'p');
    const struct {
        std::string a, b;  // the field's bytes, NULs included
        bool equal;
    } cases[] = {
        {"", "", true},
        {"Dr", "", false},
        {"", "Dr", false},
        {"Dr", "Dr", true},
        {"Dr", "Dx", false},  // the same first byte
        {std::string("Dr\0a", 4), std::string("Dr\0b", 4), true},
        {full, full, true},  // no end within the field
        {full, full.substr(0, 31) + "q", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        // Value-initialising both records leaves every byte past the copied text as zero; that is
        // what ends "" and "Dr". The 32-byte case fills the field with no NUL at all, so the
        // comparison has to stop at the field size.
        PmAddrEx2Record a{}, b{};
        std::memcpy(a.szPrefix, c.a.data(), c.a.size());
        std::memcpy(b.szPrefix, c.b.data(), c.b.size());
        EXPECT_EQ(PmEx2::ColumnEqual(schema, prefix, &a, &b), c.equal);
        EXPECT_EQ(AddrEx2::RecordsEqual(&a, &b), c.equal);
        // count starts at -1 so that a GetChangedColumns that never writes it fails the check.
        // ColumnEqual, RecordsEqual and GetChangedColumns must all agree. A difference in Prefix
        // alone yields exactly one changed id, 6.
        int ids[AddrEx2::kColumnCount], count = -1;
        ASSERT_TRUE(AddrEx2::GetChangedColumns(&a, &b, ids, &count));
        EXPECT_EQ(count, c.equal ? 0 : 1);
        if (count == 1) {
            EXPECT_EQ(ids[0], prefix);
        }
    }
}

// The sample holds three records. Ann's first phone slot and her business phone carry the same
// number, so the loader fills the named field as well as the slot.
TEST_F(AddrStoreTest, LoadsTheSample) {
    ASSERT_TRUE(util.Load(MakeSample().c_str()));
    EXPECT_EQ(util.GetDataMgr()->GetCount(), 3);
    PmAddrEx2Record* ann = Find(1);
    ASSERT_NE(ann, nullptr);
    EXPECT_STREQ(ann->szFirstName, "Ann");
    EXPECT_STREQ(ann->szCompany, "Baker's Bread");
    EXPECT_EQ(ann->nCategory, 1);
    EXPECT_STREQ(ann->szCategory, "Business");
    EXPECT_STREQ(ann->szPhone[0], "555-0101");
    EXPECT_STREQ(ann->szBusinessPhone, "555-0101");
    EXPECT_STREQ(ann->szEmail, "ann@example.com");
    EXPECT_STREQ(Find(2)->szHomeCity, "Z\xFCrich") << "texts arrive in the ANSI code page";
    EXPECT_STREQ(Find(3)->szCategory, "") << "no category with ID 0";
    EXPECT_EQ(LogCount("Loading Palm Desktop Contacts:" + path), 1);
    EXPECT_EQ(LogCount("Palm Desktop Contacts records information is loaded successfully."), 1);
    EXPECT_NE(Log().find("PalmAddrEx2.cpp"), std::string::npos);
}

TEST_F(AddrStoreTest, LoadFailures) {
    // An empty path and a missing file both fail. Only the missing file is logged as a failed
    // open, which is why the count reads 1 here and 2 after the junk file.
    EXPECT_FALSE(util.Load(""));
    EXPECT_FALSE(util.Load(dir.file("missing.mdb").c_str()));
    EXPECT_EQ(LogCount("Open Palm Desktop Contacts database failed: "), 1);
    // A file that is not a database, and one without table "Main", are failed loads,
    // not empty stores.
    qvtest::WriteText(dir.file("junk.mdb"), std::string(4096, 'J'));
    EXPECT_FALSE(util.Load(dir.file("junk.mdb").c_str()));
    EXPECT_EQ(LogCount("Open Palm Desktop Contacts database failed: "), 2);
    Db(dir.file("empty.mdb")).Exec("CREATE TABLE Category (ID INTEGER)");
    EXPECT_FALSE(util.Load(dir.file("empty.mdb").c_str()));
    // A database that opens but has no Main table fails too, and leaves the manager with no
    // records.
    EXPECT_EQ(util.GetDataMgr()->GetCount(), 0);
}

// Each odd value is read as far as it goes. "12abc" keeps its leading digits, 12; "abc" gives 0;
// Private 7 becomes 1; the 100-character name is cut to 63 characters. Label 3 appears twice, so
// the later slot's "two" fills szOtherPhone. Label 9 fills no named field, so the mobile phone
// stays empty.
TEST_F(AddrStoreTest, OddValuesLoadAsFarAsTheyGo) {
    qvtools::Ex2DatabaseSpec spec;
    spec.rows = {Ex2Row{{"Record ID", int64_t{9}},
                        {"Status", std::string("12abc")},      // text in an integer column
                        {"Placement", std::string("abc")},
                        {"Private", int64_t{7}},
                        {"First Name", std::string(100, 'F')},  // longer than its field
                        {"Phone Label1", int64_t{3}}, {"Work Phone", std::string("one")},
                        {"Phone Label2", int64_t{3}}, {"Work Fax", std::string("two")},
                        {"Phone Label3", int64_t{9}}, {"Work Mobile", std::string("nine")}}};
    ASSERT_TRUE(util.Load(Make(Ex2Kind::Addr, spec).c_str()));
    PmAddrEx2Record* r = Find(9);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nStatus, 12);
    EXPECT_EQ(r->nPlacement, 0);
    EXPECT_EQ(r->bPrivate, 1);
    EXPECT_EQ(std::string(r->szFirstName), std::string(63, 'F'));
    EXPECT_STREQ(r->szLastName, "") << "NULL column";
    EXPECT_STREQ(r->szOtherPhone, "two") << "the later slot of a label stands";
    EXPECT_STREQ(r->szMobilePhone, "");
}

// All edits accumulate on one copy, yet each case expects an UPDATE naming only its own column. So
// UpdateRecord must compare against the stored state as it stood after the previous write. Status
// becomes 0|2 = 2. Chat2, NULL in the file, is set to "" and counts as unchanged; Chat1's quote is
// doubled in the SQL.
TEST_F(AddrStoreTest, EditedColumnIsWrittenAlone) {
    ASSERT_TRUE(util.Load(MakeSample().c_str()));
    std::string before = Db(path).Rows("Main");
    struct Case {
        void (*edit)(PmAddrEx2Record&);
        const char* update;
    };
    const Case cases[] = {
        {[](PmAddrEx2Record& r) { std::strcpy(r.szAssistantName, "Joe"); }, "UPDATE Main SET [Assistant Name]='Joe' WHERE [Record ID] = 1"},
        {[](PmAddrEx2Record& r) { r.nStatus |= 2; }, "UPDATE Main SET [Status]=2 WHERE [Record ID] = 1"},
        {[](PmAddrEx2Record& r) { r.nPhoneLabel[2] = 6; }, "UPDATE Main SET [Phone Label3]=6 WHERE [Record ID] = 1"},
        {[](PmAddrEx2Record& r) { std::strcpy(r.szChat2, ""); std::strcpy(r.szChat1, "it's me"); },
         "UPDATE Main SET [Chat1]='it''s me' WHERE [Record ID] = 1"},
    };
    PmAddrEx2Record r = Loaded(1);
    for (const Case& c : cases) {
        c.edit(r);
        // The log is cleared per case, so each LineCount sees only that case's statement.
        ClearLog();
        ASSERT_TRUE(util.UpdateRecord(&r)) << c.update;
        EXPECT_EQ(LineCount(std::string("Execute SQL Query: ") + c.update), 1) << Log();
    }
    Db db(path);
    EXPECT_EQ(db.Text("SELECT [Assistant Name] FROM Main WHERE [Record ID] = 1"), "Joe");
    EXPECT_EQ(db.Text("SELECT Chat1 FROM Main WHERE [Record ID] = 1"), "it's me");
    EXPECT_EQ(db.Text("SELECT Chat2 FROM Main WHERE [Record ID] = 1"), "<NULL>") << "unchanged column left alone";
    EXPECT_EQ(db.Int("SELECT Status FROM Main WHERE [Record ID] = 1"), 2);
    // The other rows come back byte for byte.
    std::string after = db.Rows("Main");
    // Everything up to the first newline is cut from both dumps; the rest must match exactly.
    EXPECT_EQ(after.substr(after.find('\n')), before.substr(before.find('\n')));
}

TEST_F(AddrStoreTest, UnchangedRecordWritesNothing) {
    ASSERT_TRUE(util.Load(MakeSample().c_str()));
    // The file's bytes are taken right after the load, before either update, as the baseline.
    auto bytes = qvtest::ReadBytes(path);
    PmAddrEx2Record r = Loaded(2);
    r.nPlacement = 99;  // not compared
    r.nAvatar = 5;
    EXPECT_TRUE(util.UpdateRecord(&r));
    r = Loaded(2);
    // A fresh copy is loaded, so this second update differs from the stored record only in the
    // address label.
    r.nAddrLabel[1] = 4;  // compared but never written
    EXPECT_TRUE(util.UpdateRecord(&r));
    EXPECT_EQ(LogCount("UPDATE"), 0);
    delete dmMain;  // closes the file
    dmMain = new TdmMain;
    EXPECT_EQ(qvtest::ReadBytes(path), bytes);
}

// A changed name updates the stored row: no second row, no row left behind.
TEST_F(AddrStoreTest, ChangedKeyColumnsUpdateTheStoredRow) {
    // Both name fields change at once, and the apostrophe in O'Baker has to survive quoting. The
    // row count staying 3 shows the row was updated, not re-added.
    ASSERT_TRUE(util.Load(MakeSample().c_str()));
    PmAddrEx2Record r = Loaded(1);
    std::strcpy(r.szFirstName, "Anna");
    std::strcpy(r.szLastName, "O'Baker");
    ASSERT_TRUE(util.UpdateRecord(&r));
    Db db(path);
    EXPECT_EQ(db.Int("SELECT count(*) FROM Main"), 3);
    EXPECT_EQ(db.Text("SELECT [First Name] || ' ' || [Last Name] FROM Main WHERE [Record ID] = 1"), "Anna O'Baker");
}

TEST_F(AddrStoreTest, RecordWithoutARowIsInserted) {
    ASSERT_TRUE(util.Load(MakeSample().c_str()));
    PmAddrEx2Record r = Loaded(3);
    // No row carries ID 50, so UpdateRecord has to insert one built from Eve's copied fields.
    r.nRecordID = 50;
    std::strcpy(r.szNote, "");
    ASSERT_TRUE(util.UpdateRecord(&r));
    Db db(path);
    EXPECT_EQ(db.Text("SELECT [First Name] FROM Main WHERE [Record ID] = 50"), "Eve");
    EXPECT_EQ(db.Text("SELECT Note FROM Main WHERE [Record ID] = 50"), "") << "empty text, not NULL";
    // Each of the four binary columns is written as the literal 0x00000000: four zero bytes, eight
    // hex digits each, 32 zeros in all.
    EXPECT_EQ(db.Text("SELECT hex(Photo) || hex(VoiceTag) || hex(Ringtone) || hex(Blob) FROM Main WHERE [Record ID] = 50"),
              std::string(32, '0'));
    EXPECT_EQ(db.Text("SELECT Pager FROM Main WHERE [Record ID] = 50"), "<NULL>") << "no field, not written";
    EXPECT_EQ(LogCount(", [Photo], [VoiceTag], [Ringtone], [Blob]) VALUES (50, "), 1);
    EXPECT_EQ(LogCount(", 0x00000000, 0x00000000, 0x00000000, 0x00000000)"), 1);
}

TEST_F(AddrStoreTest, FailedWritesReportFalseAndChangeNothing) {
    ASSERT_TRUE(util.Load(MakeSample().c_str()));
    EXPECT_FALSE(util.UpdateRecord(nullptr));
    {
        // The table lost a column that the edit needs.
        Db db(path);
        // The column is dropped before `before` is read, so the later comparisons measure only
        // what the failed updates did.
        ASSERT_TRUE(db.Exec("ALTER TABLE Main DROP COLUMN Website"));
    }
    std::string before = Db(path).Rows("Main");
    PmAddrEx2Record r = Loaded(1);
    std::strcpy(r.szWebsite, "example.com");
    EXPECT_FALSE(util.UpdateRecord(&r));
    EXPECT_EQ(Db(path).Rows("Main"), before);
    EXPECT_GE(LogCount("Database Query Error, Query String="), 1);
    // A row that the database refuses to take.
    Db(path).Exec("CREATE TRIGGER no BEFORE UPDATE ON Main BEGIN SELECT RAISE(IGNORE); END");
    // The record is reloaded because the Website edit never reached the store.
    r = Loaded(1);
    std::strcpy(r.szCompany, "Ignored");
    EXPECT_FALSE(util.UpdateRecord(&r)) << "an UPDATE that changed no row did not reach the file";
    EXPECT_EQ(Db(path).Rows("Main"), before);
}

// There are 95 columns, with ids 0 to 94. Id 95 has an empty name and cannot be turned into a
// variant.
TEST_F(AddrStoreTest, ColumnListAndConversions) {
    EXPECT_STREQ(AddrEx2::GetColumnName(0), "Record ID");
    EXPECT_STREQ(AddrEx2::GetColumnName(68), "Custom 5");
    EXPECT_STREQ(AddrEx2::GetColumnName(94), "Ringtone Sync counter");
    EXPECT_STREQ(AddrEx2::GetColumnName(95), "");
    int ids[95], count = 0;
    ASSERT_TRUE(AddrEx2::GetAllColumns(ids, &count));
    EXPECT_EQ(count, 95);
    EXPECT_EQ(ids[94], 94);
    EXPECT_FALSE(AddrEx2::GetAllColumns(nullptr, &count));
    PmAddrEx2Record r{};
    r.nCategory = 12;
    VARIANT v;
    // Column 4 (nCategory = 12) comes out as a BSTR reading "12". The empty text in column 9 comes
    // out as a BSTR with a null pointer.
    ASSERT_TRUE(AddrEx2::FieldToVariant(&r, 4, &v));
    EXPECT_EQ(v.vt, VT_BSTR);
    char text[8];
    GetVariantText(&v, text, sizeof text);
    EXPECT_STREQ(text, "12");
    VariantClear(&v);
    ASSERT_TRUE(AddrEx2::FieldToVariant(&r, 9, &v));
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(v.bstrVal, nullptr) << "an empty field is a text without a string";
    EXPECT_FALSE(AddrEx2::FieldToVariant(&r, 95, &v));
    VARIANT flag;
    SetVariantInt(1, &flag);
    // Column 3 is the bPrivate flag. An integer variant is rejected there, and the field stays 0.
    EXPECT_FALSE(AddrEx2::VariantToField(&flag, 3, &r)) << "a flag takes only a yes/no value";
    EXPECT_EQ(r.bPrivate, 0);
}

TEST_F(AddrStoreTest, LoadByUserFindsTheUsersDatabase) {
    std::filesystem::create_directories(dir.file("sample/registry"));
    // KORVANE_REGISTRY points at a registry folder made inside the test directory; the sample
    // environment is built from it.
    qvtest::ScopedEnv registry("KORVANE_REGISTRY", dir.file("sample/registry").c_str());
    qvtools::SampleEnvOptions options;
    options.version[0] = 6;
    qvtools::SampleEnv env;
    std::string error;
    ASSERT_TRUE(qvtools::SampleEnv::Create(dir.file("sample"), options, &env, &error)) << error;
    ASSERT_TRUE(LoadPalmDlls(15));
    ASSERT_TRUE(qvtools::CreateEx2UserDatabases(env.userDataFolders[0], &error)) << error;
    EXPECT_TRUE(util.LoadByUser(options.users[0].id));
    EXPECT_EQ(util.GetDataMgr()->GetCount(), 3);
    // The first user's database is found in that user's data folder, under address/Address.mdb.
    EXPECT_EQ(LogCount("Get user file successfully, try loading file:" + env.userDataFolders[0] + "address/Address.mdb"), 1);
    // An ID that no sample user has gives no path, and the load fails with its own log line.
    EXPECT_FALSE(util.LoadByUser(987654));
    EXPECT_EQ(LogCount("Failed to get user database path by user ID."), 1);
    // The user-data DLL is loaded again while KORVANE_REGISTRY names the folder "none" instead of
    // the sample registry.
    qvtest::ScopedEnv none("KORVANE_REGISTRY", dir.file("none").c_str());
    LoadUserDataDll();
}

}  // namespace
