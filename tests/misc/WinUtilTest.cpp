/*
 * Checks the portable WinUtil helpers: the executable's folder, the four-part version of a PE file
 * built by PeWriter, OLE date text, handing a target to the shell through a replaceable hook,
 * bytes as hex, and integer parsing. Each test feeds good and bad inputs and checks both the
 * result flag and what is left in the output arguments.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PeWriter.h"
#include "TestUtil.h"
#include "WinUtil.h"

using qvtest::TempDir;

namespace {

// The folder is compared with the /proc/self/exe link up to and including its last slash; a null
// output buffer makes the call fail.
TEST(WinUtil, GetModuleFolderIsExecutableFolderWithSlash)
{
    char folder[MAX_PATH];
    ASSERT_TRUE(GetModuleFolder(nullptr, folder));
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(std::string(folder), exe.substr(0, exe.rfind('/') + 1));
    EXPECT_EQ(folder[std::strlen(folder) - 1], '/');
    EXPECT_FALSE(GetModuleFolder(nullptr, nullptr));
}

// Each case writes a fresh PE file with the given spec and reads its version back; 65535 shows
// that each part spans the full 16 bits. A spec whose last field is false yields a file the call
// rejects, and it then sets all four parts to 0.
TEST(WinUtil, GetFileVersionOfProgramFiles)
{
    TempDir dir;
    struct Case {
        qvtools::PeVersionSpec spec;
        bool ok;
        int want[4];
    } cases[] = {
        {{4, 1, 2, 7, false, true}, true, {4, 1, 2, 7}},
        {{6, 0, 108, 3, true, true}, true, {6, 0, 108, 3}},
        {{65535, 65535, 65535, 65535, false, true}, true, {65535, 65535, 65535, 65535}},
        {{4, 1, 2, 7, false, false}, false, {0, 0, 0, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.file("palm" + std::to_string(n++) + ".exe");
        ASSERT_TRUE(qvtools::WriteVersionedPe(path, c.spec));
        int v[4] = {-1, -1, -1, -1};
        EXPECT_EQ(GetFileVersion(path.c_str(), &v[0], &v[1], &v[2], &v[3]), c.ok) << path;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], c.want[i]) << path << " part " << i;
    }
}

// Each failure zeroes all four outputs before returning false: an empty path, a missing or empty
// file, a file holding only an MZ text, a PE cut in half, or a directory. A null path also zeroes
// them.
TEST(WinUtil, GetFileVersionFailsAndZeroesForOtherFiles)
{
    TempDir dir;
    qvtest::WriteText(dir.file("text.exe"), "MZ but nothing else follows");
    qvtest::WriteText(dir.file("empty.exe"), "");
    std::vector<unsigned char> pe = qvtools::BuildVersionedPe({5, 4, 3, 2, false, true});
    pe.resize(pe.size() / 2);
    qvtest::WriteBytes(dir.file("truncated.exe"), pe);
    const std::string paths[] = {"", dir.file("missing.exe"), dir.file("text.exe"),
                                 dir.file("empty.exe"), dir.file("truncated.exe"), dir.path()};
    for (const std::string& path : paths) {
        int v[4] = {-1, -1, -1, -1};
        EXPECT_FALSE(GetFileVersion(path.c_str(), &v[0], &v[1], &v[2], &v[3])) << path;
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(4, 0)) << path;
    }
    int v[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(GetFileVersion(nullptr, &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(v[0], 0);
}

TEST(WinUtil, OleDateToText)
{
    struct Case {
        double date;
        const char* want;
    } cases[] = {
        {40728.5, "07-04-2011 12:00:00"},
        {40728.0, "07-04-2011 00:00:00"},
        {0.0, "12-30-1899 00:00:00"},
        {47483.999988425926, "12-31-2029 23:59:59"},
        {2958465.0, "12-31-9999 00:00:00"},
    };
    for (const Case& c : cases) {
        char out[32] = "";
        EXPECT_TRUE(OleDateToText(c.date, out)) << c.date;
        EXPECT_STREQ(out, c.want) << c.date;
    }
    char out[32] = "untouched";
    EXPECT_FALSE(OleDateToText(1e9, out));
    EXPECT_FALSE(OleDateToText(-1e9, out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(OleDateToText(40728.5, nullptr));
}

// The hook replaces the real shell call and records each target, and setting it to null at the end
// restores the default for later tests. A target with spaces and shell characters arrives as one
// unchanged string, empty or null targets are refused before the hook is called, and a hook
// returning false still yields true.
TEST(WinUtil, ShellOpenPassesTargetAsOneArgument)
{
    std::vector<std::string> opened;
    SetShellExecuteHook([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    EXPECT_FALSE(ShellOpen(nullptr));
    EXPECT_FALSE(ShellOpen(""));
    EXPECT_TRUE(ShellOpen("QV_PD.chm"));
    EXPECT_TRUE(ShellOpen("/tmp/a folder/app debug.log; rm -rf ~ $(id)"));
    SetShellExecuteHook([&](const std::string&) { return false; });
    EXPECT_TRUE(ShellOpen("mailto:help@example.com"));  // the shell's failure is not reported
    SetShellExecuteHook(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"QV_PD.chm",
                                                "/tmp/a folder/app debug.log; rm -rf ~ $(id)"}));
}

// Each byte is shown as two lowercase hex digits, separated by single spaces with none trailing,
// so n bytes give 3n - 1 characters. At most 1024 bytes are shown, so 2000 bytes give 3071
// characters ending in the hex of byte 1023. A null pointer or a zero length gives an empty
// string.
TEST(WinUtil, BytesToHex)
{
    const unsigned char three[] = {0x00, 0xAB, 0x10};
    EXPECT_STREQ(BytesToHex(three, 3), "00 ab 10");
    EXPECT_STREQ(BytesToHex(three, 1), "00");
    EXPECT_STREQ(BytesToHex(nullptr, 3), "");
    EXPECT_STREQ(BytesToHex(three, 0), "");

    struct Case {
        unsigned len;
        size_t shown;
    } cases[] = {{1023, 1023}, {1024, 1024}, {1025, 1024}, {2000, 1024}};
    std::vector<unsigned char> bytes(2000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    for (const Case& c : cases) {
        std::string hex = BytesToHex(bytes.data(), c.len);
        ASSERT_EQ(hex.size(), c.shown * 3 - 1) << c.len;
        char last[3];
        std::snprintf(last, sizeof last, "%02x", bytes[c.shown - 1]);
        EXPECT_EQ(hex.substr(hex.size() - 2), last);
        EXPECT_NE(hex.back(), ' ');
    }
}

// StringToInt skips leading blanks, tabs included, then takes one optional sign and decimal digits
// up to the first other character, so "0x1F" gives 0 and "- 5" gives 0. Values past the 32-bit
// range are clamped to its ends, and a null pointer gives 0.
TEST(WinUtil, StringToInt)
{
    struct Case {
        const char* text;
        long want;
    } cases[] = {
        {"12abc", 12},         {"abc", 0},           {"", 0},
        {"  42", 42},          {"\t-17x", -17},      {"+8", 8},
        {"0x1F", 0},           {"007", 7},           {"2147483647", 2147483647L},
        {"2147483648", 2147483647L}, {"-2147483649", -2147483647L - 1}, {"- 5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringToInt(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(StringToInt(nullptr), 0);
}

}  // namespace
