/*
 * Checks CxIniUtil, which reads and writes keys in an INI file whose path is a folder joined to a
 * file name. ModuleFolder gives the executable's folder, which is used when the folder is null or
 * empty and by the global AppSettings. A fixture places the file in a temporary folder. Tests
 * write raw INI text and check how ReadInt, ReadBool and ReadString turn values into results,
 * including defaults for missing files, sections and keys, and check that writes without a key
 * change nothing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "CxFile.h"
#include "CxIniUtil.h"
#include "TestUtil.h"
#include "WinUtil.h"

using qvtest::ReadText;
using qvtest::TempDir;
using qvtest::WriteText;

namespace {

// GetModuleFolder fills a MAX_PATH buffer; if it fails, the expectation fails the calling test.
std::string ModuleFolder()
{
    char folder[MAX_PATH];
    EXPECT_TRUE(GetModuleFolder(nullptr, folder));
    return folder;
}

// No separator is added between folder and name, so "/tmp/x" yields "/tmp/xa.ini".
TEST(CxIniUtil, PathIsFolderAndNameGlued)
{
    EXPECT_STREQ(CxIniUtil("/tmp/x/", "a.ini").GetFilePath(), "/tmp/x/a.ini");
    EXPECT_STREQ(CxIniUtil("/tmp/x", "a.ini").GetFilePath(), "/tmp/xa.ini");
    EXPECT_EQ(CxIniUtil("", "a.ini").GetFilePath(), ModuleFolder() + "a.ini");
    EXPECT_EQ(CxIniUtil(nullptr, "a.ini").GetFilePath(), ModuleFolder() + "a.ini");
    EXPECT_EQ(AppSettings.GetFilePath(), ModuleFolder() + "korvane.ini");
}

// Empty and null paths are ignored, and a 300-character path is kept as its first 259 characters.
TEST(CxIniUtil, SetFilePathKeepsPathForEmptyAndCutsLongOnes)
{
    CxIniUtil ini("/tmp/", "a.ini");
    ini.SetFilePath("");
    ini.SetFilePath(nullptr);
    EXPECT_STREQ(ini.GetFilePath(), "/tmp/a.ini");
    ini.SetFilePath("/data/korvane.ini");
    EXPECT_STREQ(ini.GetFilePath(), "/data/korvane.ini");
    std::string longPath(300, 'p');
    ini.SetFilePath(longPath.c_str());
    EXPECT_EQ(std::string(ini.GetFilePath()), longPath.substr(0, 259));
}

// dir is declared before ini and path, so it exists when both are built from its folder.
class CxIniUtilFile : public ::testing::Test {
protected:
    TempDir dir;
    CxIniUtil ini{dir.folder().c_str(), "korvane.ini"};
    std::string path = dir.file("korvane.ini");
};

// ReadInt takes an optional sign and leading digits and stops at the first other character, so
// "12abc" gives 12 and "abc" gives 0. An empty value, a missing key or section, and an empty or
// null key all give the default. Values beyond int range, whether 11 or 40 digits long, give
// INT_MAX.
TEST_F(CxIniUtilFile, ReadIntCases)
{
    WriteText(path,
              "[S]\r\nmixed=12abc\r\nletters=abc\r\nempty=\r\nneg=-5\r\nplus=+7\r\n"
              "huge=99999999999\r\nlong=1234567890123456789012345678901234567890\r\n");
    struct Case {
        const char* key;
        int def;
        int want;
    } cases[] = {
        {"mixed", 9, 12},   {"letters", 9, 0},        {"missing", 9, 9}, {"empty", 9, 9},
        {"neg", 9, -5},     {"plus", 9, 7},           {"huge", 9, INT_MAX},
        {"long", 9, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInt("S", c.key, c.def), c.want) << c.key;
    EXPECT_EQ(ini.ReadInt("Other", "mixed", 3), 3);
    EXPECT_EQ(ini.ReadInt("S", "", 4), 4);
    EXPECT_EQ(ini.ReadInt("S", nullptr, 4), 4);
}

// Any nonzero number is true, while 0 and words such as "yes" are false; an empty or missing value
// gives the default.
TEST_F(CxIniUtilFile, ReadBoolCases)
{
    WriteText(path, "[S]\r\nzero=0\r\none=1\r\ntwo=2\r\nword=yes\r\nempty=\r\n");
    struct Case {
        const char* key;
        bool def;
        bool want;
    } cases[] = {
        {"missing", true, true}, {"missing", false, false}, {"zero", true, false},
        {"one", false, true},    {"two", false, true},      {"word", true, false},
        {"empty", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.want) << c.key << " def " << c.def;
}

// With no file at all every reader returns its default, and ReadString copies the default and
// returns its length, 4 for "dflt".
TEST(CxIniUtil, MissingFileGivesDefaults)
{
    TempDir dir;
    CxIniUtil ini(dir.folder().c_str(), "none.ini");
    char buf[16] = "untouched";
    EXPECT_EQ(ini.ReadString("S", "k", buf, sizeof buf, "dflt"), 4);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(ini.ReadInt("S", "k", 42), 42);
    EXPECT_TRUE(ini.ReadBool("S", "k", true));
}

// A null or empty key, a null buffer, or a size of zero or below returns 0 and leaves the buffer
// untouched; a good call returns the copied length.
TEST_F(CxIniUtilFile, ReadStringRefusesBadArguments)
{
    WriteText(path, "[S]\r\nk=value\r\n");
    char buf[16] = "untouched";
    EXPECT_EQ(ini.ReadString("S", nullptr, buf, sizeof buf, "d"), 0);
    EXPECT_EQ(ini.ReadString("S", "", buf, sizeof buf, "d"), 0);
    EXPECT_EQ(ini.ReadString("S", "k", nullptr, 16, "d"), 0);
    EXPECT_EQ(ini.ReadString("S", "k", buf, 0, "d"), 0);
    EXPECT_EQ(ini.ReadString("S", "k", buf, -1, "d"), 0);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(ini.ReadString("S", "k", buf, sizeof buf, "d"), 5);
    EXPECT_STREQ(buf, "value");
}

// Writing a null value stores the key with an empty value, which reads back as an empty string of
// length 0 rather than as the default. Integers are stored in decimal with their sign, and true is
// stored as 1.
TEST_F(CxIniUtilFile, WritesAndReadsBack)
{
    EXPECT_NE(ini.WriteString("PD-QV", "Name", "Anna"), 0);
    EXPECT_NE(ini.WriteString("PD-QV", "Nothing", nullptr), 0);
    EXPECT_NE(ini.WriteInt("PD-QV", "UserID", -12345), 0);
    EXPECT_NE(ini.WriteBool("PD-QV", "EnableDebug", true), 0);
    EXPECT_NE(ini.WriteBool("PD-QV", "Off", false), 0);

    char buf[32];
    EXPECT_EQ(ini.ReadString("PD-QV", "Name", buf, sizeof buf, ""), 4);
    EXPECT_STREQ(buf, "Anna");
    EXPECT_EQ(ini.ReadString("PD-QV", "Nothing", buf, sizeof buf, "d"), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ini.ReadInt("PD-QV", "UserID", 0), -12345);
    EXPECT_TRUE(ini.ReadBool("PD-QV", "EnableDebug", false));
    EXPECT_FALSE(ini.ReadBool("PD-QV", "Off", true));
    EXPECT_NE(ReadText(path).find("UserID=-12345"), std::string::npos);
    EXPECT_NE(ReadText(path).find("EnableDebug=1"), std::string::npos);
}

// The failing writes return 0 and never create the file, as both the zero-byte read and the -1
// length show.
TEST(CxIniUtil, WriteWithoutKeyWritesNothing)
{
    TempDir dir;
    CxIniUtil ini(dir.folder().c_str(), "k.ini");
    EXPECT_EQ(ini.WriteString("S", nullptr, "v"), 0);
    EXPECT_EQ(ini.WriteString("S", "", "v"), 0);
    EXPECT_EQ(ini.WriteInt("S", "", 1), 0);
    EXPECT_EQ(qvtest::ReadBytes(dir.file("k.ini")).size(), 0u);
    EXPECT_EQ(GetFileLength(dir.file("k.ini").c_str()), -1);
}

}  // namespace
