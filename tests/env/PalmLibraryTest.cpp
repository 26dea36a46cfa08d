// Binding Palm Desktop's libraries, the user list and the users' data folders.
#include <filesystem>
#include <string>

#include "EnvFixture.h"

namespace envtest {
namespace {

// Every library flag, so loops that check which libraries are bound cover each of the four.
const unsigned kAllFlags[] = {kPalmCondMgr, kPalmUserData, kPalmHsApi, kPalmInstAide};

// Bound means only that the binding holds a loaded module handle; the per-name procs are checked
// separately where a test needs them.
bool IsBound(unsigned flag) { return GetPalmDllBinding(flag)->module != nullptr; }

// Each binding must carry the expected file name and name count, keep its name table in the
// expected first-to-last order, and resolve every name to a non-null proc.
TEST_F(PalmEnvTest, BindsEveryNameOfEveryLibrary) {
    MakeSample();
    ASSERT_TRUE(LoadPalmDlls(15));
    const struct { unsigned flag; const char* file; unsigned count; const char* first; const char* last; } libs[] = {
        {kPalmCondMgr, "condmgr.dll", 90, "CmGetLibVersion", "FmEnableSystemConduitByPath"},
        {kPalmUserData, "UserData.dll", 37, "UmGetLibVersion", "UmSlotGetInstallDirectory"},
        {kPalmHsApi, "HSAPI.DLL", 11, "HsGetApiVersion", "HsRefreshConduitInfo"},
        {kPalmInstAide, "instaide.dll", 33, "PlmGetLibVesion", "PlmMoveInstallFileToHandheld"},
    };
    for (const auto& lib : libs) {
        const PalmDllBinding* b = GetPalmDllBinding(lib.flag);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->fileName, lib.file);
        // ASSERT rather than EXPECT, because indexing names[count - 1] and the proc loop below
        // rely on the count being right.
        ASSERT_EQ(b->count, lib.count) << lib.file;
        EXPECT_STREQ(b->names[0], lib.first);
        EXPECT_STREQ(b->names[b->count - 1], lib.last);
        EXPECT_NE(b->module, nullptr) << lib.file;
        for (unsigned i = 0; i < b->count; ++i) EXPECT_NE(b->procs[i], nullptr) << lib.file << " " << b->names[i];
    }
    // A value that names no single library, such as 3, yields no binding at all, so callers must
    // check for null before using the result.
    EXPECT_EQ(GetPalmDllBinding(3), nullptr);
}

TEST_F(PalmEnvTest, FlagsChooseLibraries) {
    MakeSample();
    ASSERT_TRUE(LoadPalmDlls(kPalmUserData));
    // Loading with one flag binds only that library and leaves the other three unbound.
    for (unsigned flag : kAllFlags) EXPECT_EQ(IsBound(flag), flag == kPalmUserData) << flag;
    // The user-count call answers through the bound user library: 3 for the sample's three users.
    EXPECT_EQ(UmGetUserCount(), 3);
}

// Binding stops at the first library that fails, and condmgr comes first.
TEST_F(PalmEnvTest, BrokenCondMgrBindsNothing) {
    qvtools::SampleEnv env = MakeSample();
    qvtest::WriteText(env.palmFolder + "/condmgr.so", "not a shared object");
    // condmgr fails first, so the user library is never tried.
    EXPECT_FALSE(LoadPalmDlls(15));
    for (unsigned flag : kAllFlags) EXPECT_FALSE(IsBound(flag)) << flag;
    // -100 is what the user-count call returns whenever the user library is unbound, as in the
    // failed-load and failed-rebind tests below.
    EXPECT_EQ(UmGetUserCount(), -100);
}

// A folder without the stand-ins (as Windows leaves it) binds the ones installed with
// the program, which answer for that folder.
TEST_F(PalmEnvTest, FolderWithoutLibrariesBindsTheInstalledOnes) {
    qvtools::SampleEnvOptions options;
    // With no library files written into the folder, loading must fall back to the copies in
    // PalmStubFolder.
    options.libraries = 0;
    qvtools::SampleEnv env = MakeSample(options);
    ASSERT_TRUE(LoadPalmDlls(15));
    for (unsigned flag : kAllFlags) {
        ASSERT_TRUE(IsBound(flag)) << flag;
        char path[MAX_PATH];
        // The module's own file path shows which copy was bound; canonical resolves the expected
        // folder so the comparison does not depend on how the folder is spelled.
        ASSERT_GT(GetModuleFileNameA(static_cast<HMODULE>(GetPalmDllBinding(flag)->module), path, MAX_PATH), 0u);
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::canonical(qvtools::PalmStubFolder()));
    }
    EXPECT_EQ(UmGetUserCount(), 3);
    char root[MAX_PATH];
    // The length goes in as the buffer's room and comes back as the count of bytes written.
    int16_t len = sizeof root;
    ASSERT_NE(UmGetRootDirectory(root, &len), 0);
    // The root directory is reported with a trailing slash after the Palm Desktop folder.
    EXPECT_EQ(std::string(root), env.palmFolder + "/");
}

// A Palm Desktop folder that does not exist has no libraries to stand in for.
TEST_F(PalmEnvTest, MissingFolderBindsNothing) {
    // The registry names a desktop path that does not exist on disk.
    WriteCoreKeys(std::vector<qvtools::RegValue>{{"DesktopPath", tmp.file("no such folder")}});
    EXPECT_FALSE(LoadPalmDlls(15));
    for (unsigned flag : kAllFlags) EXPECT_FALSE(IsBound(flag)) << flag;
}

TEST_F(PalmEnvTest, NotALibraryIsNotBound) {
    qvtools::SampleEnv env = MakeSample();
    qvtest::WriteText(env.palmFolder + "/UserData.so", "not a shared object");
    // LoadUserDataDll binds only the user library, and fails when the file is not a loadable
    // shared object.
    EXPECT_FALSE(LoadUserDataDll());
    EXPECT_FALSE(IsBound(kPalmUserData));
    EXPECT_EQ(UmGetUserCount(), -100);
}

TEST_F(PalmEnvTest, BindingAgainReleasesTheEarlierBinding) {
    MakeSample();
    ASSERT_TRUE(LoadPalmDlls(15));
    // Without the current-user registry file the next bind cannot find the folder, so it fails.
    std::filesystem::remove(registry + "/HKEY_CURRENT_USER.reg");
    EXPECT_FALSE(LoadUserDataDll());
    const PalmDllBinding* b = GetPalmDllBinding(kPalmUserData);
    EXPECT_EQ(b->module, nullptr);
    // A failed rebind clears the earlier binding completely: the module and every proc are null,
    // so no call can reach a released library.
    for (unsigned i = 0; i < b->count; ++i) EXPECT_EQ(b->procs[i], nullptr) << b->names[i];
    EXPECT_EQ(UmGetUserCount(), -100);
    // Releasing happens per library; condmgr, bound earlier, keeps its binding.
    EXPECT_TRUE(IsBound(kPalmCondMgr)) << "other libraries keep their binding";
}

// ---- User list -------------------------------------------------------------------

const char* const kNoUsersMessage = "Can not find any Palm users in your desktop environment.";

TEST_F(PalmEnvTest, UserListInLibraryOrder) {
    MakeSample();
    ASSERT_TRUE(LoadPalmDlls(15));
    BuildPalmUserList();
    ASSERT_NE(PalmUserList, nullptr);
    std::vector<qvtools::SampleUser> expected = qvtools::DefaultSampleUsers();
    ASSERT_EQ(PalmUserList->GetCount(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        auto* user = static_cast<PalmUserInfo*>(PalmUserList->GetAt(i));
        EXPECT_EQ(user->nUserID, expected[i].id);
        EXPECT_STREQ(user->szName, expected[i].name.c_str());
        EXPECT_STREQ(user->szFolder, expected[i].folder.c_str());
    }
    // messages.shown records every message box shown; a successful build shows none.
    EXPECT_TRUE(messages.shown.empty());

    // Rebuilding replaces the list rather than appending to it, so the count stays at the number
    // of sample users.
    BuildPalmUserList();  // rebuilding replaces the list
    EXPECT_EQ(PalmUserList->GetCount(), expected.size());
    FreePalmUserList();
    EXPECT_EQ(PalmUserList, nullptr);
    // A second free with the list already null must be harmless.
    FreePalmUserList();
}

struct UserCountCase {
    const char* name;
    int usersDatCount;  // -1: no users.dat
    // Whether the libraries are loaded before the list is built.
    bool bind;
    // Whether the single error box is expected.
    bool message;
};

// The sample's user folders hold no store, so without a users.dat there is no user.
const UserCountCase kUserCountCases[] = {
    {"NoUsers", 0, true, false},
    {"NoUsersFile", -1, true, false},
    {"LibraryNotBound", 0, false, true},
};

class UserCountTest : public PalmEnvTest, public ::testing::WithParamInterface<UserCountCase> {};

// In every case the list exists and is empty; only an unbound library counts as an error worth a
// message.
TEST_P(UserCountTest, MessageOnlyForAnError) {
    qvtools::SampleEnv env = MakeSample();
    std::string dat = env.palmFolder + "/users.dat";
    // Writes a users.dat with no user entries and the case's count, or removes the file for the -1
    // case.
    if (GetParam().usersDatCount >= 0) qvtest::WriteText(dat, qvtools::UsersDatBytes({}, GetParam().usersDatCount));
    else std::filesystem::remove(dat);
    if (GetParam().bind) {
        ASSERT_TRUE(LoadPalmDlls(15));
    }

    BuildPalmUserList();
    // BuildPalmUserList leaves an empty list rather than null, even after showing the error.
    ASSERT_NE(PalmUserList, nullptr);
    EXPECT_EQ(PalmUserList->GetCount(), 0u);
    if (GetParam().message) {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, kNoUsersMessage);
        EXPECT_EQ(messages.shown[0].caption, "Error");
        EXPECT_EQ(messages.shown[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    } else {
        EXPECT_TRUE(messages.shown.empty());
    }
}

// Each instance is named after its case, for readable test names.
INSTANTIATE_TEST_SUITE_P(Count, UserCountTest, ::testing::ValuesIn(kUserCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name longer than the user list's 64-byte field is left empty, not cut; an entry
// whose folder would lie outside the Palm Desktop folder, or whose ID an earlier one
// has, is left out.
TEST_F(PalmEnvTest, OddUserEntries) {
    qvtools::SampleEnv env = MakeSample();
    std::string longName(64, 'n');  // one more than the name field holds
    // Kept: 7 (the first), 9 (an empty name is allowed) and 10 (name emptied). Dropped: 8 and 11
    // (folder not directly inside), 12 and 13 (empty or same folder), and the second 7 (duplicate
    // ID).
    qvtools::WriteUsersDat(env.palmFolder, {{7, "Seven", "SevenF"},
                                            {8, "Up", ".."},
                                            {9, "", "NineF"},
                                            {10, longName, "TenF"},
                                            {7, "Seven again", "SevenG"},
                                            {11, "Nested", "a/b"},
                                            {12, "Empty", ""},
                                            {13, "Here", "."}});
    ASSERT_TRUE(LoadPalmDlls(15));
    BuildPalmUserList();
    // Eight entries, five left out, 3 remain in file order.
    ASSERT_EQ(PalmUserList->GetCount(), 3u);
    auto user = [](uint32_t i) { return static_cast<PalmUserInfo*>(PalmUserList->GetAt(i)); };
    EXPECT_EQ(user(0)->nUserID, 7);
    EXPECT_STREQ(user(0)->szName, "Seven");
    EXPECT_STREQ(user(0)->szFolder, "SevenF");
    EXPECT_EQ(user(1)->nUserID, 9);
    EXPECT_STREQ(user(1)->szName, "");
    EXPECT_STREQ(user(1)->szFolder, "NineF");
    EXPECT_EQ(user(2)->nUserID, 10);
    EXPECT_STREQ(user(2)->szName, "");
    EXPECT_STREQ(user(2)->szFolder, "TenF");
    EXPECT_TRUE(messages.shown.empty());
    for (int id : {8, 11, 12, 13}) {
        char out[260] = "unchanged";
        // A left-out ID has no data folder, and the failed call leaves the caller's buffer
        // untouched.
        EXPECT_FALSE(GetUserDataFolder(id, out, sizeof out)) << id;
        EXPECT_STREQ(out, "unchanged") << id;
    }
}

// ---- User data folders --------------------------------------------------------------

TEST_F(PalmEnvTest, UserDataFolderOfEachUser) {
    qvtools::SampleEnv env = MakeSample();
    ASSERT_TRUE(LoadPalmDlls(15));
    std::vector<qvtools::SampleUser> users = qvtools::DefaultSampleUsers();
    for (size_t i = 0; i < users.size(); ++i) {
        char out[260];
        ASSERT_TRUE(GetUserDataFolder(users[i].id, out, sizeof out));
        EXPECT_EQ(std::string(out), env.userDataFolders[i]);
        EXPECT_TRUE(std::filesystem::is_directory(out));
    }
}

// The root call reports how much it wrote; that must not become the room for the
// user's folder name, which may well be longer than the root folder.
TEST_F(PalmEnvTest, UserFolderLongerThanRootFolder) {
    qvtools::SampleEnvOptions options;
    options.users = {{42, "Long", std::string(150, 'L')}};
    qvtools::SampleEnv env = MakeSample(options);
    // Only a root path shorter than the 150-byte folder name makes this test tell the two lengths
    // apart.
    ASSERT_LT(env.palmFolder.size() + 1, 150u);
    ASSERT_TRUE(LoadPalmDlls(15));
    char out[260];
    ASSERT_TRUE(GetUserDataFolder(42, out, sizeof out));
    EXPECT_EQ(std::string(out), env.userDataFolders[0]);
}

TEST_F(PalmEnvTest, UserDataFolderFailures) {
    char out[260];
    // Fails before any library is bound.
    EXPECT_FALSE(GetUserDataFolder(1001, out, sizeof out)) << "library not bound";
    qvtools::SampleEnv env = MakeSample();
    ASSERT_TRUE(LoadPalmDlls(15));
    EXPECT_FALSE(GetUserDataFolder(1001, nullptr, 260));
    size_t needed = env.userDataFolders[0].size() + 1;
    // needed counts the terminating NUL: a 20-character folder needs 21 bytes, so 20 must fail.
    EXPECT_FALSE(GetUserDataFolder(1001, out, static_cast<int16_t>(needed - 1))) << "does not fit";
    // Unlike an unknown ID, a buffer that is too small is left holding an empty string.
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(GetUserDataFolder(1001, out, static_cast<int16_t>(needed)));
    EXPECT_EQ(std::string(out), env.userDataFolders[0]);
}

}  // namespace
}  // namespace envtest

namespace envtest {
namespace {

// The stand-in user library's side of the calls: length in, bytes written or needed out.
TEST_F(PalmEnvTest, UserLibraryCalls) {
    qvtools::SampleEnv env = MakeSample();
    // Binds only condmgr and the user library.
    ASSERT_TRUE(LoadPalmDlls(kPalmCondMgr | kPalmUserData));
    int32_t id = 0;
    // Index 1 gives the second user's ID, 1002; with three users, indexes 3 and -1 are out of
    // range and return 0.
    EXPECT_NE(UmGetUserID(1, &id), 0);
    EXPECT_EQ(id, 1002);
    EXPECT_EQ(UmGetUserID(3, &id), 0);
    EXPECT_EQ(UmGetUserID(-1, &id), 0);

    char buf[260] = "x";
    int16_t len = 9;  // "Bob Stone" needs 10 bytes
    // Too little room: the call returns 0, empties the buffer and sets len to the 10 bytes needed,
    // so the retry with that len succeeds.
    EXPECT_EQ(UmGetUserName(1002, buf, &len), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(len, 10);
    EXPECT_NE(UmGetUserName(1002, buf, &len), 0);
    EXPECT_STREQ(buf, "Bob Stone");
    // An ID no user has fails.
    EXPECT_EQ(UmGetUserName(4711, buf, &len), 0);

    len = sizeof buf;
    EXPECT_NE(UmGetRootDirectory(buf, &len), 0);
    EXPECT_EQ(std::string(buf), env.palmFolder + "/");
    // len counts the folder, the slash and the NUL: a 20-character folder gives 22.
    EXPECT_EQ(len, static_cast<int16_t>(env.palmFolder.size() + 2));
}

}  // namespace
}  // namespace envtest

namespace envtest {
namespace {

TEST_F(PalmEnvTest, SampleMadeAgainLeavesTheLoadedLibraryWorking) {
    MakeSample();
    ASSERT_TRUE(LoadPalmDlls(15));
    // Making the sample again replaces the library files; the loaded one keeps its own.
    MakeSample();
    EXPECT_EQ(UmGetUserCount(), static_cast<int16_t>(qvtools::DefaultSampleUsers().size()));
}

}  // namespace
}  // namespace envtest
