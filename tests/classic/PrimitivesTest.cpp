// Field primitives of the ".dat" files and the time value.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ClassicFixture.h"
#include "PalmCategory.h"
#include "PalmComm.h"
#include "PalmDatLayout.h"
#include "PmTime.h"

namespace classictest {
namespace {

class PrimitivesTest : public ClassicTest {
protected:
    // A file with these bytes, opened for reading and writing.
    void OpenWith(const Bytes& bytes) {
        // An ASSERT failure here returns only from this helper, so the calling test keeps running
        // with db closed and its own later checks fail instead.
        qvtest::WriteBytes(file, bytes);
        ASSERT_TRUE(db.Open(file.c_str(), PM_OPEN_READWRITE));
    }
    Bytes Written() {
        // Closing first makes the file hold every buffered write before it is read back; callers
        // must reopen db to use it again.
        db.Close();
        return qvtest::ReadBytes(file);
    }
    // Each test gets the same name in the fixture's folder, and OpenWith rewrites it from scratch.
    std::string file = Path("prim.dat");
    PmDBUtil db;
};

TEST_F(PrimitivesTest, StringLengthsAndEscape) {
    // len is the text length and bytes the file size after one WriteString. Up to 254 characters
    // the prefix is one length byte. From 255 it is 0xFF followed by a 16-bit little-endian
    // length: 255 is FF FF 00, 3 + 255 = 258 bytes, and 256 is FF 00 01.
    const struct { size_t len; size_t bytes; std::vector<uint8_t> prefix; } cases[] = {
        {0, 1, {0x00}},
        {1, 2, {0x01}},
        {254, 255, {0xFE}},
        {255, 258, {0xFF, 0xFF, 0x00}},
        {256, 259, {0xFF, 0x00, 0x01}},
        {65535, 65538, {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        OpenWith({});
        std::string text(c.len, 'x');
        ASSERT_TRUE(db.WriteString(text.c_str())) << c.len;
        Bytes out = Written();
        ASSERT_EQ(out.size(), c.bytes) << c.len;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), out.begin())) << c.len;
        // And it reads back whole with a big enough capacity.
        ASSERT_TRUE(db.Open(file.c_str(), PM_OPEN_READ));
        std::vector<char> buf(c.len + 1, '?');
        // cap counts characters without the terminator, since buf has len + 1 chars, so a string
        // exactly cap long must read whole; the empty string is given a capacity of 1 instead of
        // 0.
        unsigned cap = static_cast<unsigned>(c.len == 0 ? 1 : c.len);
        ASSERT_TRUE(db.ReadString(buf.data(), &cap)) << c.len;
        EXPECT_EQ(std::string(buf.data()), text);
        // The reader must consume the one- or three-byte prefix exactly, not just the text.
        EXPECT_EQ(db.GetFilePosition(), c.bytes);
        db.Close();
    }
    // Longer than a string can be: refused, nothing written; a null text is the empty string.
    OpenWith({});
    // 65536 is one more than a 16-bit length can hold.
    std::string tooLong(65536, 'y');
    EXPECT_FALSE(db.WriteString(tooLong.c_str()));
    EXPECT_FALSE(db.WriteTextField(tooLong.c_str(), 1));
    EXPECT_TRUE(db.WriteString(nullptr));
    // Only the single 0x00 from the null text is present, which proves both refused writes left no
    // bytes behind.
    EXPECT_EQ(Written(), Bytes({0x00}));
}

// The prefix announces 12 characters against a capacity of 10. The read fails, cap is set to the
// needed length, the buffer is emptied, and only the one-byte prefix has been consumed.
TEST_F(PrimitivesTest, ReadStringTooLongReportsLength) {
    OpenWith(ByteBuilder().str("twelve chars").out);
    char buf[11] = "untouched";
    unsigned cap = 10;
    EXPECT_FALSE(db.ReadString(buf, &cap));
    EXPECT_EQ(cap, 12u);
    EXPECT_EQ(db.GetFilePosition(), 1u);  // after the length prefix
    EXPECT_STREQ(buf, "");
}

TEST_F(PrimitivesTest, IntFieldTags) {
    // Tags 1, 3 and 6 take the int32 that follows, ending at offset 8. Any other tag fails after
    // reading only the 4-byte tag and leaves v at 99.
    const struct { int32_t tag; bool ok; unsigned posAfter; } cases[] = {
        {1, true, 8}, {3, true, 8}, {6, true, 8}, {5, false, 4}, {2, false, 4}, {8, false, 4},
    };
    for (const auto& c : cases) {
        OpenWith(ByteBuilder().i32(c.tag).i32(-7).out);
        int32_t v = 99;
        EXPECT_EQ(db.ReadIntField(&v), c.ok) << c.tag;
        EXPECT_EQ(v, c.ok ? -7 : 99) << c.tag;
        EXPECT_EQ(db.GetFilePosition(), c.posAfter) << c.tag;
        db.Close();
    }
}

TEST_F(PrimitivesTest, ShortReadsFail) {
    OpenWith({1, 2, 3, 4, 5, 6});
    uint8_t buf[8];
    ASSERT_TRUE(db.ReadRaw(buf, 4));
    // ReadRaw wants the whole count and fails with only 5 and 6 left.
    EXPECT_FALSE(db.ReadRaw(buf, 4));  // only 2 bytes left
    db.Close();
    OpenWith({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(db.ReadRaw(buf, 4));
    unsigned n = 8;
    // ReadRawCount instead takes what remains and reports it in n: 2 bytes, so buf holds 5, 6.
    EXPECT_TRUE(db.ReadRawCount(buf, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buf[1], 6);
    // A null buffer, a zero count and a zero n are each refused.
    EXPECT_FALSE(db.ReadRaw(nullptr, 4));
    EXPECT_FALSE(db.ReadRaw(buf, 0));
    n = 0;
    EXPECT_FALSE(db.ReadRawCount(buf, &n));
    // A string whose length runs past the end, and a text field cut short.
    db.Close();
    // The length byte announces 10 characters but only 3 follow.
    OpenWith(ByteBuilder().u8(10).raw("abc").out);
    char text[32];
    unsigned cap = 31;
    EXPECT_FALSE(db.ReadString(text, &cap));
    db.Close();
    // The text field has tag 5 and an extra value of 1, then a 0xFF escape with only one of the
    // two length bytes after it.
    OpenWith(ByteBuilder().i32(5).i32(1).u8(0xFF).u8(0x10).out);
    EXPECT_FALSE(db.ReadTextField(text, sizeof text, nullptr));
}

TEST_F(PrimitivesTest, PositionsStayExactAcrossTheBuffer) {
    // Far more than one buffer of mixed writes, then reads and writes in between.
    OpenWith({});
    // 50000 int32s are 200000 bytes, far past any single buffer, so the written positions must
    // stay exact across refills.
    const int kCount = 50000;
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(db.WriteInt32(i));
    EXPECT_EQ(db.GetFilePosition(), 4u * kCount);
    ASSERT_TRUE(db.WriteString("end"));
    db.Close();
    ASSERT_TRUE(db.Open(file.c_str(), PM_OPEN_READWRITE));
    for (int i = 0; i < kCount; ++i) {
        int32_t v = -1;
        ASSERT_TRUE(db.ReadInt32(&v));
        ASSERT_EQ(v, i);
        // After reading value 30000 the position is 4 * 30001. The write replaces entry 30001, and
        // ++i skips checking it because it no longer holds its index.
        if (i == 30000) {
            // A write in the middle lands at the logical position.
            ASSERT_TRUE(db.WriteInt32(-5));
            ++i;
        }
    }
    // Mixing a write into the reads must not move the logical position off the 4-byte grid.
    EXPECT_EQ(db.GetFilePosition(), 4u * kCount);
    char end[4];
    unsigned cap = 3;
    ASSERT_TRUE(db.ReadString(end, &cap));
    EXPECT_STREQ(end, "end");
    Bytes out = Written();
    int32_t changed;
    std::memcpy(&changed, &out[4 * 30001], 4);
    EXPECT_EQ(changed, -5);
    // The 200000 bytes of ints plus the 4-byte string "end", with its one-byte prefix: the middle
    // write overwrote rather than inserted.
    EXPECT_EQ(out.size(), 4u * kCount + 4);
}

TEST_F(PrimitivesTest, TextFieldLongerThanItsFieldIsCutAndConsumed) {
    std::string longText(40, 'L');
    // An 'x' at index 5 makes the prefix check fail if the kept text were taken from the wrong
    // place.
    longText[5] = 'x';
    // A text field is tag 5, an int32 extra value, then the string; the int field after it checks
    // that the reader stays in step.
    OpenWith(ByteBuilder().i32(5).i32(7).str(longText).i32(1).i32(42).out);
    char field[32];
    int32_t extra = 0;
    std::string whole;
    bool cut = false;
    ASSERT_TRUE(db.ReadTextFieldKeep(field, sizeof field, &extra, &whole, &cut));
    // A 32-char field keeps 31 characters plus the terminator, sets cut, and still hands back the
    // whole 40 in whole.
    EXPECT_EQ(std::string(field), longText.substr(0, 31));
    EXPECT_TRUE(cut);
    EXPECT_EQ(whole, longText);
    EXPECT_EQ(extra, 7);
    int32_t next = 0;
    ASSERT_TRUE(db.ReadIntField(&next));  // still in step
    EXPECT_EQ(next, 42);
    db.Close();
    // Exactly width - 1 characters fit whole; a wrong tag fails.
    OpenWith(ByteBuilder().i32(5).i32(1).str(std::string(31, 'a')).i32(1).out);
    ASSERT_TRUE(db.ReadTextFieldKeep(field, sizeof field, &extra, &whole, &cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ(std::string(field), std::string(31, 'a'));
    // The next bytes are the int field with tag 1, not a text field's tag 5.
    EXPECT_FALSE(db.ReadTextField(field, sizeof field, &extra));
}

TEST_F(PrimitivesTest, BlobFormsAndSizes) {
    static uint8_t data10[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    static uint8_t data3[3] = {7, 8, 9};
    // The sizes follow from the fields written. 8 is two int32s, and 20 is five. 23 is those five
    // plus the 3 data bytes. 18 is two int32s plus the 10 data bytes.
    const struct { PmBlob blob; size_t bytes; } cases[] = {
        {{64, 0, 0, 0, 0, nullptr}, 8},
        {{65, 2, 11, 12, 0, nullptr}, 20},
        {{66, 1, 13, 14, 3, data3}, 23},
        {{67, 10, 0, 0, 10, data10}, 18},
    };
    for (const auto& c : cases) {
        OpenWith({});
        ASSERT_TRUE(db.WriteBlobField(&c.blob));
        Bytes out = Written();
        EXPECT_EQ(out.size(), c.bytes) << c.blob.nCount;
        ASSERT_TRUE(db.Open(file.c_str(), PM_OPEN_READ));
        PmBlob back;
        ASSERT_TRUE(db.ReadBlobField(&back));
        EXPECT_EQ(back.nTag, c.blob.nTag);
        EXPECT_EQ(back.nCount, c.blob.nCount);
        EXPECT_EQ(back.nHeader1, c.blob.nHeader1);
        EXPECT_EQ(back.nSize, c.blob.nSize);
        if (c.blob.nSize) {
            EXPECT_EQ(std::memcmp(back.pData, c.blob.pData, c.blob.nSize), 0);
        }
        PmBlob copy;
        // The copy must own its data, so freeing both afterwards does not free one buffer twice.
        ASSERT_TRUE(CopyBlob(&back, &copy));
        if (back.pData) {
            EXPECT_NE(copy.pData, back.pData);  // its own buffer
        }
        FreeBlob(&back);
        FreeBlob(&copy);
        db.Close();
    }
    // A size that runs past the end fails without keeping a buffer.
    OpenWith(ByteBuilder().i32(64).i32(2).i32(0).i32(0).i32(100).raw("short").out);
    // blob starts uninitialized, so the null checks show that ReadBlobField clears pData itself on
    // failure.
    PmBlob blob;
    EXPECT_FALSE(db.ReadBlobField(&blob));
    EXPECT_EQ(blob.pData, nullptr);
    db.Close();
    // A count this large must be refused before any buffer of that size is asked for.
    OpenWith(ByteBuilder().i32(65).i32(0x70000000).raw("tiny").out);  // no 1.8 GB buffer for it
    EXPECT_FALSE(db.ReadBlobField(&blob));
    EXPECT_EQ(blob.pData, nullptr);
    PmBlob none = {64, 12, 0, 0, 0, nullptr};
    EXPECT_FALSE(db.WriteBlobField(&none));  // 12 data bytes announced, none held
}

TEST_F(PrimitivesTest, EightByteField) {
    OpenWith({});
    double birthday = 38047.5;
    ASSERT_TRUE(db.Write8ByteField(&birthday));
    // 12 bytes: the 8 bytes of the double plus one int32 ahead of it.
    EXPECT_EQ(Written().size(), 12u);
    ASSERT_TRUE(db.Open(file.c_str(), PM_OPEN_READ));
    double back = 0;
    ASSERT_TRUE(db.Read8ByteField(&back));
    // Exact equality shows the double travels bit for bit.
    EXPECT_EQ(back, birthday);
}

TEST_F(PrimitivesTest, OpenModes) {
    qvtest::WriteBytes(file, {1, 2, 3});
    PmDBUtil other;
    EXPECT_TRUE(db.Open(file.c_str(), PM_OPEN_READ));
    // While db holds the file, a second object cannot open it, even only for reading.
    EXPECT_FALSE(other.Open(file.c_str(), PM_OPEN_READ));  // no sharing
    EXPECT_FALSE(db.WriteByte(1));                        // read only
    db.Close();
    // Create mode truncates an existing file to empty.
    EXPECT_TRUE(db.Open(file.c_str(), PM_OPEN_CREATE));
    db.Close();
    EXPECT_TRUE(qvtest::ReadBytes(file).empty());  // emptied
    EXPECT_FALSE(db.Open(Path("missing.dat").c_str(), PM_OPEN_READWRITE));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(db.Open(Path("new.dat").c_str(), PM_OPEN_CREATE));
    EXPECT_STREQ(db.GetPath(), Path("new.dat").c_str());
    // Mode values 4 and -1 are refused, as are an empty path, a null path and a path of over 256
    // characters.
    EXPECT_FALSE(db.Open(file.c_str(), 4));
    EXPECT_FALSE(db.Open(file.c_str(), -1));
    EXPECT_FALSE(db.Open("", PM_OPEN_READ));
    EXPECT_FALSE(db.Open(nullptr, PM_OPEN_READ));
    std::string longPath = tmp.folder() + std::string(256, 'p');
    EXPECT_FALSE(db.Open(longPath.c_str(), PM_OPEN_CREATE));
    // After all these failed opens, no file is open and the position reads 0.
    EXPECT_EQ(db.GetFilePosition(), 0u);
}

TEST_F(PrimitivesTest, CategoryNameLookup) {
    OpenWith({});
    // A store's loader creates the table; here the category section of a file does.
    db.Close();
    // A category section of int32 128 then 0 is enough for PmReadCategories to build a manager.
    qvtest::WriteBytes(file, ByteBuilder().i32(128).i32(0).out);
    ASSERT_TRUE(db.Open(file.c_str(), PM_OPEN_READ));
    PmCategoryMgr* mgr = nullptr;
    ASSERT_EQ(PmReadCategories(&db, &mgr, false, nullptr), PmCatItem::None);
    // The subclass exists only to set the protected m_pCatMgr on a PmDBUtil that has no file open.
    struct Probe : PmDBUtil {
        explicit Probe(PmCategoryMgr* m) { m_pCatMgr = m; }
    } probe(mgr);
    char name[16] = "as it was";
    // A missing index fails and leaves the name buffer as it was; index 0 yields "Unfiled".
    EXPECT_FALSE(probe.GetCategoryName(3, name));
    EXPECT_STREQ(name, "as it was");
    EXPECT_TRUE(probe.GetCategoryName(0, name));
    EXPECT_STREQ(name, "Unfiled");
}

TEST_F(PrimitivesTest, BuildPathHasABound) {
    char out[16];
    EXPECT_TRUE(PmBuildPath(out, sizeof out, "/a/", "todo/", "t.dat"));
    EXPECT_STREQ(out, "/a/todo/t.dat");
    EXPECT_FALSE(PmBuildPath(out, sizeof out, "/abc/", "todo/", "todo.dat"));
    EXPECT_STREQ(out, "");
}

// ---- PmTime ---------------------------------------------------------------------

// Sets TZ for its life; the zone is re-read after TZ is set and after it is restored.
class ZoneGuard {
public:
    // m_reread is built first, then m_env sets TZ, then tzset reads it. Teardown runs in reverse:
    // TZ is restored first, then Reread re-reads it.
    explicit ZoneGuard(const char* zone) : m_env("TZ", zone) { tzset(); }

private:
    struct Reread {
        ~Reread() { tzset(); }
    } m_reread;  // destroyed after m_env
    qvtest::ScopedEnv m_env;
};

TEST(PmTimeTest, CalendarPartsInSeveralZones) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai", "Australia/Adelaide"}) {
        ZoneGuard guard(zone);
        // 29 February 2004 was a Sunday, hence wDayOfWeek 0 in every zone. The zones cover a
        // half-hour offset and zones with and without daylight saving.
        PmTime t(2004, 2, 29, 10, 0, 0);
        EXPECT_EQ(t.GetYear(), 2004) << zone;
        EXPECT_EQ(t.GetMonth(), 2) << zone;
        EXPECT_EQ(t.GetDay(), 29) << zone;
        SYSTEMTIME st;
        ASSERT_TRUE(t.ToSystemTime(&st));
        EXPECT_EQ(st.wHour, 10) << zone;
        EXPECT_EQ(st.wDayOfWeek, 0) << zone;
        EXPECT_EQ(st.wMilliseconds, 0) << zone;
        // Starting from 1 rather than the converted value means a FromSystemTime that did nothing
        // would be caught.
        PmTime back(1);
        ASSERT_TRUE(back.FromSystemTime(&st));
        EXPECT_EQ(back.GetTime(), t.GetTime()) << zone;
        EXPECT_FALSE(back.FromSystemTime(nullptr));
        EXPECT_FALSE(back.ToSystemTime(nullptr));
    }
    // The same local date is a different instant in different zones.
    int32_t utc, shanghai;
    { ZoneGuard g("UTC"); utc = PmTime(2004, 2, 29, 10, 0, 0).GetTime(); }
    { ZoneGuard g("Asia/Shanghai"); shanghai = PmTime(2004, 2, 29, 10, 0, 0).GetTime(); }
    // Shanghai is 8 hours ahead of UTC, so its 10:00 local is the instant 8 * 3600 seconds
    // earlier.
    EXPECT_EQ(utc - shanghai, 8 * 3600);
}

// A time that a 32-bit time value cannot hold is refused, not wrapped to another century.
TEST(PmTimeTest, TimesBeyondA32BitValueAreRefused) {
    const struct {
        const char* zone;
        SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
        bool held;
    } cases[] = {
        {"UTC", {2038, 1, 0, 19, 3, 14, 7, 0}, true},
        {"UTC", {2038, 1, 0, 19, 3, 14, 8, 0}, false},
        {"Asia/Shanghai", {2038, 1, 0, 19, 11, 14, 7, 0}, true},
        {"Asia/Shanghai", {2038, 1, 0, 19, 11, 14, 8, 0}, false},
        {"America/New_York", {2039, 6, 0, 1, 0, 0, 0, 0}, false},
        {"UTC", {2040, 1, 0, 1, 0, 0, 0, 0}, false},
        {"UTC", {1901, 12, 0, 13, 20, 45, 52, 0}, true},
        {"UTC", {1901, 12, 0, 13, 20, 45, 51, 0}, false},
    };
    for (const auto& c : cases) {
        ZoneGuard guard(c.zone);
        const SYSTEMTIME& st = c.st;
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" +
                     std::to_string(st.wDay) + " " + std::to_string(st.wHour) + ":" + std::to_string(st.wMinute) +
                     ":" + std::to_string(st.wSecond));
        PmTime made(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        PmTime from(1);
        EXPECT_EQ(from.FromSystemTime(&st), c.held);
        if (c.held) {
            EXPECT_EQ(made.GetYear(), st.wYear);
            EXPECT_EQ(from.GetTime(), made.GetTime());
        } else {
            // A refused time leaves -1 in both, whether built from parts or converted.
            EXPECT_EQ(made.GetTime(), -1);
            EXPECT_EQ(from.GetTime(), -1);
        }
    }
}

TEST(PmTimeTest, ZeroMeansNow) {
    // time() is taken on either side, so PmTime(0) must fall within that window.
    int32_t before = static_cast<int32_t>(time(nullptr));
    PmTime now(0);
    int32_t after = static_cast<int32_t>(time(nullptr));
    EXPECT_GE(now.GetTime(), before);
    EXPECT_LE(now.GetTime(), after);
}

}  // namespace
}  // namespace classictest
