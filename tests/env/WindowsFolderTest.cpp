// A Palm Desktop folder as Windows leaves it: palm.exe, Windows libraries that cannot be
// loaded here, users.dat, and user folders whose letter case differs from the names in
// users.dat and in the stores' own names. Its users come from users.dat, or from the
// folders holding stores when users.dat cannot be followed, and their stores load,
// change and save through the front classes.
#include <filesystem>
#include <string>
#include <vector>

#include "DmMain.h"
#include "EnvFixture.h"
#include "PalmMemoInfo.h"
#include "SampleStores.h"

namespace envtest {
namespace {

namespace fs = std::filesystem;

const std::vector<qvtools::SampleUser> kUsers = {
    {40001, "Alice Palmer", "PalmerA"},
    {40002, "Bob Stone", "StoneB"},
};
// The same folders as Windows left them on disk.
const char* const kDiskFolders[] = {"PALMERA", "stoneb"};

// Per-user data after the known fields, as Palm Desktop keeps it for sync settings and
// conduits: counts and entries, one holding the bytes of the user tag (0x8001) where no
// user begins.
std::string FurtherUserData() {
    return std::string("\x02\x00\x03\x80\x01\x80\x00\x00\x01\x00\x03\x80\x07\x00", 14) +
           std::string("\x05" "Memos" "\x01\x00", 8);
}

class WindowsFolderTest : public PalmEnvTest {
protected:
    void SetUp() override {
        PalmEnvTest::SetUp();
        dmMain = new TdmMain;
    }
    void TearDown() override {
        delete dmMain;
        dmMain = nullptr;
        PalmEnvTest::TearDown();
    }

    // The folder for palm.exe of the version, stores of its family for both users.
    void MakeWindowsFolder(const std::vector<int>& version) {
        fs::remove_all(tmp.file("sample/Palm"));
        qvtools::SampleEnvOptions options;
        options.libraries = 0;
        options.users = kUsers;
        for (int i = 0; i < 4; ++i) options.version[i] = version[i];
        env = MakeSample(options);
        palm = env.palmFolder + "/";
        qvtest::WriteText(palm + "users.dat", qvtools::UsersDatBytes(kUsers, -1, FurtherUserData()));
        qvtest::WriteText(palm + "UserData.dll", "MZ\x90 a Windows library");
        qvtest::WriteText(palm + "condmgr.dll", "MZ\x90 a Windows library");
        for (size_t i = 0; i < kUsers.size(); ++i) {
            std::string error;
            ASSERT_TRUE(qvtools::WriteSampleStoresForVersion(env.userDataFolders[i], options.version, &error)) << error;
            const std::string user = palm + kDiskFolders[i] + "/";
            fs::rename(env.userDataFolders[i], user);
            fs::rename(user + "memopad", user + "MemoPad");
            fs::rename(user + "MemoPad/memopad.dat", user + "MemoPad/MemoPad.DAT");
            fs::rename(user + "address", user + "Address");
        }
        for (const auto& e : fs::recursive_directory_iterator(palm))
            ASSERT_NE(e.path().extension(), ".so") << e.path();
    }

    // The users as the wizard lists them.
    std::vector<PalmUserInfo> ListUsers() {
        EXPECT_TRUE(LoadPalmDlls(15));
        BuildPalmUserList();
        std::vector<PalmUserInfo> users;
        for (uint32_t i = 0; PalmUserList && i < PalmUserList->GetCount(); ++i)
            users.push_back(*static_cast<PalmUserInfo*>(PalmUserList->GetAt(i)));
        return users;
    }

    qvtools::SampleEnv env;
    std::string palm;
};

TEST_F(WindowsFolderTest, UsersAndTheirStoresOfEachFamily) {
    const std::vector<int> versions[] = {{4, 1, 1, 0}, {5, 0, 0, 0}};
    for (const std::vector<int>& version : versions) {
        SCOPED_TRACE(version[0]);
        MakeWindowsFolder(version);
        std::vector<PalmUserInfo> users = ListUsers();
        ASSERT_EQ(users.size(), kUsers.size());
        for (size_t i = 0; i < kUsers.size(); ++i) {
            EXPECT_EQ(users[i].nUserID, kUsers[i].id);
            EXPECT_STREQ(users[i].szName, kUsers[i].name.c_str());
            EXPECT_STREQ(users[i].szFolder, kUsers[i].folder.c_str());
        }
        EXPECT_TRUE(messages.shown.empty());

        for (const PalmUserInfo& user : users) {
            SCOPED_TRACE(user.szName);
            const std::string changed = std::string("Changed for ") + user.szName;
            {
                PmMemoInfo memos;
                ASSERT_TRUE(memos.LoadByUser(user.nUserID));
                EXPECT_EQ(memos.GetFamily(), version[0] == 4 ? PM_FAMILY_CLASSIC : PM_FAMILY_EX);
                PmMemoInfoItem* item = memos.GetFirstItem();
                ASSERT_NE(item, nullptr);
                if (memos.GetFamily() == PM_FAMILY_CLASSIC) {
                    auto* rec = static_cast<PmMemoRecord*>(item->pStoreRecord);
                    snprintf(rec->szMemo, sizeof rec->szMemo, "%s", changed.c_str());
                    rec->nStatus |= 0x02;
                } else {
                    auto* rec = static_cast<PmMemoExRecord*>(item->pStoreRecord);
                    snprintf(rec->szMemo, sizeof rec->szMemo, "%s", changed.c_str());
                    rec->nRecordStatus |= 0x02;
                }
                ASSERT_TRUE(memos.Save());
            }
            PmMemoInfo again;
            ASSERT_TRUE(again.LoadByUser(user.nUserID));
            PmMemoInfoItem* item = again.GetFirstItem();
            ASSERT_NE(item, nullptr);
            const char* memo = again.GetFamily() == PM_FAMILY_CLASSIC
                                   ? static_cast<PmMemoRecord*>(item->pStoreRecord)->szMemo
                                   : static_cast<PmMemoExRecord*>(item->pStoreRecord)->szMemo;
            EXPECT_EQ(std::string(memo), changed);
        }
        // Saved in place: the folders keep the names Windows gave them.
        EXPECT_TRUE(fs::is_regular_file(palm + "PALMERA/MemoPad/MemoPad.DAT"));
        EXPECT_FALSE(fs::exists(palm + "PalmerA"));
        UnbindAll();
    }
}

// A users.dat that cannot be followed gives way to the user folders holding a store:
// each is a user named by its folder, with the same ID on every run.
struct BadUsersDat {
    const char* name;
    std::string (*bytes)();
};

void PrintTo(const BadUsersDat& c, std::ostream* os) { *os << c.name; }

std::string Good() { return qvtools::UsersDatBytes(kUsers, -1, FurtherUserData()); }

const BadUsersDat kBadUsersDat[] = {
    {"Empty", [] { return std::string(); }},
    {"Truncated", [] { std::string b = Good(); return b.substr(0, b.size() - FurtherUserData().size() - 6); }},
    {"CountLargerThanEntries", [] { return qvtools::UsersDatBytes(kUsers, 3, FurtherUserData()); }},
    {"NegativeCount", [] { std::string b = Good(); b[0] = b[1] = '\xFF'; return b; }},
    {"NoClassEntry", [] { std::string b = Good(); b[2] = b[3] = 0; return b; }},
    {"OtherClass", [] { std::string b = Good(); b[8] = 'X'; return b; }},
    {"NameLongerThanTheFile", [] { std::string b = Good(); b[17] = '\xFE'; return b; }},
    {"LongNameLengthPastTheEnd", [] { std::string b = Good(); b[17] = '\xFF'; b[18] = b[19] = '\xFF'; return b; }},
    {"FolderWithControlBytes",
     [] { return qvtools::UsersDatBytes({{1, "Eve", "..\n/etc"}, kUsers[1]}, -1, FurtherUserData()); }},
};

class BadUsersDatTest : public WindowsFolderTest, public ::testing::WithParamInterface<BadUsersDat> {};

TEST_P(BadUsersDatTest, FolderScanTakesOver) {
    MakeWindowsFolder({4, 1, 1, 0});
    fs::create_directories(palm + "Empty/memopad");  // no store: no user
    fs::create_directories(tmp.file("Outside/memopad"));
    qvtest::WriteText(tmp.file("Outside/memopad/memopad.dat"), "a store, but reached through a link");
    fs::create_directory_symlink(tmp.file("Outside"), palm + "Linked");
    qvtest::WriteText(palm + "users.dat", GetParam().bytes());

    std::vector<PalmUserInfo> users = ListUsers();
    ASSERT_EQ(users.size(), 2u);
    for (size_t i = 0; i < users.size(); ++i) {
        EXPECT_STREQ(users[i].szName, kDiskFolders[i]);
        EXPECT_STREQ(users[i].szFolder, kDiskFolders[i]);
        EXPECT_GE(users[i].nUserID, 256);
    }
    EXPECT_NE(users[0].nUserID, users[1].nUserID);
    EXPECT_TRUE(messages.shown.empty());

    PmMemoInfo memos;
    EXPECT_TRUE(memos.LoadByUser(users[1].nUserID));

    // Another run, with the folders listed in whatever order: the same IDs.
    UnbindAll();
    std::vector<PalmUserInfo> again = ListUsers();
    ASSERT_EQ(again.size(), users.size());
    for (size_t i = 0; i < users.size(); ++i) EXPECT_EQ(again[i].nUserID, users[i].nUserID);
}

INSTANTIATE_TEST_SUITE_P(UsersDat, BadUsersDatTest, ::testing::ValuesIn(kBadUsersDat),
                         [](const auto& info) { return std::string(info.param.name); });

// Without users.dat the same folder scan lists the users; a user folder whose store is
// of the 6.x family counts too.
TEST_F(WindowsFolderTest, NoUsersDat) {
    MakeWindowsFolder({4, 1, 1, 0});
    fs::remove(palm + "users.dat");
    fs::create_directories(palm + "CarlaD/memopad");
    qvtest::WriteText(palm + "CarlaD/memopad/MEMOPAD.MDB", "");
    std::vector<PalmUserInfo> users = ListUsers();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_STREQ(users[0].szName, "CarlaD");
    EXPECT_STREQ(users[1].szName, "PALMERA");
    EXPECT_STREQ(users[2].szName, "stoneb");
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace envtest
