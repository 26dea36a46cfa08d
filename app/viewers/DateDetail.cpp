/*
 * Builds a read-only calendar entry form on TfmRecordDetail and fills it from one CommDateRecord.
 * The General fields come straight from the record, except the date and the two times, which come
 * from the manager's catalogue text through FieldText. SetRecord stores the pointer and calls
 * ShowRecord, which runs ShowRepeat last. ShowRepeat first clears every recurrence control, then
 * fills the inner tab that matches the rule's kind and hides the other inner tabs. It hides the
 * whole Recurrence tab when there is no rule, and it works out the range start and end.
 */
#include "DateDetail.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdio>

namespace {

// Day mask bits of a weekly rule, Sunday 0x01 to Saturday 0x40, in the order of the
// weekday boxes (Monday first).
struct Weekday {
    const char* name;
    const char* caption;
    int bit;
};
// Entry i belongs to cbWeekday[i]. With a mask of 0x22, for example, Monday (0x02) and Friday
// (0x20) are checked.
constexpr Weekday kWeekdays[7] = {
    {"cbMonday", "Monday", 0x02},     {"cbTuesday", "Tuesday", 0x04},
    {"cbWednesday", "Wednesday", 0x08}, {"cbThursday", "Thursday", 0x10},
    {"cbFriday", "Friday", 0x20},     {"cbSaturday", "Saturday", 0x40},
    {"cbSunday", "Sunday", 0x01},
};

bool HasDate(const SYSTEMTIME& st)
{
    // A zero in any of month, day or year means there is no date at all.
    return st.wMonth != 0 && st.wDay != 0 && st.wYear != 0;
}

QString DateText(const SYSTEMTIME& st)
{
    // The date is written as month/day/year, zero padded to two, two and four digits. Even three
    // five-digit values need only 17 bytes plus the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", st.wMonth, st.wDay, st.wYear);
    return QString::fromLatin1(text);
}

}  // namespace

TfmDateDetail::TfmDateDetail(QWidget* owner)
    : TfmRecordDetail(owner, "fmDateDetail", QStringLiteral("Calendar detail information"), 594,
                      435),
      m_pRecord(nullptr)
{
    pcDetail = new QTabWidget(Body());
    pcDetail->setObjectName(QStringLiteral("pcDetail"));
    pcDetail->setGeometry(8, 8, 578, 354);

    // General.
    tsGeneral = AddTab(pcDetail, "tsGeneral", QStringLiteral("General"));
    edtDesc = AddEdit(tsGeneral, "edtDesc", QStringLiteral("Description:"), 16, 16, 104, 440);
    edtDate = AddEdit(tsGeneral, "edtDate", QStringLiteral("Date:"), 16, 48, 104, 130);
    edtStartTime =
        AddEdit(tsGeneral, "edtStartTime", QStringLiteral("Start time:"), 16, 80, 104, 130);
    edtEndTime = AddEdit(tsGeneral, "edtEndTime", QStringLiteral("End time:"), 16, 112, 104, 130);
    edtLocation =
        AddEdit(tsGeneral, "edtLocation", QStringLiteral("Location:"), 16, 144, 104, 440);
    cbAlarm = AddCheck(tsGeneral, "cbAlarm", QStringLiteral("Alarm"), 104, 178);
    cbPrivate = AddCheck(tsGeneral, "cbPrivate", QStringLiteral("Private"), 224, 178);
    cbAllday = AddCheck(tsGeneral, "cbAllday", QStringLiteral("All day event"), 344, 178, 130);
    edtCategory =
        AddEdit(tsGeneral, "edtCategory", QStringLiteral("Category:"), 16, 212, 104, 200);

    // Recurrence: one inner tab per kind of rule, and the range below them.
    tsRecurrence = AddTab(pcDetail, "tsRecurrence", QStringLiteral("Recurrence"));
    pcRecur = new QTabWidget(tsRecurrence);
    pcRecur->setObjectName(QStringLiteral("pcRecur"));
    pcRecur->setGeometry(8, 8, 556, 140);

    tsDaily = AddTab(pcRecur, "tsDaily", QStringLiteral("Daily"));
    edtRecurDays = AddEdit(tsDaily, "edtRecurDays", QStringLiteral("Every"), 16, 16, 64, 60);
    AddLabel(tsDaily, QStringLiteral("days."), 132, 16);

    tsWeekly = AddTab(pcRecur, "tsWeekly", QStringLiteral("Weekly"));
    edtRecurWeeks = AddEdit(tsWeekly, "edtRecurWeeks", QStringLiteral("Every"), 16, 12, 64, 60);
    AddLabel(tsWeekly, QStringLiteral("weeks on:"), 132, 12);
    // Four boxes go in each row, 128 apart: Monday to Thursday sit at y 44 and Friday to Sunday at
    // y 72, with Sunday landing at x 16 + 2 × 128 = 272.
    for (int i = 0; i < 7; ++i)
        cbWeekday[i] = AddCheck(tsWeekly, kWeekdays[i].name,
                                QString::fromLatin1(kWeekdays[i].caption), 16 + (i % 4) * 128,
                                44 + (i / 4) * 28, 120);

    tsMonthly = AddTab(pcRecur, "tsMonthly", QStringLiteral("Monthly"));
    edtRecurMonths =
        AddEdit(tsMonthly, "edtRecurMonths", QStringLiteral("Every"), 16, 16, 64, 60);
    AddLabel(tsMonthly, QStringLiteral("months"), 132, 16);
    AddLabel(tsMonthly, QStringLiteral("By:"), 16, 50, 44);
    rbtnDate = AddRadio(tsMonthly, "rbtnDate", QStringLiteral("Date"), 64, 50, 80);
    rbtnDay = AddRadio(tsMonthly, "rbtnDay", QStringLiteral("Day"), 160, 50, 80);

    tsYearly = AddTab(pcRecur, "tsYearly", QStringLiteral("Yearly"));
    edtRecurYears = AddEdit(tsYearly, "edtRecurYears", QStringLiteral("Every"), 16, 16, 64, 60);
    AddLabel(tsYearly, QStringLiteral("years"), 132, 16);

    QGroupBox* range =
        AddGroup(tsRecurrence, QStringLiteral(" Recurrence Range "), 8, 158, 556, 120);
    edtRecurStart = AddEdit(range, "edtRecurStart", QStringLiteral("Start:"), 16, 26, 64, 130);
    rbtnNoEnd = AddRadio(range, "rbtnNoEnd", QStringLiteral("No end date"), 64, 56, 130);
    rbtnEndBy = AddRadio(range, "rbtnEndBy", QStringLiteral("End by"), 64, 86, 80);
    edtRecurEnd = AddEdit(range, "edtRecurEnd", QString(), 0, 86, 150, 130);

    // Notes.
    tsNotes = AddTab(pcDetail, "tsNotes", QStringLiteral("Notes"));
    memNotes = AddMemo(tsNotes, "memNotes", QString(), 8, 8, 8, 556, 308, false);

    // Only "General" takes input; the other tabs show their values and still scroll.
    ShowOnly(tsRecurrence);
    ShowOnly(tsNotes);
}

QString TfmDateDetail::FieldText(const CommDateRecord* r, int id)
{
    CommFieldInfo info;
    char text[256] = {};
    // Both the field's catalogue entry and its text must be found; either failure shows an empty
    // box.
    if (!CommDateMgr::GetFieldInfo(id, &info) ||
        !CommDateMgr::GetFieldText(r, &info, text, sizeof text))
        return QString();
    return AnsiFieldText(text);
}

void TfmDateDetail::SetRecord(const CommDateRecord* record)
{
    // The record is borrowed and is read again on each ShowRecord.
    m_pRecord = record;
    ShowRecord();
}

bool TfmDateDetail::ShowRecord()
{
    const CommDateRecord* r = m_pRecord;
    if (r == nullptr)
        return false;

    ShowText(edtDesc, AnsiFieldText(r->szDescription));
    // The date and times come from the catalogue by field id. The same id 6 also serves as the
    // range start when the rule has no start date.
    ShowText(edtDate, FieldText(r, 6));
    ShowText(edtStartTime, FieldText(r, 2));
    ShowText(edtEndTime, FieldText(r, 3));
    ShowText(edtLocation, AnsiFieldText(r->szLocation));
    cbAlarm->setChecked(r->nAlarm != 0);
    cbPrivate->setChecked(r->nPrivate != 0);
    cbAllday->setChecked(r->nAllDay != 0);
    ShowText(edtCategory, AnsiFieldText(r->szCategory));
    memNotes->setPlainText(MemoText(AnsiFieldText(r->szNote)));
    // The repeat rule is shown last and may hide the Recurrence tab.
    ShowRepeat(r);
    return true;
}

void TfmDateDetail::ShowRepeat(const CommDateRecord* r)
{
    const CommRepeatInfo& repeat = r->Repeat;
    // The interval is turned into text once and written only into the box for the rule's kind.
    const QString interval = QString::number(repeat.nInterval);

    // Nothing of a rule shown before stays when the record is shown again.
    for (QLineEdit* edit : {edtRecurDays, edtRecurWeeks, edtRecurMonths, edtRecurYears})
        edit->clear();
    for (QCheckBox* box : cbWeekday)
        box->setChecked(false);
    // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is lifted around
    // setChecked(false) to leave both monthly buttons clear.
    for (QRadioButton* button : {rbtnDate, rbtnDay}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }

    // The inner tab of the rule's kind is the only one shown; a kind the viewer does not
    // know shows them all and no interval.
    QWidget* shown = nullptr;
    switch (repeat.nKind) {
    case 1:
        shown = tsDaily;
        ShowText(edtRecurDays, interval);
        break;
    case 2:
        shown = tsWeekly;
        ShowText(edtRecurWeeks, interval);
        for (int i = 0; i < 7; ++i)
            cbWeekday[i]->setChecked((repeat.nDay & kWeekdays[i].bit) != 0);
        break;
    case 3:
    case 4:
        shown = tsMonthly;
        ShowText(edtRecurMonths, interval);
        (repeat.nKind == 4 ? rbtnDate : rbtnDay)->setChecked(true);
        break;
    case 5:
    case 6:
        // Kinds 5 and 6 share the yearly tab, which shows only the interval.
        shown = tsYearly;
        ShowText(edtRecurYears, interval);
        break;
    default:
        break;
    }
    // Kind 0 hides the Recurrence tab. Any other kind keeps it visible, even one the switch does
    // not know.
    pcDetail->setTabVisible(pcDetail->indexOf(tsRecurrence), repeat.nKind != 0);
    for (QWidget* page : {tsDaily, tsWeekly, tsMonthly, tsYearly})
        pcRecur->setTabVisible(pcRecur->indexOf(page), shown == nullptr || shown == page);
    // For an unknown kind every inner tab is shown, and Daily becomes the current one.
    pcRecur->setCurrentWidget(shown != nullptr ? shown : tsDaily);

    // A rule start with a zero month, day or year falls back to the entry's own date text.
    ShowText(edtRecurStart, HasDate(repeat.stStartDate) ? DateText(repeat.stStartDate)
                                                        : FieldText(r, 6));

    // An end date that did not convert (all zero) is no date to end by.
    const bool endBy = repeat.bHasEndDate != 0 && repeat.stEndDate.wYear < 2100 &&
                       HasDate(repeat.stEndDate);
    (endBy ? rbtnEndBy : rbtnNoEnd)->setChecked(true);
    // The end box stays empty unless there is an end date to end by.
    ShowText(edtRecurEnd, endBy ? DateText(repeat.stEndDate) : QString());
}
