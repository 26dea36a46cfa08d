// The four classic stores on whole files: round trips, what must survive a save,
// refused input and failed saves.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "CategoryChecks.h"
#include "ClassicFixture.h"
#include "PalmAddr.h"
#include "PalmDate.h"
#include "PalmEnv.h"
#include "PalmMemo.h"
#include "PalmTodo.h"
#include "SampleEnv.h"

namespace classictest {
namespace {

using qvtools::ClassicKind;
using qvtools::ClassicStore;
namespace fs = std::filesystem;

// One store of any kind behind one face, so that a table of cases covers all four.
struct AnyStore {
    // The destructor is virtual because MakeStore hands out each StoreOf through a std::unique_ptr
    // to this base, and deleting through the base must run the derived destructor.
    virtual ~AnyStore() = default;
    virtual bool Load(const char* path) = 0;
    virtual bool Save() = 0;
    virtual bool SaveAs(const char* path) = 0;
    virtual int Listed() = 0;  // records the walk shows
    virtual int Held() = 0;    // records a save writes
    // Gives the prefix of the level-0 line that this kind's Load writes on failure;
    // WrongVersionTags appends the file path to it and looks for the whole line.
    virtual const char* LoadFailLine() = 0;
    virtual const PmCategoryMgr* Categories() = 0;
};

// Adapts one of the four util classes to AnyStore by forwarding each call to a default-constructed
// util member, so a single test body can run over every kind.
template <typename Util>
struct StoreOf : AnyStore {
    // The fail line comes from a string literal in MakeStore, which lives for the whole program,
    // so keeping only the pointer is enough.
    StoreOf(const char* failLine) : fail(failLine) {}
    bool Load(const char* path) override { return util.Load(path); }
    bool Save() override { return util.Save(); }
    bool SaveAs(const char* path) override { return util.SaveAs(path); }
    // Counts the records by walking GetFirst and then GetNext until null, and also checks that the
    // walk agrees with GetCount, so a store whose count and walk disagree fails even when the
    // number matches the expected one.
    int Listed() override {
        int n = 0;
        // GetNext takes no argument, so the walk's position is kept inside the data manager; the
        // walk must start with GetFirst.
        for (auto* r = util.GetDataMgr()->GetFirst(); r; r = util.GetDataMgr()->GetNext()) ++n;
        EXPECT_EQ(n, util.GetDataMgr()->GetCount());
        return n;
    }
    // HeldCount also counts records the walk hides; in the sample calendar it gives 8 where the
    // walk gives 7.
    int Held() override { return util.GetDataMgr()->HeldCount(); }
    const char* LoadFailLine() override { return fail; }
    const PmCategoryMgr* Categories() override { return util.GetCategoryMgr(); }
    Util util;
    const char* fail;
};

// Each case pairs a util class with the exact text its Load logs on failure; these prefixes differ
// from kind to kind, so they cannot be shared.
std::unique_ptr<AnyStore> MakeStore(ClassicKind kind) {
    switch (kind) {
    case ClassicKind::Addr: return std::make_unique<StoreOf<PmAddrUtil>>("Can not load Palm Desktop Contacts: ");
    case ClassicKind::Date: return std::make_unique<StoreOf<PmDateUtil>>("Failed to load Palm Desktop datebook: ");
    case ClassicKind::Memo: return std::make_unique<StoreOf<PmMemoUtil>>("Load Palm Desktop memopad failed: ");
    case ClassicKind::Todo: return std::make_unique<StoreOf<PmTodoUtil>>("Load Palm Desktop todo list failed: ");
    }
    // Reached only for a value outside the four listed kinds.
    return nullptr;
}

// The order in which every per-kind loop runs: contacts, calendar, memos, then tasks.
const ClassicKind kKinds[] = {ClassicKind::Addr, ClassicKind::Date, ClassicKind::Memo, ClassicKind::Todo};

// The store's file name serves both as the label in failure messages and as the file name that
// WriteSample uses.
std::string KindName(ClassicKind kind) { return qvtools::ClassicStoreFile(kind); }

class StoreTest : public ClassicTest {
protected:
    // A sample store written at name, naming its own path inside.
    std::string WriteSample(ClassicKind kind, const std::string& name) {
        // The path is also given to the sample as its stored name, because a save writes the
        // loaded file's path as that name; with any other name, a byte-for-byte round trip could
        // not hold.
        std::string path = Path(name);
        // Keeps the written store under its path so a test can later derive expected bytes from
        // it; writing the same path again replaces the entry.
        stores[path] = qvtools::SampleClassicStore(kind, path);
        EXPECT_TRUE(qvtools::WriteClassicStore(path, stores[path]));
        return path;
    }
    std::map<std::string, ClassicStore> stores;
};

// Loads and saves each unchanged sample, then expects the same bytes and nothing new in the
// temporary folder apart from the log and the .dat stores.
TEST_F(StoreTest, UnchangedStoresComeBackByteForByte) {
    for (ClassicKind kind : kKinds) {
        std::string path = WriteSample(kind, KindName(kind));
        // The bytes are read before Load, so the comparison covers everything Load and Save do.
        Bytes before = qvtest::ReadBytes(path);
        auto store = MakeStore(kind);
        ASSERT_TRUE(store->Load(path.c_str())) << KindName(kind);
        ASSERT_TRUE(store->Save()) << KindName(kind);
        EXPECT_EQ(qvtest::ReadBytes(path), before) << KindName(kind);
        // Nothing but the store is left in the folder.
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            EXPECT_TRUE(entry.path().filename() == "appdebug.log" || entry.path().extension() == ".dat")
                << entry.path();
    }
}

TEST_F(StoreTest, HiddenRecordsStayInTheFile) {
    // Sample stores hold one deleted contact, memo and task and one calendar entry
    // without times; the walk hides what the lists would not show, the save keeps it.
    const struct { ClassicKind kind; int listed; int held; } cases[] = {
        {ClassicKind::Addr, 3, 3},  // the contacts store lists deleted contacts; its front class skips them
        {ClassicKind::Date, 7, 8},
        {ClassicKind::Memo, 2, 3},
        {ClassicKind::Todo, 2, 3},
    };
    // Each case writes a fresh sample, so the counts never depend on an earlier case.
    for (const auto& c : cases) {
        std::string path = WriteSample(c.kind, KindName(c.kind));
        auto store = MakeStore(c.kind);
        ASSERT_TRUE(store->Load(path.c_str()));
        // Listed also checks that the walk and GetCount agree.
        EXPECT_EQ(store->Listed(), c.listed) << KindName(c.kind);
        EXPECT_EQ(store->Held(), c.held) << KindName(c.kind);
    }
}

TEST_F(StoreTest, NormalisedOnSave) {
    // A file written elsewhere: another stored name, extras other than 1, integers with
    // tag 3 where 1 is written, a category file name of its own. The save goes to the
    // loaded file, writes its path as the name and the normalised fields.
    std::string elsewhere = Path("elsewhere.dat");
    // This file exists so the test can show that a save never writes to the stored name, only to
    // the path that was loaded.
    qvtest::WriteText(elsewhere, "not to be touched");
    ClassicStore s = qvtools::SampleClassicStore(ClassicKind::Todo, elsewhere);
    s.categories[0].fileName = "OLDNAME";
    s.records[0][0].tag = 3;  // record ID with the date tag
    s.records[0][3].extra = 0x1234;
    std::string path = WriteStore("todo.dat", s);

    PmTodoUtil util;
    ASSERT_TRUE(util.Load(path.c_str()));
    // Right after Load, the stored name is reported as read, not yet replaced by the path.
    EXPECT_STREQ(util.GetStoredName(), elsewhere.c_str());
    ASSERT_TRUE(util.Save());
    EXPECT_EQ(qvtest::ReadText(elsewhere), "not to be touched");

    // The expected file is the plain sample named by path, so the old category file name, the tag
    // 3 and the extra 0x1234 must all be written back in their normal form.
    ClassicStore expected = qvtools::SampleClassicStore(ClassicKind::Todo, path);
    EXPECT_EQ(qvtest::ReadBytes(path), qvtools::ClassicStoreBytes(expected));
}

TEST_F(StoreTest, SaveAsWritesItsPathAndAnEmptyStoreWritesNoRecords) {
    ClassicStore empty = qvtools::EmptyClassicStore(ClassicKind::Memo);
    // This stored name matches neither the loaded path nor the SaveAs target, so the saved name
    // has to come from the SaveAs path.
    empty.dbName = "C:\\Palm\\old\\memopad\\memopad.dat";
    std::string path = WriteStore("memopad.dat", empty);
    std::string copy = Path("copy.dat");
    qvtest::WriteText(copy, std::string(5000, 'z'));  // longer than what is saved into it
    PmMemoUtil util;
    ASSERT_TRUE(util.Load(path.c_str()));
    // A store with no records still loads, with a count of 0.
    EXPECT_EQ(util.GetDataMgr()->GetCount(), 0);
    ASSERT_TRUE(util.SaveAs(copy.c_str()));
    // The expected bytes carry the SaveAs path as the stored name.
    empty.dbName = copy;
    // The replaced file ends where its new content ends.
    EXPECT_EQ(qvtest::ReadBytes(copy), qvtools::ClassicStoreBytes(empty));
    // SaveAs needs an existing file; a store never loaded has nowhere to save.
    EXPECT_FALSE(util.SaveAs(Path("missing.dat").c_str()));
    // A refused SaveAs must not leave a file behind.
    EXPECT_FALSE(fs::exists(Path("missing.dat")));
    PmMemoUtil fresh;
    // A util that never loaded has no path, so Save returns false.
    EXPECT_FALSE(fresh.Save());
}

// Fields longer than their record buffers are cut short in memory but go back to the file whole
// while they stay unchanged; a changed field goes back as it now stands.
TEST_F(StoreTest, LongTextsSurviveUnlessChanged) {
    ClassicStore s = qvtools::EmptyClassicStore(ClassicKind::Addr);
    qvtools::ClassicAddr a;
    a.id = 1;
    a.lastName = std::string(40, 'L');
    a.firstName = std::string(35, 'F');
    a.note = std::string(3000, 'n');
    a.city = std::string("Zero") + '\0' + "Byte";
    // The file holds the full texts; the record fields see only cut copies.
    s.records.push_back(qvtools::ClassicRecordOf(a));
    std::string path = Path("address.dat");
    s.dbName = path;
    WriteStore("address.dat", s);
    Bytes original = qvtest::ReadBytes(path);

    PmAddrUtil util;
    ASSERT_TRUE(util.Load(path.c_str()));
    PmAddrRecord* rec = util.GetDataMgr()->GetFirst();
    ASSERT_NE(rec, nullptr);
    // The 40-character last name shows as 31 characters in memory.
    EXPECT_EQ(std::string(rec->szLastName), std::string(31, 'L'));
    // The 3000-character note shows as 2047 characters.
    EXPECT_EQ(std::string(rec->szNote), std::string(2047, 'n'));
    // The text is read as a C string, so it stops at the zero byte and "Byte" is out of sight.
    EXPECT_STREQ(rec->szCity, "Zero");
    ASSERT_TRUE(util.Save());
    // The first save changes nothing, so the file must equal the original bytes, full-length texts
    // included.
    EXPECT_EQ(qvtest::ReadBytes(path), original);

    // Another field changed: the long texts still go back whole.
    std::strcpy(rec->szTitle, "Boss");
    // This field changed: it goes back as it now stands.
    std::strcpy(rec->szFirstName, "Anna");
    // The expected record below keeps the long last name, note and zero-byte city from a, so only
    // the two changed fields may differ.
    ASSERT_TRUE(util.Save());
    a.title = "Boss";
    a.firstName = "Anna";
    // A copy of s keeps the header exactly as it was written, the path as stored name included.
    ClassicStore expected = s;
    expected.records[0] = qvtools::ClassicRecordOf(a);
    EXPECT_EQ(qvtest::ReadBytes(path), qvtools::ClassicStoreBytes(expected));
}

TEST_F(StoreTest, UnusualFieldsComeBackAsRead) {
    // A rule kind this system has no class for, with exception dates; a memo as long
    // as a string can be; a text holding a zero byte.
    ClassicStore date = qvtools::EmptyClassicStore(ClassicKind::Date);
    date.dbName = Path("datebook.dat");
    qvtools::ClassicDate d;
    d.id = 7;
    d.start = 1000;
    d.end = 2000;
    // Repeat kind 9 is not one of the kinds 0 to 6 that the sample calendar uses; its class name
    // is written out in full.
    d.repeat.kind = 9;
    d.repeat.interval = 3;
    d.repeat.className = "CFutureRule";
    // The exception dates are given out of order and must come back in the same order.
    d.repeat.exceptions = {5, 4, 3};
    d.note = std::string("a") + '\0' + "b";
    date.records.push_back(qvtools::ClassicRecordOf(d));
    // The second record gives the rule class in the short form instead of by name; the tag is
    // taken as it stands.
    d.repeat.classTag = 0x8002;  // the short form
    d.repeat.className.clear();
    date.records.push_back(qvtools::ClassicRecordOf(d));
    ClassicStore memo = qvtools::EmptyClassicStore(ClassicKind::Memo);
    memo.dbName = Path("memopad.dat");
    qvtools::ClassicMemo m;
    // Every memo byte must survive the load and the save.
    m.memo = std::string(65535, 'M');
    memo.records.push_back(qvtools::ClassicRecordOf(m));
    // Both stores take the same path: write, load, save, then compare with the bytes of the store
    // as built.
    for (const ClassicStore* s : {&date, &memo}) {
        // The file name comes from dbName, so the stored name and the file's real path agree.
        std::string path = WriteStore(fs::path(s->dbName).filename().string(), *s);
        auto store = MakeStore(s->kind);
        ASSERT_TRUE(store->Load(path.c_str())) << path;
        ASSERT_TRUE(store->Save());
        EXPECT_EQ(qvtest::ReadBytes(path), qvtools::ClassicStoreBytes(*s)) << path;
    }
}

// Six label lines are read, only four are kept in memory and one log line says so, yet the save
// writes all six back.
TEST_F(StoreTest, CustomLabelsComeBackWhole) {
    ClassicStore s = qvtools::SampleClassicStore(ClassicKind::Addr, Path("address.dat"));
    s.tableText = "One\nTwo\nThree\nFour\nFive\nSix";
    std::string path = WriteStore("address.dat", s);
    PmAddrUtil util;
    ASSERT_TRUE(util.Load(path.c_str()));
    EXPECT_STREQ(util.GetTableText(), "One\nTwo\nThree\nFour\n");
    EXPECT_EQ(LogCount("the max custom label is 4. Break now."), 1u);
    ASSERT_TRUE(util.Save());
    // The expected bytes come from s itself, so the six-line table text must survive.
    EXPECT_EQ(qvtest::ReadBytes(path), qvtools::ClassicStoreBytes(s));
}

// Changes made through a record's fields are saved and read back, while the parts left alone, such
// as the exception dates, stay as they were.
TEST_F(StoreTest, ChangedRecordsAreSavedAndReloaded) {
    std::string path = WriteSample(ClassicKind::Date, "datebook.dat");
    {
        // The inner scope destroys this util before the second one loads the same file.
        PmDateUtil util;
        ASSERT_TRUE(util.Load(path.c_str()));
        PmDateRecord* rec = util.GetDataMgr()->GetFirst();
        ASSERT_NE(rec, nullptr);
        rec = util.GetDataMgr()->GetNext();  // daily rule with exception dates
        std::strcpy(rec->szDescription, "Moved");
        // Afterward the status must read exactly 0x02, so in the sample this record has no other
        // status bit set.
        rec->nStatus |= 0x02;
        rec->repeat.nInterval = 9;
        ASSERT_TRUE(util.Save());
    }
    PmDateUtil again;
    ASSERT_TRUE(again.Load(path.c_str()));
    PmDateRecord* rec = again.GetDataMgr()->GetFirst();
    rec = again.GetDataMgr()->GetNext();
    EXPECT_STREQ(rec->szDescription, "Moved");
    EXPECT_EQ(rec->nStatus, 0x02);
    // The repeat kind is not changed, so it still reads 1 after the save.
    EXPECT_EQ(rec->repeat.nRepeatKind, 1);
    EXPECT_EQ(rec->repeat.nInterval, 9);
    // Its exception dates are still there, in order.
    ClassicStore expected = stores[path];
    // In a calendar row, field 5 holds the description, field 1 the status and field 14 the
    // repeat.
    expected.records[1][5] = qvtools::ClassicField::T("Moved");
    expected.records[1][1] = qvtools::ClassicField::I(0x02);
    expected.records[1][14].repeat.interval = 9;
    EXPECT_EQ(qvtest::ReadBytes(path), qvtools::ClassicStoreBytes(expected));
}

// Reads the samples of three kinds and checks that the file fields land in the record members and
// that the categories resolve to names.
TEST_F(StoreTest, RecordFieldsReadIntoTheirPlaces) {
    std::string path = WriteSample(ClassicKind::Addr, "address.dat");
    PmAddrUtil util;
    ASSERT_TRUE(util.Load(path.c_str()));
    PmAddrRecord* a = util.GetDataMgr()->GetFirst();
    EXPECT_EQ(a->nRecordID, 101);
    EXPECT_STREQ(a->szLastName, "Lindqvist");
    EXPECT_STREQ(a->szPhone1, "+46 8 555 0101");
    // An empty phone text still keeps its label ID, here 2.
    EXPECT_STREQ(a->szPhone3, "");
    EXPECT_EQ(a->nPhone3ID, 2);
    EXPECT_STREQ(a->szPhone5, "maja@example.com");
    EXPECT_EQ(a->nPhone5ID, 4);
    EXPECT_STREQ(a->szCustom1, "1975-04-02");
    EXPECT_EQ(a->nCategoryID, 1);
    EXPECT_STREQ(a->szCategoryName, "Business");
    PmAddrRecord* b = util.GetDataMgr()->GetNext();
    EXPECT_EQ(b->nPrivate, 1);
    EXPECT_STREQ(b->szCategoryName, "Personal");
    PmAddrRecord* c = util.GetDataMgr()->GetNext();
    // The third contact resolves to the "Unfiled" name.
    EXPECT_STREQ(c->szCategoryName, "Unfiled");
    EXPECT_EQ(util.GetCategoryMgr()->Count(), 3);

    std::string todoPath = WriteSample(ClassicKind::Todo, "todo.dat");
    PmTodoUtil todo;
    ASSERT_TRUE(todo.Load(todoPath.c_str()));
    PmTodoRecord* t = todo.GetDataMgr()->GetFirst();
    EXPECT_STREQ(t->szDescription, "File the tax return");
    EXPECT_STREQ(t->szNote, "Receipts in the blue folder");
    EXPECT_EQ(t->nPriority, 1);
    t = todo.GetDataMgr()->GetNext();
    EXPECT_EQ(t->nCompleted, 1);
    EXPECT_EQ(t->nPrivate, 1);

    std::string datePath = WriteSample(ClassicKind::Date, "datebook.dat");
    PmDateUtil date;
    ASSERT_TRUE(date.Load(datePath.c_str()));
    int kind = 0;
    // kind counts the records as they are walked: the sample calendar lists repeat kinds 0 to 6
    // with IDs 200 to 206, in that order.
    for (PmDateRecord* d = date.GetDataMgr()->GetFirst(); d; d = date.GetDataMgr()->GetNext(), ++kind) {
        EXPECT_EQ(d->repeat.nRepeatKind, kind);
        EXPECT_EQ(d->nRecordID, 200 + kind);
    }
    // Seven listed records, matching the count in HiddenRecordsStayInTheFile.
    EXPECT_EQ(kind, 7);
}

TEST_F(StoreTest, AddressLogLines) {
    std::string path = WriteSample(ClassicKind::Addr, "address.dat");
    PmAddrUtil util;
    ASSERT_TRUE(util.Load(path.c_str()));
    ASSERT_TRUE(util.Save());
    // The counts are exact, so any change in how often a line is written, or in its wording, shows
    // up here.
    EXPECT_EQ(LogCount("Loading Palm Desktop Address Book:" + path), 1u);
    EXPECT_EQ(LogCount("Read Palm Desktop address book database file name: " + path), 1u);
    EXPECT_EQ(LogCount("Based on calculation, there are 3 records in total."), 1u);
    EXPECT_EQ(LogCount("3 record(s) are loaded in total."), 1u);
    EXPECT_EQ(LogCount("Category not found by index, skip this one."), 13u);
    EXPECT_EQ(LogCount("Skip the \"unfiled\" category."), 1u);
    EXPECT_EQ(LogCount("There are 3 address book in total"), 1u);
    EXPECT_EQ(LogCount("Palm Desktop address book database saved successfully."), 1u);
    // The log records the source file name along with the lines.
    EXPECT_NE(Log().find("PalmAddr.cpp"), std::string::npos);
}

// ---- Refused input ------------------------------------------------------------

TEST_F(StoreTest, EveryTruncationFailsAndNothingIsWritten) {
    AppDebugLog.EnableLog(false);  // thousands of loads: failure lines only
    for (ClassicKind kind : kKinds) {
        // Two records (the calendar's second has a rule with exception dates) cover
        // every section and field kind.
        ClassicStore s = qvtools::SampleClassicStore(kind, "stored");
        // The calendar sample's second record holds a rule with exception dates, so two records
        // cover every section and field kind.
        s.records.resize(2);
        Bytes full = qvtools::ClassicStoreBytes(s);
        std::string path = Path("cut.dat");
        // Every prefix, from empty up to one byte short of the full file, must be refused.
        for (size_t len = 0; len < full.size(); ++len) {
            // The length is cast to long for the iterator arithmetic.
            Bytes cut(full.begin(), full.begin() + static_cast<long>(len));
            qvtest::WriteBytes(path, cut);
            auto store = MakeStore(kind);
            // ASSERT stops at the first cut that loads, which keeps the failure output short.
            ASSERT_FALSE(store->Load(path.c_str())) << KindName(kind) << " cut at " << len;
            // After a failed load, both kinds of save must fail.
            EXPECT_FALSE(store->Save());
            EXPECT_FALSE(store->SaveAs(path.c_str()));
            // The cut file must be left exactly as written.
            ASSERT_EQ(qvtest::ReadBytes(path), cut);
        }
    }
    // With logging turned off, failure lines still reach the log.
    EXPECT_GT(LogCount("Failed to load Palm Desktop address book records."), 0u);
}

TEST_F(StoreTest, WrongVersionTags) {
    // A mix of version tags; each kind skips its own tag below, so every load here sees a wrong
    // one.
    const uint32_t tags[] = {0x41420200, 0x44420100, 0x4D500100, 0x54440100, 0};
    for (ClassicKind kind : kKinds) {
        for (uint32_t tag : tags) {
            ClassicStore s = qvtools::SampleClassicStore(kind, "x");
            if (tag == s.versionTag) continue;
            s.versionTag = tag;
            std::string path = WriteStore("version.dat", s);
            // The log is cleared before each load so the check sees only that load's lines.
            ClearLog();
            auto store = MakeStore(kind);
            EXPECT_FALSE(store->Load(path.c_str())) << KindName(kind) << " " << tag;
            // The failure line ends with the path that was loaded.
            EXPECT_TRUE(LoggedAtLevel0(store->LoadFailLine() + path)) << KindName(kind);
            // For contacts, a second line names the version check itself.
            if (kind == ClassicKind::Addr) {
                EXPECT_TRUE(LoggedAtLevel0("Failed to check Palm Desktop address book file version."));
            }
        }
    }
}

// Schema headers whose field counts do not match each other are refused at load, a later save
// fails, and the file stays as it was.
TEST_F(StoreTest, SchemasTheReaderCannotFollowAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer works here because the lambdas in the table capture nothing.
        void (*change)(ClassicStore&);
        const char* logged;
    };
    const Case cases[] = {
        {"no fields per row", [](ClassicStore& s) { s.fieldsPerRow = 0; }, "Unsupported database schema"},
        {"negative fields per row", [](ClassicStore& s) { s.fieldsPerRow = -3; }, "Unsupported database schema"},
        {"more field types than the record holds",
         [](ClassicStore& s) { s.fieldTypes.push_back(1); s.fieldsPerRow += 1; }, "Unsupported database schema"},
        {"field count differs from fields per row", [](ClassicStore& s) { s.fieldTypes.pop_back(); },
         "Unsupported database schema"},
        {"total not a whole number of rows", [](ClassicStore& s) { s.totalFields = static_cast<int32_t>(s.records.size()) * s.fieldsPerRow + 1; },
         "The total field count"},
        {"negative total", [](ClassicStore& s) { s.totalFields = -s.fieldsPerRow; }, "The total field count"},
    };
    for (ClassicKind kind : kKinds) {
        for (const Case& c : cases) {
            ClassicStore s = qvtools::SampleClassicStore(kind, "x");
            c.change(s);
            std::string path = WriteStore("schema.dat", s);
            // The bytes are taken before the load, so the check below covers both the load and the
            // refused save.
            Bytes before = qvtest::ReadBytes(path);
            ClearLog();
            auto store = MakeStore(kind);
            EXPECT_FALSE(store->Load(path.c_str())) << KindName(kind) << ": " << c.what;
            EXPECT_TRUE(LoggedAtLevel0(c.logged)) << KindName(kind) << ": " << c.what;
            EXPECT_FALSE(store->Save()) << c.what;
            EXPECT_EQ(qvtest::ReadBytes(path), before) << c.what;
        }
    }
    // Fewer fields per row than the record knows is a consistent file: read and written as such.
    ClassicStore shortRows = qvtools::SampleClassicStore(ClassicKind::Memo, Path("rows.dat"));
    // The field types, the fields per row and every record are all cut to 4, so the file stays
    // consistent.
    shortRows.fieldTypes.resize(4);
    shortRows.fieldsPerRow = 4;
    for (auto& rec : shortRows.records) rec.resize(4);
    std::string path = WriteStore("rows.dat", shortRows);
    PmMemoUtil util;
    ASSERT_TRUE(util.Load(path.c_str()));
    ASSERT_TRUE(util.Save());
    // The short rows come back exactly as written and are not padded to the full record.
    EXPECT_EQ(qvtest::ReadBytes(path), qvtools::ClassicStoreBytes(shortRows));
}

// Each case breaks one field of a sample and states whether Load still succeeds; only Load's
// result is checked.
TEST_F(StoreTest, BadFields) {
    struct Case {
        const char* what;
        ClassicKind kind;
        void (*change)(ClassicStore&);
        bool loads;
    };
    const Case cases[] = {
        {"string with tag 1", ClassicKind::Memo, [](ClassicStore& s) { s.records[1][3].tag = 1; }, false},
        {"integer with tag 5", ClassicKind::Todo, [](ClassicStore& s) { s.records[0][6].tag = 5; }, false},
        {"integer with tag 2", ClassicKind::Addr, [](ClassicStore& s) { s.records[0][0].tag = 2; }, false},
        {"boolean with tag 1", ClassicKind::Memo, [](ClassicStore& s) { s.records[0][4].tag = 1; }, true},
        {"repeat with tag 5", ClassicKind::Date, [](ClassicStore& s) { s.records[2][14].tag = 5; s.records[2][14].kind = qvtools::ClassicField::Int; }, false},
        {"category slot given twice", ClassicKind::Addr, [](ClassicStore& s) { s.categories[1].index = 1; }, false},
        {"category ID given twice", ClassicKind::Todo, [](ClassicStore& s) { s.categories[1].id = 1; }, false},
        {"category with index 16", ClassicKind::Date, [](ClassicStore& s) { s.categories[1].index = 16; }, false},
        {"database file name of 256 characters", ClassicKind::Memo, [](ClassicStore& s) { s.dbName = std::string(256, 'd'); }, false},
        {"address file name of 260 characters", ClassicKind::Addr, [](ClassicStore& s) { s.dbName = std::string(260, 'd'); }, true},
        {"address file name of 261 characters", ClassicKind::Addr, [](ClassicStore& s) { s.dbName = std::string(261, 'd'); }, false},
        {"calendar table text of 512 characters", ClassicKind::Date, [](ClassicStore& s) { s.tableText = std::string(512, 't'); }, false},
        {"memo table text of 255 characters", ClassicKind::Memo, [](ClassicStore& s) { s.tableText = std::string(255, 't'); }, true},
    };
    // Each case starts from a fresh sample and writes it to the same field.dat.
    for (const Case& c : cases) {
        ClassicStore s = qvtools::SampleClassicStore(c.kind, "x");
        c.change(s);
        std::string path = WriteStore("field.dat", s);
        auto store = MakeStore(c.kind);
        EXPECT_EQ(store->Load(path.c_str()), c.loads) << c.what;
    }
}

// A category stored without an ID gets one above every ID of the file, also above one
// that sits in a later slot, so the saved file loads again.
TEST_F(StoreTest, CategoryWithoutIDIsSavedWithAnIDOfItsOwn) {
    for (ClassicKind kind : kKinds) {
        SCOPED_TRACE(KindName(kind));
        ClassicStore s = qvtools::SampleClassicStore(kind, "x");
        // The entry in the earlier slot has no ID, while the one in the later slot has one; the
        // assigned ID must be above both.
        s.categories = {{3, 1, 0, "Later", ""}, {2, -1, 0, "Earlier", ""}};
        std::string path = WriteStore("categories.dat", s);
        {
            auto store = MakeStore(kind);
            ASSERT_TRUE(store->Load(path.c_str()));
            ASSERT_TRUE(store->Save());
        }
        auto again = MakeStore(kind);
        ASSERT_TRUE(again->Load(path.c_str())) << "the saved file loads again";
        // Wrapped so that a fatal failure inside the helper ends this kind's check.
        ASSERT_NO_FATAL_FAILURE(ExpectAssignedIDAboveEveryID(again->Categories()));
    }
}

// While another handle holds the file open, Load is refused; once it closes, Load succeeds; a
// handle taken after Load then makes Save fail, since Save opens the file again.
TEST_F(StoreTest, LockedFileIsNotOpened) {
    std::string path = WriteSample(ClassicKind::Addr, "address.dat");
    PmDBUtil holder;
    ASSERT_TRUE(holder.Open(path.c_str(), PM_OPEN_READ));
    PmAddrUtil util;
    EXPECT_FALSE(util.Load(path.c_str()));
    EXPECT_TRUE(LoggedAtLevel0("Failed to open Palm Desktop address book file: " + path));
    holder.Close();
    ASSERT_TRUE(util.Load(path.c_str()));
    // The reopen succeeds, so the util no longer holds the file after Load returns.
    ASSERT_TRUE(holder.Open(path.c_str(), PM_OPEN_READ));
    EXPECT_FALSE(util.Save());
    EXPECT_TRUE(LoggedAtLevel0("Failed to open Palm Desktop address book database file."));
}

TEST_F(StoreTest, MemoRefusesAnEmptyPath) {
    PmMemoUtil util;
    EXPECT_FALSE(util.Load(""));
    EXPECT_FALSE(util.Load(nullptr));
    // An empty path and a null path each log the line once, 2 in all.
    EXPECT_EQ(LogCount("Invalid Palm Desktop memopad database file name."), 2u);
}

// A save that cannot be written whole leaves the store as it was and no new file.
TEST_F(StoreTest, FailedSaveLeavesTheOriginal) {
    for (ClassicKind kind : kKinds) {
        // 300 records make the file big enough that half its size cuts a save partway through.
        ClassicStore s = qvtools::GeneratedClassicStore(kind, 300, Path("big.dat"));
        std::string path = WriteStore("big.dat", s);
        Bytes before = qvtest::ReadBytes(path);
        auto store = MakeStore(kind);
        ASSERT_TRUE(store->Load(path.c_str()));

        // The old limit is saved so it can be put back right after the save.
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Ignoring SIGXFSZ matters: going over RLIMIT_FSIZE would otherwise send the signal, whose
        // default action ends the process; with it ignored, the write fails with an error instead.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // The limit is half the current file, so a full save cannot fit.
        small.rlim_cur = before.size() / 2;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool saved = store->Save();
        // The limit and the handler are put back before any check, so the checks and the next kind
        // run without them.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved) << KindName(kind);
        EXPECT_EQ(qvtest::ReadBytes(path), before) << KindName(kind);
        // Every file apart from the log is counted; only the store itself may remain, with no
        // partly written file.
        int files = 0;
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            if (entry.path().filename() != "appdebug.log") ++files;
        EXPECT_EQ(files, 1) << KindName(kind);
        // And with room again the same store saves.
        EXPECT_TRUE(store->Save());
        EXPECT_EQ(qvtest::ReadBytes(path), before);
    }
}

// Reads each kind's store for a sample user through the registry and user data folders; a user ID
// that is not known fails with each util's own log line.
TEST_F(StoreTest, LoadByUserFindsTheUsersStores) {
    qvtools::SampleEnv env;
    std::string error;
    ASSERT_TRUE(qvtools::SampleEnv::Create(Path("sample"), {}, &env, &error)) << error;
    // The registry variable points the lookup at the sample environment while this scope lasts.
    qvtest::ScopedEnv registry("KORVANE_REGISTRY", env.registryFolder.c_str());
    ASSERT_TRUE(LoadPalmDlls(15));
    ASSERT_TRUE(qvtools::WriteSampleClassicStores(env.userDataFolders[0], &error)) << error;
    // The first default sample user, whose data folder got the sample stores.
    int user = qvtools::DefaultSampleUsers()[0].id;

    PmAddrUtil addr;
    ASSERT_TRUE(addr.LoadByUser(user));
    EXPECT_EQ(addr.GetDataMgr()->GetCount(), 3);
    PmDateUtil date;
    ASSERT_TRUE(date.LoadByUser(user));
    EXPECT_EQ(date.GetDataMgr()->GetCount(), 7);
    PmMemoUtil memo;
    ASSERT_TRUE(memo.LoadByUser(user));
    EXPECT_EQ(memo.GetDataMgr()->GetCount(), 2);
    PmTodoUtil todo;
    ASSERT_TRUE(todo.LoadByUser(user));
    std::string todoPath = env.userDataFolders[0] + "todo/todo.dat";
    Bytes before = qvtest::ReadBytes(todoPath);
    ASSERT_TRUE(todo.Save());
    EXPECT_EQ(qvtest::ReadBytes(todoPath), before);

    // Memo and contacts refuse the unknown user with different log lines.
    EXPECT_FALSE(memo.LoadByUser(987654));
    EXPECT_TRUE(LoggedAtLevel0("Can not get Palm Desktop user data path. User ID=987654"));
    EXPECT_FALSE(addr.LoadByUser(987654));
    EXPECT_TRUE(LoggedAtLevel0("Failed to get Palm Desktop data path by user, User ID=987654"));
}

TEST_F(StoreTest, PathThatDoesNotFitFailsWithALogLine) {
    // A user folder that fits the data folder's 260 characters, but not with
    // "datebook/datebook.dat" appended.
    std::string palm = fs::weakly_canonical(Path("sample")).string() + "/Palm/";
    qvtools::SampleEnvOptions options;
    // The Palm folder plus this user name makes 250 characters; adding "datebook/datebook.dat", 21
    // more, goes past 259.
    options.users = {{77, "Long", std::string(250 - palm.size(), 'u')}};
    qvtools::SampleEnv env;
    std::string error;
    ASSERT_TRUE(qvtools::SampleEnv::Create(Path("sample"), options, &env, &error)) << error;
    qvtest::ScopedEnv registry("KORVANE_REGISTRY", env.registryFolder.c_str());
    ASSERT_TRUE(LoadPalmDlls(15));
    char folder[260];
    // The folder itself still fits a 260-byte buffer, so the failure below comes only from
    // appending the store's file name.
    ASSERT_TRUE(GetUserDataFolder(77, folder, sizeof folder));
    PmDateUtil date;
    EXPECT_FALSE(date.LoadByUser(77));
    EXPECT_TRUE(LoggedAtLevel0("The path of datebook/datebook.dat for user 77 does not fit in 259 characters."));
    PmAddrUtil addr;
    EXPECT_FALSE(addr.LoadByUser(77));
    // Contacts write the same kind of line; only its start is checked.
    EXPECT_TRUE(LoggedAtLevel0("The path of address/address.dat for user 77 does not fit"));
}

TEST_F(StoreTest, PathThatFitsOnlyAsGivenFailsWithALogLine) {
    // users.dat gives the folder in Windows-1252; its UTF-8 name on disk takes twice the
    // bytes for each accented letter, and the path as found no longer fits.
    const std::string inUsersDat = std::string(120, '\xfc') + "u";
    std::string onDisk;
    // On disk each of those letters takes two bytes: 241 bytes in all.
    for (int i = 0; i < 120; ++i) onDisk += "\xc3\xbc";
    onDisk += "u";
    std::string palm = fs::weakly_canonical(Path("sample")).string() + "/Palm/";
    // sizeof counts the terminating null, so the store's tail adds 21 bytes; these two asserts
    // place the paths on either side of 260.
    ASSERT_LT(palm.size() + inUsersDat.size() + sizeof "/memopad/memopad.dat", 260u);
    ASSERT_GT(palm.size() + onDisk.size() + sizeof "/memopad/memopad.dat", 260u);
    qvtools::SampleEnvOptions options;
    options.users = {{77, "Long", inUsersDat}};
    qvtools::SampleEnv env;
    std::string error;
    ASSERT_TRUE(qvtools::SampleEnv::Create(Path("sample"), options, &env, &error)) << error;
    ASSERT_TRUE(qvtools::WriteSampleClassicStores(env.userDataFolders[0], &error)) << error;
    // The folder is renamed to its longer on-disk form, so the lookup finds it only under the name
    // that no longer fits.
    fs::rename(palm + inUsersDat, palm + onDisk);
    qvtest::ScopedEnv registry("KORVANE_REGISTRY", env.registryFolder.c_str());
    ASSERT_TRUE(LoadPalmDlls(15));
    PmMemoUtil memo;
    EXPECT_FALSE(memo.LoadByUser(77));
    EXPECT_TRUE(LoggedAtLevel0("The path of memopad/memopad.dat for user 77 does not fit in 259 characters."));
}

}  // namespace
}  // namespace classictest
