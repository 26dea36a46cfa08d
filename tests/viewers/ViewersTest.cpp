/*
 * Tests for the four record viewers (contacts, calendar, tasks, memos), run against a Qt
 * environment registered once for the whole program. Factory helpers build zeroed records filled
 * the way each conversion family fills them; each test hands one to a viewer through SetRecord and
 * then reads the widgets back by object name or member. The usual order is construct the form,
 * call SetRecord, then read; ShowRecord redraws from the record already set. Shared checks cover
 * modal opening, Close giving Rejected, typing that never reaches the record, scrolling on
 * read-only tabs, and screenshots of each tab.
 */
#include "ViewerFixture.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <ctime>
#include <vector>

using namespace viewertest;

namespace {

// Registering at static initialisation puts the Qt environment in place before any test runs;
// gtest takes ownership of the object, and the pointer is kept only so the call has a place to
// run.
const auto* const g_qt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Only the date and clock fields are set; wDayOfWeek and wMilliseconds stay zero from the
// value-initialisation, so a default call such as Sys(2015, 3, 9) means midnight of that day.
SYSTEMTIME Sys(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    return st;
}

// ---- Contacts ---------------------------------------------------------------

// A contact as the conversion of each family fills it: family 1 has one address and four
// custom fields, family 2 three addresses and nine custom fields, family 3 three addresses,
// the name parts and the chat names. Phones arrive by their labels in every family.
std::unique_ptr<CommAddrRecord> MakeContact(int family)
{
    // Fields that are never Put keep their zeroed bytes, which is what later tests rely on when
    // they expect an empty control (pager, home page, birthday).
    auto r = Zeroed<CommAddrRecord>();
    Put(r->szFirstName, "J\xFCrgen");  // Windows-1252 u-umlaut
    Put(r->szLastName, "Lastname");
    Put(r->szCompany, "Caf\xE9 \x80 Co");  // e-acute and the euro sign
    Put(r->szTitle, "Engineer");
    Put(r->szWorkStreet, "1 Work Road\r\nBuilding 2");
    Put(r->szWorkCity, "Workcity");
    Put(r->szWorkState, "WS");
    Put(r->szWorkPostal, "11111");
    Put(r->szWorkCountry, "Workland");
    Put(r->szNote, "First note line\r\nSecond note line");
    Put(r->szWorkPhone, "555-0100");
    Put(r->szHomePhone, "555-0101");
    Put(r->szWorkFax, "555-0102");
    Put(r->szOtherPhone, "555-0103");
    Put(r->szEmail, "someone@example.com");
    Put(r->szPrimaryPhone, "555-0105");
    Put(r->szMobilePhone, "555-0107");
    Put(r->szCategory, "Business");
    // Only family 2 is private, so cbPrivate is checked for 2 and unchecked for 1 and 3.
    r->nPrivate = family == 2 ? 1 : 0;
    // Family 1 fills custom fields 1 to 4 and family 2 fills 1 to 9; family 3 leaves all nine
    // empty.
    if (family == 1 || family == 2)
        for (int i = 0; i < (family == 1 ? 4 : 9); ++i)
            Put(r->szCustom[i], ("Custom value " + std::to_string(i + 1)).c_str());
    if (family == 2 || family == 3) {
        Put(r->szHomeStreet, "2 Home Lane");
        Put(r->szHomeCity, "Homecity");
        Put(r->szHomeState, "HS");
        Put(r->szHomePostal, "22222");
        Put(r->szHomeCountry, "Homeland");
        Put(r->szOtherStreet, "3 Other Way");
        Put(r->szOtherCity, "Othercity");
        Put(r->szOtherState, "OS");
        Put(r->szOtherPostal, "33333");
        Put(r->szOtherCountry, "Otherland");
    }
    if (family == 3) {
        Put(r->szMiddleName, "Middle");
        Put(r->szIM1, "im-one");
        Put(r->szIM2, "im-two");
        Put(r->szAssistantName, "Assistant");
    }
    // Set after every family branch, so all three families carry the same source type.
    r->nSourceType = 1;
    return r;
}

using AddrText = const char* (*)(const CommAddrRecord&);
// Pairs a control's object name with the record field it should show, so one loop can check every
// plain edit against its source text decoded as Windows-1252.
struct AddrControl {
    const char* name;
    AddrText field;
};
// Which field each control shows.
const AddrControl kAddrControls[] = {
    {"edtFirst", [](const CommAddrRecord& r) -> const char* { return r.szFirstName; }},
    {"edtLast", [](const CommAddrRecord& r) -> const char* { return r.szLastName; }},
    {"edtCompany", [](const CommAddrRecord& r) -> const char* { return r.szCompany; }},
    {"edtTitle", [](const CommAddrRecord& r) -> const char* { return r.szTitle; }},
    {"edtBusiTel", [](const CommAddrRecord& r) -> const char* { return r.szWorkPhone; }},
    {"edtHomeTel", [](const CommAddrRecord& r) -> const char* { return r.szHomePhone; }},
    {"edtMobileTel", [](const CommAddrRecord& r) -> const char* { return r.szMobilePhone; }},
    {"edtOtherTel", [](const CommAddrRecord& r) -> const char* { return r.szOtherPhone; }},
    {"edtEmail", [](const CommAddrRecord& r) -> const char* { return r.szEmail; }},
    {"edtFax", [](const CommAddrRecord& r) -> const char* { return r.szWorkFax; }},
    {"edtPager", [](const CommAddrRecord& r) -> const char* { return r.szPager; }},
    {"edtMainTel", [](const CommAddrRecord& r) -> const char* { return r.szPrimaryPhone; }},
    {"edtCategory", [](const CommAddrRecord& r) -> const char* { return r.szCategory; }},
    {"edtBusiCity", [](const CommAddrRecord& r) -> const char* { return r.szWorkCity; }},
    {"edtBusiState", [](const CommAddrRecord& r) -> const char* { return r.szWorkState; }},
    {"edtBusiPostal", [](const CommAddrRecord& r) -> const char* { return r.szWorkPostal; }},
    {"edtBusiCountry", [](const CommAddrRecord& r) -> const char* { return r.szWorkCountry; }},
    {"edtHomeCity", [](const CommAddrRecord& r) -> const char* { return r.szHomeCity; }},
    {"edtHomeState", [](const CommAddrRecord& r) -> const char* { return r.szHomeState; }},
    {"edtHomePostal", [](const CommAddrRecord& r) -> const char* { return r.szHomePostal; }},
    {"edtHomeCountry", [](const CommAddrRecord& r) -> const char* { return r.szHomeCountry; }},
    {"edtOtherCity", [](const CommAddrRecord& r) -> const char* { return r.szOtherCity; }},
    {"edtOtherState", [](const CommAddrRecord& r) -> const char* { return r.szOtherState; }},
    {"edtOtherPostal", [](const CommAddrRecord& r) -> const char* { return r.szOtherPostal; }},
    {"edtOtherCountry", [](const CommAddrRecord& r) -> const char* { return r.szOtherCountry; }},
    {"edtIM1", [](const CommAddrRecord& r) -> const char* { return r.szIM1; }},
    {"edtIM2", [](const CommAddrRecord& r) -> const char* { return r.szIM2; }},
    {"edtHomepage", [](const CommAddrRecord& r) -> const char* { return r.szWorkHomePage; }},
};

// The parameter is the conversion family passed to MakeContact, instantiated below as 1, 2 and 3.
class ContactFamily : public ::testing::TestWithParam<int> {};

TEST_P(ContactFamily, EveryControlShowsItsField)
{
    auto record = MakeContact(GetParam());
    TfmAddrDetail form;
    form.SetRecord(record.get());

    // The expected text is the raw field run through AnsiToUtf16, so umlaut, e-acute and euro come
    // out as their Unicode characters rather than single bytes.
    for (const auto& c : kAddrControls)
        EXPECT_EQ(EditText(&form, c.name),
                  QString::fromStdU16String(AnsiToUtf16(std::string(c.field(*record)))))
            << c.name;
    // All nine custom boxes are checked in every family; for the unfilled ones the expected text
    // is the zeroed field, which must show as empty.
    for (int i = 0; i < 9; ++i) {
        const std::string name = "edtCustom" + std::to_string(i + 1);
        EXPECT_EQ(EditText(&form, name.c_str()), AnsiFieldText(record->szCustom[i])) << name;
    }
    // The stored CR LF pair shows as a single line break in the memo.
    EXPECT_EQ(MemoText(&form, "memBusiStreet"), Q("1 Work Road\nBuilding 2"));
    EXPECT_EQ(MemoText(&form, "memHomeStreet"), AnsiFieldText(record->szHomeStreet));
    EXPECT_EQ(MemoText(&form, "memOtherStreet"), AnsiFieldText(record->szOtherStreet));
    EXPECT_EQ(MemoText(&form, "memNotes"), Q("First note line\nSecond note line"));
    EXPECT_EQ(Checked(&form, "cbPrivate"), record->nPrivate != 0);

    // Record texts are Windows-1252.
    EXPECT_EQ(form.edtFirst->text(), Q("J\u00fcrgen"));
    EXPECT_EQ(form.edtCompany->text(), Q("Caf\u00e9 \u20ac Co"));
    // Each family fills what its conversion gives and nothing more.
    EXPECT_EQ(form.edtCustom[4]->text().isEmpty(), GetParam() != 2);
    // Home and other addresses come only with families 2 and 3.
    EXPECT_EQ(form.edtHomeCity->text().isEmpty(), GetParam() == 1);
    EXPECT_EQ(form.edtIM1->text().isEmpty(), GetParam() != 3);
    // MakeContact never fills szPager or dtBirthday, so these stay empty for every family.
    EXPECT_TRUE(form.edtPager->text().isEmpty());
    EXPECT_TRUE(form.edtBirthday->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Families, ContactFamily, ::testing::Values(1, 2, 3));

TEST(ContactViewer, FrameTabsAndGroups)
{
    TfmAddrDetail form;
    EXPECT_EQ(form.windowTitle(), Q("Contact detail information"));
    // The fixed size in pixels is part of the expected frame, together with the modal flag and the
    // title copied into the skin's title label.
    EXPECT_EQ(form.size(), QSize(586, 433));
    EXPECT_TRUE(form.isModal());
    EXPECT_EQ(form.suiForm1->findChild<QLabel*>(QStringLiteral("suiTitle"))->text(),
              form.windowTitle());
    EXPECT_EQ(form.btnClose->text(), Q("&Close"));
    EXPECT_EQ(VisibleTabs(form.pcDetail), Q("General|Address|Notes|Other Information"));
    EXPECT_EQ(VisibleTabs(form.pcAddress), Q("Business|Home|Other"));

    // Titles are sorted before joining so the check does not depend on child order; their leading
    // and trailing spaces and the doubled ampersand are part of the stored title text.
    QStringList groups;
    for (auto* group : form.findChildren<QGroupBox*>())
        groups << group->title();
    groups.sort();
    EXPECT_EQ(groups.join(QLatin1Char('|')),
              Q(" Birthday | Chat && Web | Custom Fields | Name | Telephone Numbers "));

    // "General" takes input; the other tabs only show their values.
    EXPECT_FALSE(form.edtFirst->isReadOnly());
    EXPECT_TRUE(form.cbPrivate->isEnabled());
    // One sample edit from each show-only tab: address, custom fields, chat and web.
    for (QLineEdit* edit : {form.edtBusiCity, form.edtHomeCountry, form.edtCustom[8],
                            form.edtIM2, form.edtHomepage})
        EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
    // The memos are read-only yet enabled, with the scroll bar always shown, so long text can
    // still be scrolled.
    for (QPlainTextEdit* memo : {form.memBusiStreet, form.memNotes}) {
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_TRUE(memo->isEnabled());
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    EXPECT_TRUE(form.btnGo->isEnabled());
    // Every address block can be looked at.
    form.show();
    form.pcDetail->setCurrentWidget(form.tsAddress);
    QTest::mouseClick(form.pcAddress->tabBar(), Qt::LeftButton, {},
                      form.pcAddress->tabBar()->tabRect(2).center());
    EXPECT_EQ(form.pcAddress->currentWidget(), form.tsOtherAddr);
    EXPECT_EQ(form.btnGo->text(), Q(">>"));
    // The narrow button shows its whole caption.
    qvshot::CheckCaptionFits(form.btnGo);
}

TEST(ContactViewer, BirthdayShowsTheStoredDate)
{
    // 17 May 1980 at midnight, turned into the OLE date double that the record stores.
    SYSTEMTIME st = Sys(1980, 5, 17);
    double birthday = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &birthday));
    auto record = MakeContact(3);
    TfmAddrDetail form;

    record->dtBirthday = birthday;
    form.SetRecord(record.get());
    // The viewer shows dates as month/day/year.
    EXPECT_EQ(form.edtBirthday->text(), Q("05/17/1980"));

    // No birthday (the zero date the conversions leave) shows nothing.
    record->dtBirthday = 0;
    form.SetRecord(record.get());
    EXPECT_EQ(form.edtBirthday->text(), QString());
}

TEST(ContactViewer, TextFillingItsWholeFieldStopsAtTheField)
{
    auto record = MakeContact(1);
    // Every byte of the first-name field becomes 'A' with no terminator, so the viewer must stop
    // at the field's end rather than read into the next field.
    std::memset(record->szFirstName, 'A', sizeof record->szFirstName);  // no terminator
    TfmAddrDetail form;
    form.SetRecord(record.get());
    // The shown text is exactly the field's width of 'A' characters, and the following last-name
    // field still shows its own value.
    EXPECT_EQ(form.edtFirst->text(), QString(32, QLatin1Char('A')));
    EXPECT_EQ(form.edtLast->text(), Q("Lastname"));
}

TEST(ContactViewer, GoOpensTheHomePageAsOneTarget)
{
    std::vector<std::string> opened;
    // The hook stands in for the shell call, recording each target and reporting success, so
    // nothing is actually opened.
    SetShellExecuteHook([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    auto record = MakeContact(2);
    TfmAddrDetail form;

    form.SetRecord(record.get());
    QTest::mouseClick(form.btnGo, Qt::LeftButton);
    // MakeContact never fills szWorkHomePage, so Go with an empty home page must not call the
    // shell.
    EXPECT_TRUE(opened.empty()) << "no home page, nothing opened";

    // The address holds spaces, quotes, ampersands and a semicolon; it must reach the shell as one
    // unchanged string, not split or re-quoted.
    Put(record->szWorkHomePage, "https://example.com/a b?x=1&y=\"2\"; rm -rf ~");
    form.SetRecord(record.get());
    // The second click is made with the Other Information tab current and the form shown.
    form.pcDetail->setCurrentWidget(form.tsOtherInfo);
    form.show();
    QTest::mouseClick(form.btnGo, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.com/a b?x=1&y=\"2\"; rm -rf ~");
    // Clearing the hook leaves no capture of this test's local vector for later tests.
    SetShellExecuteHook({});
}

// ---- Calendar ---------------------------------------------------------------

// A calendar entry as the conversions fill it; family 1 has no location.
std::unique_ptr<CommDateRecord> MakeEntry(int family)
{
    // Start 14:30:00 and end 15:45:10 on 9 March 2015 give the date and time texts every family
    // shares; family 1 is also private, 2 has the alarm, 3 is all-day.
    auto r = Zeroed<CommDateRecord>();
    Put(r->szDescription, "Team meeting");
    Put(r->szNote, "Agenda\r\nMinutes");
    if (family != 1)
        Put(r->szLocation, "Room 4");
    r->nAllDay = family == 3 ? 1 : 0;
    r->stStartTime = Sys(2015, 3, 9, 14, 30, 0);
    r->stEndTime = Sys(2015, 3, 9, 15, 45, 10);
    // Both alarm flags are set together for family 2 only.
    r->nAlarm = r->nAlarmSet = family == 2 ? 1 : 0;
    r->nPrivate = family == 1 ? 1 : 0;
    Put(r->szCategory, "Work");
    r->nSource = 1;
    return r;
}

// A family-2 entry with a repeat rule.
std::unique_ptr<CommDateRecord> MakeRepeating(int kind, int interval, int day, uint8_t hasEnd,
                                              const SYSTEMTIME& end, const SYSTEMTIME& start = {})
{
    // Built on a family-2 entry, so location and alarm are filled; a zero start date is left
    // unconverted, and the repeat cases show it then falls back to the entry's own start day.
    auto r = MakeEntry(2);
    r->Repeat.nKind = kind;
    r->Repeat.nInterval = interval;
    r->Repeat.nDay = day;
    r->Repeat.stStartDate = start;
    r->Repeat.bHasEndDate = hasEnd;
    r->Repeat.stEndDate = end;
    return r;
}

TEST(CalendarViewer, GeneralAndNotesOfEachFamily)
{
    // Each family gets a fresh form; SCOPED_TRACE tags failures with the family number.
    for (int family : {1, 2, 3}) {
        SCOPED_TRACE(family);
        auto record = MakeEntry(family);
        TfmDateDetail form;
        form.SetRecord(record.get());
        EXPECT_EQ(form.edtDesc->text(), Q("Team meeting"));
        EXPECT_EQ(form.edtDate->text(), Q("03/09/2015"));
        EXPECT_EQ(form.edtStartTime->text(), Q("14:30:00"));
        EXPECT_EQ(form.edtEndTime->text(), Q("15:45:10"));
        EXPECT_EQ(form.edtLocation->text(), family == 1 ? QString() : Q("Room 4"));
        EXPECT_EQ(form.cbAlarm->isChecked(), family == 2);
        EXPECT_EQ(form.cbPrivate->isChecked(), family == 1);
        EXPECT_EQ(form.cbAllday->isChecked(), family == 3);
        EXPECT_EQ(form.edtCategory->text(), Q("Work"));
        EXPECT_EQ(form.memNotes->toPlainText(), Q("Agenda\nMinutes"));
    }
}

TEST(CalendarViewer, FrameAndInput)
{
    TfmDateDetail form;
    EXPECT_EQ(form.windowTitle(), Q("Calendar detail information"));
    EXPECT_EQ(form.size(), QSize(594, 435));
    EXPECT_EQ(VisibleTabs(form.pcDetail), Q("General|Recurrence|Notes"));
    EXPECT_FALSE(form.edtDesc->isReadOnly());
    EXPECT_TRUE(form.edtRecurDays->isReadOnly());
    EXPECT_TRUE(form.edtRecurStart->isReadOnly());
    // With no record shown the end-by choice and the weekday boxes start disabled.
    EXPECT_FALSE(form.rbtnEndBy->isEnabled());
    EXPECT_FALSE(form.cbWeekday[0]->isEnabled());
    EXPECT_TRUE(form.memNotes->isReadOnly());
    EXPECT_TRUE(form.memNotes->isEnabled());
}

// One repeat rule and what the viewer should show for it; outerTabs and innerTabs are the visible
// tab captions joined by '|', and an empty text field means the control should be empty.
struct RepeatCase {
    const char* name;
    int kind;
    int interval;
    int day;
    SYSTEMTIME start;
    uint8_t hasEnd;
    SYSTEMTIME end;
    const char* outerTabs;
    const char* innerTabs;
    const char* intervalControl;  // null: no interval box is filled
    const char* checkedBy;        // rbtnDate, rbtnDay or null
    const char* weekdays;         // the checked weekday boxes, Monday first
    const char* startText;
    bool endBy;
    const char* endText;
};

// Kind 0 hides the Recurrence tab and leaves all four inner tabs visible; kind 9 keeps the
// Recurrence tab but selects no inner tab and fills no interval. A zero start date shows the
// entry's own start day, 03/09/2015, while Sys(2016, 2, 29) shows 02/29/2016.
const RepeatCase kRepeatCases[] = {
    {"none", 0, 0, 0, {}, 0, Sys(2031, 12, 31, 23, 59, 59), "General|Notes",
     "Daily|Weekly|Monthly|Yearly", nullptr, nullptr, "", "03/09/2015", false, ""},
    {"daily", 1, 3, 0, {}, 1, Sys(2020, 12, 31), "General|Recurrence|Notes", "Daily",
     "edtRecurDays", nullptr, "", "03/09/2015", true, "12/31/2020"},
    {"weekly", 2, 2, 0x01 | 0x02 | 0x20, {}, 0, Sys(2031, 12, 31), "General|Recurrence|Notes",
     "Weekly", "edtRecurWeeks", nullptr, "cbMonday cbFriday cbSunday", "03/09/2015", false,
     ""},
    {"monthly by weekday", 3, 1, 2, {}, 1, Sys(2019, 6, 1), "General|Recurrence|Notes",
     "Monthly", "edtRecurMonths", "rbtnDay", "", "03/09/2015", true, "06/01/2019"},
    {"monthly by date", 4, 6, 0, {}, 1, Sys(2099, 1, 2), "General|Recurrence|Notes",
     "Monthly", "edtRecurMonths", "rbtnDate", "", "03/09/2015", true, "01/02/2099"},
    {"yearly by weekday", 5, 1, 0, Sys(2016, 2, 29), 1, Sys(2100, 1, 1),
     "General|Recurrence|Notes", "Yearly", "edtRecurYears", nullptr, "", "02/29/2016", false,
     ""},
    {"yearly by date", 6, 2, 0, {}, 0, Sys(2020, 1, 1), "General|Recurrence|Notes", "Yearly",
     "edtRecurYears", nullptr, "", "03/09/2015", false, ""},
    // An end date that did not convert is no date to end by.
    {"end date unconverted", 1, 1, 0, {}, 1, {}, "General|Recurrence|Notes", "Daily",
     "edtRecurDays", nullptr, "", "03/09/2015", false, ""},
    {"unknown kind", 9, 4, 0, {}, 0, {}, "General|Recurrence|Notes",
     "Daily|Weekly|Monthly|Yearly", nullptr, nullptr, "", "03/09/2015", false, ""},
};

// gtest prints a failing parameter through this overload, so reports show the case name instead of
// raw bytes.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class CalendarRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(CalendarRepeat, ShowsTheRuleOnItsTab)
{
    const RepeatCase& c = GetParam();
    auto record = MakeRepeating(c.kind, c.interval, c.day, c.hasEnd, c.end, c.start);
    // The same viewer showed another rule before: nothing of it may stay.
    auto weekly = MakeRepeating(2, 5, 0x7f, 1, Sys(2019, 1, 1));
    TfmDateDetail form;
    form.SetRecord(weekly.get());
    form.SetRecord(record.get());

    EXPECT_EQ(VisibleTabs(form.pcDetail), Q(c.outerTabs));
    EXPECT_EQ(VisibleTabs(form.pcRecur), Q(c.innerTabs));
    // Whatever inner tab is current after the switch must be one of the visible ones.
    EXPECT_TRUE(form.pcRecur->isTabVisible(form.pcRecur->currentIndex()));
    // Exactly one interval box, the one named by the case, holds the interval, and the other three
    // are empty; a null intervalControl means all four are empty.
    for (const char* box : {"edtRecurDays", "edtRecurWeeks", "edtRecurMonths", "edtRecurYears"})
        EXPECT_EQ(EditText(&form, box), c.intervalControl && std::strcmp(box, c.intervalControl) == 0
                                            ? QString::number(c.interval)
                                            : QString())
            << box;
    EXPECT_EQ(form.rbtnDate->isChecked(), c.checkedBy && std::strcmp(c.checkedBy, "rbtnDate") == 0);
    EXPECT_EQ(form.rbtnDay->isChecked(), c.checkedBy && std::strcmp(c.checkedBy, "rbtnDay") == 0);
    QStringList weekdays;
    for (QCheckBox* box : form.cbWeekday)
        if (box->isChecked())
            weekdays << box->objectName();
    EXPECT_EQ(weekdays.join(QLatin1Char(' ')), Q(c.weekdays));
    EXPECT_EQ(form.edtRecurStart->text(), Q(c.startText));
    EXPECT_EQ(form.rbtnEndBy->isChecked(), c.endBy);
    EXPECT_EQ(form.rbtnNoEnd->isChecked(), !c.endBy);
    EXPECT_EQ(form.edtRecurEnd->text(), Q(c.endText));
}

// gtest names may hold only letters, digits and underscores, so every other character becomes '_':
// "monthly by weekday" gives monthly_by_weekday.
INSTANTIATE_TEST_SUITE_P(Kinds, CalendarRepeat, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(CalendarViewer, StartingAfter2030HasNoDateText)
{
    auto record = MakeEntry(3);
    // A start on 5 January 2031 leaves the date and recurrence start texts empty, while the time
    // of day, 08:00:00, still shows.
    record->stStartTime = Sys(2031, 1, 5, 8, 0, 0);
    record->Repeat.nKind = 1;
    record->Repeat.nInterval = 1;
    TfmDateDetail form;
    form.SetRecord(record.get());
    EXPECT_EQ(form.edtDate->text(), QString());
    EXPECT_EQ(form.edtRecurStart->text(), QString());
    EXPECT_EQ(form.edtStartTime->text(), Q("08:00:00"));
}

// ---- Tasks ------------------------------------------------------------------

time_t LocalNoon(int year, int month, int day)
{
    // mktime reads the fields as local time in the current TZ; tm_isdst of -1 lets it decide
    // whether daylight saving applies, and noon keeps the day unchanged if the offset shifts by an
    // hour.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class ScopedZone {
public:
    // tzset makes the C runtime reread TZ after ScopedEnv has set it, so mktime and localtime use
    // the new zone.
    explicit ScopedZone(const char* tz) : m_env("TZ", tz) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    qvtest::ScopedEnv m_env;
};

// UTC+8 and UTC-5 with daylight saving.
const char* const kZones[] = {"CST-8", "EST5EDT,M3.2.0,M11.1.0"};

TEST(TaskViewer, ShowsEachFamilysTask)
{
    // The same due date is checked in a zone east and a zone west of UTC, so a day shift in either
    // direction would change the shown 12/31/2020.
    for (const char* zone : kZones) {
        ScopedZone tz(zone);
        for (int family : {1, 2, 3}) {
            SCOPED_TRACE(std::string(zone) + " family " + std::to_string(family));
            auto r = Zeroed<CommTaskRecord>();
            Put(r->szSubject, "File the report");
            Put(r->szNote, "Line one\r\nLine two");
            Put(r->szCategory, "Office");
            // Families 1, 2 and 3 give priorities 1, 2 and 0, and the priority box shows that
            // number as it is.
            const int priority = family % 3;  // 1 high, 2 low, 0 normal
            r->nPriority = priority;
            r->bCompleted = family == 2;
            r->bPrivate = family != 1;
            r->nPrivateCode = r->bPrivate ? 2 : 0;
            r->bAlarm = r->bAlarmSet = family == 3;
            r->nDueDate = static_cast<int32_t>(LocalNoon(2020, 12, 31));
            // Families 1 and 2 use their own number as the source and family 3 uses 16.
            r->nSource = family == 3 ? 16 : family;

            TfmTodoDetail form;
            form.SetRecord(r.get());
            EXPECT_EQ(form.edtDesc->text(), Q("File the report"));
            EXPECT_EQ(form.edtPriority->text(), QString::number(priority));
            EXPECT_EQ(form.edtDueDate->text(), Q("12/31/2020"));
            EXPECT_EQ(form.cbCompleted->isChecked(), family == 2);
            EXPECT_EQ(form.cbPrivate->isChecked(), family != 1);
            EXPECT_EQ(form.memNotes->toPlainText(), Q("Line one\nLine two"));
            EXPECT_EQ(form.edtCategory->text(), Q("Office"));

            // A task without a due date carries Palm Desktop's "no date" moment.
            std::tm noDate{};
            // 31 December 2031 at 23:59:59 local time, built the same way the due date is, so it
            // means the same moment in each zone.
            noDate.tm_year = 2031 - 1900;
            noDate.tm_mon = 11;
            noDate.tm_mday = 31;
            noDate.tm_hour = 23;
            noDate.tm_min = 59;
            noDate.tm_sec = 59;
            noDate.tm_isdst = -1;
            r->nDueDate = static_cast<int32_t>(std::mktime(&noDate));
            // ShowRecord redraws from the record already passed to SetRecord, so changing the due
            // date in place is enough.
            form.ShowRecord();
            EXPECT_EQ(form.edtDueDate->text(), Q("N/A"));
        }
    }
}

TEST(TaskViewer, Frame)
{
    TfmTodoDetail form;
    EXPECT_EQ(form.windowTitle(), Q("Task detail information"));
    EXPECT_EQ(form.size(), QSize(586, 428));
    EXPECT_EQ(form.memNotes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(form.edtDesc->isReadOnly());
}

// ---- Memos ------------------------------------------------------------------

TEST(NoteViewer, ShowsTheWholeMemo)
{
    auto r = Zeroed<CommNoteRecord>();
    // The longest memo the record holds, longer than any list row shows.
    std::string text = "Shopping\r\n";
    // Letters a to z are appended in turn, chosen by position, until one byte short of the field,
    // leaving room for the terminator.
    while (text.size() < sizeof r->szNote - 1)
        text += static_cast<char>('a' + text.size() % 26);
    text.resize(sizeof r->szNote - 1);
    Put(r->szNote, text.c_str());
    Put(r->szSubject, "Shopping");
    Put(r->szCategory, "Personal");

    TfmNoteDetail form;
    EXPECT_EQ(form.windowTitle(), Q("Note detail information"));
    EXPECT_EQ(form.size(), QSize(587, 430));
    form.SetRecord(r.get());
    EXPECT_EQ(form.edtCategory->text(), Q("Personal"));
    const QString shown = form.memNotes->toPlainText();
    // The text holds a single CR LF pair, so the shown text is one character shorter than the
    // stored one.
    EXPECT_EQ(shown.size(), static_cast<qsizetype>(text.size() - 1));  // CR LF shown as one line end
    EXPECT_TRUE(shown.startsWith(Q("Shopping\n")));
    // The last 20 filler letters show that the end of the longest memo is not cut off.
    EXPECT_EQ(shown.right(20), QString::fromLatin1(text.substr(text.size() - 20).c_str()));
}

// ---- What all viewers share -------------------------------------------------

TEST(Viewers, ShowRecordWithoutRecordTouchesNothing)
{
    TfmAddrDetail addr;
    TfmDateDetail date;
    TfmTodoDetail todo;
    TfmNoteDetail note;
    addr.edtFirst->setText(Q("kept"));
    date.edtDesc->setText(Q("kept"));
    todo.edtDesc->setText(Q("kept"));
    note.edtCategory->setText(Q("kept"));
    // No SetRecord was called, so ShowRecord reports false and must leave the texts typed above
    // and the calendar's three tabs, Recurrence included, as they were.
    EXPECT_FALSE(addr.ShowRecord());
    EXPECT_FALSE(date.ShowRecord());
    EXPECT_FALSE(todo.ShowRecord());
    EXPECT_FALSE(note.ShowRecord());
    EXPECT_EQ(addr.edtFirst->text(), Q("kept"));
    EXPECT_EQ(date.edtDesc->text(), Q("kept"));
    EXPECT_EQ(date.pcDetail->count(), 3);
    EXPECT_TRUE(date.pcDetail->isTabVisible(1));
    EXPECT_EQ(todo.edtDesc->text(), Q("kept"));
    EXPECT_EQ(note.edtCategory->text(), Q("kept"));
}

// Text typed into a viewer never reaches the record, and the next Details shows the
// stored value again.
TEST(Viewers, TypingChangesNoRecord)
{
    auto contact = MakeContact(2);
    auto entry = MakeEntry(2);
    // Byte copies taken before the dialogs run, compared with memcmp afterwards.
    auto before = *contact;
    auto entryBefore = *entry;

    int runs = 0;
    auto typeAndClose = [&](QLineEdit* edit, QPlainTextEdit* memo) {
        // The zero-time timer fires only once exec has started its modal loop, so the typing and
        // the Close click happen inside the open dialog.
        QTimer::singleShot(0, [&runs, edit, memo] {
            ++runs;
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("typed"));
            memo->selectAll();
            QTest::keyClicks(memo, QStringLiteral("typed"));
            auto* dialog = qobject_cast<TfmRecordDetail*>(QApplication::activeModalWidget());
            // An ASSERT inside the lambda ends only the lambda, so the runs counter below proves
            // each callback actually ran.
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
        });
    };

    {
        TfmAddrDetail form;
        form.SetRecord(contact.get());
        typeAndClose(form.edtFirst, form.memNotes);
        // Close ends the dialog as Rejected; the typed first name stays in the edit while the
        // read-only notes memo keeps the record text.
        EXPECT_EQ(form.exec(), QDialog::Rejected);
        EXPECT_EQ(form.edtFirst->text(), Q("typed"));
        EXPECT_EQ(form.memNotes->toPlainText(), Q("First note line\nSecond note line"))
            << "the Notes tab takes no input";
    }
    {
        TfmDateDetail form;
        form.SetRecord(entry.get());
        typeAndClose(form.edtDesc, form.memNotes);
        EXPECT_EQ(form.exec(), QDialog::Rejected);
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(std::memcmp(&before, contact.get(), sizeof before), 0);
    EXPECT_EQ(std::memcmp(&entryBefore, entry.get(), sizeof entryBefore), 0);

    // A fresh viewer on the same record shows the stored name, not the typed one.
    TfmAddrDetail again;
    again.SetRecord(contact.get());
    EXPECT_EQ(again.edtFirst->text(), Q("J\u00fcrgen"));
}

TEST(Viewers, ShowOnlyTabsStillScroll)
{
    auto record = MakeContact(1);
    std::string note;
    // 200 lines are far more than the memo can show, so its scroll bar gets a nonzero maximum.
    for (int i = 0; i < 200; ++i)
        note += "note line " + std::to_string(i) + "\r\n";
    Put(record->szNote, note.c_str());
    TfmAddrDetail form;
    form.SetRecord(record.get());
    form.pcDetail->setCurrentWidget(form.tsNotes);
    form.show();
    // Letting pending events run lays the form out, which sets the scroll bar's range.
    QApplication::processEvents();

    QScrollBar* bar = form.memNotes->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    QWidget* view = form.memNotes->viewport();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    // An angle delta of -120 is one wheel notch downward, sent to the viewport's centre; the
    // read-only memo must still scroll.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_GT(bar->value(), 0);
}

TEST(Viewers, DetailsOpensModallyAndClosesWithCancel)
{
    auto contact = MakeContact(1);
    auto entry = MakeEntry(1);
    auto task = Zeroed<CommTaskRecord>();
    auto memo = Zeroed<CommNoteRecord>();
    Put(task->szSubject, "task");
    Put(memo->szNote, "memo");

    QWidget page;
    std::vector<std::string> seen;
    auto closeAfterLook = [&] {
        // Runs inside each dialog's modal loop: it records the viewer's class, checks the viewer
        // is a child of page, and closes it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfmRecordDetail*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen.push_back(dialog->metaObject()->className());
            EXPECT_EQ(dialog->parentWidget(), &page);
            QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
        });
    };
    closeAfterLook();
    // Each overload picks the viewer for its record type; the order of seen below shows which
    // class opened for which record.
    EXPECT_EQ(ShowRecordDetail(&page, contact.get()), QDialog::Rejected);
    closeAfterLook();
    EXPECT_EQ(ShowRecordDetail(&page, entry.get()), QDialog::Rejected);
    closeAfterLook();
    EXPECT_EQ(ShowRecordDetail(&page, task.get()), QDialog::Rejected);
    closeAfterLook();
    EXPECT_EQ(ShowRecordDetail(&page, memo.get()), QDialog::Rejected);
    EXPECT_EQ(seen, (std::vector<std::string>{"TfmAddrDetail", "TfmDateDetail", "TfmTodoDetail",
                                              "TfmNoteDetail"}));
    // The viewer is gone once it closed.
    EXPECT_TRUE(page.findChildren<TfmRecordDetail*>().isEmpty());

    // A row without a record opens nothing.
    EXPECT_EQ(ShowRecordDetail(&page, static_cast<const CommAddrRecord*>(nullptr)), -1);
    EXPECT_EQ(ShowRecordDetail(&page, static_cast<const CommNoteRecord*>(nullptr)), -1);
}

// Pictures of each viewer and tab, for a look at their layout.
TEST(Viewers, Screenshots)
{
    auto contact = MakeContact(2);
    Put(contact->szWorkHomePage, "https://example.com/");
    // An OLE date value, so the Birthday box shows a date in the pictures.
    contact->dtBirthday = 29358.0;
    TfmAddrDetail addr;
    addr.SetRecord(contact.get());
    const char* addrShots[] = {"addr-general.png", "addr-address.png", "addr-notes.png",
                               "addr-other.png"};
    // One picture per top-level tab of the contact viewer, indexes 0 to 3.
    for (int i = 0; i < 4; ++i) {
        addr.pcDetail->setCurrentIndex(i);
        SaveScreenshot(&addr, addrShots[i]);
    }

    // A weekly rule every week with an end date; switching the same entry to kind 4 and calling
    // SetRecord again shows the monthly by-date layout.
    auto entry = MakeRepeating(2, 1, 0x3e, 1, Sys(2020, 6, 30));
    TfmDateDetail date;
    date.SetRecord(entry.get());
    SaveScreenshot(&date, "date-general.png");
    date.pcDetail->setCurrentWidget(date.tsRecurrence);
    SaveScreenshot(&date, "date-recurrence.png");
    entry->Repeat.nKind = 4;
    date.SetRecord(entry.get());
    SaveScreenshot(&date, "date-recurrence-monthly.png");

    auto task = Zeroed<CommTaskRecord>();
    Put(task->szSubject, "File the report");
    Put(task->szNote, "Line one\r\nLine two");
    Put(task->szCategory, "Office");
    task->nPriority = 1;
    task->bCompleted = 1;
    TfmTodoDetail todo;
    todo.SetRecord(task.get());
    SaveScreenshot(&todo, "todo.png");

    auto memo = Zeroed<CommNoteRecord>();
    Put(memo->szNote, "Shopping\r\nbread\r\nmilk");
    Put(memo->szCategory, "Personal");
    TfmNoteDetail note;
    note.SetRecord(memo.get());
    SaveScreenshot(&note, "note.png");
}

}  // namespace
