/*
 * Tests INI-style profile access through GetPrivateProfileStringA and WritePrivateProfileStringA.
 * Reading follows Windows rules on case, trimming, quotes, defaults, truncation and name lists.
 * Writing changes only the affected line, deletes keys or whole sections, and refuses input that
 * would add lines. Files the user cannot read or write are never replaced, and neither are links.
 * Each test works on korvane.ini in its own TempDir. Get wraps the read call and returns the text
 * up to the first NUL.
 */
#include "Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestUtil.h"

namespace {

using qvtest::ReadText;
using qvtest::TempDir;
using qvtest::WriteText;

std::string Get(const std::string& path, const char* section, const char* key, const char* def = "",
                DWORD size = 256, DWORD* result = nullptr) {
    // The buffer is pre-filled with 0x7f so that a result without a terminating NUL would show up
    // as trailing 0x7f bytes.
    std::string buf(size, '\x7f');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, path.c_str());
    if (result) *result = n;
    // Only the text up to the first NUL is returned. The NUL-separated lists in
    // ListsSectionsAndKeysWhenNamesAreNull therefore call the function directly.
    return std::string(buf.c_str());
}

class Profile : public ::testing::Test {
protected:
    TempDir dir;
    std::string ini = dir.file("korvane.ini");
};

TEST_F(Profile, ReadsValuesWithWindowsRules) {
    WriteText(ini,
              "[PD-QV]\r\n"
              "UserID=7\r\n"
              "  Spaced Key   =   value with blanks   \r\n"
              "Quoted=\"  inside quotes  \"\r\n"
              "Single='x'\r\n"
              "Mixed=\"x'\r\n"
              "Inner=a \"b\" c\r\n"
              "Empty=\r\n"
              "Twice=first\r\n"
              "Twice=second\r\n"
              "Equals=a=b\r\n"
              "[Other]\r\n"
              "UserID=8\n");
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"PD-QV", "UserID", "7"},
        {"pd-qv", "USERID", "7"},                  // names without case
        {" PD-QV ", " UserID ", "7"},              // and trimmed
        {"PD-QV", "Spaced Key", "value with blanks"},
        {"PD-QV", "Quoted", "  inside quotes  "},  // one pair of quotes removed, nothing else
        {"PD-QV", "Single", "x"},
        {"PD-QV", "Mixed", "\"x'"},                // quotes must match
        {"PD-QV", "Inner", "a \"b\" c"},
        {"PD-QV", "Empty", ""},                    // present but empty: not the default
        {"PD-QV", "Twice", "first"},
        {"PD-QV", "Equals", "a=b"},
        {"Other", "UserID", "8"},                  // LF-only line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        DWORD n = 0;
        EXPECT_EQ(Get(ini, c.section, c.key, "DEF", 256, &n), c.expected);
        // The returned count is the number of characters copied, excluding the NUL.
        EXPECT_EQ(n, std::string(c.expected).size());
    }
}

TEST_F(Profile, DefaultWhenKeySectionOrFileIsMissing) {
    WriteText(ini, "[A]\r\nk=v\r\n");
    EXPECT_EQ(Get(ini, "A", "missing", "def"), "def");
    EXPECT_EQ(Get(ini, "B", "k", "def"), "def");
    EXPECT_EQ(Get(dir.file("none.ini"), "A", "k", "def"), "def");
    EXPECT_EQ(Get(ini, "A", "missing", "def  \t "), "def");  // trailing blanks of the default go
    EXPECT_EQ(Get(ini, "A", "missing", "  def"), "  def");   // leading ones stay
    // A null default gives an empty string.
    EXPECT_EQ(Get(ini, "A", "missing", nullptr), "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.ini")));  // reading creates nothing
}

TEST_F(Profile, TruncatesToTheBufferAndCountsCopiedCharacters) {
    WriteText(ini, "[A]\r\nk=abcdef\r\n");
    DWORD n = 0;
    // With size 4, three characters and a NUL fit, and the count is 3, not the value's length of
    // 6.
    EXPECT_EQ(Get(ini, "A", "k", "", 4, &n), "abc");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(Get(ini, "A", "k", "", 7, &n), "abcdef");
    EXPECT_EQ(n, 6u);
    // Size 1 holds only the NUL.
    EXPECT_EQ(Get(ini, "A", "k", "", 1, &n), "");
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Get(ini, "A", "missing", "xyz", 3, &n), "xy");  // the default too
    EXPECT_EQ(n, 2u);
    char guard[2] = {'g', 'g'};
    // Size 0 writes nothing, and the guard byte keeps its 'g'.
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", guard, 0, ini.c_str()), 0u);
    EXPECT_EQ(guard[0], 'g');
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", nullptr, 10, ini.c_str()), 0u);
}

TEST_F(Profile, ListsSectionsAndKeysWhenNamesAreNull) {
    WriteText(ini, "[A]\r\nk1=1\r\nK2=2\r\n[B]\r\n[a]\r\nk3=3\r\n");
    char buf[64];
    // Names are NUL-terminated and the list ends with one more NUL. n excludes that final NUL,
    // hence the n + 1 bytes compared. "[A]" and "[a]" are one section: it is listed under its
    // first spelling, and its keys k1, K2 and k3 are merged.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, ini.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0\0", 5));
    n = GetPrivateProfileStringA("a", nullptr, "", buf, sizeof buf, ini.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("k1\0K2\0k3\0\0", 10));
    // Size 5 leaves room for 3 characters of names, which holds "k1" and its NUL. The two ending
    // NULs follow, and n is 3.
    n = GetPrivateProfileStringA("a", nullptr, "", buf, 5, ini.c_str());  // cut: size - 2
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 5), std::string("k1\0\0\0", 5));
}

TEST_F(Profile, OddContentNeverBreaksReading) {
    std::string junk = "no section here=1\r\n"
                       "just a line\r\n"
                       "\r\n"
                       "[Broken\r\n"
                       "[Good]\r\n"
                       "\x01\x02\xff\xfe=\x80\x81\r\n"
                       "line without equals\r\n"
                       "nul_inside=1\r\n"
                       "after=\"ok\"\r\n"
                       "long=" + std::string(100000, 'x') + "\r\n"
                       "[]\r\n"
                       "=empty key\r\n"
                       "last=no line end";
    // The '_' of "nul_inside=1" becomes NUL. The line then reads as "nul" with no '=', so no key
    // "nul" exists.
    junk[junk.find("nul_") + 3] = '\0';  // a NUL ends what a line says
    WriteText(ini, junk);
    EXPECT_EQ(Get(ini, "Good", "after"), "ok");
    // "[]" opens a section with an empty name. It holds both "=empty key" and "last".
    EXPECT_EQ(Get(ini, "", "last"), "no line end");  // "[]" is a section too
    EXPECT_EQ(Get(ini, "Good", "line without equals", "d"), "d");
    EXPECT_EQ(Get(ini, "Good", "nul", "d"), "d");
    EXPECT_EQ(Get(ini, "Good", "no section here", "d"), "d");  // lines before any section belong to none
    EXPECT_EQ(Get(ini, "", "", "d"), "empty key");
    DWORD n = 0;
    // Only 100 of the 100000 'x' characters fit a 101-byte buffer.
    EXPECT_EQ(Get(ini, "Good", "long", "", 101, &n), std::string(100, 'x'));
    EXPECT_EQ(n, 100u);
    // Bytes outside ASCII in keys and values are matched and returned as they are.
    EXPECT_EQ(Get(ini, "Good", "\x01\x02\xff\xfe"), "\x80\x81");

    // A file of nothing but random bytes.
    std::string noise;
    // 20000 pseudo-random bytes from a fixed seed, so the content is the same on every run.
    unsigned v = 12345;
    for (int i = 0; i < 20000; ++i) {
        v = v * 1103515245u + 12345u;
        noise += char(v >> 16);
    }
    WriteText(ini, noise);
    EXPECT_EQ(Get(ini, "x", "y", "d"), "d");
    // Writing into the noise appends a new section and leaves the existing bytes untouched, as the
    // prefix check below shows.
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", ini.c_str()));
    EXPECT_EQ(Get(ini, "S", "k"), "v");
    EXPECT_EQ(ReadText(ini).substr(0, noise.size()), noise);  // the noise is kept as it was
}

// A new file gets CR LF line ends, and a new section goes at the end of the file.
TEST_F(Profile, FirstWriteCreatesTheFileWithCrLf) {
    ASSERT_TRUE(WritePrivateProfileStringA("PD-QV", "UserID", "3", ini.c_str()));
    EXPECT_EQ(ReadText(ini), "[PD-QV]\r\nUserID=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("PD-QV", "AppFlag", "1", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("QV-Kit", "AppID", "2", ini.c_str()));
    EXPECT_EQ(ReadText(ini), "[PD-QV]\r\nUserID=3\r\nAppFlag=1\r\n[QV-Kit]\r\nAppID=2\r\n");
    // A missing folder is not created, so the write fails.
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", dir.file("no/such/folder.ini").c_str()));
}

// The file mixes LF and CR LF line ends, comment-like lines, a key before any section, and a last
// line with no line end.
TEST_F(Profile, WritesChangeOnlyTheirLine) {
    const std::string before =
        "; comment kept\n"
        "top=level\r\n"
        "[PD-QV]\n"
        "  userid = 1   \n"
        "# odd line\tkept\r\n"
        "EnableDebug=0\r\n"
        "\r\n"
        "\r\n"
        "[Next]\n"
        "a=b";
    WriteText(ini, before);
    ASSERT_TRUE(WritePrivateProfileStringA("pd-qv", "UserID", "42", ini.c_str()));
    // The changed line keeps the file's spelling of the key and gets CR LF.
    std::string expected = before;
    // The 16 characters of "  userid = 1   \n" become "userid=42\r\n". The key keeps the file's
    // spelling, the blanks go and the line end becomes CR LF.
    expected.replace(expected.find("  userid = 1   \n"), 16, "userid=42\r\n");
    EXPECT_EQ(ReadText(ini), expected);

    // A new key goes after the last line of its section, before the blank lines.
    ASSERT_TRUE(WritePrivateProfileStringA("PD-QV", "LogLevel", "3", ini.c_str()));
    // "EnableDebug=0\r\n" is 15 characters long, so the new key lands right after it and before
    // the two blank lines.
    expected.replace(expected.find("EnableDebug=0\r\n") + 15, 0, "LogLevel=3\r\n");
    EXPECT_EQ(ReadText(ini), expected);

    // A key for the last section, whose last line has no line end.
    ASSERT_TRUE(WritePrivateProfileStringA("Next", "c", "d", ini.c_str()));
    // The missing line end of "a=b" is added before the new line.
    expected += "\r\nc=d\r\n";
    EXPECT_EQ(ReadText(ini), expected);

    // Writing the same value again changes nothing.
    ASSERT_TRUE(WritePrivateProfileStringA("Next", "c", "d", ini.c_str()));
    EXPECT_EQ(ReadText(ini), expected);
}

TEST_F(Profile, NullValueDeletesTheKeyNullKeyTheSection) {
    WriteText(ini, "[A]\r\nk=1\r\nkeep=2\r\nK=3\r\n[B]\r\nx=1\r\n[a]\r\nk=4\r\n");
    // Every key matching "k" without regard to case is removed from every section named "A"
    // without regard to case: k=1, K=3 and k=4. The now empty "[a]" header stays.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", nullptr, ini.c_str()));
    EXPECT_EQ(ReadText(ini), "[A]\r\nkeep=2\r\n[B]\r\nx=1\r\n[a]\r\n");
    // A null key removes both "[A]" and "[a]", each with all its lines.
    ASSERT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, ini.c_str()));
    EXPECT_EQ(ReadText(ini), "[B]\r\nx=1\r\n");
    // Deleting what is not there succeeds and creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringA("Z", nullptr, nullptr, dir.file("absent.ini").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent.ini")));
}

TEST_F(Profile, RefusesEntriesThatWouldBreakTheFile) {
    WriteText(ini, "[A]\r\nk=1\r\n");
    // A value holding a line break could inject a new section, so it is refused. The same applies
    // to a line break in a section name, '=' or brackets in a key, and a null section. The file
    // must stay byte for byte as it was.
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "1\r\n[Evil]\r\nx=2", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A\nB", "k", "v", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k=x", "v", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "[k]", "v", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", ini.c_str()));
    EXPECT_EQ(ReadText(ini), "[A]\r\nk=1\r\n");
}

TEST_F(Profile, AFileThatCannotBeReadIsNotReplaced) {
    std::filesystem::create_directory(dir.file("folder.ini"));
    // A folder of that name fails and stays a folder.
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", dir.file("folder.ini").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.ini")));
    // The rest of this test needs a file the process cannot read, which root can always read.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    WriteText(ini, "[A]\r\nprecious=1\r\n");
    chmod(ini.c_str(), 0200);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", ini.c_str()));
    // Restores read permission so that ReadText and the TempDir cleanup can open the file.
    chmod(ini.c_str(), 0600);
    EXPECT_EQ(ReadText(ini), "[A]\r\nprecious=1\r\n");
}

// A file the user may not write is not replaced: Windows refuses to write it, and
// replacing it through its folder would take it from its owner or undo its protection.
TEST_F(Profile, AFileThatCannotBeWrittenIsNotReplaced) {
    const bool root = geteuid() == 0;
    // The folder lets the user create files in it, which is how a replacement is made.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    struct Case {
        const char* what;
        mode_t mode;
        bool othersFile;  // owned by another user than the one who writes
        bool written;
    };
    std::vector<Case> cases = {
        {"writable file", 0666, root, true},
        {"write-protected file", 0444, false, false},
    };
    // Only root can create a file that another user then tries to write.
    if (root) cases.push_back({"another user's file", 0644, true, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = "[A]\r\nprecious=1\r\n";
        WriteText(ini, before);
        ASSERT_EQ(chmod(ini.c_str(), c.mode), 0);
        // As root, files meant to belong to the writer are given owner and group 65534. In the
        // other-user case the file stays root's.
        if (root && !c.othersFile) {
            ASSERT_EQ(chown(ini.c_str(), 65534, 65534), 0);
        }
        // The lambda returns 1 when the write succeeds, 0 when it is refused and 2 when the file
        // cannot be read. AsOrdinaryUser reports -1 when it cannot drop root's rights.
        const int result = qvtest::AsOrdinaryUser([&] {
            // The user reads the file, so the write gets as far as replacing it.
            if (ReadText(ini) != before) return 2;
            return WritePrivateProfileStringA("A", "k", "v", ini.c_str()) ? 1 : 0;
        });
        ASSERT_NE(result, -1) << "could not give up root's rights";
        ASSERT_NE(result, 2) << "the user cannot read the file";
        EXPECT_EQ(result == 1, c.written);
        if (c.written) {
            EXPECT_EQ(ReadText(ini), "[A]\r\nprecious=1\r\nk=v\r\n");
        } else {
            EXPECT_EQ(ReadText(ini), before);
            struct stat st{};
            ASSERT_EQ(stat(ini.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.mode) << "the file itself is still there";
        }
        // Exactly one entry, the ini itself, must remain in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
        // Mode 0600 lets remove and the next case's WriteText work whatever mode the case set.
        ASSERT_EQ(chmod(ini.c_str(), 0600), 0);
        std::filesystem::remove(ini);
    }
}

// A write through a symbolic link must update the target, keep the link a link and keep the
// target's 0640 mode. Afterwards the folder holds just two entries, the file and the link.
TEST_F(Profile, KeepsPermissionsAndFollowsLinks) {
    WriteText(ini, "[A]\r\nk=1\r\n");
    chmod(ini.c_str(), 0640);
    std::string link = dir.file("link.ini");
    std::filesystem::create_symlink(ini, link);
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "2", link.c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadText(ini), "[A]\r\nk=2\r\n");
    struct stat st{};
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary files left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
