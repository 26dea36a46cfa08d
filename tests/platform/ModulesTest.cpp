/*
 * Tests the module functions: GetModuleFileNameA for the running executable, and LoadLibraryA,
 * GetProcAddress and FreeLibrary on shared objects. The Library fixture copies the built test
 * module QV_TEST_MODULE into a fresh "Palm Desktop" folder as UserData.so, and skips when that
 * module was not built. The tests check that .dll names of any letter case load the .so beside
 * them, that repeated loads share one counted handle, that a handle is refused once its last
 * reference is freed, and that missing or non-ELF files fail.
 */
#include "Windows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "TestUtil.h"

namespace {

using qvtest::TempDir;
namespace fs = std::filesystem;

TEST(ModuleFileName, NullIsTheExecutable) {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(n, std::strlen(buf));
    // Compared with the canonical /proc/self/exe so that symbolic links in the path do not matter.
    EXPECT_EQ(fs::path(buf), fs::canonical("/proc/self/exe"));
    // Cut like Windows: size - 1 characters, terminated, result = size.
    char small[5];
    // With a 5-byte buffer, 4 characters and a NUL are written, and the result is 5 (the buffer
    // size), which tells the caller the name was cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), std::string(buf).substr(0, 4));
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);
    // A handle never returned by LoadLibraryA yields 0.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), buf, MAX_PATH), 0u);  // unknown handle
}

class Library : public ::testing::Test {
protected:
    // TempDir is constructed before SetUp runs, so dir.file() already names a fresh folder.
    // GTEST_SKIP here skips the test body too.
    void SetUp() override {
        if (!fs::exists(QV_TEST_MODULE)) GTEST_SKIP() << "test module not built";
        fs::create_directories(dir.file("Palm Desktop"));
        fs::copy_file(QV_TEST_MODULE, dir.file("Palm Desktop/UserData.so"));
    }
    TempDir dir;
};

TEST_F(Library, DllNameLoadsTheSharedObjectBesideIt) {
    // Every spelling of the .dll name, and the .so name itself, must reach the same UserData.so.
    // GetModuleFileNameA reports that .so path, not the name asked for.
    for (const char* name : {"UserData.dll", "UserData.DLL", "userdata.dll", "USERDATA.Dll", "UserData.so"}) {
        SCOPED_TRACE(name);
        std::string path = dir.file("Palm Desktop/") + name;
        HMODULE m = LoadLibraryA(path.c_str());
        ASSERT_NE(m, nullptr);
        auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "QvTestAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        // An unknown symbol gives nullptr and leaves the module usable.
        EXPECT_EQ(GetProcAddress(m, "UmNotThere"), nullptr);
        char buf[MAX_PATH];
        ASSERT_GT(GetModuleFileNameA(m, buf, MAX_PATH), 0u);
        EXPECT_EQ(std::string(buf), dir.file("Palm Desktop/UserData.so"));
        EXPECT_TRUE(FreeLibrary(m));
    }
}

TEST_F(Library, FolderCaseIsMatchedLikeWindows) {
    // The folder name is upper-cased as well as the file name, so the folder has to be resolved
    // too.
    HMODULE m = LoadLibraryA((dir.file("PALM DESKTOP/USERDATA.DLL")).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_NE(GetProcAddress(m, "QvTestAnswer"), nullptr);
    FreeLibrary(m);
}

TEST_F(Library, HandlesAreCountedUntilTheLastFree) {
    const std::string path = dir.file("Palm Desktop/UserData.dll");
    HMODULE a = LoadLibraryA(path.c_str());
    HMODULE b = LoadLibraryA(path.c_str());
    ASSERT_NE(a, nullptr);
    // A second load of the same path returns the same handle rather than a new module.
    EXPECT_EQ(a, b);
    auto counter = reinterpret_cast<int (*)()>(GetProcAddress(a, "QvTestCounter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter(), 1);
    EXPECT_TRUE(FreeLibrary(a));
    // The counter keeps its state across the first FreeLibrary, which shows the module was neither
    // unloaded nor loaded afresh.
    EXPECT_EQ(counter(), 2);  // still loaded through the second reference
    EXPECT_TRUE(FreeLibrary(b));
    // After the last free the handle is stale: FreeLibrary, GetProcAddress and GetModuleFileNameA
    // all refuse it.
    EXPECT_FALSE(FreeLibrary(b));  // freed already: refused
    EXPECT_EQ(GetProcAddress(b, "QvTestAnswer"), nullptr);
    char buf[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(b, buf, MAX_PATH), 0u);
}

TEST_F(Library, MissingOrBrokenLibrariesFail) {
    // HSAPI.DLL then resolves to a file that exists but cannot be loaded, which covers a broken
    // library as distinct from a missing one.
    qvtest::WriteText(dir.file("Palm Desktop/HSAPI.so"), "not an ELF file");
    for (std::string path : {dir.file("Palm Desktop/NoSuchLibrary.dll"), dir.file("Nowhere/UserData.dll"),
                             dir.file("Palm Desktop/HSAPI.DLL"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "QvTestAnswer"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

// A folder that lacks a library (a Palm Desktop folder copied from Windows holds only
// its Windows libraries) gets the stand-in installed with the program; the Windows
// library itself is never loaded.
TEST_F(Library, FolderWithoutTheLibraryGetsTheInstalledStandIn) {
    // QV_BINARY_DIR points at the build output, where the library in standIn is looked for.
    const std::string standIn = std::string(QV_BINARY_DIR) + "/palmstub/condmgr.so";
    if (!fs::exists(standIn)) GTEST_SKIP() << "stand-in libraries not built";
    // The .dll exists but is not ELF, and no condmgr.so is beside it, so the load must come from
    // standIn. GetModuleFileNameA reports standIn's canonical path.
    qvtest::WriteText(dir.file("Palm Desktop/condmgr.dll"), "MZ not an ELF file");
    for (const char* name : {"condmgr.dll", "CONDMGR.DLL"}) {
        SCOPED_TRACE(name);
        HMODULE m = LoadLibraryA((dir.file("Palm Desktop/") + name).c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_NE(GetProcAddress(m, "CmGetLibVersion"), nullptr);
        char buf[MAX_PATH];
        ASSERT_GT(GetModuleFileNameA(m, buf, MAX_PATH), 0u);
        EXPECT_EQ(fs::path(buf), fs::canonical(standIn));
        EXPECT_TRUE(FreeLibrary(m));
    }
}

// A library found on the loader's search path is kept under the name asked for and
// must be let go under that name too: loading it again after the last free gets a
// working module, not the freed one.
TEST(LibraryByBareName, LoadsAgainAfterTheLastFree) {
    // Three rounds of load and free. A module kept under a bare name that was not released
    // properly would break the second round. The name is resolved through the dynamic loader's
    // search, so the reported file name must be an absolute path.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HMODULE m = LoadLibraryA("libm.so.6");
        ASSERT_NE(m, nullptr);
        EXPECT_NE(GetProcAddress(m, "cos"), nullptr);
        char buf[MAX_PATH];
        ASSERT_GT(GetModuleFileNameA(m, buf, MAX_PATH), 0u);
        EXPECT_EQ(buf[0], '/') << "the path the loader found";
        EXPECT_TRUE(FreeLibrary(m));
        EXPECT_FALSE(FreeLibrary(m)) << "freed already";
    }
}

}  // namespace
