// The front classes themselves: the family chosen by version, the items and common
// records built from a store, skipped deleted records, failed and refused loads, saves,
// and conversions of items of no known family.
#include "FrontFixture.h"
#include "PalmAddrInfo.h"
#include "PalmDateInfo.h"
#include "PalmMemoInfo.h"
#include "PalmTodoInfo.h"

namespace fronttest {
namespace {

using V = qvtools::Ex2Value;

class FrontInfoTest : public FrontTest {
protected:
    // Contacts with the record IDs and status words given, in the family's store.
    std::string WriteContacts(PmStoreFamily family, const std::vector<std::pair<int32_t, int32_t>>& idStatus)
    {
        switch (family) {
        case PM_FAMILY_CLASSIC: {
            std::vector<qvtools::ClassicRecord> records;
            for (const auto& [id, status] : idStatus) {
                qvtools::ClassicAddr a;
                a.id = id;
                a.status = status;
                a.lastName = "Contact " + std::to_string(id);
                records.push_back(qvtools::ClassicRecordOf(a));
            }
            return WriteClassic(qvtools::ClassicKind::Addr, records);
        }
        case PM_FAMILY_EX: {
            std::vector<exfile::Record> records;
            for (const auto& [id, status] : idStatus) {
                exfile::Record r = ExRecord(exfile::Kind::Contacts, {{0, id}, {2, status}},
                                            {{14, "Contact " + std::to_string(id)}});
                r.fields.at(10).blob.tag = 67;
                r.fields.at(10).blob.n = 4;
                r.fields.at(10).blob.data = {1, 2, 3, static_cast<uint8_t>(id)};
                records.push_back(r);
            }
            return WriteEx(exfile::Kind::Contacts, records);
        }
        default: {
            std::vector<qvtools::Ex2Row> rows;
            for (const auto& [id, status] : idStatus)
                rows.push_back({{"Record ID", V{int64_t{id}}},
                                {"Status", V{int64_t{status}}},
                                {"Last Name", V{"Contact " + std::to_string(id)}}});
            return WriteEx2(qvtools::Ex2Kind::Addr, rows);
        }
        }
    }
};

TEST_F(FrontInfoTest, FamilyChosenAtEachVersionBoundary)
{
    struct Case {
        std::array<int, 4> version;
        PmStoreFamily contactsAndMemos;
        PmStoreFamily calendarAndTasks;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, PM_FAMILY_NONE, PM_FAMILY_CLASSIC},
        {{3, 4, 99, 0}, PM_FAMILY_NONE, PM_FAMILY_CLASSIC},
        {{3, 5, 0, 0}, PM_FAMILY_CLASSIC, PM_FAMILY_CLASSIC},
        {{4, 1, 1, 9}, PM_FAMILY_CLASSIC, PM_FAMILY_CLASSIC},
        {{4, 1, 2, 0}, PM_FAMILY_EX, PM_FAMILY_EX},
        {{5, 99, 99, 0}, PM_FAMILY_EX, PM_FAMILY_EX},
        {{6, 0, 0, 0}, PM_FAMILY_EX2, PM_FAMILY_EX2},
        {{6, 2, 0, 0}, PM_FAMILY_EX2, PM_FAMILY_EX2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version[0]) + "." + std::to_string(c.version[1]) + "." +
                     std::to_string(c.version[2]));
        MakeEnv(c.version);
        EXPECT_EQ(PmAddrInfo().GetChosenFamily(), c.contactsAndMemos);
        EXPECT_EQ(PmMemoInfo().GetChosenFamily(), c.contactsAndMemos);
        EXPECT_EQ(PmDateInfo().GetChosenFamily(), c.calendarAndTasks);
        EXPECT_EQ(PmTodoInfo().GetChosenFamily(), c.calendarAndTasks);
        EXPECT_EQ(PmAddrInfo().GetFamily(), PM_FAMILY_NONE);
    }
}

TEST_F(FrontInfoTest, NoPalmDesktopChoosesTheDatabasesAndLogsTheVersion)
{
    qvtest::ScopedEnv none("KORVANE_REGISTRY", dir.file("no-registry").c_str());
    EXPECT_EQ(PmAddrInfo().GetChosenFamily(), PM_FAMILY_EX2);
    EXPECT_EQ(PmMemoInfo().GetChosenFamily(), PM_FAMILY_EX2);
    EXPECT_EQ(PmDateInfo().GetChosenFamily(), PM_FAMILY_EX2);
    EXPECT_EQ(PmTodoInfo().GetChosenFamily(), PM_FAMILY_EX2);
    EXPECT_NE(Log().find("Palm Desktop Version: -1"), std::string::npos) << Log();
}

class FrontFamilyTest : public FrontInfoTest, public ::testing::WithParamInterface<PmStoreFamily> {};

// Deleted records (bit 0x04 or 0x80) are skipped; the others appear in store order, each
// with an item that leads to the store record and a common record that leads to a copy
// of the item.
TEST_P(FrontFamilyTest, ItemsAndCommonRecordsOfTheLiveRecords)
{
    const PmStoreFamily family = GetParam();
    MakeEnv(family);
    WriteContacts(family, {{1, 0}, {2, 0x04}, {3, 0x80}, {4, 0x84}, {5, -1}, {6, 0x02}, {7, 0x100}, {8, 0x40}});
    PmAddrInfo info;
    ASSERT_TRUE(info.LoadByUser(kUser));
    auto records = RecordsOf(info.GetCommMgr());
    std::vector<int32_t> statuses;
    for (const CommAddrRecord* r : records) statuses.push_back(r->nStatus);
    EXPECT_EQ(statuses, (std::vector<int32_t>{0, 0x02, 0x100, 0x40}));
    const char* names[] = {"Contact 1", "Contact 6", "Contact 7", "Contact 8"};

    size_t i = 0;
    for (PmAddrInfoItem* item = info.GetFirstItem(); item != nullptr; item = info.GetNextItem(), ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(i, records.size());
        CommAddrRecord* rec = records[i];
        EXPECT_STREQ(rec->szLastName, names[i]);
        EXPECT_EQ(item->nFamily, family);
        EXPECT_EQ(item->pCommRecord, rec);
        EXPECT_EQ(rec->nInfoItemSize, static_cast<int32_t>(sizeof(PmAddrInfoItem)));
        ASSERT_NE(rec->pInfoItem, nullptr);
        EXPECT_NE(rec->pInfoItem, item);
        EXPECT_EQ(rec->pInfoItem->pStoreRecord, item->pStoreRecord);
        EXPECT_EQ(rec->pInfoItem->pCommRecord, nullptr);
        ASSERT_NE(item->pStoreRecord, nullptr);
        // The raw copy equals the store record; a 4.1.2+ copy has its own blob buffers.
        switch (family) {
        case PM_FAMILY_CLASSIC: {
            const auto* store = static_cast<const PmAddrRecord*>(item->pStoreRecord);
            EXPECT_STREQ(store->szLastName, names[i]);
            EXPECT_EQ(std::memcmp(store, &item->Raw.Classic, sizeof *store), 0);
            break;
        }
        case PM_FAMILY_EX: {
            const auto* store = static_cast<const PmAddrExRecord*>(item->pStoreRecord);
            EXPECT_STREQ(store->szLastName, names[i]);
            const PmBlob& mine = item->Raw.Ex.blobs[3];
            ASSERT_NE(mine.pData, nullptr);
            EXPECT_NE(mine.pData, store->blobs[3].pData);
            ASSERT_EQ(mine.nSize, store->blobs[3].nSize);
            EXPECT_EQ(std::memcmp(mine.pData, store->blobs[3].pData, mine.nSize), 0);
            EXPECT_EQ(rec->pInfoItem->Raw.Ex.blobs[3].pData, mine.pData);
            break;
        }
        default: {
            const auto* store = static_cast<const PmAddrEx2Record*>(item->pStoreRecord);
            EXPECT_STREQ(store->szLastName, names[i]);
            EXPECT_EQ(std::memcmp(store, &item->Raw.Ex2, sizeof *store), 0);
            break;
        }
        }
    }
    EXPECT_EQ(i, records.size());

    // A second load starts again; ClearAll empties everything.
    ASSERT_TRUE(info.LoadByUser(kUser));
    EXPECT_EQ(RecordsOf(info.GetCommMgr()).size(), 4u);
    info.ClearAll();
    EXPECT_EQ(info.GetFamily(), PM_FAMILY_NONE);
    EXPECT_TRUE(RecordsOf(info.GetCommMgr()).empty());
    EXPECT_EQ(info.GetFirstItem(), nullptr);
    EXPECT_FALSE(info.Save());
}

// A load that fails leaves no family, no items and no common records, also after a load
// that had filled them, and nothing is saved.
TEST_P(FrontFamilyTest, FailedLoadLeavesEmptyManagers)
{
    const PmStoreFamily family = GetParam();
    MakeEnv(family);
    std::string path = WriteContacts(family, {{1, 0}, {2, 0}});
    PmAddrInfo info;
    ASSERT_TRUE(info.LoadByUser(kUser));
    ASSERT_EQ(RecordsOf(info.GetCommMgr()).size(), 2u);

    // The 6.x store takes a file that is no database for an empty one (left to its own
    // unit); a missing database fails it.
    const std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'o', 'r', 'e'};
    if (family == PM_FAMILY_EX2)
        std::filesystem::remove(path);
    else
        qvtest::WriteBytes(path, garbage);
    EXPECT_FALSE(info.LoadByUser(kUser));
    EXPECT_EQ(info.GetFamily(), PM_FAMILY_NONE);
    EXPECT_TRUE(RecordsOf(info.GetCommMgr()).empty());
    EXPECT_EQ(info.GetFirstItem(), nullptr);
    EXPECT_NE(Log().find("Could not open Palm Desktop Contacts database by User: 1001"), std::string::npos);
    EXPECT_FALSE(info.Save());
    if (family != PM_FAMILY_EX2) {
        EXPECT_EQ(qvtest::ReadBytes(path), garbage);
    }

    // A user without a store fails the same way.
    EXPECT_FALSE(info.LoadByUser(1002));
    EXPECT_EQ(info.GetFamily(), PM_FAMILY_NONE);
    EXPECT_TRUE(RecordsOf(info.GetCommMgr()).empty());
}

TEST_P(FrontFamilyTest, SaveWritesTheLoadedStore)
{
    const PmStoreFamily family = GetParam();
    MakeEnv(family);
    std::string path = WriteContacts(family, {{1, 0}, {2, 0x80}, {3, 0}});
    PmAddrInfo info;
    ASSERT_TRUE(info.LoadByUser(kUser));
    std::vector<unsigned char> before = qvtest::ReadBytes(path);
    ASSERT_TRUE(info.Save());
    if (family == PM_FAMILY_EX2) {
        EXPECT_EQ(qvtest::ReadBytes(path), before);  // written record by record
    }
    // Whatever the save wrote loads again with the deleted record still skipped.
    PmAddrInfo again;
    ASSERT_TRUE(again.LoadByUser(kUser));
    EXPECT_EQ(RecordsOf(again.GetCommMgr()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Families, FrontFamilyTest,
                         ::testing::Values(PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2), FamilyParamName);

TEST_F(FrontInfoTest, VersionTooOldRefusesContactsAndMemos)
{
    MakeEnv({3, 4, 99, 0});
    WriteClassic(qvtools::ClassicKind::Addr, {qvtools::ClassicRecordOf(qvtools::ClassicAddr{})});
    PmAddrInfo contacts;
    EXPECT_FALSE(contacts.LoadByUser(kUser));
    EXPECT_EQ(contacts.GetFamily(), PM_FAMILY_REFUSED);
    EXPECT_TRUE(RecordsOf(contacts.GetCommMgr()).empty());
    EXPECT_FALSE(contacts.Save());
    EXPECT_NE(Log().find("Unknown Palm Desktop version"), std::string::npos);

    PmMemoInfo memos;
    EXPECT_FALSE(memos.LoadByUser(kUser));
    EXPECT_EQ(memos.GetFamily(), PM_FAMILY_REFUSED);
    EXPECT_TRUE(RecordsOf(memos.GetCommMgr()).empty());
    EXPECT_NE(Log().find("Unknown Palm Desktop version."), std::string::npos);
}

// A real Palm Desktop 6.x folder holds Access files: the load fails, the file is left
// as it was, and the log names the file and why it cannot be opened.
TEST_F(FrontInfoTest, AccessDatabaseOfARealFolderIsNamed)
{
    MakeEnv(PM_FAMILY_EX2);
    for (const char* engine : {"Standard Jet DB", "Standard ACE DB"}) {
        SCOPED_TRACE(engine);
        std::vector<unsigned char> access = {0x00, 0x01, 0x00, 0x00};
        access.insert(access.end(), engine, engine + 15);
        access.resize(4096, 0);
        const std::string path = Ex2Path(qvtools::Ex2Kind::Memo);
        qvtest::WriteBytes(path, access);
        PmMemoInfo memos;
        EXPECT_FALSE(memos.LoadByUser(kUser));
        EXPECT_TRUE(RecordsOf(memos.GetCommMgr()).empty());
        EXPECT_NE(Log().find(path + " is a Palm Desktop 6.x Access database; this build opens only its own 6.x "
                                    "databases."),
                  std::string::npos);
        EXPECT_EQ(qvtest::ReadBytes(path), access);
    }
}

// Only the calendar front class says why an unloaded store is not saved.
TEST_F(FrontInfoTest, SaveWithoutALoadedStore)
{
    MakeEnv(PM_FAMILY_EX);
    EXPECT_FALSE(PmAddrInfo().Save());
    EXPECT_FALSE(PmMemoInfo().Save());
    EXPECT_FALSE(PmTodoInfo().Save());
    EXPECT_EQ(Log().find("Unknown Palm Desktop version"), std::string::npos);
    EXPECT_FALSE(PmDateInfo().Save());
    EXPECT_NE(Log().find("Unknown Palm Desktop version."), std::string::npos);
}

// An item of no known family converts to nothing: false, and the record as it was.
template <class Info, class Item, class Record>
void ExpectUnknownFamilyRefused()
{
    for (int32_t family : {0, 4, 255, -1}) {
        SCOPED_TRACE(family);
        ItemBlock<Item> item;
        item->nFamily = static_cast<PmStoreFamily>(family);
        RecordBlock<Record> rec, before;
        std::memset(static_cast<void*>(rec.get()), 0x5A, sizeof(Record));
        std::memcpy(static_cast<void*>(before.get()), rec.get(), sizeof(Record));
        EXPECT_FALSE(Info::FillCommRecord(item.get(), rec.get()));
        EXPECT_EQ(std::memcmp(rec.get(), before.get(), sizeof(Record)), 0);
    }
    RecordBlock<Record> rec;
    ItemBlock<Item> item;
    item->nFamily = PM_FAMILY_CLASSIC;
    EXPECT_FALSE(Info::FillCommRecord(nullptr, rec.get()));
    EXPECT_FALSE(Info::FillCommRecord(item.get(), nullptr));
}

TEST(FrontConversions, UnknownFamilyReportsFalse)
{
    ExpectUnknownFamilyRefused<PmAddrInfo, PmAddrInfoItem, CommAddrRecord>();
    ExpectUnknownFamilyRefused<PmDateInfo, PmDateInfoItem, CommDateRecord>();
    ExpectUnknownFamilyRefused<PmMemoInfo, PmMemoInfoItem, CommNoteRecord>();
    ExpectUnknownFamilyRefused<PmTodoInfo, PmTodoInfoItem, CommTaskRecord>();
}

}  // namespace
}  // namespace fronttest
