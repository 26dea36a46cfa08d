/*
 * Exercises CxDebugUtil, a logger that filters by level. FormatLogLine is checked directly against
 * a fixed clock for its column layout, the escaping of control bytes and the cutting to the buffer
 * size. A fixture points a logger at a temporary folder to check what Log and WriteLogLine append
 * to appdebug.log: level filtering, CR LF line ends, message length limits, creation of a missing
 * file and rotation to a .old.log copy above 10 MiB. The last test uses the global AppDebugLog
 * through CX_LOG and sets its folder back to "./" afterwards, so later tests see the default.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "CxDebugUtil.h"
#include "CxFile.h"
#include "TestUtil.h"

using qvtest::ReadText;
using qvtest::TempDir;
using qvtest::WriteText;

namespace {

// A fixed timestamp, so every expected line can spell out its date field exactly; fields not set
// stay zero from the value-initialised struct.
SYSTEMTIME When()
{
    SYSTEMTIME st = {};
    st.wYear = 2011;
    st.wMonth = 7;
    st.wDay = 4;
    st.wHour = 9;
    st.wMinute = 5;
    st.wSecond = 3;
    return st;
}

// Formats one line into a 1024-byte buffer and checks that the returned count equals the length of
// the text written, so every caller of this helper also checks the return value.
std::string Line(const char* source, int line, DWORD thread, int level, const char* text)
{
    char buf[1024];
    size_t n = CxDebugUtil::FormatLogLine(buf, sizeof buf, When(), source, line, thread, level, text);
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
}

TEST(CxDebugUtil, LineFormat)
{
    struct Case {
        const char* source;
        int line;
        DWORD thread;
        int level;
        const char* want;
    } cases[] = {
        {"/home/dev/common/palm/PalmAddr.cpp", 7, 0x1A4, 0,
         "[2011/07/04 09:05:03][PalmAddr.cpp        (7   )][001a4][!!!] - text"},
        {"common\\palm\\PalmAddr.cpp", 1234, 0x12345678, 2,
         "[2011/07/04 09:05:03][PalmAddr.cpp        (1234)][12345678][   ] - text"},
        {"PalmAddrEx2DataMgrExtra.cpp", 56789, 0, 3,
         "[2011/07/04 09:05:03][PalmAddrEx2DataMgrExtra.cpp(56789)][00000][   ] - text"},
        {"a/b\\c/", -1, 1, 1, "[2011/07/04 09:05:03][                    (-1  )][00001][   ] - text"},
        {nullptr, 0, 0xFFFFF, 0, "[2011/07/04 09:05:03][<null>              (0   )][fffff][!!!] - text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Line(c.source, c.line, c.thread, c.level, "text"), c.want);
    // A null text is treated as empty, so the line ends right after " - ".
    EXPECT_EQ(Line("x.cpp", 1, 1, 0, nullptr),
              "[2011/07/04 09:05:03][x.cpp               (1   )][00001][!!!] - ");
}

// Bytes that would make the log binary or drive a terminal are written as \xNN; every
// other byte stands as it came, the backslash and bytes above 0x7F included.
TEST(CxDebugUtil, ControlBytesAreWrittenAsEscapes)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\tb", "a\tb"},
        {"\x1B[31mred\x07\x01", "\\x1B[31mred\\x07\\x01"},
        {"line\r\nnext", "line\\x0D\\x0Anext"},
        {"\x1F \x7F", "\\x1F \\x7F"},
        {"\x80\xE9\xFF", "\x80\xE9\xFF"},
        {"C:\\x41\\dir", "C:\\x41\\dir"},
        {"%s %n", "%s %n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line("a.cpp", 1, 1, 0, c.text), std::string("[2011/07/04 09:05:03][a.cpp               (1   )][00001][!!!] - ") + c.shown)
            << c.shown;
    // The source name is escaped the same way, and the 20-column padding counts the escape's
    // characters: "\x1B.cpp" shows 8 characters and gets 12 spaces.
    EXPECT_EQ(Line("dir/\x1B.cpp", 1, 1, 0, "t"), "[2011/07/04 09:05:03][\\x1B.cpp            (1   )][00001][!!!] - t");
}

// The buffer is prefilled with 'x', so a missing terminator or a byte written past the cut would
// show in the string read back.
TEST(CxDebugUtil, CutLineEndsBeforeAnEscapeItHasNoRoomFor)
{
    const std::string prefix = Line("a.cpp", 1, 1, 0, "");
    for (size_t room = 0; room <= 6; ++room) {
        std::vector<char> buf(prefix.size() + room + 1, 'x');
        size_t n = CxDebugUtil::FormatLogLine(buf.data(), buf.size(), When(), "a.cpp", 1, 1, 0, "ab\x01");
        // The text "ab" then 0x01 becomes "ab\x01", and an escape is written whole or not at all.
        // Room 0 or 1 keeps that many letters, room 2 to 5 keeps just "ab", and only room 6 fits
        // the full four-character escape.
        const std::string want = prefix + std::string("ab\\x01").substr(0, room < 2 ? room : room < 6 ? 2 : 6);
        EXPECT_EQ(std::string(buf.data()), want) << room;
        EXPECT_EQ(n, want.size());
    }
}

// A 300-character name behind a directory is cut to 255 characters; these already fill more than
// the 20 columns, so no space comes before the line number.
TEST(CxDebugUtil, LongSourceNameCutAt255)
{
    std::string name(300, 'n');
    std::string line = Line(("dir/" + name).c_str(), 1, 1, 0, "t");
    EXPECT_NE(line.find("[" + std::string(255, 'n') + "(1   )]"), std::string::npos);
}

// With a size of 16 inside a 30-byte array, 15 characters and the terminator are written and index
// 16 keeps its 'x'. The return value is the 15 characters kept, not the full line length.
TEST(CxDebugUtil, FormatLogLineCutsToBuffer)
{
    char buf[30];
    std::memset(buf, 'x', sizeof buf);
    size_t n = CxDebugUtil::FormatLogLine(buf, 16, When(), "a.cpp", 1, 1, 0, "text");
    EXPECT_EQ(n, 15u);
    EXPECT_STREQ(buf, "[2011/07/04 09:");
    EXPECT_EQ(buf[16], 'x');
}

// Levels above 3 come back as 3, and levels below 0, down to INT32_MIN, come back as 0.
TEST(CxDebugUtil, LevelClamp)
{
    CxDebugUtil log;
    const int cases[][2] = {{7, 3}, {3, 3}, {2, 2}, {0, 0}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        log.SetLogLevel(c[0]);
        EXPECT_EQ(log.GetLogLevel(), c[1]) << c[0];
    }
}

// A new logger writes to appdebug.log in ./ at level 0 with logging off; the global AppDebugLog
// starts with the same folder.
TEST(CxDebugUtil, Defaults)
{
    CxDebugUtil log;
    EXPECT_STREQ(log.GetLogFileName(), "appdebug.log");
    EXPECT_STREQ(log.GetLogFolder(), "./");
    EXPECT_EQ(log.GetLogLevel(), 0);
    EXPECT_FALSE(log.IsEnabled());
    EXPECT_STREQ(AppDebugLog.GetLogFolder(), "./");
}

// Each test gets its own temporary folder and logger. dir is declared first, so it is built before
// path, which is made from it.
class CxDebugUtilFile : public ::testing::Test {
protected:
    void SetUp() override { log.SetLogFolder(dir.folder().c_str()); }
    std::string Content() const { return ReadText(path); }

    TempDir dir;
    CxDebugUtil log;
    std::string path = dir.file("appdebug.log");
};

// The table shows the rule that Writes applies. Level 0 is written whether or not the log is
// enabled; any other level is written only when the log is enabled and the level is not above the
// set level, so level 4 is dropped even at level 3. Unlinking the file first means the length
// check sees only this case's line, because GetFileLength gives -1 for the missing file.
TEST_F(CxDebugUtilFile, LevelsDecideWhatIsWritten)
{
    struct Case {
        bool enabled;
        int setLevel;
        int msgLevel;
        bool written;
    } cases[] = {
        {false, 0, 0, true},  {false, 3, 0, true},  {true, 0, 0, true},
        {true, 3, 2, true},   {true, 3, 3, true},   {true, 2, 2, true},
        {true, 1, 2, false},  {true, 0, 1, false},  {false, 3, 2, false},
        {false, 1, 2, false}, {false, 0, 2, false}, {true, 3, 4, false},
    };
    for (const Case& c : cases) {
        unlink(path.c_str());
        log.EnableLog(c.enabled);
        log.SetLogLevel(c.setLevel);
        log.Log(c.msgLevel, "src/Test.cpp", 1, "message %d", c.msgLevel);
        EXPECT_EQ(GetFileLength(path.c_str()) > 0, c.written)
            << "on " << c.enabled << " set " << c.setLevel << " msg " << c.msgLevel;
        EXPECT_EQ(log.Writes(c.msgLevel), c.written)
            << "on " << c.enabled << " set " << c.setLevel << " msg " << c.msgLevel;
    }
}

// The first call comes before EnableLog, showing that level 0 is written while the log is off. The
// thread id printed with %05x matches the formatter's thread column, and the regex accepts any
// date because the real clock is used.
TEST_F(CxDebugUtilFile, WritesDatedLinesWithCrLf)
{
    log.Log(0, "/src/common/palm/PalmMemo.cpp", 42, "Failed to open %s (%d)", "memopad.dat", 3);
    log.EnableLog(true);
    log.SetLogLevel(3);
    log.Log(2, "PalmMemo.cpp", 43, "Load successfully");

    char thread[16];
    std::snprintf(thread, sizeof thread, "%05x", static_cast<unsigned>(GetCurrentThreadId()));
    std::regex want(std::string("\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\]\\[PalmMemo.cpp        \\(42  \\)\\]\\[") +
                    thread + "\\]\\[!!!\\] - Failed to open memopad.dat \\(3\\)\r\n" +
                    "\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\]\\[PalmMemo.cpp        \\(43  \\)\\]\\[" +
                    thread + "\\]\\[   \\] - Load successfully\r\n");
    EXPECT_TRUE(std::regex_match(Content(), want)) << Content();
}

// Text passed to WriteLogLine is copied as is, so format markers stay as written. The message Log
// builds from a format is cut, while the huge text given straight to WriteLogLine is only checked
// to keep at least kTextSize - 1 characters.
TEST_F(CxDebugUtilFile, TextIsNotAFormatAndLongTextsAreCut)
{
    log.WriteLogLine(0, "a.cpp", 1, "100% %s %n");
    std::string huge(100000, 'h');
    log.Log(0, "a.cpp", 2, "%s", huge.c_str());
    log.WriteLogLine(0, "a.cpp", 3, huge.c_str());

    std::string text = Content();
    size_t first = text.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.substr(first - 10, 10), "100% %s %n");
    // The formatted message keeps its first 40959 characters.
    size_t second = text.find("\r\n", first + 2);
    std::string line2 = text.substr(first + 2, second - first - 2);
    EXPECT_EQ(line2.size() - line2.find(" - ") - 3, CxDebugUtil::kTextSize - 1);
    size_t third = text.find("\r\n", second + 2);
    ASSERT_NE(third, std::string::npos);
    EXPECT_EQ(text.size(), third + 2);
    EXPECT_GE(third - second - 2, CxDebugUtil::kTextSize - 1);
}

// A message of control bytes only is written whole, each as its escape, on one line.
TEST_F(CxDebugUtilFile, MessageOfControlBytesIsOneLineOfText)
{
    std::string bytes;
    for (int c = 1; c < 0x20; ++c)
        bytes += static_cast<char>(c);
    bytes += '\x7F';
    std::string message;
    while (message.size() + bytes.size() < CxDebugUtil::kTextSize)
        message += bytes;
    // Fills the repeated 32-byte block out to exactly kTextSize - 1 bytes, padding the tail with
    // 0x1B, which is the longest message Log keeps.
    message.resize(CxDebugUtil::kTextSize - 1, '\x1B');
    log.Log(0, "a.cpp", 1, "%s", message.c_str());

    std::string text = Content();
    ASSERT_TRUE(text.ends_with("\r\n"));
    text.resize(text.size() - 2);
    for (char c : text)
        EXPECT_TRUE(c == '\t' || (c >= 0x20 && c != 0x7F)) << static_cast<int>(c);
    std::string shown = text.substr(text.find("] - ") + 4);
    // Each byte is shown as four characters except the tab, which stays as one, so the expected
    // length is four per byte less three per tab. Escaping happens after the cut, so the line can
    // be far longer than kTextSize.
    EXPECT_EQ(shown.size(), 4 * message.size() - 3 * std::count(message.begin(), message.end(), '\t'));
    EXPECT_TRUE(shown.starts_with("\\x01\\x02")) << shown.substr(0, 40);
    EXPECT_TRUE(shown.ends_with("\\x1B\\x1B")) << shown.substr(shown.size() - 40);
}

// GetFileLength reports -1 before the first write, and the logger creates the file itself.
TEST_F(CxDebugUtilFile, MissingFileIsCreated)
{
    ASSERT_EQ(GetFileLength(path.c_str()), -1);
    log.Log(0, "a.cpp", 1, "first");
    EXPECT_NE(Content().find("] - first\r\n"), std::string::npos);
}

// A file of exactly 10485760 bytes is appended to. One byte more makes the logger move it to path
// + ".old.log", replacing the earlier copy there, and start a fresh file with only the new line.
// truncate grows the empty file to the wanted size without writing its bytes.
TEST_F(CxDebugUtilFile, RotatesOnlyAboveTenMiB)
{
    std::string old = path + ".old.log";
    struct Case {
        long size;
        bool rotated;
    } cases[] = {{10485760, false}, {10485761, true}};
    for (const Case& c : cases) {
        WriteText(path, "");
        ASSERT_EQ(truncate(path.c_str(), c.size), 0);
        WriteText(old, "an earlier copy");
        log.Log(0, "a.cpp", 1, "after");
        long length = GetFileLength(path.c_str());
        if (c.rotated) {
            EXPECT_EQ(GetFileLength(old.c_str()), c.size);
            std::string text = Content();
            EXPECT_EQ(text.front(), '[');
            EXPECT_TRUE(text.ends_with("] - after\r\n")) << text;
            EXPECT_EQ(text.find("\r\n"), text.size() - 2);  // only the new line
            EXPECT_LT(length, 200);
        } else {
            EXPECT_EQ(ReadText(old), "an earlier copy");
            EXPECT_GT(length, c.size);
            EXPECT_LT(length, c.size + 200);
        }
    }
}

// No separator is added between folder and file name, so ".../logs" gives ".../logsappdebug.log"
// inside the temporary folder. A null folder keeps the previous one, and a 400-character folder is
// kept as its first 259 characters.
TEST_F(CxDebugUtilFile, FolderIsGluedToFileName)
{
    std::string bare = dir.path() + "/logs";
    log.SetLogFolder(bare.c_str());
    log.Log(0, "a.cpp", 1, "glued");
    EXPECT_GT(GetFileLength((bare + "appdebug.log").c_str()), 0);

    log.SetLogFolder(nullptr);
    EXPECT_EQ(log.GetLogFolder(), bare);
    std::string longFolder(400, 'f');
    log.SetLogFolder(longFolder.c_str());
    EXPECT_EQ(std::string(log.GetLogFolder()), longFolder.substr(0, 259));
}

// No folder is created on the way, so the expected file stays missing.
TEST_F(CxDebugUtilFile, UnwritableFolderDropsLine)
{
    log.SetLogFolder((dir.path() + "/no/such/").c_str());
    log.Log(0, "a.cpp", 1, "lost");  // neither reported nor fatal
    EXPECT_EQ(GetFileLength((dir.path() + "/no/such/appdebug.log").c_str()), -1);
}

// CX_LOG passes this file's name and line to AppDebugLog; line is taken as __LINE__ + 1 so that it
// names the CX_LOG call just below. The level 2 call is dropped because the global log is off. The
// snprintf pattern rebuilds the padded name and line columns.
TEST(CxDebugUtilGlobal, MacroNamesThisSourceFile)
{
    TempDir dir;
    AppDebugLog.SetLogFolder(dir.folder().c_str());
    int line = __LINE__ + 1;
    CX_LOG(0, "Can not read %s", "x");
    CX_LOG(2, "not written while the log is off");
    AppDebugLog.SetLogFolder("./");
    std::string text = ReadText(dir.file("appdebug.log"));
    char want[64];
    std::snprintf(want, sizeof want, "][%-20s(%-4d)][", "CxDebugUtilTest.cpp", line);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    EXPECT_NE(text.find("[!!!] - Can not read x\r\n"), std::string::npos);
    EXPECT_EQ(text.find("not written"), std::string::npos);
}

}  // namespace
