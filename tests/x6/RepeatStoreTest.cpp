// The 6.x calendar and task stores and their recurrence text.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "Ex2Fixture.h"
#include "PalmDateEx2.h"
#include "PalmTodoEx2.h"
#include "PmTime.h"

using qvtools::Ex2Kind;
using qvtools::Ex2Row;
using x6test::Db;

namespace {

// Sets TZ for the life of the object.
class Zone {
public:
    // tzset makes the C library re-read TZ, so that PmTime conversions use the zone from here on.
    explicit Zone(const char* tz) : m_env("TZ", tz) { tzset(); }
    ~Zone() { tzset(); }

private:
    qvtest::ScopedEnv m_env;
};

// Each test of this suite runs once per zone name given at INSTANTIATE_TEST_SUITE_P. The rule
// texts are in UTC, so the results must not depend on the local zone.
class RecurrenceTest : public ::testing::TestWithParam<const char*> {};

// Each text is parsed into a PmRepeatInfo and built back into text, both against the start of 10
// March 2011 at 09:00 local time.
TEST_P(RecurrenceTest, TextsRoundTrip) {
    Zone zone(GetParam());
    int32_t start = PmTime(2011, 3, 10, 9, 0, 0).GetTime();
    int32_t dec31 = PmTime(2011, 12, 31, 0, 0, 0).GetTime();
    struct Case {
        const char* text;
        bool calendar;
        PmRepeatInfo rule;  // kind, interval, end, reserved, day index, days, week, month, day
        const char* built;
    };
    // The weekday mask puts SU in bit 0 and MO in bit 1, so MO WE FR is 0x02 | 0x08 | 0x20 = 0x2A.
    // "2+" gives week 1. "YM1 3" takes month 2 and day 10 from the start date. A task's "W1 FR MO"
    // builds back as "MO FR". A task takes no "YM" rule, and an empty text gives an empty rule.
    const Case cases[] = {
        {"D1 #0", true, {1, 1, kEx2NoEndDate, 0, 0, 0, 0, 0, 0}, "D1 #0"},
        {"W2 MO WE FR 20111231T000000Z", true, {2, 2, dec31, 0, 0, 0x2A, 0, 0, 0}, "W2 MO WE FR 20111231T00000Z"},
        {"MP1 2+ TU #0", true, {3, 1, kEx2NoEndDate, 0, 0, 0x04, 1, 0, 0}, "MP1 2+ TU #0"},
        {"MD1 15 #0", false, {4, 1, kEx2NoEndDate, 0, 0, 0, 0, 0, 15}, "MD1 15 #0"},
        {"YM1 3 #0", true, {5, 1, kEx2NoEndDate, 0, 0, 0, 0, 2, 10}, "YM1 3 #0"},
        {"W1 FR MO #0", false, {2, 1, kEx2NoEndDate, 0, 0, 0x22, 0, 0, 0}, "W1 MO FR #0"},
        {"YM1 3 #0", false, {0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {"", true, {0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        PmRepeatInfo rule{};
        Ex2Repeat::Parse(c.text, c.calendar, start, &rule);
        // SameRule compares the whole rule. On a mismatch the message prints the fields most
        // likely to differ.
        EXPECT_TRUE(Ex2Repeat::SameRule(rule, c.rule)) << c.text << " kind " << rule.nRepeatKind << " end "
                                                        << rule.nEndDate << " days " << int(rule.byDaysMask);
        char built[256];
        Ex2Repeat::Build(rule, c.calendar, start, built, sizeof built);
        EXPECT_STREQ(built, c.built) << c.text;
    }
}

// An end date that a 32-bit time value cannot hold is not read as some other day: the
// rule is read without it, and the text does not count as read whole.
TEST_P(RecurrenceTest, EndDatesBeyondTheTimeValue) {
    // A signed 32-bit time reaches 19 January 2038 and goes back to 13 December 1901. So 18
    // January 2038 is held, while 20 January 2038, the later years and 13 December 1901 at
    // midnight UTC are not. In each zone the rule kind still loads, the end becomes 0, and Parse
    // and IsCovered both return false.
    Zone zone(GetParam());
    const struct {
        const char* text;
        bool held;
    } cases[] = {
        {"D1 20380118T000000Z", true},
        {"D1 20380120T000000Z", false},
        {"W1 MO 20400101T000000Z", false},
        {"MD1 15 99991231T000000Z", false},
        {"D1 19011213T000000Z", false},
    };
    for (const auto& c : cases) {
        PmRepeatInfo rule{};
        EXPECT_EQ(Ex2Repeat::Parse(c.text, false, 0, &rule), c.held) << c.text;
        EXPECT_NE(rule.nRepeatKind, 0) << c.text;
        if (c.held)
            EXPECT_EQ(PmTime(rule.nEndDate).GetYear(), 2038) << c.text;
        else
            EXPECT_EQ(rule.nEndDate, 0) << c.text;
        EXPECT_EQ(Ex2Repeat::IsCovered(c.text, false, 0), c.held) << c.text;
    }
}

// The three zones sit at UTC and on either side of it.
INSTANTIATE_TEST_SUITE_P(Zones, RecurrenceTest, ::testing::Values("UTC", "Asia/Shanghai", "America/New_York"));

// ReadRepeatNumber reads leading digits only. "3+" gives 3, a leading letter gives 0, and it stops
// after nine digits, so "12345678901" gives 123456789.
TEST(RecurrenceGrammarTest, NumbersDaysAndCoverage) {
    EXPECT_EQ(Ex2Repeat::ReadRepeatNumber("12 MO"), 12);
    EXPECT_EQ(Ex2Repeat::ReadRepeatNumber("3+ TU"), 3);
    EXPECT_EQ(Ex2Repeat::ReadRepeatNumber("x1"), 0);
    EXPECT_EQ(Ex2Repeat::ReadRepeatNumber("12345678901"), 123456789);
    uint8_t mask = 0xFF;
    // The mask's earlier value 0xFF is replaced, not added to. Only SU is read, for the reason the
    // message gives.
    EXPECT_TRUE(DateEx2::ReadWeekdayMask("W1 SU SA", &mask));
    EXPECT_EQ(mask, 0x01) << "a code at the very end has no blank after it";
    struct Case {
        const char* text;
        bool covered;
    };
    int32_t march = 1299751200;  // 10 March 2011
    // The texts read as not covered are: a count other than #0, a week counted from the month's
    // end, two days of the month, a year month other than March (the start's month), a text
    // without an end, "YD", and an end that is not at midnight. An empty text counts as covered.
    const Case cases[] = {
        {"D1 #0", true},        {"W1 FR MO #0", true},      {"W2 MO 20111231T000000Z", true},
        {"", true},             {"D1 #5", false},           {"MP1 1- SU #0", false},
        {"MD1 1 15 #0", false}, {"YM1 4 #0", false},        {"D1", false},
        {"YD1 3 #0", false},    {"W1 MO 20111231T120000Z", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Ex2Repeat::IsCovered(c.text, true, march), c.covered) << c.text;
}

class RepeatStoreTest : public x6test::Ex2Test {
protected:
    // Start and End Time get the same text. Every calendar row is in category 1 and every task row
    // in category 2. Each task row has an alarm time of "5".
    static Ex2Row DateRow(int64_t id, const char* start, const char* summary, const char* repeat) {
        return {{"Record ID", id},          {"Status", int64_t{0}},      {"Private", false},
                {"Category", std::string("1")}, {"Start Time", std::string(start)}, {"End Time", std::string(start)},
                {"Summary", std::string(summary)}, {"Repeated Event", std::string(repeat)}};
    }
    static Ex2Row TodoRow(int64_t id, const char* due, const char* description, const char* repeat) {
        return {{"Record ID", id}, {"Status", int64_t{0}}, {"Private", false}, {"Category", std::string("2")},
                {"Due Date", std::string(due)}, {"Description", std::string(description)},
                {"Repeat Info", std::string(repeat)}, {"Alarm Time", std::string("5")}};
    }
    // path is kept, so UpdateKeepingRule and the Db checks act on the database made last.
    std::string MakeDb(Ex2Kind kind, std::vector<Ex2Row> rows) {
        qvtools::Ex2DatabaseSpec spec;
        spec.categories = {{1, "Business"}, {2, "Personal"}};
        spec.rows = std::move(rows);
        return path = Make(kind, spec);
    }
    template <class Util, class Record>
    Record Loaded(Util& util, int id) {
        // The record is zeroed so that a missing ID fails the EXPECT_EQ below. Unlike the memo
        // fixture, the copy is a raw memcpy of the whole record.
        Record r;
        std::memset(&r, 0, sizeof r);
        for (auto* p = util.GetDataMgr()->GetFirst(); p; p = util.GetDataMgr()->GetNext())
            if (p->nRecordID == id) std::memcpy(&r, p, sizeof r);
        EXPECT_EQ(r.nRecordID, id);
        return r;
    }
    // Record 1 of the database made last, read without an end date and written back with
    // another column changed, keeps the rule's text in column.
    template <class Util, class Record>
    void UpdateKeepingRule(const char* column, const std::string& text) {
        Util util;
        ASSERT_TRUE(util.Load(path.c_str()));
        auto r = Loaded<Util, Record>(util, 1);
        // "D1 20400101T000000Z" loads as a daily rule whose end of 2040 cannot be held, so the end
        // date is 0.
        EXPECT_EQ(r.repeat.nRepeatKind, 1);
        EXPECT_EQ(r.repeat.nEndDate, 0);
        // Changing Private gives the update a real change to write. The assertion after it checks
        // that this change reached the row.
        r.bPrivate = 1;
        ASSERT_TRUE(util.UpdateRecord(&r));
        Db db(path);
        EXPECT_EQ(db.Text(std::string("SELECT [") + column + "] FROM Main WHERE [Record ID] = 1"), text);
        EXPECT_NE(db.Int("SELECT Private FROM Main WHERE [Record ID] = 1"), 0) << "the change is written";
    }
    std::string path;
};

// Rules the grammar does not cover, and rules the update did not change, stay as
// they were stored while another column of the entry is written.
TEST_F(RepeatStoreTest, StoredRulesSurviveAnUpdate) {
    // The first and last texts are covered by the grammar. "D1 #5", "MP1 1- SU #0", "YM1 4 #0" for
    // a March start, and "D2", which has no end, are not. Each text must survive a change of
    // Location alone, both in the record and in the row.
    const char* texts[] = {"W1 FR MO #0", "D1 #5", "MP1 1- SU #0", "YM1 4 #0", "D2", "W2 MO 20111231T000000Z"};
    std::vector<Ex2Row> rows;
    for (int i = 0; i < 6; ++i) rows.push_back(DateRow(i + 1, "1299751200", "entry", texts[i]));
    MakeDb(Ex2Kind::Date, rows);
    PmDateEx2Util util;
    ASSERT_TRUE(util.Load(path.c_str()));
    for (int i = 0; i < 6; ++i) {
        auto r = Loaded<PmDateEx2Util, PmDateEx2Record>(util, i + 1);
        std::strcpy(r.szLocation, "Room 1");
        ASSERT_TRUE(util.UpdateRecord(&r)) << texts[i];
        EXPECT_STREQ(r.szRepeatedEvent, texts[i]);
        Db db(path);
        std::string where = " FROM Main WHERE [Record ID] = " + std::to_string(i + 1);
        EXPECT_EQ(db.Text("SELECT [Repeated Event]" + where), texts[i]);
        EXPECT_EQ(db.Text("SELECT Location" + where), "Room 1");
    }
    // No logged statement sets [Repeated Event], so the unchanged rule is never part of an update.
    EXPECT_EQ(LogCount("[Repeated Event]="), 0);
}

// A rule ending after 2038 loads without an end date, says so in the log, and keeps its
// text when the entry is written.
TEST_F(RepeatStoreTest, RuleEndingAfter2038KeepsItsText) {
    // The same text goes through the calendar store and then the task store. Each load logs the
    // end date that cannot be held once, making two lines.
    const char* text = "D1 20400101T000000Z";
    MakeDb(Ex2Kind::Date, {DateRow(1, "1299751200", "entry", text)});
    UpdateKeepingRule<PmDateEx2Util, PmDateEx2Record>("Repeated Event", text);
    MakeDb(Ex2Kind::Todo, {TodoRow(1, "1299751200", "task", text)});
    UpdateKeepingRule<PmTodoEx2Util, PmTodoEx2Record>("Repeat Info", text);
    EXPECT_EQ(LogCount("the end date of the repeat rule \"D1 20400101T000000Z\" cannot be held"), 2);
}

// Only the interval changes, from 1 to 3. The rule is rebuilt from the record as "W3 MO FR #0",
// with the stored "FR MO" put in Monday-first order.
TEST_F(RepeatStoreTest, ChangedRuleIsWrittenInTheGrammar) {
    MakeDb(Ex2Kind::Date, {DateRow(1, "1299751200", "entry", "W1 FR MO #0")});
    PmDateEx2Util util;
    ASSERT_TRUE(util.Load(path.c_str()));
    auto r = Loaded<PmDateEx2Util, PmDateEx2Record>(util, 1);
    EXPECT_EQ(r.repeat.nRepeatKind, 2);
    r.repeat.nInterval = 3;
    ASSERT_TRUE(util.UpdateRecord(&r));
    EXPECT_EQ(Db(path).Text("SELECT [Repeated Event] FROM Main"), "W3 MO FR #0");
}

// Start, end and summary are key columns: editing them updates the same row.
TEST_F(RepeatStoreTest, CalendarKeyColumnsUpdateTheStoredRow) {
    // The two rows differ only in Record ID, so the edit of the key columns must reach row 1 alone
    // without adding a row.
    MakeDb(Ex2Kind::Date, {DateRow(1, "1299751200", "entry", ""), DateRow(2, "1299751200", "entry", "")});
    PmDateEx2Util util;
    ASSERT_TRUE(util.Load(path.c_str()));
    auto r = Loaded<PmDateEx2Util, PmDateEx2Record>(util, 1);
    EXPECT_STREQ(r.szStartTime, "1299751200");
    // 1299751200 + 3600 = 1299754800 for the start. The end began equal to the start, so +7200
    // gives 1299758400.
    r.nStartTime += 3600;
    r.nEndTime += 7200;
    std::strcpy(r.szSummary, "moved");
    ASSERT_TRUE(util.UpdateRecord(&r));
    // UpdateRecord also refreshes the record's start text from the new nStartTime.
    EXPECT_STREQ(r.szStartTime, "1299754800");
    Db db(path);
    EXPECT_EQ(db.Int("SELECT count(*) FROM Main"), 2);
    EXPECT_EQ(db.Text("SELECT [Start Time] || ' ' || [End Time] || ' ' || Summary FROM Main WHERE [Record ID] = 1"),
              "1299754800 1299758400 moved");
    EXPECT_EQ(db.Text("SELECT Summary FROM Main WHERE [Record ID] = 2"), "entry");
}

TEST_F(RepeatStoreTest, TaskKeyColumnsUpdateTheStoredRow) {
    // Row 1 repeats weekly on Saturday, and its category "2" loads as "Personal".
    MakeDb(Ex2Kind::Todo, {TodoRow(1, "1300000000", "pay", "W1 SA #0"), TodoRow(2, "1300000000", "pay", "")});
    PmTodoEx2Util util;
    ASSERT_TRUE(util.Load(path.c_str()));
    auto r = Loaded<PmTodoEx2Util, PmTodoEx2Record>(util, 1);
    EXPECT_EQ(r.repeat.nRepeatKind, 2);
    EXPECT_STREQ(r.szCategory, "Personal");
    // 1300086400 is one day (86400 s) after the stored 1300000000.
    r.nDueDate = 1300086400;
    ASSERT_TRUE(util.UpdateRecord(&r)) << "a new due date";
    EXPECT_EQ(Db(path).Text("SELECT [Due Date] FROM Main WHERE [Record ID] = 1"), "1300086400");
    std::strcpy(r.szDescription, "pay rent");
    r.nAlarmTime = 99;  // not compared, written along with a real change
    ASSERT_TRUE(util.UpdateRecord(&r)) << "a new description";
    Db db(path);
    EXPECT_EQ(db.Int("SELECT count(*) FROM Main"), 2);
    EXPECT_EQ(db.Text("SELECT Description || ' ' || [Alarm Time] FROM Main WHERE [Record ID] = 1"), "pay rent 99");
    // The repeat text was not changed, so it stays exactly as stored.
    EXPECT_EQ(db.Text("SELECT [Repeat Info] FROM Main WHERE [Record ID] = 1"), "W1 SA #0");
}

TEST_F(RepeatStoreTest, CategoriesOnWrite) {
    MakeDb(Ex2Kind::Todo, {TodoRow(1, "1300000000", "a", ""), TodoRow(2, "1300000000", "b", "")});
    // ID 7 is not in the Category table, so row 2 loads with an empty category name.
    Db(path).Exec("UPDATE Main SET Category = '7' WHERE [Record ID] = 2");
    PmTodoEx2Util util;
    ASSERT_TRUE(util.Load(path.c_str()));
    auto r = Loaded<PmTodoEx2Util, PmTodoEx2Record>(util, 1);
    std::strcpy(r.szCategory, "Nowhere");
    r.nPriority = 4;
    std::string before = Db(path).Rows("Main");
    // "Nowhere" is unknown, so the update fails and the priority change of the same record is not
    // written.
    EXPECT_FALSE(util.UpdateRecord(&r));
    EXPECT_EQ(Db(path).Rows("Main"), before);
    r = Loaded<PmTodoEx2Util, PmTodoEx2Record>(util, 2);
    EXPECT_STREQ(r.szCategory, "") << "ID 7 is no category";
    r.nPriority = 4;
    ASSERT_TRUE(util.UpdateRecord(&r));
    EXPECT_EQ(Db(path).Text("SELECT Category || '/' || Priority FROM Main WHERE [Record ID] = 2"), "7/4")
        << "an unchanged category keeps its ID";
}

// Save returns true without writing, and logs its message once per call. An empty name and a
// missing file each fail the load with one line naming the cause. The date sample spec has three
// rows. GetColumnName gives an empty name for an index past the last column.
TEST_F(RepeatStoreTest, LoadMessagesAndSave) {
    PmTodoEx2Util todo;
    EXPECT_FALSE(todo.Load(""));
    EXPECT_EQ(LineCount("Invalid Palm Desktop Task database file name."), 1);
    EXPECT_TRUE(todo.Save());
    EXPECT_EQ(LineCount("Not implemented yet, should not be called here."), 1);
    PmDateEx2Util date;
    EXPECT_TRUE(date.Save());
    EXPECT_FALSE(date.Load(dir.file("none.mdb").c_str()));
    EXPECT_EQ(LineCount("Open Palm Desktop Calendar database failed: " + dir.file("none.mdb")), 1);
    MakeDb(Ex2Kind::Date, qvtools::SampleEx2Spec(Ex2Kind::Date).rows);
    ASSERT_TRUE(date.Load(path.c_str()));
    EXPECT_EQ(date.GetDataMgr()->GetCount(), 3);
    EXPECT_EQ(LineCount("Palm Desktop Calendar records information is loaded successfully."), 1);
    EXPECT_STREQ(DateEx2::GetColumnName(15), "Repeated Event");
    EXPECT_STREQ(TodoEx2::GetColumnName(16), "Repeat Info");
    EXPECT_STREQ(TodoEx2::GetColumnName(17), "");
}

}  // namespace
