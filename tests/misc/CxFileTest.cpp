/*
 * Checks CxFile, a wrapper that opens a file by path and mode and writes lines ending in CR LF,
 * together with the free function GetFileLength. Open refuses null or empty arguments and paths in
 * missing folders, and writes fail while nothing is open. Close can be repeated, and reopening or
 * destroying the object closes the earlier file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "CxFile.h"
#include "TestUtil.h"

using qvtest::ReadText;
using qvtest::TempDir;
using qvtest::WriteText;

namespace {

// Close on a file that never opened still returns true.
TEST(CxFile, RefusesMissingArguments)
{
    TempDir dir;
    std::string path = dir.file("a.txt");
    CxFile file;
    EXPECT_FALSE(file.Open(nullptr, "wb"));
    EXPECT_FALSE(file.Open("", "wb"));
    EXPECT_FALSE(file.Open(path.c_str(), nullptr));
    EXPECT_FALSE(file.Open(path.c_str(), ""));
    EXPECT_FALSE(file.Open(dir.file("no/such/folder.txt").c_str(), "wb"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.WriteLine("x"));
    EXPECT_TRUE(file.Close());
}

// A null line writes only the CR LF, and a second Close after a successful one also returns true.
// Reopening with "ab" appends to the existing text.
TEST(CxFile, WritesLinesWithCrLf)
{
    TempDir dir;
    std::string path = dir.file("a.txt");
    CxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    EXPECT_TRUE(file.WriteLine("first"));
    EXPECT_TRUE(file.WriteLine(nullptr));
    EXPECT_TRUE(file.WriteLine("100% %s"));  // a text, never a format
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.WriteLine("late"));
    EXPECT_EQ(ReadText(path), "first\r\n\r\n100% %s\r\n");

    ASSERT_TRUE(file.Open(path.c_str(), "ab"));
    EXPECT_TRUE(file.WriteLine("more"));
    file.Close();
    EXPECT_EQ(ReadText(path), "first\r\n\r\n100% %s\r\nmore\r\n");
}

TEST(CxFile, ReopenAndDestructorCloseEarlierFile)
{
    TempDir dir;
    std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    {
        CxFile file;
        ASSERT_TRUE(file.Open(a.c_str(), "wb"));
        file.WriteLine("in a");
        ASSERT_TRUE(file.Open(b.c_str(), "wb"));
        EXPECT_EQ(ReadText(a), "in a\r\n");  // flushed and closed by the reopen
        file.WriteLine("in b");
    }
    EXPECT_EQ(ReadText(b), "in b\r\n");
}

// GetFileLength gives -1 for an empty or null path, a missing file and a directory, and it reports
// a size just above 10 MiB exactly.
TEST(CxFile, GetFileLength)
{
    TempDir dir;
    WriteText(dir.file("empty"), "");
    WriteText(dir.file("five"), "12345");
    std::string big = dir.file("big");
    WriteText(big, "");
    ASSERT_EQ(truncate(big.c_str(), 10485761), 0);

    struct Case {
        std::string path;
        long length;
    } cases[] = {
        {"", -1},
        {dir.file("missing"), -1},
        {dir.file("empty"), 0},
        {dir.file("five"), 5},
        {big, 10485761},
        {dir.path(), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileLength(c.path.c_str()), c.length) << c.path;
    EXPECT_EQ(GetFileLength(nullptr), -1);
}

}  // namespace
