/*
 * Tests the platform layer's Windows-style file functions against files in a fresh TempDir:
 * locating the common application data folder, creating folders, copying files, splitting paths
 * and resolving a path's letter case against what is on disk. Results are checked with
 * std::filesystem and the TestUtil read helpers. Environment variables are set through ScopedEnv
 * objects whose block scopes bound each case. The ResolvePathCase tests cover several things:
 * keeping unmatched components, the fixed choice among names that differ only in case, and
 * matching Windows-1252 names against UTF-8 entries.
 */
#include "Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "TestUtil.h"

namespace {

using qvtest::ReadBytes;
using qvtest::ReadText;
using qvtest::ScopedEnv;
using qvtest::TempDir;
using qvtest::WriteBytes;
using qvtest::WriteText;
namespace fs = std::filesystem;

// An absolute XDG_DATA_HOME is used with its trailing slashes removed. Unset, empty or relative
// values fall back to HOME + "/.local/share". The folder is created when it is missing.
TEST(CommonAppData, FollowsXdgDataHomeElseHome) {
    TempDir dir;
    char path[MAX_PATH];
    {
        // The doubled trailing slash checks that every trailing '/' goes, not just the last one:
        // dir + "/data//" must become dir + "/data".
        ScopedEnv xdg("XDG_DATA_HOME", (dir.path() + "/data//").c_str());
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
        EXPECT_EQ(std::string(path), dir.path() + "/data");  // no trailing '/'
        EXPECT_TRUE(fs::is_directory(path));                 // made when missing, as Windows always has it
        // A high flag bit OR-ed onto the folder id is still accepted as the same folder.
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | 0x8000, nullptr, 0, path), S_OK);
        EXPECT_EQ(SHGetFolderPathA(nullptr, 0x001a, nullptr, 0, path), E_FAIL);  // another folder
        // A null output buffer fails instead of being written.
        EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, nullptr), E_FAIL);
    }
    // Each of these values must be ignored in favour of HOME. nullptr is labelled "(unset)" in the
    // trace.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        ScopedEnv unset("XDG_DATA_HOME", xdg);
        ScopedEnv home("HOME", dir.path().c_str());
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
        EXPECT_EQ(std::string(path), dir.path() + "/.local/share");
    }
    // '/' plus 300 'x' gives a 301-character path, which is expected to fail with E_FAIL rather
    // than be cut short in the MAX_PATH buffer.
    ScopedEnv tooLong("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str());
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), E_FAIL);
}

// Only one missing level is created. An existing folder, a missing parent, an empty path and a
// null path all return FALSE, and an existing folder is left in place.
TEST(CreateDirectory, FailsWhenTheFolderExists) {
    TempDir dir;
    std::string f = dir.file("korvane");
    EXPECT_TRUE(CreateDirectoryA(f.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(f.c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(f));
    EXPECT_FALSE(CreateDirectoryA(dir.file("a/b").c_str(), nullptr));  // parent missing
    EXPECT_FALSE(CreateDirectoryA("", nullptr));
    EXPECT_FALSE(CreateDirectoryA(nullptr, nullptr));
}

TEST(CopyFile, CopiesWholeFilesAndHonoursFailIfExists) {
    TempDir dir;
    // 3 * 65536 + 17 = 196625 bytes spans more than three 64 KiB blocks, so a copy that drops a
    // chunk or the tail shows up. The i / 251 term shifts the byte pattern so that it does not
    // repeat every 256 bytes, and a misplaced block would not compare equal.
    std::vector<unsigned char> big(3 * 65536 + 17);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 251);
    const std::string from = dir.file("appdebug.log"), to = dir.file("appdebug.log.old.log");
    WriteBytes(from, big);
    // An unusual mode, so the check below proves the permissions were copied rather than taken
    // from a default.
    chmod(from.c_str(), 0604);

    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(ReadBytes(to), big);
    struct stat st{};
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);

    WriteText(from, "newer");
    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), TRUE));  // exists: left alone
    EXPECT_EQ(ReadBytes(to), big);
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));   // replaced
    EXPECT_EQ(ReadText(to), "newer");

    // An empty source must still produce a target, truncated to zero bytes.
    WriteBytes(from, {});
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));
    EXPECT_EQ(fs::file_size(to), 0u);

    // A failed copy leaves the existing target untouched; it is still the zero-byte file from the
    // step above.
    EXPECT_FALSE(CopyFileA(dir.file("missing").c_str(), to.c_str(), FALSE));
    EXPECT_EQ(fs::file_size(to), 0u);
    EXPECT_FALSE(CopyFileA(from.c_str(), dir.file("no/folder/x").c_str(), FALSE));
    // Folders are refused both as source and as target, and a target folder is not replaced.
    EXPECT_FALSE(CopyFileA(dir.path().c_str(), to.c_str(), FALSE));  // a folder is not a file
    fs::create_directory(dir.file("sub"));
    EXPECT_FALSE(CopyFileA(from.c_str(), dir.file("sub").c_str(), FALSE));
    EXPECT_TRUE(fs::is_directory(dir.file("sub")));
    EXPECT_FALSE(CopyFileA(nullptr, to.c_str(), FALSE));
    // Nothing but the files themselves remains: no temporary copies.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);
}

// The directory part keeps its trailing '/'. The extension starts at the last '.' after the last
// '/', so "/a.b/c" has none and "/.hidden" is all extension. The drive is always empty.
TEST(SplitPath, LikeTheRuntimesSplitPath) {
    struct Case {
        const char *path, *dir, *name, *ext;
    } cases[] = {
        {"/opt/qv/QVPD", "/opt/qv/", "QVPD", ""},
        {"/opt/palm/sync.exe", "/opt/palm/", "sync", ".exe"},
        {"/a.b/c", "/a.b/", "c", ""},
        {"name.tar.gz", "", "name.tar", ".gz"},
        {"/folder/", "/folder/", "", ""},
        {"/.hidden", "/", "", ".hidden"},
        {"file.", "", "file", "."},
        {"", "", "", ""},
        {nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        // drive starts as "x" so that the test proves SplitPath clears it rather than leaving it
        // untouched.
        std::string drive = "x", dir, name, ext;
        SplitPath(c.path, &drive, &dir, &name, &ext);
        EXPECT_EQ(drive, "");
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
    }
    // Null output pointers must simply be skipped.
    SplitPath("/a/b.c", nullptr, nullptr, nullptr, nullptr);  // outputs may be left out
}

// Each component that exists takes its on-disk spelling. From the first missing component on, the
// rest is kept as given: "palm/nobody/address" becomes "Palm/nobody/address". A trailing '/' is
// kept, a doubled one collapses, and an empty path stays empty.
TEST(ResolvePathCase, MatchesEachComponentIgnoringCase) {
    TempDir dir;
    fs::create_directories(dir.file("Palm/PatUser/Address"));
    WriteText(dir.file("Palm/PatUser/Address/Address.dat"), "x");
    WriteText(dir.file("Palm/palm.exe"), "x");
    const std::string base = dir.path() + "/";
    struct Case {
        std::string in, out;
    } cases[] = {
        {base + "Palm/PatUser/Address/Address.dat", base + "Palm/PatUser/Address/Address.dat"},
        {base + "palm/patuser/address/address.dat", base + "Palm/PatUser/Address/Address.dat"},
        {base + "PALM/PALM.EXE", base + "Palm/palm.exe"},
        {base + "palm/patuser/", base + "Palm/PatUser/"},
        {base + "palm//patuser", base + "Palm/PatUser"},
        // A missing file keeps its name, in the folder that exists.
        {base + "palm/patuser/ADDRESS/new.dat", base + "Palm/PatUser/Address/new.dat"},
        {base + "palm/nobody/address", base + "Palm/nobody/address"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ResolvePathCase(c.in), c.out);
    }
    // Relative paths are looked up from the working folder.
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(ResolvePathCase("PALM/palm.EXE"), "Palm/palm.exe");
    fs::current_path(old);
}

// When several entries differ only in case, an exact match wins. Otherwise the lowest in byte
// order wins, whatever the order of the directory listing: "DATA" < "Data" < "data" because
// upper-case letters have lower byte values, so "dAtA" resolves to "DATA".
TEST(ResolvePathCase, PrefersAnExactMatchAndChoosesTheSameEveryTime) {
    TempDir dir;
    fs::create_directories(dir.file("data"));
    fs::create_directories(dir.file("DATA"));
    fs::create_directories(dir.file("Data"));
    EXPECT_EQ(ResolvePathCase(dir.file("Data/x")), dir.file("Data/x"));  // exact component kept
    EXPECT_EQ(ResolvePathCase(dir.file("dAtA/x")), dir.file("DATA/x"));  // first in byte order
}

// A name from Palm Desktop's own files holds Windows-1252 text, while the folder copied
// to Linux names its entries in UTF-8: the text matches, letters of either case too.
TEST(ResolvePathCase, MatchesWindows1252TextAgainstUtf8Names) {
    TempDir dir;
    const std::string base = dir.path() + "/";
    struct Case {
        std::vector<std::string> entries;
        std::string wanted;  // Windows-1252
        std::string found;   // empty: no match, the name kept as given
    } cases[] = {
        {{"M\xc3\xbcllerA"}, "M\xfcllerA", "M\xc3\xbcllerA"},
        {{"M\xc3\xbcllerA"}, "m\xfcllera", "M\xc3\xbcllerA"},
        {{"M\xc3\xbcllerA"}, "M\xdcLLERA", "M\xc3\xbcllerA"},
        {{"M\xc3\x9cLLERA"}, "M\xfcllerA", "M\xc3\x9cLLERA"},
        {{"M\xdcLLERA"}, "M\xfcllerA", "M\xdcLLERA"},                 // Windows-1252 on disk
        {{"\xc5\xa0ime \xc5\x92uvre \xc5\xb8"}, "\x9aime \x9cuvre \xff", "\xc5\xa0ime \xc5\x92uvre \xc5\xb8"},
        {{"\xe2\x82\xac"}, "\x80", "\xe2\x82\xac"},                      // euro sign
        {{"\xc3\xb7"}, "\xd7", ""},                                     // division and multiplication signs
        {{"SS"}, "\xdf", ""},
        {{"\xc5\x81ukasz"}, "?ukasz", ""},
        {{"M\xc3\xbcllerA"}, "M\xc3\xbcllerA", "M\xc3\xbcllerA"},         // its bytes as they are
        // Of several, the closest: bytes ignoring ASCII case, then the text as it is,
        // then the text ignoring case.
        {{"m\xfcllera", "M\xc3\xbcllerA"}, "M\xfcllerA", "m\xfcllera"},
        {{"M\xc3\x9cLLERA", "M\xc3\xbcllerA"}, "M\xfcllerA", "M\xc3\xbcllerA"},
        {{"M\xc3\x9cLLERA", "M\xc3\xbcllerA"}, "M\xdcLLERA", "M\xc3\x9cLLERA"},
        {{"m\xc3\xbcllera", "M\xc3\x9cLLERA"}, "M\xfcllera", "M\xc3\x9cLLERA"},  // first in byte order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        // Each case starts from an empty Palm folder so that entries from earlier cases cannot
        // compete.
        fs::remove_all(base + "Palm");
        for (const std::string& entry : c.entries) {
            fs::create_directories(base + "Palm/" + entry);
            // The file inside gives the resolver a further existing component to match.
            WriteText(base + "Palm/" + entry + "/memopad.dat", "x");
        }
        // Without a match, resolution stops at that component, so the rest keeps the caller's
        // "MEMOPAD.DAT". With a match, it continues and finds "memopad.dat".
        const std::string found = c.found.empty() ? c.wanted : c.found;
        EXPECT_EQ(ResolvePathCase(base + "PALM/" + c.wanted + "/MEMOPAD.DAT"),
                  base + "Palm/" + found + (c.found.empty() ? "/MEMOPAD.DAT" : "/memopad.dat"));
    }
}

}  // namespace
