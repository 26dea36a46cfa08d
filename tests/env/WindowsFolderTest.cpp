// A Palm Desktop folder as Windows leaves it: palm.exe, Windows libraries that cannot be
// loaded here, users.dat, and user folders whose letter case differs from the names in
// users.dat and in the stores' own names, or whose names users.dat holds in Windows-1252
// while the copy on disk names them in UTF-8. Its users come from users.dat, or from the
// folders holding stores when users.dat cannot be followed, and their stores load,
// change and save through the front classes.
#include <filesystem>
#include <string>
#include <vector>

#include "CxDebugUtil.h"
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
const std::vector<std::string> kDiskFolders = {"PALMERA", "stoneb"};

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
        AppDebugLog.SetLogFolder(logs.folder().c_str());
        AppDebugLog.EnableLog(true);
        AppDebugLog.SetLogLevel(3);
    }
    void TearDown() override {
        AppDebugLog.EnableLog(false);
        AppDebugLog.SetLogFolder(logAway.folder().c_str());
        delete dmMain;
        dmMain = nullptr;
        PalmEnvTest::TearDown();
    }

    // The folder for palm.exe of the version, users.dat for users, and stores of the
    // version's family for each user in the folder named diskFolders[i].
    void MakeWindowsFolder(const std::vector<int>& version, const std::vector<qvtools::SampleUser>& users = kUsers,
                           const std::vector<std::string>& diskFolders = kDiskFolders) {
        ASSERT_EQ(users.size(), diskFolders.size());
        fs::remove_all(tmp.file("sample/Palm"));
        qvtools::SampleEnvOptions options;
        options.libraries = 0;
        options.users = users;
        for (int i = 0; i < 4; ++i) options.version[i] = version[i];
        env = MakeSample(options);
        palm = env.palmFolder + "/";
        qvtest::WriteText(palm + "users.dat", qvtools::UsersDatBytes(users, -1, FurtherUserData()));
        qvtest::WriteText(palm + "UserData.dll", "MZ\x90 a Windows library");
        qvtest::WriteText(palm + "condmgr.dll", "MZ\x90 a Windows library");
        for (size_t i = 0; i < users.size(); ++i) {
            std::string error;
            ASSERT_TRUE(qvtools::WriteSampleStoresForVersion(env.userDataFolders[i], options.version, &error)) << error;
            const std::string user = palm + diskFolders[i] + "/";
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

    // Changes the first memo of every user and saves it, then loads each user's memos
    // again: every user finds its own change, so no two users share a store.
    void UpdateAndReloadMemos(const std::vector<PalmUserInfo>& users, PmStoreFamily family) {
        for (const PalmUserInfo& user : users) {
            SCOPED_TRACE(user.szName);
            PmMemoInfo memos;
            ASSERT_TRUE(memos.LoadByUser(user.nUserID));
            EXPECT_EQ(memos.GetFamily(), family);
            PmMemoInfoItem* item = memos.GetFirstItem();
            ASSERT_NE(item, nullptr);
            if (memos.GetFamily() == PM_FAMILY_CLASSIC) {
                auto* rec = static_cast<PmMemoRecord*>(item->pStoreRecord);
                snprintf(rec->szMemo, sizeof rec->szMemo, "%s", Changed(user).c_str());
                rec->nStatus |= 0x02;
            } else {
                auto* rec = static_cast<PmMemoExRecord*>(item->pStoreRecord);
                snprintf(rec->szMemo, sizeof rec->szMemo, "%s", Changed(user).c_str());
                rec->nRecordStatus |= 0x02;
            }
            ASSERT_TRUE(memos.Save());
        }
        for (const PalmUserInfo& user : users) {
            SCOPED_TRACE(user.szName);
            PmMemoInfo again;
            ASSERT_TRUE(again.LoadByUser(user.nUserID));
            PmMemoInfoItem* item = again.GetFirstItem();
            ASSERT_NE(item, nullptr);
            const char* memo = again.GetFamily() == PM_FAMILY_CLASSIC
                                   ? static_cast<PmMemoRecord*>(item->pStoreRecord)->szMemo
                                   : static_cast<PmMemoExRecord*>(item->pStoreRecord)->szMemo;
            EXPECT_EQ(std::string(memo), Changed(user));
        }
    }
    static std::string Changed(const PalmUserInfo& user) {
        return "Changed for " + std::to_string(user.nUserID) + " " + user.szName;
    }

    std::string Log() const { return qvtest::ReadText(logs.file("appdebug.log")); }

    qvtools::SampleEnv env;
    std::string palm;
    qvtest::TempDir logs;
    qvtest::TempDir logAway;
};

const std::vector<int> kVersions[] = {{4, 1, 1, 0}, {5, 0, 0, 0}};

PmStoreFamily FamilyOf(const std::vector<int>& version) {
    return version[0] == 4 ? PM_FAMILY_CLASSIC : PM_FAMILY_EX;
}

// users.dat and the folders on disk: the names Palm Desktop keeps, and how the copy names
// the folders.
struct WindowsUsers {
    const char* name;
    std::vector<qvtools::SampleUser> users;
    std::vector<std::string> diskFolders;
};

void PrintTo(const WindowsUsers& c, std::ostream* os) { *os << c.name; }

// "Alice M\xfcller" in "M\xfcllerA": Windows-1252, as Palm Desktop writes users.dat.
const std::vector<qvtools::SampleUser> kAccentedUsers = {
    {40001, "Alice Palmer", "PalmerA"},
    {40003, "Alice M\xfcller", "M\xfcllerA"},
};

const WindowsUsers kWindowsUsers[] = {
    {"LetterCase", kUsers, kDiskFolders},
    {"Utf8Folder", kAccentedUsers, {"PALMERA", "M\xc3\xbcllerA"}},
    {"Utf8FolderInCapitals", kAccentedUsers, {"PALMERA", "M\xc3\x9cLLERA"}},
};

class WindowsUsersTest : public WindowsFolderTest, public ::testing::WithParamInterface<WindowsUsers> {};

TEST_P(WindowsUsersTest, UsersAndTheirStoresOfEachFamily) {
    const WindowsUsers& c = GetParam();
    for (const std::vector<int>& version : kVersions) {
        SCOPED_TRACE(version[0]);
        MakeWindowsFolder(version, c.users, c.diskFolders);
        std::vector<PalmUserInfo> users = ListUsers();
        ASSERT_EQ(users.size(), c.users.size());
        for (size_t i = 0; i < c.users.size(); ++i) {
            EXPECT_EQ(users[i].nUserID, c.users[i].id);
            EXPECT_STREQ(users[i].szName, c.users[i].name.c_str());
            EXPECT_STREQ(users[i].szFolder, c.users[i].folder.c_str());
        }
        EXPECT_TRUE(messages.shown.empty());

        UpdateAndReloadMemos(users, FamilyOf(version));
        for (size_t i = 0; i < c.users.size(); ++i) {
            // Saved in place: the folders keep the names they have on disk, and the log
            // names the file as found there.
            const std::string store = palm + c.diskFolders[i] + "/MemoPad/MemoPad.DAT";
            EXPECT_TRUE(fs::is_regular_file(store));
            EXPECT_FALSE(fs::exists(palm + c.users[i].folder));
            EXPECT_NE(Log().find(store), std::string::npos) << store;
        }
        UnbindAll();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsFolder, WindowsUsersTest, ::testing::ValuesIn(kWindowsUsers),
                         [](const auto& info) { return std::string(info.param.name); });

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
        EXPECT_STREQ(users[i].szName, kDiskFolders[i].c_str());
        EXPECT_STREQ(users[i].szFolder, kDiskFolders[i].c_str());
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

// Without users.dat the folder scan names each user by its folder in the program's code
// page: a UTF-8 name on disk becomes its Windows-1252 text, and the stores are found from
// it. A character Windows-1252 lacks shows as '?', and where the text would not lead back
// to the folder the user keeps the name on disk as its folder, so it still loads its own
// stores. A name that is not UTF-8 is taken as it is.
struct ScannedFolders {
    const char* name;
    std::vector<std::string> diskFolders;  // in byte order, as the scan lists them
    std::vector<std::pair<std::string, std::string>> users;  // name and folder as held
};

void PrintTo(const ScannedFolders& c, std::ostream* os) { *os << c.name; }

const ScannedFolders kScannedFolders[] = {
    {"Utf8", {"M\xc3\xbcllerA"}, {{"M\xfcllerA", "M\xfcllerA"}}},
    {"OutsideTheCodePage", {"\xc5\x81ukasz"}, {{"?ukasz", "\xc5\x81ukasz"}}},
    {"NotUtf8", {"Gr\xfcn"}, {{"Gr\xfcn", "Gr\xfcn"}}},
    {"TwoLetterCases",
     {"M\xc3\x9cLLERA", "M\xc3\xbcllerA"},
     {{"M\xdcLLERA", "M\xdcLLERA"}, {"M\xfcllerA", "M\xfcllerA"}}},
    // The Windows-1252 text of the first is the second's name on disk.
    {"SameTextTwice",
     {"M\xc3\xbcllerA", "M\xfcllerA"},
     {{"M\xfcllerA", "M\xc3\xbcllerA"}, {"M\xfcllerA", "M\xfcllerA"}}},
};

class ScannedFoldersTest : public WindowsFolderTest, public ::testing::WithParamInterface<ScannedFolders> {};

TEST_P(ScannedFoldersTest, NamesInTheCodePageAndTheirOwnStores) {
    const ScannedFolders& c = GetParam();
    for (const std::vector<int>& version : kVersions) {
        SCOPED_TRACE(version[0]);
        std::vector<qvtools::SampleUser> written;
        for (const std::string& folder : c.diskFolders) written.push_back({int32_t(written.size() + 1), folder, folder});
        MakeWindowsFolder(version, written, c.diskFolders);
        fs::remove(palm + "users.dat");
        std::vector<PalmUserInfo> users = ListUsers();
        ASSERT_EQ(users.size(), c.users.size());
        for (size_t i = 0; i < users.size(); ++i) {
            EXPECT_EQ(users[i].szName, c.users[i].first);
            EXPECT_EQ(users[i].szFolder, c.users[i].second);
        }
        EXPECT_TRUE(messages.shown.empty());
        UpdateAndReloadMemos(users, FamilyOf(version));
        UnbindAll();
    }
}

INSTANTIATE_TEST_SUITE_P(NoUsersDat, ScannedFoldersTest, ::testing::ValuesIn(kScannedFolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace envtest
