// What a user did not change survives a save: texts longer than their member, repeat
// exception dates, deleted records, blobs, dirty flags; an edited field is written as
// edited and nothing else moves; a failed save leaves the store as it was.
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "ExFixture.h"
#include "PalmEnv.h"
#include "SampleEnv.h"

namespace extest {
namespace {

using exfile::Store;

TEST_F(ExStoreTest, LongTextsComeBackWholeUnlessChanged) {
    std::string path = dir.file("address.dat");
    Store s = exfile::SampleStore(Kind::Contacts, path);
    Put(s, "address.dat");
    PmAddrExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    // GetFirst and GetNext move the data manager's own cursor, so the order of these calls decides
    // which record each pointer gets.
    PmAddrExRecord* first = store.GetDataMgr()->GetFirst();
    PmAddrExRecord* second = store.GetDataMgr()->GetNext();
    PmAddrExRecord* third = store.GetDataMgr()->GetNext();
    ASSERT_TRUE(first && second && third);
    // The members hold what fits; the file kept the rest.
    EXPECT_EQ(std::strlen(second->szNote), sizeof second->szNote - 1);
    EXPECT_EQ(std::strlen(third->szPhone[0]), sizeof third->szPhone[0] - 1);

    // The note is changed, the long phone is not.
    std::strcpy(second->szNote, "short now");
    // The expected store is edited at matching field positions: 18 for the note, 14 for the last
    // name, and 2 for the status with bit 2 set. Every other field, the long phone included, must
    // come back as the file held it.
    std::strcpy(first->szLastName, "Changed");
    first->nRecordStatus |= 2;
    ASSERT_TRUE(store.Save()) << Log();
    s.records[1].fields[18].text = "short now";
    s.records[0].fields[14].text = "Changed";
    s.records[0].fields[2].value |= 2;
    EXPECT_TRUE(FileHolds(path, exfile::Encode(s)));
}

TEST_F(ExStoreTest, AMemoOf10000CharactersIsKeptWhole) {
    std::string path = dir.file("memopad.dat");
    Store s = exfile::SampleStore(Kind::Memos, path, 3);
    Put(s, "memopad.dat");
    PmMemoExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    // Skips the first memo; the second holds the 10000-character text.
    store.GetDataMgr()->GetFirst();
    EXPECT_EQ(std::strlen(store.GetDataMgr()->GetNext()->szMemo), 10000u);
    ASSERT_TRUE(store.Save()) << Log();
    EXPECT_TRUE(FileHolds(path, exfile::Encode(s)));
}

TEST_F(ExStoreTest, TaskAlarmTimeAndAdvanceStayApart) {
    std::string path = dir.file("todo.dat");
    Store s = exfile::SampleStore(Kind::Tasks, path, 3);
    Put(s, "todo.dat");
    PmTodoExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    PmTodoExRecord* rec = store.GetDataMgr()->GetFirst();
    ASSERT_TRUE(rec);
    // Fields 21 and 22 load into separate members. The NE check catches a load that puts one value
    // into both.
    EXPECT_EQ(rec->nAlarmTime, s.records[0].fields[21].value);
    EXPECT_EQ(rec->nAlarmAdvance, s.records[0].fields[22].value);
    EXPECT_NE(rec->nAlarmTime, rec->nAlarmAdvance);

    rec->nAlarmTime = 0x46000000;
    rec->nAlarmAdvance = 5;
    ASSERT_TRUE(store.Save()) << Log();
    // By position in the file: 21 Alarm Time with tag 3, then 22 Alarm Advance with tag 1.
    s.records[0].fields[21].value = 0x46000000;
    s.records[0].fields[22].value = 5;
    // The tags stay as the file had them; only the values change.
    ASSERT_EQ(s.records[0].fields[21].tag, 3);
    ASSERT_EQ(s.records[0].fields[22].tag, 1);
    EXPECT_TRUE(FileHolds(path, exfile::Encode(s)));
}

// The repeat rule of each kind reads into PmRepeatInfo, in calendar and task records alike.
TEST_F(ExStoreTest, RepeatRulesReadIntoTheRecord) {
    for (Kind kind : {Kind::Calendar, Kind::Tasks}) {
        std::string path = dir.file("repeat.dat");
        Store s = exfile::SampleStore(kind, path, 7);
        Put(s, "repeat.dat");
        auto store = NewStore(kind);
        ASSERT_TRUE(store->Load(path.c_str())) << Log();
        std::vector<PmRepeatInfo> rules;
        if (kind == Kind::Calendar) {
            auto* mgr = static_cast<PmDateExUtil*>(store.get())->GetDataMgr();
            for (PmDateExRecord* r = mgr->GetFirst(); r; r = mgr->GetNext()) rules.push_back(r->repeat);
        } else {
            auto* mgr = static_cast<PmTodoExUtil*>(store.get())->GetDataMgr();
            for (PmTodoExRecord* r = mgr->GetFirst(); r; r = mgr->GetNext()) rules.push_back(r->repeat);
        }
        ASSERT_EQ(rules.size(), 7u);
        // The repeat rule sits in field 22 for calendar records and in field 24 for task records.
        int rp = kind == Kind::Calendar ? 22 : 24;
        for (int i = 0; i < 7; ++i) {
            const exfile::Repeat& want = s.records[i].fields[rp].repeat;
            EXPECT_EQ(rules[i].nRepeatKind, want.kind) << i;
            // The interval is compared only for rules whose kind is not 0.
            if (want.kind != 0) {
                EXPECT_EQ(rules[i].nInterval, want.interval) << i;
            }
        }
        // These values are the ones the sample's records 2 to 5 carry, for both kinds.
        EXPECT_EQ(rules[2].byDaysMask, 0x2A);
        EXPECT_EQ(rules[3].nWeekIndex, 2);
        EXPECT_EQ(rules[4].nDayNumber, 17);
        EXPECT_EQ(rules[5].nMonthIndex, 11);
    }
}

TEST_F(ExStoreTest, CategoryTextAndDeletedRecords) {
    std::string path = dir.file("datebook.dat");
    Store s = exfile::SampleStore(Kind::Calendar, path, 4);
    Put(s, "datebook.dat");
    PmDateExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    PmDateExDataMgr* mgr = store.GetDataMgr();
    // Four records, the one marked deleted included.
    ASSERT_EQ(mgr->GetCount(), 4);  // record 3 is marked deleted and still held
    // No category has ID 77, so that record's text is empty.
    const char* want[] = {"Unfiled", "Business", "QuickList", ""};  // ID 77 is unknown
    int i = 0;
    for (PmDateExRecord* r = mgr->GetFirst(); r; r = mgr->GetNext(), ++i) EXPECT_STREQ(r->szCategoryText, want[i]);
    EXPECT_EQ(mgr->GetFirst()->nRecordStatus, 0);
}

TEST_F(ExStoreTest, CopyRecordGivesTheCopyItsOwnBlobs) {
    std::string path = dir.file("address.dat");
    Put(exfile::SampleStore(Kind::Contacts, path, 2), "address.dat");
    PmAddrExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    PmAddrExRecord* rec = store.GetDataMgr()->GetFirst();
    // calloc starts the copy zeroed, so its blob pointers are null before CopyRecord fills them.
    auto* copy = static_cast<PmAddrExRecord*>(std::calloc(1, sizeof(PmAddrExRecord)));
    ASSERT_TRUE(CopyRecord(rec, copy));
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(copy->blobs[b].nSize, rec->blobs[b].nSize);
        if (rec->blobs[b].pData) {
            // A different pointer holding the same bytes shows that each blob was copied rather
            // than shared.
            EXPECT_NE(copy->blobs[b].pData, rec->blobs[b].pData);
            EXPECT_EQ(std::memcmp(copy->blobs[b].pData, rec->blobs[b].pData, rec->blobs[b].nSize), 0);
        }
    }
    EXPECT_STREQ(copy->szLastName, rec->szLastName);
    // The blob pointers must be null after freeing. The struct itself is released separately with
    // free, to match calloc.
    FreeRecordBlobs(copy);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(copy->blobs[b].pData, nullptr);
    std::free(copy);
    // A null source fails.
    EXPECT_FALSE(CopyRecord(nullptr, rec));
}

TEST_F(ExStoreTest, AFailedSaveLeavesTheStoreUntouched) {
    std::string path = dir.file("todo.dat");
    Put(exfile::SampleStore(Kind::Tasks, path, 3), "todo.dat");
    std::vector<unsigned char> before = qvtest::ReadBytes(path);
    PmTodoExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    // A blob that claims data it does not hold cannot be written.
    PmTodoExRecord* rec = store.GetDataMgr()->GetFirst();
    store.GetDataMgr()->GetNext();
    PmTodoExRecord* last = store.GetDataMgr()->GetNext();
    std::strcpy(rec->szDescription, "edited");
    // The blob is kept so it can be put back. A null pData with its size unchanged makes the
    // record impossible to write.
    PmBlob saved = last->blobs[1];
    last->blobs[1].pData = nullptr;
    EXPECT_FALSE(store.Save());
    // Restored here, so the later failure comes only from the moved file.
    last->blobs[1] = saved;
    // The file keeps its old bytes even though a record was edited before the failed save.
    EXPECT_EQ(qvtest::ReadBytes(path), before);
    EXPECT_EQ(CountInLog("Failed to save Tasks records."), 1) << Log();
    EXPECT_EQ(CountInLog("Failed to save Palm Desktop Tasks database."), 1) << Log();
    // Only the store and the log are in the folder, so the failed save left no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // store and log

    // The store moved away: the save fails, nothing is created.
    std::filesystem::rename(path, dir.file("moved.dat"));
    ClearLog();
    // Save opens the loaded path and does not create it again.
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(CountInLog("Failed to open file: " + path), 1) << Log();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A store another program holds open is neither read nor written.
TEST_F(ExStoreTest, AStoreHeldOpenElsewhereIsLeftAlone) {
    std::string path = dir.file("address.dat");
    Put(exfile::SampleStore(Kind::Contacts, path, 2), "address.dat");
    PmAddrExUtil store;
    ASSERT_TRUE(store.Load(path.c_str())) << Log();
    std::vector<unsigned char> before = qvtest::ReadBytes(path);
    // An exclusive non-blocking flock on the file. While it is held, both this store's Save and a
    // fresh Load fail to open it, each logging one "Failed to open file" line.
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    std::strcpy(store.GetDataMgr()->GetFirst()->szTitle, "edited");
    EXPECT_FALSE(store.Save());
    PmAddrExUtil other;
    EXPECT_FALSE(other.Load(path.c_str()));
    EXPECT_EQ(CountInLog("Failed to open file: " + path), 2) << Log();
    // Closing the descriptor releases the lock, and the same Save then succeeds.
    close(fd);
    EXPECT_EQ(qvtest::ReadBytes(path), before);
    EXPECT_TRUE(store.Save()) << Log();
}

TEST_F(ExStoreTest, LoadByUserFindsEachKindBelowTheUsersFolder) {
    qvtools::SampleEnv env;
    std::string error;
    ASSERT_TRUE(qvtools::SampleEnv::Create(dir.file("sample"), {}, &env, &error)) << error;
    qvtest::ScopedEnv registry("KORVANE_REGISTRY", env.registryFolder.c_str());
    ASSERT_TRUE(LoadUserDataDll());
    const std::string folder = env.userDataFolders.at(1);
    ASSERT_TRUE(exfile::WriteSampleExStores(folder, &error)) << error;
    for (Kind kind : AllKinds()) {
        // The path is the user folder, then the kind's store folder, then its file name.
        std::string path = folder + exfile::StoreFolder(kind) + exfile::StoreFile(kind);
        std::vector<unsigned char> written = qvtest::ReadBytes(path);
        auto store = NewStore(kind);
        EXPECT_TRUE(store->LoadByUser(qvtools::DefaultSampleUsers().at(1).id)) << Log();
        // Each kind logs exactly one "try loading file:" line naming its path.
        EXPECT_EQ(CountInLog("try loading file:" + path), 1) << Log();
        EXPECT_TRUE(store->Save()) << Log();
        EXPECT_EQ(qvtest::ReadBytes(path), written);
    }
    // Copied from Windows: the kind's folder and file in other letter case.
    std::filesystem::rename(folder + "address/address.dat", folder + "address/Address.DAT");
    // With the folder and the file renamed to other letter cases, the load still finds them. Save
    // writes back to the found path, so no lowercase "address" folder appears.
    std::filesystem::rename(folder + "address", folder + "ADDRESS");
    auto store = NewStore(Kind::Contacts);
    EXPECT_TRUE(store->LoadByUser(qvtools::DefaultSampleUsers().at(1).id)) << Log();
    EXPECT_TRUE(store->Save()) << Log();
    EXPECT_FALSE(std::filesystem::exists(folder + "address"));

    ClearLog();
    // 4242 is not a sample user, so the path lookup fails and logs its line once.
    EXPECT_FALSE(store->LoadByUser(4242));
    EXPECT_EQ(CountInLog("Failed to get user database path by user ID."), 1) << Log();
}

}  // namespace
}  // namespace extest
