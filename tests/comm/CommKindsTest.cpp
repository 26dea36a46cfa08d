// Catalogues and field texts of calendar entries, memos and tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommDate.h"
#include "CommNote.h"
#include "CommTask.h"
#include "PmTime.h"
#include "TestUtil.h"

namespace {

// Local time for the life of the object; POSIX zone rules need no zone database.
class ScopedZone {
public:
    // Sets TZ through qvtest::ScopedEnv and calls tzset, so the C library's local-time functions
    // read the new zone from then on.
    explicit ScopedZone(const char* tz) { m_env.emplace("TZ", tz); tzset(); }
    ~ScopedZone()
    {
        // The environment is restored before tzset runs again. Member destructors run only after
        // this body, so without the reset the second tzset would read the test zone once more.
        m_env.reset();
        tzset();
    }

private:
    // It is optional so the destructor can end it early, before its own tzset.
    std::optional<qvtest::ScopedEnv> m_env;
};

// UTC+8, UTC-5 with daylight saving, the eastmost zone, and a southern zone in summer.
const char* const kZones[] = {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0", "LINT-14",
                              "NZST-12NZDT,M9.5.0,M4.1.0/3"};

// Gives PmTime's 32-bit value for a wall-clock moment read in the current TZ. The same date
// therefore yields a different value under each zone of kZones.
int32_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return PmTime(year, month, day, hour, minute, second).GetTime();
}

template <class Record>
std::unique_ptr<Record> ZeroRecord()
{
    // Allocates and zeroes any record type, so fields a test does not set read as empty or zero.
    auto rec = std::make_unique<Record>();
    std::memset(static_cast<void*>(rec.get()), 0, sizeof(Record));
    return rec;
}

template <class Manager, class Record>
std::string Text(const Record& rec, int id, unsigned len = 30000)
{
    // Only the id is filled in; the name is empty and the type and size are 0. Each manager must
    // therefore pick the field by id alone.
    CommFieldInfo info{id, "", 0, 0};
    std::string buf(len, '\x7f');
    // Success is expected for every id, including ids outside the catalogue. Those must return
    // true with an empty text, as the cases with ids 0, 15, -3 and -1 show.
    EXPECT_TRUE(Manager::GetFieldText(&rec, &info, buf.data(), len)) << id;
    // The default len of 30000 exceeds every catalogue value listed, so texts are only cut where a
    // test passes a smaller len.
    return buf.c_str();
}

// One expected catalogue entry. ExpectCatalogue compares the third value with nType, while nSize
// must be 0 for these kinds.
struct CatalogueRow {
    int id;
    const char* name;
    int type;
};

template <size_t N>
void ExpectCatalogue(const std::array<CommFieldInfo, N>& table, const std::vector<CatalogueRow>& rows)
{
    // The count is asserted first so the loop cannot index past rows.
    ASSERT_EQ(N, rows.size());
    for (size_t i = 0; i < N; ++i) {
        EXPECT_EQ(table[i].nID, rows[i].id) << "entry " << i;
        EXPECT_STREQ(table[i].szName, rows[i].name) << "entry " << i;
        EXPECT_EQ(table[i].nType, rows[i].type) << rows[i].name;
        EXPECT_EQ(table[i].nSize, 0) << rows[i].name;
    }
}

TEST(CommCatalogues, CalendarMemoAndTaskInStoredOrder)
{
    ExpectCatalogue(CommDateMgr::FieldInfoTable,
                    {{1, "Description", 256}, {2, "Start Time", 32}, {3, "End Time", 32},
                     {4, "Start Date Time", 32}, {5, "End Date Time", 32}, {6, "Date", 32},
                     {7, "Note", 4096}, {8, "Private", 8}, {9, "Location", 256},
                     {10, "Importance", 8}, {11, "Category", 32}, {12, "Alarm", 8},
                     {13, "All Day Event", 8}, {14, "Repeat", 256}});
    ExpectCatalogue(CommNoteMgr::FieldInfoTable,
                    {{0, "Color", 4}, {1, "Private", 4}, {2, "Subject", 256}, {3, "Note", 20480},
                     {4, "Category", 256}, {5, "Creation Time", 8},
                     {6, "Last Modification Time", 8}, {7, "Source", 4}, {8, "Status", 4},
                     {9, "ID(Integer)", 4}, {10, "ID(String)", 32}});
    // The task table stores Category (id 7) third and Alarm (id 5) last, so a task lookup cannot
    // use the id as a position.
    ExpectCatalogue(CommTaskMgr::FieldInfoTable,
                    {{0, "Subject", 256}, {1, "Note", 8192}, {7, "Category", 256},
                     {2, "Priority", 4}, {3, "Completed", 4}, {4, "DueDate", 4},
                     {6, "Private", 4}, {5, "Alarm", 4}});
}

SYSTEMTIME Sys(int year, int month, int day, int hour, int minute, int second)
{
    // Zero-initialised, so the fields not set below, such as milliseconds and day of week, stay 0.
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    return st;
}

TEST(CommDateFieldText, EveryIdOfAnEntry)
{
    auto rec = ZeroRecord<CommDateRecord>();
    std::strcpy(rec->szDescription, "Dentist");
    rec->stStartTime = Sys(2011, 7, 4, 9, 5, 3);
    rec->stEndTime = Sys(2011, 7, 4, 17, 30, 0);
    std::strcpy(rec->szNote, "bring card");
    std::strcpy(rec->szLocation, "Main St");
    std::strcpy(rec->szCategory, "Health");
    // A value of 2 still shows "Yes", so any nonzero value counts as private, not only 1.
    rec->nPrivate = 2;
    rec->nAllDay = 1;
    rec->Repeat.nKind = 0;
    const std::pair<int, const char*> cases[] = {
        {1, "Dentist"},
        {2, "09:05:03"},
        {3, "17:30:00"},
        {4, "07/04/2011 09:05:03"},
        {5, "07/04/2011 17:30:00"},
        {6, "07/04/2011"},
        {7, "bring card"},
        {8, "Yes"},
        {9, "Main St"},
        {10, ""},  // Importance has no storage
        {11, "Health"},
        {12, "No"},
        {13, "Yes"},
        {14, "Repeat Info"},  // whatever the rule, also none
        {0, ""},
        {15, ""},
        {-3, ""},
    };
    // Ids 4 and 5 join the date and time of the start or end, and id 6 is the start's date alone.
    // Alarm reads "No" from the zeroed record.
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Text<CommDateMgr>(*rec, id), expected) << id;
}

TEST(CommDateFieldText, StartAfter2030HasNoDateText)
{
    auto rec = ZeroRecord<CommDateRecord>();
    rec->stStartTime = Sys(2031, 3, 1, 0, 0, 0);
    // From 2031 on the date part is empty, while the time keeps its leading space: " 00:00:00".
    EXPECT_EQ(Text<CommDateMgr>(*rec, 6), "");
    EXPECT_EQ(Text<CommDateMgr>(*rec, 4), " 00:00:00");
    rec->stStartTime = Sys(2030, 12, 31, 23, 59, 59);
    // The last second of 2030 still gets a date text.
    EXPECT_EQ(Text<CommDateMgr>(*rec, 6), "12/31/2030");
}

TEST(CommDateFieldText, TextsAreCutToTheBuffer)
{
    auto rec = ZeroRecord<CommDateRecord>();
    // The description fills all 256 bytes with no terminator, so the read must stop at the end of
    // the field.
    std::memset(rec->szDescription, 'd', sizeof rec->szDescription);  // no terminator
    rec->stStartTime = Sys(2011, 7, 4, 9, 5, 3);
    EXPECT_EQ(Text<CommDateMgr>(*rec, 1), std::string(256, 'd'));
    // Unlike contact fields, these texts are cut to the buffer, not refused: len 5 keeps 4
    // characters.
    EXPECT_EQ(Text<CommDateMgr>(*rec, 1, 5), "dddd");
    EXPECT_EQ(Text<CommDateMgr>(*rec, 4, 11), "07/04/2011");
    EXPECT_EQ(Text<CommDateMgr>(*rec, 14, 7), "Repeat");
    // A len of 1 leaves room only for the terminator, so the text is empty but the call succeeds.
    EXPECT_EQ(Text<CommDateMgr>(*rec, 8, 1), "");
}

TEST(CommNoteFieldText, EveryIdOfAMemo)
{
    auto rec = ZeroRecord<CommNoteRecord>();
    rec->nColor = 0x12ab34;
    rec->nPrivate = 1;
    std::strcpy(rec->szSubject, "Shopping");
    std::strcpy(rec->szNote, "Shopping\r\nmilk");
    std::strcpy(rec->szCategory, "Personal");
    rec->dtCreationTime = 40728.5;
    // 1e300 cannot be converted, so id 6 must come out empty rather than hold a wrong date.
    rec->dtLastModTime = 1e300;  // cannot be converted
    rec->nSource = 1;
    rec->nStatus = 2;
    rec->nRecordID = 77;
    std::strcpy(rec->szRecordID, "77");
    const std::pair<int, const char*> cases[] = {
        {0, "#12ab34"},  {1, "Yes"}, {2, "Shopping"}, {3, "Shopping\r\nmilk"}, {4, "Personal"},
        {5, "07-04-2011 12:00:00"}, {6, ""}, {7, ""}, {8, ""}, {9, ""}, {10, ""}, {11, ""}, {-1, ""},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Text<CommNoteMgr>(*rec, id), expected) << id;
    EXPECT_EQ(Text<CommNoteMgr>(*rec, 5, 11), "07-04-2011");
}

TEST(CommNoteFieldText, ColourHasSixLowerCaseDigits)
{
    auto rec = ZeroRecord<CommNoteRecord>();
    const std::pair<int32_t, const char*> cases[] = {
        {255, "#0000ff"}, {0, "#000000"}, {0xFFFFFF, "#ffffff"}, {0x1000000, "#1000000"}};
    for (const auto& [colour, expected] : cases) {
        rec->nColor = colour;
        EXPECT_EQ(Text<CommNoteMgr>(*rec, 0), expected) << colour;
    }
    rec->nColor = 255;
    // A len of 4 keeps "#00", three characters of "#0000ff".
    EXPECT_EQ(Text<CommNoteMgr>(*rec, 0, 4), "#00");
}

TEST(CommTaskFieldText, EveryIdOfATask)
{
    // UTC0 makes the due date's local moment match the expected "07/04/2011" regardless of the
    // machine's zone.
    ScopedZone zone("UTC0");
    auto rec = ZeroRecord<CommTaskRecord>();
    std::strcpy(rec->szSubject, "Call Bob");
    std::strcpy(rec->szNote, "about the roof");
    std::strcpy(rec->szCategory, "Business");
    rec->nPriority = 1;
    rec->bCompleted = 1;
    rec->nDueDate = LocalTime(2011, 7, 4);
    rec->bAlarm = 0;
    // A value of 3 still shows "Yes", as any nonzero value does.
    rec->bPrivate = 3;
    const std::pair<int, const char*> cases[] = {
        {0, "Call Bob"}, {1, "about the roof"}, {2, "High"}, {3, "Yes"}, {4, "07/04/2011"},
        {5, "No"},       {6, "Yes"},            {7, "Business"}, {8, ""}, {-1, ""},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Text<CommTaskMgr>(*rec, id), expected) << id;
}

TEST(CommTaskFieldText, PriorityNames)
{
    auto rec = ZeroRecord<CommTaskRecord>();
    const std::pair<int32_t, const char*> cases[] = {
        {1, "High"}, {2, "Low"}, {0, "Normal"}, {3, "Normal"}, {4, "Normal"}, {5, "Normal"}, {-1, "Normal"}};
    for (const auto& [priority, expected] : cases) {
        rec->nPriority = priority;
        EXPECT_EQ(Text<CommTaskMgr>(*rec, 2), expected) << priority;
    }
    rec->nPriority = 0;
    EXPECT_EQ(Text<CommTaskMgr>(*rec, 2, 4), "Nor");
}

// Palm Desktop's "no date" as machines at UTC+8 and UTC-4 write it.
constexpr int32_t kNoDateAtPlus8 = 0x749DCEFF;
// CommIsNoDate treats both values as no date under every zone in kZones, as
// NoDateValuesOfEveryZone checks.
constexpr int32_t kNoDateAtMinus4 = 0x749E77BF;

// A due date is a date in every year it can be, and "N/A" only when it holds none.
TEST(CommTaskFieldText, DueDateIsShownWheneverItIsADate)
{
    // Under each zone the boundary is local 2031-12-31 23:59:59: that moment and later show "N/A",
    // while 23:59:58 still shows its date. The two constants, 0 and -1 show "N/A" as well.
    for (const char* tz : kZones) {
        ScopedZone zone(tz);
        SCOPED_TRACE(tz);
        const std::pair<int32_t, const char*> cases[] = {
            {LocalTime(2020, 12, 31), "12/31/2020"},
            {LocalTime(2021, 1, 1), "01/01/2021"},
            {LocalTime(1999, 12, 31), "12/31/1999"},
            {LocalTime(1969, 7, 20), "07/20/1969"},
            {LocalTime(2031, 6, 15), "06/15/2031"},
            {LocalTime(2031, 12, 31), "12/31/2031"},
            {LocalTime(2031, 12, 31, 23, 59, 58), "12/31/2031"},
            {LocalTime(2031, 12, 31, 23, 59, 59), "N/A"},
            {LocalTime(2032, 1, 1), "N/A"},
            {LocalTime(2038, 1, 1), "N/A"},
            {kNoDateAtPlus8, "N/A"},
            {kNoDateAtMinus4, "N/A"},
            {0, "N/A"},
            {-1, "N/A"},
        };
        auto rec = ZeroRecord<CommTaskRecord>();
        for (const auto& [due, expected] : cases) {
            rec->nDueDate = due;
            EXPECT_EQ(Text<CommTaskMgr>(*rec, 4), expected) << due;
        }
        rec->nDueDate = LocalTime(2011, 7, 4);
        // Dates and "N/A" alike are cut to the buffer: len 6 keeps "07/04", len 3 keeps "N/".
        EXPECT_EQ(Text<CommTaskMgr>(*rec, 4, 6), "07/04");
        rec->nDueDate = 0;
        EXPECT_EQ(Text<CommTaskMgr>(*rec, 4, 3), "N/");
    }
}

TEST(CommIsNoDate, NoDateValuesOfEveryZone)
{
    for (const char* tz : kZones) {
        ScopedZone zone(tz);
        SCOPED_TRACE(tz);
        // The no-date boundary depends on the zone, so it is computed from the same local
        // wall-clock moment in each zone.
        const int32_t local = LocalTime(2031, 12, 31, 23, 59, 59);
        EXPECT_TRUE(CommIsNoDate(local));
        EXPECT_TRUE(CommIsNoDate(local + 1));
        EXPECT_TRUE(CommIsNoDate(INT32_MAX));
        EXPECT_TRUE(CommIsNoDate(kNoDateAtPlus8));
        EXPECT_TRUE(CommIsNoDate(kNoDateAtMinus4));
        EXPECT_TRUE(CommIsNoDate(0));
        EXPECT_TRUE(CommIsNoDate(-1));
        // Real moments near the end, and long before it.
        EXPECT_FALSE(CommIsNoDate(LocalTime(2031, 12, 31)));
        EXPECT_FALSE(CommIsNoDate(LocalTime(2031, 12, 30, 23, 59, 59)));
        EXPECT_FALSE(CommIsNoDate(LocalTime(2020, 12, 31, 23, 59, 59)));
        // Values 1, -2 and INT32_MIN are real dates, so no date is not simply a value of zero or
        // less: only 0 and -1 count among small values.
        EXPECT_FALSE(CommIsNoDate(1));
        EXPECT_FALSE(CommIsNoDate(-2));
        EXPECT_FALSE(CommIsNoDate(INT32_MIN));
    }
}

// Every text field keeps size - 1 characters, the task's Subject and Note too.
TEST(CommCopyText, KeepsAllButTheTerminatorsByte)
{
    auto rec = ZeroRecord<CommTaskRecord>();
    const std::string subject(255, 's');
    // 255 characters fit the subject with its terminator and come back whole.
    CommCopyText(rec->szSubject, subject.c_str());
    EXPECT_EQ(std::string(rec->szSubject), subject);
    CommCopyText(rec->szSubject, std::string(300, 'x').c_str());
    // 300 characters are cut to the field: 255 are kept and the last byte becomes the terminator.
    EXPECT_EQ(std::string(rec->szSubject), std::string(255, 'x'));
    const std::string note(8191, 'n');
    CommCopyText(rec->szNote, note.c_str());
    EXPECT_EQ(std::string(rec->szNote), note);
    // The full 8191-character note is read back through GetFieldText, so the task's note field is
    // not cut short anywhere on the way.
    EXPECT_EQ(Text<CommTaskMgr>(*rec, 1), note);

    std::strcpy(rec->szCategory, "old");
    // A null source empties the field instead of leaving the old text.
    CommCopyText(rec->szCategory, nullptr);
    EXPECT_EQ(std::string(rec->szCategory), "");
    CommCopyText(rec->szCategory, "\x80uro \xe9t\xe9");  // code-page bytes pass unchanged
    EXPECT_EQ(std::string(rec->szCategory), "\x80uro \xe9t\xe9");

    char one[1] = {'z'};
    CommCopyText(one, "abc");
    // A one-byte destination has room only for the terminator, so nothing of "abc" is copied.
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
