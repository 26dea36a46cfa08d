// The repeat field of calendar entries: byte layout, every class, exception dates and
// the forms the reader accepts.
#include <cstring>
#include <string>

#include "ClassicFixture.h"
#include "PalmComm.h"
#include "PalmRepeat.h"

namespace classictest {
namespace {

// Save writes one repeat field to a fresh file and returns its bytes. Load does the reverse and
// also checks that the reader stopped exactly at the field's end.
class RepeatTest : public ClassicTest {
protected:
    Bytes Save(const PmRepeatInfo& info, const PmRepeatExtra* extra = nullptr) {
        PmDBUtil db;
        EXPECT_TRUE(db.Open(file.c_str(), PM_OPEN_CREATE));
        EXPECT_TRUE(PmSaveRepeat(&db, &info, extra));
        db.Close();
        return qvtest::ReadBytes(file);
    }
    // Reads one field from bytes (followed by a marker int32 that must come next).
    bool Load(const Bytes& bytes, PmRepeatInfo* info, PmRepeatExtra* extra = nullptr) {
        // The marker after the field makes over- or under-reading show up as a wrong next int32.
        Bytes withMarker = bytes;
        ByteBuilder marker;
        marker.i32(0x5A5A5A5A);
        withMarker.insert(withMarker.end(), marker.out.begin(), marker.out.end());
        qvtest::WriteBytes(file, withMarker);
        PmDBUtil db;
        EXPECT_TRUE(db.Open(file.c_str(), PM_OPEN_READ));
        if (!PmLoadRepeat(&db, info, extra)) return false;
        int32_t next = 0;
        EXPECT_TRUE(db.ReadInt32(&next));
        EXPECT_EQ(next, 0x5A5A5A5A) << "the field was not read to its end";
        return true;
    }
    // Every field gets a distinct nonzero value, and the rest is zeroed, so the test can see which
    // fields a kind writes and reads.
    static PmRepeatInfo Rule(int kind) {
        PmRepeatInfo r;
        std::memset(&r, 0, sizeof r);
        r.nRepeatKind = kind;
        r.nInterval = 2;
        r.nEndDate = 0x749DCEFF;
        r.nReserved = 77;
        r.nDayIndex = 3;
        r.byDaysMask = 0x15;
        r.nWeekIndex = 4;
        r.nMonthIndex = 11;
        r.nDayNumber = 29;
        return r;
    }
    std::string file = Path("repeat.bin");
};

TEST_F(RepeatTest, EveryKindHasItsLengthAndReadsBack) {
    const struct { int kind; size_t bytes; const char* name; } cases[] = {
        {0, 8, nullptr},         {1, 40, "CDayName"},    {2, 40, "CWeekly"},   {3, 47, "CDayOfMonth"},
        {4, 44, "CDateOfMonth"}, {5, 47, "CDateOfYear"}, {6, 38, "CDayOfYear"},
    };
    for (const auto& c : cases) {
        PmRepeatInfo rule = Rule(c.kind);
        Bytes bytes = Save(rule);
        ASSERT_EQ(bytes.size(), c.bytes) << c.kind;
        if (c.name) {
            EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 12 + std::strlen(c.name)), c.name);
        }
        PmRepeatInfo back;
        std::memset(&back, 0, sizeof back);
        ASSERT_TRUE(Load(bytes, &back)) << c.kind;
        EXPECT_EQ(back.nRepeatKind, c.kind);
        if (c.kind == 0) continue;
        EXPECT_EQ(back.nInterval, 2);
        EXPECT_EQ(back.nEndDate, 0x749DCEFF);
        EXPECT_EQ(back.nReserved, 77);
        // Exactly the kind's values travel.
        EXPECT_EQ(back.nDayIndex, c.kind <= 3 ? 3 : 0) << c.kind;
        EXPECT_EQ(back.byDaysMask, c.kind == 2 ? 0x15 : 0) << c.kind;
        EXPECT_EQ(back.nWeekIndex, c.kind == 3 ? 4 : 0) << c.kind;
        EXPECT_EQ(back.nDayNumber, c.kind == 4 || c.kind == 5 ? 29 : 0) << c.kind;
        EXPECT_EQ(back.nMonthIndex, c.kind == 5 ? 11 : 0) << c.kind;
    }
}

TEST_F(RepeatTest, MonthlyByDateHandMadeBytes) {
    // Kind 4 is the head, the 12-character name, then kind, interval, end date, reserved 0 and day
    // number.
    Bytes expected = ByteBuilder()
                         .i32(8).u16(0).u16(0xFFFF).u16(1).u16(12).raw("CDateOfMonth")
                         .i32(4).i32(1).i32(1100000000).i32(0).i32(15)
                         .out;
    PmRepeatInfo rule;
    std::memset(&rule, 0, sizeof rule);
    rule.nRepeatKind = 4;
    rule.nInterval = 1;
    rule.nEndDate = 1100000000;
    rule.nDayNumber = 15;
    EXPECT_EQ(Save(rule), expected);
}

TEST_F(RepeatTest, NoRepeatLeavesTheBlockUntouched) {
    PmRepeatInfo block = Rule(5);
    // The 8-byte no-repeat form reports success but leaves the existing rule block as it was, kind
    // 5 included.
    ASSERT_TRUE(Load(ByteBuilder().i32(8).u16(0).u16(0).out, &block));
    EXPECT_EQ(block.nRepeatKind, 5);
    EXPECT_EQ(block.nDayNumber, 29);
    EXPECT_EQ(Save(Rule(0)), ByteBuilder().i32(8).u16(0).u16(0).out);
}

TEST_F(RepeatTest, ExceptionDatesAreKeptInOrder) {
    // The u16 after the tag counts the int32 exception dates that follow. They come back in file
    // order, not sorted, and saving reproduces the bytes exactly.
    Bytes bytes = ByteBuilder()
                      .i32(8).u16(3).i32(300).i32(100).i32(200)
                      .u16(0xFFFF).u16(1).u16(8).raw("CDayName")
                      .i32(1).i32(1).i32(0).i32(0).i32(2)
                      .out;
    PmRepeatInfo info;
    std::memset(&info, 0, sizeof info);
    PmRepeatExtra extra;
    ASSERT_TRUE(Load(bytes, &info, &extra));
    EXPECT_EQ(info.nRepeatKind, 1);
    EXPECT_EQ(info.nDayIndex, 2);
    EXPECT_EQ(extra.exceptions, std::vector<int32_t>({300, 100, 200}));
    EXPECT_EQ(Save(info, &extra), bytes);
}

TEST_F(RepeatTest, AcceptedForms) {
    struct Case {
        const char* what;
        Bytes bytes;
        int kind;
        int32_t value;  // the kind's first value
    };
    const Case cases[] = {
        {"short form without class record",
         ByteBuilder().i32(8).u16(0).u16(0x8001).i32(2).i32(1).i32(0).i32(0).i32(6).u8(0x7F).out, 2, 6},
        {"class name of another kind: the stored kind rules",
         ByteBuilder().i32(8).u16(0).u16(0xFFFF).u16(1).u16(7).raw("CWeekly")
             .i32(3).i32(1).i32(0).i32(0).i32(5).i32(2).out, 3, 5},
        {"full class record with kind 0",
         ByteBuilder().i32(8).u16(0).u16(0xFFFF).u16(1).u16(8).raw("CDayName").i32(0).i32(1).i32(2).i32(3).out, 0, 0},
        {"kind outside 0 to 6",
         ByteBuilder().i32(8).u16(0).u16(0xFFFF).u16(1).u16(9).raw("CFutureRl").i32(9).i32(1).i32(2).i32(3).out, 9, 0},
    };
    for (const Case& c : cases) {
        PmRepeatInfo info;
        std::memset(&info, 0, sizeof info);
        ASSERT_TRUE(Load(c.bytes, &info)) << c.what;
        EXPECT_EQ(info.nRepeatKind, c.kind) << c.what;
        if (c.kind == 2 || c.kind == 3) {
            EXPECT_EQ(info.nDayIndex, c.value) << c.what;
        }
    }
    // Kind 0 from a full class record is written in the 8-byte form.
    PmRepeatInfo none;
    ASSERT_TRUE(Load(cases[2].bytes, &none));
    // The class record is not kept for kind 0: it is saved in the bare 8-byte form.
    EXPECT_EQ(Save(none).size(), 8u);
}

TEST_F(RepeatTest, UnknownKindReadsBackTheSame) {
    // With its class record, the record is written back as read: the class name is bytes,
    // zero bytes and all, up to the 256 its buffer holds.
    const std::string names[] = {
        "CFutureRl",
        std::string("CFu\0tureRl", 10),
        std::string("\0CFuture", 8),
        std::string(256, 'N'),
        std::string(255, 'N') + std::string(1, '\0'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE("class name of " + std::to_string(name.size()) + " bytes");
        // One exception date (55), then the class record, then kind 9 with three values. The saved
        // form must match all of it, including the exact name bytes.
        Bytes named = ByteBuilder().i32(8).u16(1).i32(55).u16(0xFFFF).u16(1).u16(static_cast<uint16_t>(name.size()))
                          .raw(name).i32(9).i32(4).i32(5).i32(6).out;
        PmRepeatInfo info;
        std::memset(&info, 0, sizeof info);
        PmRepeatExtra extra;
        ASSERT_TRUE(Load(named, &info, &extra));
        EXPECT_EQ(info.nRepeatKind, 9);
        EXPECT_EQ(Save(info, &extra), named);
    }
    // A rule made in memory with such a kind still reads back the same.
    PmRepeatInfo made = Rule(12);
    Bytes saved = Save(made);
    PmRepeatInfo back;
    std::memset(&back, 0, sizeof back);
    ASSERT_TRUE(Load(saved, &back));
    EXPECT_EQ(back.nRepeatKind, 12);
    EXPECT_EQ(back.nInterval, made.nInterval);
    EXPECT_EQ(back.nEndDate, made.nEndDate);
    EXPECT_EQ(back.nReserved, made.nReserved);
}

TEST_F(RepeatTest, RefusedFields) {
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"field tag other than 8", ByteBuilder().i32(5).u16(0).u16(0).out},
        {"class schema other than 1", ByteBuilder().i32(8).u16(0).u16(0xFFFF).u16(2).u16(8).raw("CDayName").out},
        {"class name of length 0", ByteBuilder().i32(8).u16(0).u16(0xFFFF).u16(1).u16(0).i32(1).out},
        {"class name longer than its buffer",
         ByteBuilder().i32(8).u16(0).u16(0xFFFF).u16(1).u16(257).raw(std::string(257, 'C')).i32(9).i32(1).i32(0).i32(0).out},
        {"exception dates past the end", ByteBuilder().i32(8).u16(5).i32(1).out},
        {"kind values past the end", ByteBuilder().i32(8).u16(0).u16(0x8001).i32(3).i32(1).i32(0).i32(0).i32(1).out},
    };
    for (const auto& c : cases) {
        qvtest::WriteBytes(file, c.bytes);
        PmDBUtil db;
        ASSERT_TRUE(db.Open(file.c_str(), PM_OPEN_READ));
        PmRepeatInfo info;
        std::memset(&info, 0, sizeof info);
        EXPECT_FALSE(PmLoadRepeat(&db, &info, nullptr)) << c.what;
    }
}

}  // namespace
}  // namespace classictest
