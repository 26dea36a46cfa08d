// Unchanged 4.1.2+ stores of every kind load and save back to the bytes the independent
// writer expects: the same bytes for a store already in the writer's form, and only the
// named normalisations for one that is not.
#include <filesystem>

#include "CategoryChecks.h"
#include "ExFixture.h"

namespace extest {
namespace {

using exfile::Field;
using exfile::Store;

// A store with every value a save normalises set to something else.
Store Untidy(Kind kind, const std::string& storedPath) {
    Store s = exfile::SampleStore(kind, storedPath, 8);
    for (int i = 0; i < 9; ++i) s.labelInts[i] = 100 + i;
    s.reserved1[12] = 0x77;
    s.reserved1[13] = 0x01;
    s.categories = {{5, 130, 0, "QuickList", "whatever"},
                    {2, 2, 7, "Personal", ""},
                    {1, 1, 1, "Business", "Business"},
                    {3, 3, -1, "A very long category name", "A very long category name"},
                    {4, 9, 0, "A/B:C", "A/B:C"}};
    const int tags[3] = {1, 3, 6};
    for (exfile::Record& r : s.records)
        for (size_t pos = 0; pos < r.fields.size(); ++pos) {
            Field& f = r.fields[pos];
            if (f.type == Field::Int) f.tag = tags[pos % 3];
            if (f.type == Field::Text) f.extra = static_cast<int32_t>(pos);
            if (f.type == Field::Eight) f.tag = 0x12345;
        }
    if (kind == Kind::Calendar || kind == Kind::Tasks) {
        int rp = kind == Kind::Calendar ? 22 : 24;
        exfile::Repeat& shortForm = s.records[4].fields[rp].repeat;  // monthly by date
        shortForm.classTag = 0x8001;
        exfile::Repeat& misnamed = s.records[3].fields[rp].repeat;   // monthly by weekday
        misnamed.className = "CWeekly";
        exfile::Repeat& noneAfterClass = s.records[6].fields[rp].repeat;
        noneAfterClass = exfile::MakeRepeat(0, 3, 5);
        noneAfterClass.classTag = 0xFFFF;
        noneAfterClass.className = "CDayName";
        exfile::Repeat& unknown = s.records[7].fields[rp].repeat;
        unknown = exfile::MakeRepeat(9, 2, 0x749DCEFF);
        unknown.classTag = 0xFFFF;
        unknown.className = "CMystery";
        unknown.exceptions = {1, 2};
    }
    return s;
}

TEST_P(ExKindTest, UnchangedStoreSavesBackItsOwnBytes) {
    std::string path = dir.file("store.dat");
    Store sample = exfile::SampleStore(GetParam(), path);
    ASSERT_EQ(exfile::Encode(exfile::Normalised(sample, path)), exfile::Encode(sample));
    Put(sample);
    std::vector<unsigned char> before = qvtest::ReadBytes(path);

    auto store = NewStore(GetParam());
    ASSERT_TRUE(store->Load(path.c_str())) << Log();
    ASSERT_TRUE(store->Save()) << Log();
    EXPECT_EQ(qvtest::ReadBytes(path), before);
    // Only the store is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // + the log
}

TEST_P(ExKindTest, SaveNormalisesOnlyWhatIsNamedAndWritesToTheLoadedFile) {
    // The stored name points at another existing file, which a save must not touch.
    std::string elsewhere = dir.file("elsewhere.dat");
    qvtest::WriteText(elsewhere, "not a store");
    std::string path = dir.file("store.dat");
    Store untidy = Untidy(GetParam(), elsewhere);
    Put(untidy);

    auto store = NewStore(GetParam());
    ASSERT_TRUE(store->Load(path.c_str())) << Log();
    EXPECT_STREQ(store->GetStoredFileName(), elsewhere.c_str());
    ASSERT_TRUE(store->Save()) << Log();
    EXPECT_TRUE(FileHolds(path, exfile::Encode(exfile::Normalised(untidy, path))));
    std::vector<unsigned char> saved = qvtest::ReadBytes(path);
    EXPECT_EQ(qvtest::ReadText(elsewhere), "not a store");

    // What was saved loads again and saves to the same bytes.
    auto again = NewStore(GetParam());
    ASSERT_TRUE(again->Load(path.c_str())) << Log();
    ASSERT_TRUE(again->Save()) << Log();
    EXPECT_EQ(qvtest::ReadBytes(path), saved);
}

TEST_P(ExKindTest, SaveAsWritesTheWholeStoreOverAShorterOrLongerFile) {
    std::string path = Put(exfile::SampleStore(GetParam(), dir.file("store.dat")));
    auto store = NewStore(GetParam());
    ASSERT_TRUE(store->Load(path.c_str())) << Log();
    std::string other = dir.file("other.dat");
    qvtest::WriteText(other, std::string(300000, 'x'));  // a longer old content leaves no tail
    ASSERT_TRUE(store->SaveAs(other.c_str())) << Log();
    Store expected = exfile::SampleStore(GetParam(), other);
    EXPECT_TRUE(FileHolds(other, exfile::Encode(expected)));

    // SaveAs does not change where Save writes.
    ASSERT_TRUE(store->Save()) << Log();
    expected.dbFileName = path;
    EXPECT_TRUE(FileHolds(path, exfile::Encode(expected)));
}

TEST_P(ExKindTest, EmptyStoreRoundTrips) {
    std::string path = dir.file("store.dat");
    Store empty = exfile::DefaultStore(GetParam(), path);
    Put(empty);
    auto store = NewStore(GetParam());
    ASSERT_TRUE(store->Load(path.c_str())) << Log();
    ASSERT_TRUE(store->Save()) << Log();
    EXPECT_TRUE(FileHolds(path, exfile::Encode(empty)));
}

TEST_P(ExKindTest, DefaultSchemaIsTheLayoutTheWriterKnows) {
    auto store = NewStore(GetParam());
    const PmDatSchema& schema = store->GetSchema();
    const std::vector<uint16_t>& types = exfile::DefaultTypes(GetParam());
    ASSERT_EQ(schema.nFieldCount, types.size());
    EXPECT_EQ(schema.nFieldsPerRow, static_cast<int32_t>(types.size()));
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(schema.aFieldTypes[i], types[i]) << i;
    EXPECT_EQ(store->GetReserved1()[13], 16);
}

// A category stored without an ID gets one above every ID of the file, also above one
// that sits in a later slot, so the saved file loads again.
TEST_P(ExKindTest, CategoryWithoutIDIsSavedWithAnIDOfItsOwn) {
    std::string path = dir.file("store.dat");
    Store sample = exfile::SampleStore(GetParam(), path);
    sample.categories = {{3, 1, 0, "Later", ""}, {2, -1, 0, "Earlier", ""}};
    Put(sample);
    {
        auto store = NewStore(GetParam());
        ASSERT_TRUE(store->Load(path.c_str())) << Log();
        ASSERT_TRUE(store->Save()) << Log();
    }
    auto again = NewStore(GetParam());
    ASSERT_TRUE(again->Load(path.c_str())) << Log();
    ASSERT_NO_FATAL_FAILURE(ExpectAssignedIDAboveEveryID(again->GetCategoryMgr()));
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ExKindTest, ::testing::ValuesIn(AllKinds()), KindName);

// The first five bytes are not checked, and come back as they were.
TEST_F(ExStoreTest, MagicPrefixIsKeptAsRead) {
    std::string path = dir.file("store.dat");
    Store s = exfile::SampleStore(Kind::Calendar, path, 2);
    s.prefix = {1, 2, 3, 4, 5};
    Put(s);
    PmDateExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    ASSERT_TRUE(store.Save()) << Log();
    EXPECT_TRUE(FileHolds(path, exfile::Encode(s)));
}

// The record count goes into bytes 12 and 13 of the reserved 1 field.
TEST_F(ExStoreTest, RecordCountBytes) {
    const struct {
        int records;
        uint8_t low, high;
    } cases[] = {{0, 0, 16}, {1, 1, 16}, {256, 0, 17}, {300, 44, 17}};
    for (const auto& c : cases) {
        std::string path = dir.file("memo.dat");
        Store s = exfile::DefaultStore(Kind::Memos, path);
        s.records.assign(c.records, exfile::DefaultRecord(Kind::Memos));
        Put(s, "memo.dat");
        PmMemoExUtil store;
        ASSERT_TRUE(store.Load(path.c_str())) << Log();
        ASSERT_TRUE(store.Save()) << Log();
        std::vector<unsigned char> bytes = qvtest::ReadBytes(path);
        EXPECT_EQ(bytes[28 + 12], c.low) << c.records;
        EXPECT_EQ(bytes[28 + 13], c.high) << c.records;
    }
}

}  // namespace
}  // namespace extest

namespace extest {
namespace {

// With the log switched off only level 0 is written: the schema's record ID and placement
// positions and its field types are among those lines, the progress lines are not.
TEST_F(ExStoreTest, SchemaLinesOfLevelZeroAppearWithTheLogOff) {
    std::string path = dir.file("memopad.dat");
    Put(exfile::SampleStore(Kind::Memos, path, 2), "memopad.dat");
    AppDebugLog.EnableLog(false);
    PmMemoExUtil store;
    ASSERT_TRUE(store.Load(path.c_str()));
    std::string log = Log();
    EXPECT_EQ(CountInLog("Record ID Position:0"), 1) << log;
    EXPECT_EQ(CountInLog("Placement Position:4"), 1) << log;
    EXPECT_EQ(CountInLog("Field (14) - 5"), 1) << log;
    EXPECT_EQ(CountInLog("] - Field ("), 14) << log;
    EXPECT_EQ(CountInLog("Resource ID:"), 0) << log;
    EXPECT_EQ(CountInLog("Start loading"), 0) << log;
    EXPECT_NE(log.find("PalmMemoEx"), std::string::npos) << log;
}

}  // namespace
}  // namespace extest
