// Palm Desktop's folder from the settings override and the registry, and the version of palm.exe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>

#include "EnvFixture.h"
#include "PeWriter.h"

// Passed to posix_spawn, so the child receives this process's environment, including the variables
// set through ScopedEnv.
extern char** environ;

namespace envtest {
namespace {

using qvtools::RegValue;
using Values = std::vector<RegValue>;

// One registry layout: whether each core key exists, that key's values, the size passed to
// GetPalmDesktopFolder, and the expected result and folder.
struct FolderCase {
    const char* name;
    bool hasUserKey;
    Values user;
    bool hasMachineKey;
    Values machine;
    unsigned size;
    int result;
    const char* folder;
};

// DesktopPath comes back as it is stored, and HotSyncPath is cut back to its folder with the final
// slash. Example: "/opt/P/s.exe" has 12 characters, so with its terminator it fits a size of 13
// and gives "/opt/P/". With 20-character DesktopPaths and a size of 12, "/b/sync.exe" (11
// characters) gives "/b/", while "/b/sync.exe.x" (13 characters) gives -102.
const FolderCase kFolderCases[] = {
    {"DesktopPathOfUser", true, {{"DesktopPath", "/opt/Palm"}}, false, {}, 260, 0, "/opt/Palm"},
    {"StoredWithTrailingSlash", true, {{"DesktopPath", "/opt/Palm/"}}, false, {}, 260, 0, "/opt/Palm/"},
    {"MachineKeyWhenNoUserKey", false, {}, true, {{"DesktopPath", "/srv/Palm"}}, 260, 0, "/srv/Palm"},
    {"OnlyHotSyncPathOfMachine", false, {}, true, {{"HotSyncPath", "/opt/Palm/sync.exe"}}, 260, 0, "/opt/Palm/"},
    {"UserKeyWithoutValuesHidesMachine", true, {}, true, {{"DesktopPath", "/srv/Palm"}}, 260, -101, ""},
    {"NoKeys", false, {}, false, {}, 260, -101, ""},
    {"DesktopPathPreferred", true, {{"HotSyncPath", "/b/sync.exe"}, {"DesktopPath", "/a"}}, false, {}, 260, 0, "/a"},
    // With DesktopPath missing, HotSyncPath is offered only size bytes.
    {"HotSyncPathLongerThanSize", true, {{"HotSyncPath", "/opt/Palm/sync.exe"}}, false, {}, 10, -101, ""},
    {"HotSyncPathFitsSize", true, {{"HotSyncPath", "/opt/P/s.exe"}}, false, {}, 13, 0, "/opt/P/"},
    // A DesktopPath too long for size offers HotSyncPath the length DesktopPath needs:
    // it reads, but a value of more than size bytes is refused although its folder would fit.
    {"DesktopTooLongHotSyncTooLong", true, {{"DesktopPath", "/a/very/long/desktop"}, {"HotSyncPath", "/b/sync.exe.x"}}, false, {}, 12, -102, ""},
    {"DesktopTooLongHotSyncFits", true, {{"DesktopPath", "/a/very/long/desktop"}, {"HotSyncPath", "/b/sync.exe"}}, false, {}, 12, 0, "/b/"},
    {"DesktopTooLongHotSyncLongerThanDesktop", true, {{"DesktopPath", "/a/long/desktop"}, {"HotSyncPath", "/b/a/much/longer/sync.exe"}}, false, {}, 12, -101, ""},
    // Odd values give no folder rather than a wrong one.
    {"EmptyDesktopPathTakenAsMissing", true, {{"DesktopPath", ""}, {"HotSyncPath", "/p/hs.exe"}}, false, {}, 260, 0, "/p/"},
    {"HotSyncPathWithoutFolder", true, {{"HotSyncPath", "sync.exe"}}, false, {}, 260, -101, ""},
};

// Each parameter is one FolderCase, run over the shared environment fixture.
class FolderTest : public PalmEnvTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTest, ResultAndFolder) {
    const FolderCase& c = GetParam();
    // nullopt leaves a key unwritten, while an engaged empty Values writes the key with no values.
    // That is how UserKeyWithoutValuesHidesMachine differs from NoKeys.
    WriteCoreKeys(c.hasUserKey ? std::optional<Values>(c.user) : std::nullopt,
                  c.hasMachineKey ? std::optional<Values>(c.machine) : std::nullopt);
    char buf[300];
    // The buffer is prefilled with 'x', so a result missing its terminator, or leftover bytes
    // after a failure, would show.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPalmDesktopFolder(buf, c.size), c.result);
    if (c.result == 0) EXPECT_STREQ(buf, c.folder);
    else EXPECT_STREQ(buf, "") << "a failure leaves no result behind";
}

// Each instance is named after its case, for example Registry/FolderTest.ResultAndFolder/NoKeys.
INSTANTIATE_TEST_SUITE_P(Registry, FolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A size of 0 or a null buffer returns -100, and a buffer that is given keeps its old text.
TEST_F(PalmEnvTest, BadArgumentsLeaveBufferUntouched) {
    WriteCoreKeys(Values{{"DesktopPath", "/opt/Palm"}});
    char buf[8] = "keep";
    EXPECT_EQ(GetPalmDesktopFolder(buf, 0), -100);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(GetPalmDesktopFolder(nullptr, 260), -100);
}

// Four broken texts: an empty file, binary junk, a key header with no closing bracket, and a
// DesktopPath stored as a dword instead of a string. Each one must give -101 and an emptied
// buffer.
TEST_F(PalmEnvTest, UnreadableRegistryFilesGiveNoFolder) {
    const char* contents[] = {"", "garbage\n\x01\x02\xff", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\U.S. Robotics",
                              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\U.S. Robotics\\Pilot Desktop\\Core]\r\n"
                              "\"DesktopPath\"=dword:00000001\r\n"};
    for (const char* text : contents) {
        qvtest::WriteText(registry + "/HKEY_CURRENT_USER.reg", text);
        char buf[260] = "x";
        EXPECT_EQ(GetPalmDesktopFolder(buf, sizeof buf), -101) << text;
        EXPECT_STREQ(buf, "");
    }
}

// Options whose palm.exe carries version 6.0.108.0.
qvtools::SampleEnvOptions Version6() {
    qvtools::SampleEnvOptions options;
    const int version[4] = {6, 0, 108, 0};
    std::copy(std::begin(version), std::end(version), options.version);
    return options;
}

struct VersionCase {
    const char* name;
    int version[4];
    unsigned expected;
};

const VersionCase kVersionCases[] = {
    {"Classic", {4, 1, 0, 0}, 40100},
    {"FirstPalmSG", {4, 1, 2, 0}, 40102},
    {"Later4x", {4, 1, 4, 0}, 40104},
    {"Database6", {6, 0, 108, 0}, 60108},
    {"RevisionIgnored", {6, 2, 2, 77}, 60202},
};

class VersionTest : public PalmEnvTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, FromPalmExe) {
    qvtools::SampleEnvOptions options;
    std::copy(std::begin(GetParam().version), std::end(GetParam().version), options.version);
    MakeSample(options);
    EXPECT_EQ(GetPalmDesktopVersion(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PalmExe, VersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PalmEnvTest, UnreadablePalmExeGivesAllBitsSet) {
    qvtools::SampleEnv env = MakeSample();
    std::string exe = env.palmFolder + "/palm.exe";
    std::vector<unsigned char> valid = qvtest::ReadBytes(exe);
    // Over 200 bytes are required, so the 200-byte copy and the half-size copy are both real
    // truncations of the valid file.
    ASSERT_GT(valid.size(), 200u);
    qvtools::PeVersionSpec noVersion;
    noVersion.withVersion = false;

    struct { const char* name; std::vector<unsigned char> bytes; } files[] = {
        {"not a PE file", std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty", {}},
        {"truncated after the headers", std::vector<unsigned char>(valid.begin(), valid.begin() + 200)},
        {"cut in the middle", std::vector<unsigned char>(valid.begin(), valid.begin() + valid.size() / 2)},
        {"no version resource", qvtools::BuildVersionedPe(noVersion)},
    };
    // The same palm.exe path is overwritten with each damaged form in turn, and each read must
    // give 0xFFFFFFFF.
    for (const auto& f : files) {
        qvtest::WriteBytes(exe, f.bytes);
        EXPECT_EQ(GetPalmDesktopVersion(), 0xFFFFFFFFu) << f.name;
    }
    std::filesystem::remove(exe);
    EXPECT_EQ(GetPalmDesktopVersion(), 0xFFFFFFFFu) << "missing palm.exe";
}

// No registry keys are written here, so no folder is found and the version read fails in the same
// way.
TEST_F(PalmEnvTest, NoFolderGivesAllBitsSet) {
    EXPECT_EQ(GetPalmDesktopVersion(), 0xFFFFFFFFu);
}

// A Palm Desktop folder copied from Windows keeps Windows' letter case.
TEST_F(PalmEnvTest, FilesFoundWhateverTheirLetterCase) {
    qvtools::SampleEnvOptions options = Version6();
    qvtools::SampleEnv env = MakeSample(options);
    std::filesystem::rename(env.palmFolder + "/palm.exe", env.palmFolder + "/Palm.EXE");
    std::filesystem::rename(env.palmFolder + "/UserData.so", env.palmFolder + "/userdata.so");
    // The registry names the folder with its last four characters replaced by "palm", so finding
    // the folder itself must also ignore letter case.
    std::string lowerFolder = env.palmFolder.substr(0, env.palmFolder.size() - 4) + "palm";
    WriteCoreKeys(Values{{"DesktopPath", lowerFolder}});
    // The version comes from the renamed Palm.EXE, and LoadPalmDlls must find the renamed library.
    // The user count of 3 comes from the sample environment.
    EXPECT_EQ(GetPalmDesktopVersion(), 60108u);
    EXPECT_TRUE(LoadPalmDlls(15));
    EXPECT_EQ(UmGetUserCount(), 3);
}

// ---- The override in korvane.ini beside the executable ----------------------
// Test programs share their folder and ctest runs them side by side, so the override
// is tested in a copy of this program in a folder of its own: no other test ever sees
// the settings file.

const char* const kChildVariable = "QV_ENV_CHILD_EXPECT";

TEST(PalmFolderChild, MatchesExpected) {
    const char* expect = getenv(kChildVariable);
    // In an ordinary run the variable is unset and this test is skipped. Only a child started by
    // OverrideTest sets it.
    if (!expect) GTEST_SKIP() << "runs only inside the override tests";
    char buf[260];
    ASSERT_EQ(GetPalmDesktopFolder(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, expect);
    // The version check, and the library and user checks that need a full sample folder, run only
    // when the parent also passes QV_ENV_CHILD_VERSION.
    if (const char* version = getenv("QV_ENV_CHILD_VERSION")) {
        EXPECT_EQ(GetPalmDesktopVersion(), strtoul(version, nullptr, 10));
        EXPECT_TRUE(LoadPalmDlls(15));
        EXPECT_EQ(UmGetUserCount(), 3);
    }
}

class OverrideTest : public PalmEnvTest {
protected:
    // Runs the child test in a copy of this program beside a korvane.ini with text.
    int RunWithSettings(const std::string& settingsText, const std::string& expect) {
        // Each test has its own temporary folder, so this copy and its settings file are seen by
        // no other program.
        std::string folder = tmp.file("program");
        std::filesystem::create_directories(folder);
        std::string exe = folder + "/test_env";
        // The copy runs from this folder, which puts the settings file beside the executable.
        std::filesystem::copy_file("/proc/self/exe", exe);
        qvtest::WriteText(folder + "/korvane.ini", settingsText);
        // The child inherits this variable through environ, which turns its otherwise skipped test
        // on.
        qvtest::ScopedEnv child(kChildVariable, expect.c_str());
        std::string filter = "--gtest_filter=PalmFolderChild.*";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        std::string output = folder + "/output.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to output.txt, so its gtest lines can be searched
        // afterwards.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        std::string text = qvtest::ReadText(output);
        // A child that skipped its test proves nothing.
        EXPECT_NE(text.find("[       OK ] PalmFolderChild.MatchesExpected"), std::string::npos) << text;
        // The result is -1 when the spawn fails or the child does not exit normally. Otherwise it
        // is the child's exit status, which is 0 when its test passed.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// PDPath "C:\PD" is returned as written, although no such folder exists here, and it takes
// priority over the registry's DesktopPath.
TEST_F(OverrideTest, PdPathWinsOverRegistryUnchecked) {
    WriteCoreKeys(Values{{"DesktopPath", "/opt/Palm"}});
    EXPECT_EQ(RunWithSettings("[Path]\r\nPDPath=C:\\PD\r\n", "C:\\PD"), 0);
}

// With no registry written, PDPath alone must lead the child to the folder, version 60108, the
// libraries and the three users.
TEST_F(OverrideTest, PdPathAloneFindsEverything) {
    qvtools::SampleEnvOptions options = Version6();
    options.writeRegistry = false;
    qvtools::SampleEnv env = MakeSample(options);
    qvtest::ScopedEnv version("QV_ENV_CHILD_VERSION", "60108");
    EXPECT_EQ(RunWithSettings("[Path]\r\nPDPath=" + env.palmFolder + "\r\n", env.palmFolder), 0);
}

// An empty PDPath counts as absent, so the registry's DesktopPath is returned.
TEST_F(OverrideTest, EmptyPdPathFallsBackToRegistry) {
    WriteCoreKeys(Values{{"DesktopPath", "/opt/Palm"}});
    EXPECT_EQ(RunWithSettings("[Path]\r\nPDPath=\r\n", "/opt/Palm"), 0);
}

}  // namespace
}  // namespace envtest
