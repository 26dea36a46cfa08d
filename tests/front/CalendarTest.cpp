// Calendar entries of every family through PmDateInfo: the common records field by field,
// alarms, times in more than one zone, and the repeat block.
#include "FrontFixture.h"
#include "PalmDateInfo.h"

namespace fronttest {
namespace {

using qvtools::ClassicDate;
using qvtools::ClassicRecordOf;
using V = qvtools::Ex2Value;

// Wraps a string as a 6.x cell value, and Int below wraps a 64-bit number, so the rows read as
// pairs of column name and value.
V Text(const std::string& s) { return V{s}; }
V Int(int64_t v) { return V{v}; }

// Runs each test body once per store family; GetParam gives the family, and the suite below names
// each run Classic, Ex or Ex2.
class CalendarTest : public FrontTest, public ::testing::WithParamInterface<PmStoreFamily> {};

// One timed entry with an alarm and a weekly rule, one deleted entry and (classic) one
// entry without times, written in the family's own store.
TEST_P(CalendarTest, EntryFieldByField)
{
    // Tokyo is fixed so that the stored seconds and the expected clock texts agree. 1300000000 is
    // 07:06:40 UTC, which is 16:06:40 at nine hours ahead.
    ScopedZone zone("Asia/Tokyo");
    const PmStoreFamily family = GetParam();
    // MakeEnv installs a Palm Desktop version that makes the loader choose this family. It must
    // run before any store is written into the user's folder.
    MakeEnv(family);
    const int32_t start = 1300000000;  // 2011-03-13 16:06:40 in Tokyo
    // 5400 seconds is an hour and a half, which gives the 17:36:40 end checked below.
    const int32_t end = start + 5400;
    // Built in the Tokyo zone set above, so the rule's end reads back as local midnight on 30 June
    // 2025.
    const int32_t ruleEnd = LocalTime(2025, 6, 30);
    switch (family) {
    case PM_FAMILY_CLASSIC: {
        ClassicDate d;
        d.id = 11;
        d.status = 0x02;
        d.start = start;
        d.end = end;
        d.description = "Team meeting";
        d.note = "Room 4";
        d.isPrivate = 1;
        // The untimed flag is set on this timed entry, and the common record is expected to report
        // it as all-day.
        d.untimed = 1;
        d.alarmSet = 1;
        d.alarmAdvance = 15;
        // Raw unit 1 is expected as common unit 2; the alarm test below shows the raw unit shifted
        // up by one.
        d.alarmUnit = 1;
        d.repeat.kind = 2;
        d.repeat.interval = 2;
        d.repeat.endDate = ruleEnd;
        d.repeat.daysMask = 0x2A;
        // Two copies of the full entry that differ only in ID and status. gone gets a status that
        // the loader drops, and untimed gets start -1. Of the three records written, only ID 11 is
        // expected to load.
        ClassicDate gone = d;
        gone.id = 12;
        gone.status = 0x80;
        ClassicDate untimed = d;
        untimed.id = 13;
        untimed.status = 0;
        untimed.start = -1;
        WriteClassic(qvtools::ClassicKind::Date, {ClassicRecordOf(d), ClassicRecordOf(gone), ClassicRecordOf(untimed)});
        break;
    }
    case PM_FAMILY_EX: {
        using K = exfile::Kind;
        // The integer and text positions index the Ex default schema. They line up with the checks
        // below: 0 is the ID, 2 the status, 5 category 2 (which WriteEx names "Personal"), 6
        // private, 13 and 14 the times, 15 the description, 17 the note and 23 the location.
        exfile::Record r = ExRecord(K::Calendar,
                                    {{0, 11}, {2, 0x02}, {5, 2}, {6, 1}, {13, start}, {14, end}, {18, 1}, {19, 1},
                                     {20, 15}, {21, 1}},
                                    {{15, "Team meeting"}, {17, "Room 4"}, {23, "Head office"}});
        // Field 22 holds the repeat block. It is given the same 2, 2 and end date as the classic
        // rule, and the days mask is set on its own line.
        r.fields.at(22).repeat = exfile::MakeRepeat(2, 2, ruleEnd);
        r.fields.at(22).repeat.daysMask = 0x2A;
        // Status 0x84 must keep this record out of the load, since only one record is expected.
        exfile::Record gone = ExRecord(K::Calendar, {{0, 12}, {2, 0x84}}, {{15, "Deleted"}});
        WriteEx(K::Calendar, {r, gone});
        break;
    }
    default:
        // The 6.x row gives the repeat as text. The loader must turn it into the same kind,
        // interval and day mask that the other families store as numbers. Category "2" must come
        // back as "Personal".
        WriteEx2(qvtools::Ex2Kind::Date,
                 {{{"Record ID", Int(11)}, {"Status", Int(0x02)}, {"Private", V{true}}, {"Category", Text("2")},
                   {"Note", Text("Room 4")}, {"Start Time", Text(std::to_string(start))},
                   {"End Time", Text(std::to_string(end))}, {"Untimed", V{true}}, {"Location", Text("Head office")},
                   {"Summary", Text("Team meeting")}, {"Alarm", V{true}}, {"Alarm Advance", Int(15)},
                   {"Alarm Unit", Int(1)}, {"Repeated Event", Text("W2 MO WE FR #0")}},
                  {{"Record ID", Int(12)}, {"Status", Int(0x04)}, {"Summary", Text("Deleted")}}});
        break;
    }

    // LoadByUser reads the stores of the sample user for the family chosen from the installed
    // version.
    PmDateInfo info;
    ASSERT_TRUE(info.LoadByUser(kUser));
    auto records = RecordsOf(info.GetCommMgr());
    // Exactly one record: the deleted entries and the classic entry with start -1 are left out.
    ASSERT_EQ(records.size(), 1u);
    const CommDateRecord* r = records[0];
    EXPECT_STREQ(r->szDescription, "Team meeting");
    EXPECT_STREQ(r->szNote, "Room 4");
    // Classic entries carry no location or category here, so both come back empty. The other
    // families name category 2, which their stores call "Personal".
    EXPECT_STREQ(r->szLocation, family == PM_FAMILY_CLASSIC ? "" : "Head office");
    EXPECT_STREQ(r->szCategory, family == PM_FAMILY_CLASSIC ? "" : "Personal");
    EXPECT_EQ(r->nPrivate, 1);
    EXPECT_EQ(r->nAllDay, 1);
    EXPECT_EQ(SysTimeText(r->stStartTime), "2011-03-13 16:06:40");
    EXPECT_EQ(SysTimeText(r->stEndTime), "2011-03-13 17:36:40");
    EXPECT_EQ(r->stStartTime.wDayOfWeek, 0);
    EXPECT_EQ(r->nAlarm, 1);
    EXPECT_EQ(r->nAlarmSet, 1);
    EXPECT_EQ(r->nAlarmAdvance, 15);
    EXPECT_EQ(r->nAlarmUnit, 2);
    EXPECT_EQ(r->nSource, 1);
    EXPECT_EQ(r->nStatus, 0x02);
    EXPECT_EQ(r->nRecordID, 11);
    EXPECT_EQ(r->Repeat.nKind, 2);
    EXPECT_EQ(r->Repeat.nInterval, 2);
    // A weekly rule reports nWeek 1 and its days mask as nDay, as the kinds table below also
    // expects.
    EXPECT_EQ(r->Repeat.nWeek, 1);
    EXPECT_EQ(r->Repeat.nDay, 0x2A);
    if (family == PM_FAMILY_EX2) {
        // The 6.x text "#0" holds no end.
        EXPECT_EQ(r->Repeat.bHasEndDate, 0);
    } else {
        // The end was written as a local midnight in Tokyo and reads back as that same local
        // midnight.
        EXPECT_EQ(r->Repeat.bHasEndDate, 1);
        EXPECT_EQ(SysTimeText(r->Repeat.stEndDate), "2025-06-30 00:00:00");
    }
    // The rule's start date stays all zero in all three families.
    EXPECT_EQ(SysTimeText(r->Repeat.stStartDate), "0000-00-00 00:00:00");
}

// FamilyParamName labels each run with FamilyName, so a failure shows which family broke.
INSTANTIATE_TEST_SUITE_P(Families, CalendarTest,
                         ::testing::Values(PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2), FamilyParamName);

// The raw repeat rule of an item of the family.
PmRepeatInfo& RuleOf(PmDateInfoItem* item, PmStoreFamily family)
{
    // FillCommRecord reads the raw block picked by nFamily, so the family is set here, before the
    // caller fills the rule this returns.
    item->nFamily = family;
    switch (family) {
    case PM_FAMILY_CLASSIC: return item->Raw.Classic.repeat;
    case PM_FAMILY_EX: return item->Raw.Ex.repeat;
    default: return item->Raw.Ex2.repeat;
    }
}

// The three families that the tests without parameters loop over.
const PmStoreFamily kFamilies[] = {PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2};

TEST(CalendarRepeat, KindsAndTheirFields)
{
    // Each case pairs a raw rule with the expected common kind, interval, day, date, month and
    // week.
    struct Case {
        PmRepeatInfo raw;
        int32_t kind, interval, day, date, month, week;
    };
    // raw: kind, interval, end, reserved, day index, days mask, week index, month index, day number
    const Case cases[] = {
        {{0, 3, 0, 0, 2, 0x7F, 1, 4, 9}, 0, 0, 0, 0, 0, 0},
        {{1, 3, 0, 0, 2, 0x7F, 1, 4, 9}, 1, 3, 2, 0, 0, 0},
        {{2, 2, 0, 0, 2, 0x2A, 1, 4, 9}, 2, 2, 0x2A, 0, 0, 1},
        {{3, 1, 0, 0, 4, 0, 2, 4, 9}, 3, 1, 4, 0, 0, 2},
        {{4, 6, 0, 0, 2, 0x7F, 1, 4, 17}, 4, 6, 0, 17, 0, 0},
        {{5, 1, 0, 0, 2, 0x7F, 1, 0, 24}, 6, 1, 0, 24, 1, 0},
        {{5, 2, 0, 0, 2, 0x7F, 1, 11, 31}, 6, 2, 0, 31, 12, 0},
        // yearly by day stays a yearly rule
        {{6, 3, 0, 0, 2, 0x7F, 1, 4, 9}, 5, 3, 0, 0, 0, 0},
        {{7, 3, 0, 0, 2, 0x7F, 1, 4, 9}, 0, 0, 0, 0, 0, 0},
        {{-1, 3, 0, 0, 2, 0x7F, 1, 4, 9}, 0, 0, 0, 0, 0, 0},
    };
    // Raw kinds 1 to 4 keep their number, raw 5 becomes common 6 and raw 6 becomes common 5. Month
    // index 0 to 11 becomes month 1 to 12. Kinds 0, 7 and -1 give an all-zero rule, interval
    // included. Every case must hold in each family.
    for (PmStoreFamily family : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(FamilyName(family)) + " kind " + std::to_string(c.raw.nRepeatKind));
            // calloc zeroes the item, so fields a case leaves out, such as the end date, are 0.
            ItemBlock<PmDateInfoItem> item;
            RuleOf(item.get(), family) = c.raw;
            RecordBlock<CommDateRecord> rec;
            // FillCommRecord is static and works on a single item, so no store or environment is
            // needed.
            ASSERT_TRUE(PmDateInfo::FillCommRecord(item.get(), rec.get()));
            const CommRepeatInfo& got = rec->Repeat;
            EXPECT_EQ(got.nKind, c.kind);
            EXPECT_EQ(got.nInterval, c.interval);
            // nDay takes the day index for daily and monthly-by-weekday rules and the mask for
            // weekly ones. For example, raw day index 4 in the kind 3 case gives nDay 4, and the
            // day index 2 of kinds 4 and 5 is dropped.
            EXPECT_EQ(got.nDay, c.day);
            EXPECT_EQ(got.nDate, c.date);
            EXPECT_EQ(got.nMonth, c.month);
            EXPECT_EQ(got.nWeek, c.week);
        }
    }
}

// The 6.x store keeps the weekday of a monthly-by-weekday rule in the day flags only.
TEST(CalendarRepeat, Ex2MonthlyByWeekdayTakesTheDayFromTheFlags)
{
    ItemBlock<PmDateInfoItem> item;
    PmRepeatInfo& rule = RuleOf(item.get(), PM_FAMILY_EX2);
    // Kind 3 is the rule that the kinds table maps to day and week.
    rule.nRepeatKind = 3;
    rule.nInterval = 1;
    // 0x10 is bit 4 alone, so the expected nDay 4 is that bit's position. The day index stays 0
    // from calloc, so the value can only come from the mask.
    rule.byDaysMask = 0x10;  // Thursday
    // Week index 2 must come through as nWeek 2.
    rule.nWeekIndex = 2;
    RecordBlock<CommDateRecord> rec;
    ASSERT_TRUE(PmDateInfo::FillCommRecord(item.get(), rec.get()));
    EXPECT_EQ(rec->Repeat.nKind, 3);
    EXPECT_EQ(rec->Repeat.nDay, 4);
    EXPECT_EQ(rec->Repeat.nWeek, 2);
}

// Has End Date only for a repeating rule that ends on a real date: not for the "no date"
// value written in any zone, not for 0 or -1, not for an entry that does not repeat.
TEST(CalendarRepeat, HasEndDateOnlyForARealEndInEveryZone)
{
    // The zones span UTC-11 to UTC+14, and New York also switches to summer time. Each case's end
    // is built in the current zone, so the expected texts are the same local clock times in every
    // zone.
    for (const char* tz : {"UTC", "Asia/Shanghai", "America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        ScopedZone zone(tz);
        struct Case {
            int32_t kind;
            int32_t end;
            const char* expected;  // End Date text, null: no end date
        };
        // A real end needs a repeating kind and a value other than 0, -1 or the no-date. Kind 6
        // counts even though it maps to common kind 5, while kinds 0 and 9 give no end.
        std::vector<Case> cases = {
            {2, LocalTime(2020, 12, 31), "2020-12-31 00:00:00"},
            {2, LocalTime(2021, 1, 1, 12), "2021-01-01 12:00:00"},
            {1, LocalTime(2031, 6, 30, 8, 30), "2031-06-30 08:30:00"},
            {6, LocalTime(2030, 3, 1), "2030-03-01 00:00:00"},
            {2, 0, nullptr},
            {2, -1, nullptr},
            {0, LocalTime(2020, 12, 31), nullptr},
            {9, LocalTime(2020, 12, 31), nullptr},
            {2, LocalTime(2031, 12, 31, 23, 59, 59), nullptr},
        };
        // NoDateWrittenAt shifts the no-date second by the writer's offset; for example, offset 9
        // gives 1956527999 - 32400 = 1956495599. Every one of these offsets must read as no end,
        // even when the current zone differs from the writer's.
        for (int offset : {-12, -5, -4, 0, 5, 8, 9, 14}) cases.push_back({4, NoDateWrittenAt(offset), nullptr});
        for (PmStoreFamily family : kFamilies) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(tz) + " " + FamilyName(family) + " kind " + std::to_string(c.kind) +
                             " end " + std::to_string(c.end));
                ItemBlock<PmDateInfoItem> item;
                PmRepeatInfo& rule = RuleOf(item.get(), family);
                rule.nRepeatKind = c.kind;
                rule.nInterval = 1;
                // Only the kind and the end vary between cases; the interval is 1 throughout.
                rule.nEndDate = c.end;
                RecordBlock<CommDateRecord> rec;
                ASSERT_TRUE(PmDateInfo::FillCommRecord(item.get(), rec.get()));
                EXPECT_EQ(rec->Repeat.bHasEndDate, c.expected ? 1 : 0);
                // With no end, the end date stays all zero rather than holding a converted time.
                EXPECT_EQ(SysTimeText(rec->Repeat.stEndDate), c.expected ? c.expected : "0000-00-00 00:00:00");
            }
        }
    }
}

TEST(CalendarAlarm, UnitsAndAClearFlag)
{
    // Flag, advance and raw unit go in; the alarm flag, advance and common unit are expected out.
    struct Case {
        int32_t flag, advance, unit;
        int32_t alarm, expectedAdvance, expectedUnit;
    };
    const Case cases[] = {
        {1, 5, 0, 1, 5, 1}, {1, 2, 1, 1, 2, 2},   {1, 3, 2, 1, 3, 3},
        {1, 4, 7, 1, 4, 1}, {1, 4, -1, 1, 4, 1},  {0, 30, 2, 0, 0, 0},
    };
    // Units 0, 1 and 2 come out as 1, 2 and 3, and 7 and -1 fall back to 1. With the flag clear,
    // advance and unit are zeroed, so the 30 and 2 of the last case never show.
    for (PmStoreFamily family : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(FamilyName(family)) + " unit " + std::to_string(c.unit));
            ItemBlock<PmDateInfoItem> item;
            item->nFamily = family;
            switch (family) {
            case PM_FAMILY_CLASSIC:
                item->Raw.Classic.nAlarmSet = c.flag;
                item->Raw.Classic.nAlarmAdvance = c.advance;
                item->Raw.Classic.nAlarmUnit = c.unit;
                break;
            case PM_FAMILY_EX:
                item->Raw.Ex.nAlarm = c.flag;
                item->Raw.Ex.nAlarmAdvance = c.advance;
                item->Raw.Ex.nAlarmUnit = c.unit;
                break;
            default:
                // The 6.x item keeps the flag in one byte, so the int is narrowed.
                item->Raw.Ex2.bAlarm = static_cast<uint8_t>(c.flag);
                item->Raw.Ex2.nAlarmAdvance = c.advance;
                item->Raw.Ex2.nAlarmUnit = c.unit;
                break;
            }
            RecordBlock<CommDateRecord> rec;
            ASSERT_TRUE(PmDateInfo::FillCommRecord(item.get(), rec.get()));
            EXPECT_EQ(rec->nAlarm, c.alarm);
            // nAlarm and nAlarmSet both carry the raw flag.
            EXPECT_EQ(rec->nAlarmSet, c.alarm);
            EXPECT_EQ(rec->nAlarmAdvance, c.expectedAdvance);
            EXPECT_EQ(rec->nAlarmUnit, c.expectedUnit);
        }
    }
}

TEST(CalendarTimes, LocalTimeInTwoZonesAndRefusedTimes)
{
    struct Case {
        const char* tz;
        int32_t t;
        const char* expected;
    };
    // New York reads 03:06:40 because 07:06:40 UTC on 13 March 2011 falls just after the US switch
    // to summer time that morning, so the offset is UTC-4. Times of -1 and of one day before 1970
    // are refused and leave the SYSTEMTIME all zero.
    const Case cases[] = {
        {"UTC", 1300000000, "2011-03-13 07:06:40"},
        {"Asia/Tokyo", 1300000000, "2011-03-13 16:06:40"},
        {"America/New_York", 1300000000, "2011-03-13 03:06:40"},
        {"UTC", -1, "0000-00-00 00:00:00"},
        {"UTC", -86400, "0000-00-00 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.t));
        ScopedZone zone(c.tz);
        ItemBlock<PmDateInfoItem> item;
        // Only the Ex times are set; the rest of the item stays as calloc left it.
        item->nFamily = PM_FAMILY_EX;
        item->Raw.Ex.nStartTime = c.t;
        item->Raw.Ex.nEndTime = c.t;
        RecordBlock<CommDateRecord> rec;
        ASSERT_TRUE(PmDateInfo::FillCommRecord(item.get(), rec.get()));
        EXPECT_EQ(SysTimeText(rec->stStartTime), c.expected);
        EXPECT_EQ(SysTimeText(rec->stEndTime), c.expected);
        EXPECT_EQ(rec->stStartTime.wDayOfWeek, 0);
        // Stored times hold whole seconds, so milliseconds come out as 0.
        EXPECT_EQ(rec->stStartTime.wMilliseconds, 0);
    }
}

TEST(CalendarTexts, DescriptionsAreCutToTheirField)
{
    ItemBlock<PmDateInfoItem> item;
    item->nFamily = PM_FAMILY_CLASSIC;
    // 300 bytes of 'd' with no terminator among them. The common description keeps 255, so the
    // copy stops at the common field.
    std::memset(item->Raw.Classic.szDescription, 'd', 300);
    RecordBlock<CommDateRecord> rec;
    ASSERT_TRUE(PmDateInfo::FillCommRecord(item.get(), rec.get()));
    EXPECT_EQ(std::string(rec->szDescription), std::string(255, 'd'));

    ItemBlock<PmDateInfoItem> ex;
    ex->nFamily = PM_FAMILY_EX;
    // 255 characters fit exactly, so nothing is lost at this length.
    std::memset(ex->Raw.Ex.szDescription, 'e', 255);
    RecordBlock<CommDateRecord> exRec;
    ASSERT_TRUE(PmDateInfo::FillCommRecord(ex.get(), exRec.get()));
    EXPECT_EQ(std::string(exRec->szDescription), std::string(255, 'e'));
}

}  // namespace
}  // namespace fronttest
