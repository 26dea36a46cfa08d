// The record viewers as the user reaches them: a row selected on a kind's list page, its
// Details clicked, for the sample records of every storage family. Each viewer must show
// the row's record field by field, agree with the list's own columns, and take no input
// outside its first tab.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "FormTestUtil.h"
#include "Mode.h"
#include "RecordDetail.h"
#include "RecordList.h"

using namespace qvform;

namespace {

QString Memo(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Every edit box and memo outside the first tab is read-only.
void ExpectOnlyFirstTabTakesInput(QTabWidget* tabs)
{
    // Starts at index 1, so the first tab may hold editable widgets. findChildren searches
    // recursively, so boxes nested in group boxes or panels are checked too. A viewer with a
    // single tab checks nothing here.
    for (int i = 1; i < tabs->count(); ++i) {
        for (auto* edit : tabs->widget(i)->findChildren<QLineEdit*>())
            EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
        for (auto* memo : tabs->widget(i)->findChildren<QPlainTextEdit*>())
            EXPECT_TRUE(memo->isReadOnly()) << memo->objectName().toStdString();
    }
}

// The viewer must carry a suiForm1 frame whose class inherits TsuiForm, matched by Qt meta-object
// name. Its title label must repeat the window title, and the Close button must be visible. The
// ASSERT returns only from this helper; the caller's checks still run.
void ExpectSkinned(TfmRecordDetail* d)
{
    ASSERT_NE(d->suiForm1, nullptr);
    EXPECT_TRUE(d->suiForm1->inherits("TsuiForm"));
    EXPECT_EQ(d->suiForm1->titleLabel()->text(), d->windowTitle());
    EXPECT_TRUE(d->btnClose->isVisible());
}

// Compares every text field of the address record, converted with AnsiFieldText, against its edit
// box, and names a failing box by objectName. It then checks the custom fields, the street and
// note memos through Memo, the private flag and the birthday. Finally the eight list columns must
// agree with the same edit boxes, and only the first tab may take input.
void CheckShown(TfmAddrDetail* d, const CommAddrRecord* r, const QTreeWidgetItem* row)
{
    const std::vector<std::pair<QLineEdit*, QString>> edits = {
        {d->edtFirst, AnsiFieldText(r->szFirstName)},
        {d->edtLast, AnsiFieldText(r->szLastName)},
        {d->edtCompany, AnsiFieldText(r->szCompany)},
        {d->edtTitle, AnsiFieldText(r->szTitle)},
        {d->edtBusiTel, AnsiFieldText(r->szWorkPhone)},
        {d->edtHomeTel, AnsiFieldText(r->szHomePhone)},
        {d->edtMobileTel, AnsiFieldText(r->szMobilePhone)},
        {d->edtOtherTel, AnsiFieldText(r->szOtherPhone)},
        {d->edtEmail, AnsiFieldText(r->szEmail)},
        {d->edtFax, AnsiFieldText(r->szWorkFax)},
        {d->edtPager, AnsiFieldText(r->szPager)},
        {d->edtMainTel, AnsiFieldText(r->szPrimaryPhone)},
        {d->edtCategory, AnsiFieldText(r->szCategory)},
        {d->edtBusiCity, AnsiFieldText(r->szWorkCity)},
        {d->edtBusiState, AnsiFieldText(r->szWorkState)},
        {d->edtBusiPostal, AnsiFieldText(r->szWorkPostal)},
        {d->edtBusiCountry, AnsiFieldText(r->szWorkCountry)},
        {d->edtHomeCity, AnsiFieldText(r->szHomeCity)},
        {d->edtHomeState, AnsiFieldText(r->szHomeState)},
        {d->edtHomePostal, AnsiFieldText(r->szHomePostal)},
        {d->edtHomeCountry, AnsiFieldText(r->szHomeCountry)},
        {d->edtOtherCity, AnsiFieldText(r->szOtherCity)},
        {d->edtOtherState, AnsiFieldText(r->szOtherState)},
        {d->edtOtherPostal, AnsiFieldText(r->szOtherPostal)},
        {d->edtOtherCountry, AnsiFieldText(r->szOtherCountry)},
        {d->edtIM1, AnsiFieldText(r->szIM1)},
        {d->edtIM2, AnsiFieldText(r->szIM2)},
        {d->edtHomepage, AnsiFieldText(r->szWorkHomePage)},
    };
    for (const auto& [edit, value] : edits)
        EXPECT_EQ(edit->text(), value) << edit->objectName().toStdString();
    // edtCustom is indexed 0 to 8, while the failure message numbers the fields 1 to 9.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(d->edtCustom[i]->text(), AnsiFieldText(r->szCustom[i])) << "custom " << i + 1;
    EXPECT_EQ(d->memBusiStreet->toPlainText(), Memo(AnsiFieldText(r->szWorkStreet)));
    EXPECT_EQ(d->memHomeStreet->toPlainText(), Memo(AnsiFieldText(r->szHomeStreet)));
    EXPECT_EQ(d->memOtherStreet->toPlainText(), Memo(AnsiFieldText(r->szOtherStreet)));
    EXPECT_EQ(d->memNotes->toPlainText(), Memo(AnsiFieldText(r->szNote)));
    EXPECT_EQ(d->cbPrivate->isChecked(), r->nPrivate != 0);
    // Only emptiness is pinned for the birthday: a stored 0.0 must show blank and any other date
    // must show some text. Its format is not checked.
    EXPECT_EQ(d->edtBirthday->text().isEmpty(), r->dtBirthday == 0.0);
    // The list's columns: first, last, email, business, home and mobile phone, company, title.
    QLineEdit* columns[] = {d->edtFirst,   d->edtLast,      d->edtEmail,   d->edtBusiTel,
                            d->edtHomeTel, d->edtMobileTel, d->edtCompany, d->edtTitle};
    // Column c of the row must hold the same text as columns[c], so the viewer and the list render
    // each field alike.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(columns[c]->text(), row->text(c)) << "column " << c;
    ExpectOnlyFirstTabTakesInput(d->pcDetail);
}

void CheckShown(TfmDateDetail* d, const CommDateRecord* r, const QTreeWidgetItem* row)
{
    // The description is checked against the record here and against list column 0 just below. The
    // date and times are checked only against the list, because their text format comes from the
    // list's rendering.
    EXPECT_EQ(d->edtDesc->text(), AnsiFieldText(r->szDescription));
    // Date, start and end time as the list's columns show them.
    EXPECT_EQ(d->edtDesc->text(), row->text(0));
    EXPECT_EQ(d->edtDate->text(), row->text(1));
    EXPECT_EQ(d->edtStartTime->text(), row->text(2));
    EXPECT_EQ(d->edtEndTime->text(), row->text(3));
    // Matching the list alone would pass if both showed an empty date, so the date must also be
    // non-empty.
    EXPECT_FALSE(d->edtDate->text().isEmpty());
    EXPECT_EQ(d->edtLocation->text(), AnsiFieldText(r->szLocation));
    EXPECT_EQ(d->edtCategory->text(), AnsiFieldText(r->szCategory));
    EXPECT_EQ(d->cbAlarm->isChecked(), r->nAlarm != 0);
    EXPECT_EQ(d->cbPrivate->isChecked(), r->nPrivate != 0);
    EXPECT_EQ(d->cbAllday->isChecked(), r->nAllDay != 0);
    EXPECT_EQ(d->memNotes->toPlainText(), Memo(AnsiFieldText(r->szNote)));

    const CommRepeatInfo& repeat = r->Repeat;
    // The Recurrence tab is visible exactly when the rule kind is non-zero. Kinds other than 0
    // that fall outside 1 to 6 get only this check.
    EXPECT_EQ(d->pcDetail->isTabVisible(d->pcDetail->indexOf(d->tsRecurrence)), repeat.nKind != 0);
    // nKind - 1 indexes both arrays. Kind 1 is daily, 2 weekly, 3 and 4 monthly, 5 and 6 yearly.
    // For example, kind 4 selects tsMonthly and edtRecurMonths.
    if (repeat.nKind >= 1 && repeat.nKind <= 6) {
        // Only the rule's own inner tab shows, with the interval in its edit box.
        QWidget* pages[] = {d->tsDaily, d->tsWeekly, d->tsMonthly, d->tsMonthly, d->tsYearly,
                            d->tsYearly};
        QLineEdit* intervals[] = {d->edtRecurDays, d->edtRecurWeeks, d->edtRecurMonths,
                                  d->edtRecurMonths, d->edtRecurYears, d->edtRecurYears};
        QWidget* own = pages[repeat.nKind - 1];
        // Each of the four inner pages is visible exactly when it is the rule's own page. That
        // page must also be the current one.
        for (QWidget* page : {d->tsDaily, d->tsWeekly, d->tsMonthly, d->tsYearly})
            EXPECT_EQ(d->pcRecur->isTabVisible(d->pcRecur->indexOf(page)), page == own);
        EXPECT_EQ(d->pcRecur->currentWidget(), own);
        EXPECT_EQ(intervals[repeat.nKind - 1]->text(), QString::number(repeat.nInterval));
        if (repeat.nKind == 2) {
            // Monday to Saturday are bits 1 to 6 of the day mask, Sunday bit 0.
            for (int i = 0; i < 7; ++i) {
                // cbWeekday[i] reads bit (i + 1) % 7. So i = 0 (Monday) reads bit 1, i = 5 reads
                // bit 6, and i = 6 (Sunday) wraps to bit 0. For example, nDay = 65 sets bits 0 and
                // 6, so only boxes 6 and 5 are checked.
                EXPECT_EQ(d->cbWeekday[i]->isChecked(), (repeat.nDay & (1 << ((i + 1) % 7))) != 0)
                    << "weekday " << i;
            }
        }
        if (repeat.nKind == 3 || repeat.nKind == 4) {
            // Of the two monthly kinds, only kind 4 selects the by-date radio button; kind 3
            // leaves it unchecked.
            EXPECT_EQ(d->rbtnDate->isChecked(), repeat.nKind == 4);
        }
        EXPECT_FALSE(d->edtRecurStart->text().isEmpty());
        // The end-by radio is checked exactly when an end date is shown, and exactly one of end-by
        // and no-end is checked.
        EXPECT_EQ(d->rbtnEndBy->isChecked(), !d->edtRecurEnd->text().isEmpty());
        EXPECT_NE(d->rbtnEndBy->isChecked(), d->rbtnNoEnd->isChecked());
        // Without a stored end date the rule must show no end. With one, only the pairing above is
        // required.
        if (!repeat.bHasEndDate) {
            EXPECT_TRUE(d->rbtnNoEnd->isChecked());
        }
    }
    ExpectOnlyFirstTabTakesInput(d->pcDetail);
}

void CheckShown(TfmTodoDetail* d, const CommTaskRecord* r, const QTreeWidgetItem* row)
{
    // Task viewers get no check of their later tabs. Their subject and due date must match list
    // columns 0 and 1.
    EXPECT_EQ(d->edtDesc->text(), AnsiFieldText(r->szSubject));
    EXPECT_EQ(d->edtDesc->text(), row->text(0));
    // The due date is compared with the list's text only, not with the stored value.
    EXPECT_EQ(d->edtDueDate->text(), row->text(1));
    // The stored number, where the list shows the priority's name.
    EXPECT_EQ(d->edtPriority->text(), QString::number(r->nPriority));
    EXPECT_EQ(d->cbCompleted->isChecked(), r->bCompleted != 0);
    EXPECT_EQ(d->cbPrivate->isChecked(), r->bPrivate != 0);
    EXPECT_EQ(d->memNotes->toPlainText(), Memo(AnsiFieldText(r->szNote)));
    EXPECT_EQ(d->edtCategory->text(), AnsiFieldText(r->szCategory));
}

void CheckShown(TfmNoteDetail* d, const CommNoteRecord* r, const QTreeWidgetItem* row)
{
    // Only the category and the memo are compared with the record.
    EXPECT_EQ(d->edtCategory->text(), AnsiFieldText(r->szCategory));
    // The list text also goes through Memo, and only its first 200 characters must begin the memo.
    // This keeps the check independent of where the list cuts its text.
    EXPECT_EQ(d->memNotes->toPlainText(), Memo(AnsiFieldText(r->szNote)));
    // The list shows the memo's first 1023 characters.
    EXPECT_TRUE(d->memNotes->toPlainText().startsWith(Memo(row->text(0)).left(200)));
}

// The enumerators are used as indexes into KindName's names and into the mode radio buttons, so
// their order must match both arrays.
enum class Kind { Addr, Date, Task, Note };

const char* KindName(Kind kind)
{
    const char* names[] = {"Addr", "Date", "Todo", "Note"};
    return names[static_cast<int>(kind)];
}

// Each parameter is a kind paired with a storage family. The instantiation below combines four
// kinds with three families, giving twelve runs.
class ViewerFromListTest : public ::testing::TestWithParam<std::tuple<Kind, Family>> {
protected:
    // Opens the viewer of every row of the page in turn and checks it against the row's record.
    template <class Viewer, class Record>
    void OpenEachRow(TRecordListPage* page, QPushButton* details, const std::string& shot)
    {
        // The page must list at least one row. Otherwise the ASSERT ends OpenEachRow without
        // opening any viewer.
        QTreeWidget* list = page->List();
        ASSERT_GE(list->topLevelItemCount(), 1);
        bool repeatShot = false;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            QTreeWidgetItem* row = list->topLevelItem(i);
            // Column 0 of each row stores its record's address under Qt::UserRole as a quintptr.
            // It is cast back to the record type given as the template argument, so the page and
            // the Record type must belong together.
            const auto* record =
                reinterpret_cast<const Record*>(row->data(0, Qt::UserRole).value<quintptr>());
            ASSERT_NE(record, nullptr);
            // Clearing the selection first leaves exactly this row selected, so Details acts on
            // row i and not on an earlier one.
            list->clearSelection();
            row->setSelected(true);
            bool opened = false;
            OnNextModal<Viewer>([&](Viewer* d) {
                opened = true;
                EXPECT_EQ(d->parentWidget(), page);
                ExpectSkinned(d);
                CheckShown(d, record, row);
                // Only row 0 of each page gets the plain screenshot.
                if (i == 0)
                    Screenshot(d, shot);
                // The first repeating entry also shows its rule's layout.
                if constexpr (std::is_same_v<Viewer, TfmDateDetail>) {
                    // repeatShot lives outside the row loop, so only the first repeating entry
                    // across all rows switches to the Recurrence tab and takes the extra
                    // screenshot.
                    if (record->Repeat.nKind != 0 && !repeatShot) {
                        repeatShot = true;
                        d->pcDetail->setCurrentWidget(d->tsRecurrence);
                        Screenshot(d, shot + "-recurrence");
                    }
                }
                // The viewer is closed from inside the handler. The check after the click then
                // expects no Viewer child left under the page.
                Click(d->btnClose);
            });
            Click(details);
            EXPECT_TRUE(opened);
            // Closed and gone: nothing of the viewer stays behind the page.
            EXPECT_TRUE(page->findChildren<Viewer*>().isEmpty());
        }
    }
};

TEST_P(ViewerFromListTest, DetailsShowTheSelectedRecord)
{
    // Each kind and family pair gets its own environment built from OptionsFor(family). The sample
    // stores are written before the wizard starts, so the list pages load them.
    const auto [kind, family] = GetParam();
    WizardEnv env(OptionsFor(family));
    ASSERT_TRUE(env.created);
    env.WriteStores(family);
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    QRadioButton* radios[] = {w->fmMode->rbtnAddr, w->fmMode->rbtnDate, w->fmMode->rbtnTask,
                              w->fmMode->rbtnNote};
    // The radio button is picked by the Kind index, in the same order as the enumeration.
    wiz.ToRecords(radios[static_cast<int>(kind)]);
    const std::string shot = std::string("viewer-") + KindName(kind) + "-" + FamilyName(family);
    // Each kind binds its viewer type, record type, list page and Details button. A mismatched
    // pair would misread the row's stored pointer.
    switch (kind) {
    case Kind::Addr:
        OpenEachRow<TfmAddrDetail, CommAddrRecord>(w->fmAddrData, w->fmAddrData->btnAddrDetail, shot);
        break;
    case Kind::Date:
        OpenEachRow<TfmDateDetail, CommDateRecord>(w->fmDateData, w->fmDateData->btnDateDetail, shot);
        break;
    case Kind::Task:
        OpenEachRow<TfmTodoDetail, CommTaskRecord>(w->fmTaskData, w->fmTaskData->btnTodoDetail, shot);
        break;
    case Kind::Note:
        OpenEachRow<TfmNoteDetail, CommNoteRecord>(w->fmNoteData, w->fmNoteData->btnMemoDetail, shot);
        break;
    }
    // Looking changes nothing: no message, no shell open, still on the list page.
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(rec.opened.empty());
    // CurrentStep() is expected to remain 3 after all the viewers have closed.
    EXPECT_EQ(w->CurrentStep(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndFamilies, ViewerFromListTest,
    ::testing::Combine(::testing::Values(Kind::Addr, Kind::Date, Kind::Task, Kind::Note),
                       ::testing::Values(Family::Classic, Family::Ex, Family::Ex2)),
    [](const auto& info) {
        return std::string(KindName(std::get<0>(info.param))) + "_" +
               FamilyName(std::get<1>(info.param));
    });

}  // namespace
