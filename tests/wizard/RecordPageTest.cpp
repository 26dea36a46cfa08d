// The record list pages and the progress page: rows and checks, the choice taken on
// leaving, the run's progress, its result text, and a failed save told as such.
#include <QAction>
#include <QApplication>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <sqlite3.h>
#include <functional>
#include <optional>
#include <unistd.h>

#include "CxDebugUtil.h"
#include "CxList.h"
#include "Debug.h"
#include "Finish.h"
#include "FormTestUtil.h"
#include "HeldLock.h"
#include "Mode.h"
#include "PalmComm.h"
#include "PalmFileCheck.h"
#include "Proc.h"
#include "RecordDetail.h"
#include "RecordList.h"
#include "WizardEngine.h"

using namespace qvform;

namespace {

class RecordPageTest : public ::testing::Test {
protected:
    // The record page of a kind on the family's sample stores; beforeLoad acts on them
    // before the wizard loads them.
    void Open(Family family, QRadioButton* TfmMode::*kind,
              const std::function<void(WizardEnv&)>& beforeLoad = nullptr)
    {
        env.emplace(OptionsFor(family));
        env->WriteStores(family);
        if (beforeLoad)
            beforeLoad(*env);
        wiz.emplace();
        w = wiz->window;
        wiz->ToRecords(w->fmMode->*kind);
    }

    std::optional<WizardEnv> env;
    Recorder rec;
    std::optional<Wizard> wiz;
    TfmMain* w = nullptr;
};

// Every name of the result page stands on its value's baseline.
void ExpectNamesOnTheValuesBaselines(TfmFinish* page)
{
    const std::pair<QLabel*, QLabel*> rows[] = {{page->Label1, page->lblApp},
                                                 {page->Label2, page->lblFields},
                                                 {page->Label3, page->lblRec},
                                                 {page->Label4, page->lblResult}};
    for (const auto& [name, value] : rows)
        EXPECT_EQ(FirstBaseline(name), FirstBaseline(value)) << name->text().toStdString();
}

// Whether the result, laid out in its label's width, shows name (as the run gave it) whole
// on one line: a path is broken at a slash, never inside the file's name.
bool ShownWholeOnOneLine(const QLabel* label, const std::string& name)
{
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QString shownName = QString::fromStdString(name);
    shownName.replace(QLatin1Char('-'), QChar(0x2011));
    const int at = text.indexOf(shownName);
    if (at < 0)
        return false;
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool whole = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        whole = whole || (line.textStart() <= at && at + shownName.size() <= line.textStart() + line.textLength());
    }
    layout.endLayout();
    return whole;
}

// Every line of the result is shown, down to the log's path on the last: none falls
// below the label.
void ExpectEveryLineOfTheResultShown(TfmFinish* page)
{
    const QLabel* label = page->lblResult;
    const QRect room = label->contentsRect();
    const QRect text = QFontMetrics(label->font())
                           .boundingRect(room, static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
    EXPECT_LE(text.bottom(), room.bottom()) << label->text().toStdString();
}

// Whether the program shows the wait cursor now.
bool BusyLooking()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// A row of no record that notes the cursor each time the page reads it while *noting,
// as the page does when it takes the choice back from the list.
class CursorNotingRow : public QTreeWidgetItem {
public:
    CursorNotingRow(const bool* noting, std::vector<bool>* seen) : m_noting(noting), m_seen(seen) {}
    QVariant data(int column, int role) const override
    {
        if (*m_noting)
            m_seen->push_back(BusyLooking());
        return QTreeWidgetItem::data(column, role);
    }

private:
    const bool* m_noting;
    std::vector<bool>* m_seen;
};

// What a result that is no success ends with: where the wizard's debug log is.
std::string SeeTheLogIn(const WizardEnv& env)
{
    return " See the debug log for details:\n" + env.DataFolder() + "appdebug.log";
}

TEST_F(RecordPageTest, RowsStartCheckedAndShowTheCatalogueFields)
{
    Open(Family::Ex, &TfmMode::rbtnAddr);
    QTreeWidget* list = w->fmAddrData->lvAddrData;
    const char* captions[] = {"First Name", "Last Name", "Email", "Business Phone", "Home Phone", "Mobile Phone", "Company", "Title"};
    const int widths[] = {80, 80, 120, 100, 100, 100, 100, 80};
    ASSERT_EQ(list->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(list->headerItem()->text(c).toStdString(), captions[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    }
    CommAddrMgr* mgr = AddrInfo->GetCommMgr();
    int row = 0;
    for (CommAddrRecord* r = mgr->GetFirst(); r != nullptr; r = mgr->GetNext(), ++row) {
        ASSERT_LT(row, list->topLevelItemCount());
        QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->checkState(0), Qt::Checked);
        CommFieldInfo info{};
        char text[1024] = "";
        // "Business Phone" shows the catalogue's "Work Phone".
        ASSERT_TRUE(CommAddrMgr::GetFieldInfo(25, &info));
        EXPECT_STREQ(info.szName, "Work Phone");
        CommAddrMgr::GetFieldText(r, &info, text, sizeof text);
        EXPECT_EQ(item->text(3).toStdString(), text);
    }
    EXPECT_EQ(row, list->topLevelItemCount());
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
}

TEST_F(RecordPageTest, NothingCheckedStaysAndSelectAllMovesOn)
{
    Open(Family::Classic, &TfmMode::rbtnTask);
    TfmTaskData* page = w->fmTaskData;
    int rows = page->lvTaskData->topLevelItemCount();
    ASSERT_GE(rows, 2);
    Click(page->btnClear);
    wiz->Next();
    EXPECT_EQ(w->CurrentStep(), 3);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "No task record is selected. Please select the records you want to update.");
    EXPECT_EQ(rec.messages[0].caption, "Error");
    // The popup menu's items act as the buttons do.
    page->pmiTodoSelAll->trigger();
    for (int i = 0; i < rows; ++i)
        EXPECT_EQ(page->lvTaskData->topLevelItem(i)->checkState(0), Qt::Checked);
    page->pmiTodoClear->trigger();
    EXPECT_EQ(page->lvTaskData->topLevelItem(0)->checkState(0), Qt::Unchecked);
    Click(page->btnSelAll);
    // A second leave takes the choice afresh rather than adding to it.
    ASSERT_TRUE(page->UpdatePageData(true));
    ASSERT_TRUE(page->UpdatePageData(true));
    EXPECT_EQ(ChosenRecords->GetCount(), static_cast<unsigned>(rows));
    page->lvTaskData->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    ASSERT_TRUE(page->UpdatePageData(true));
    EXPECT_EQ(ChosenRecords->GetCount(), static_cast<unsigned>(rows - 1));
}

// Listing a large store's records and taking the choice back from the list take seconds:
// both run under the wait cursor, which is gone before any message and once the page is
// shown. Going back shows the earlier page only; coming on again lists the records afresh.
TEST_F(RecordPageTest, ListingAndLeavingTheRecordsShowTheWaitCursor)
{
    const struct {
        QRadioButton* TfmMode::*button;
        TRecordListPage* (*page)(TfmMain*);
    } kinds[] = {
        {&TfmMode::rbtnAddr, [](TfmMain* m) -> TRecordListPage* { return m->fmAddrData; }},
        {&TfmMode::rbtnDate, [](TfmMain* m) -> TRecordListPage* { return m->fmDateData; }},
        {&TfmMode::rbtnTask, [](TfmMain* m) -> TRecordListPage* { return m->fmTaskData; }},
        {&TfmMode::rbtnNote, [](TfmMain* m) -> TRecordListPage* { return m->fmNoteData; }},
    };
    for (const auto& kind : kinds) {
        wiz.reset();
        env.emplace(OptionsFor(Family::Classic));
        env->WriteStores(Family::Classic);
        wiz.emplace();
        w = wiz->window;
        TRecordListPage* page = kind.page(w);
        SCOPED_TRACE(page->objectName().toStdString());
        QTreeWidget* list = page->List();
        std::vector<bool> filling;
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                         [&filling] { filling.push_back(BusyLooking()); });
        wiz->ToRecords(w->fmMode->*kind.button);
        ASSERT_GE(list->topLevelItemCount(), 1);
        EXPECT_EQ(filling, std::vector<bool>(list->topLevelItemCount(), true));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // Nothing chosen: the choice is read back under the wait cursor, and the message
        // that follows comes with the usual one.
        Click(page->btnClear);
        bool noting = false;
        std::vector<bool> leaving;
        list->addTopLevelItem(new CursorNotingRow(&noting, &leaving));
        std::vector<bool> atMessage;
        const struct Answering {
            MessageBoxHandler before;
            ~Answering() { SetMessageBoxHandler(before); }
        } answering{SetMessageBoxHandler([&atMessage](const char*, const char*, UINT) {
            atMessage.push_back(BusyLooking());
            return IDOK;
        })};
        noting = true;
        wiz->Next();
        noting = false;
        EXPECT_EQ(w->CurrentStep(), 3);
        ASSERT_FALSE(leaving.empty());
        EXPECT_EQ(leaving, std::vector<bool>(leaving.size(), true));
        EXPECT_EQ(atMessage, std::vector<bool>{false});
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        filling.clear();
        wiz->Prev();
        EXPECT_EQ(w->CurrentStep(), 2);
        EXPECT_TRUE(filling.empty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        wiz->Next();
        ASSERT_EQ(w->CurrentStep(), 3);
        ASSERT_GE(list->topLevelItemCount(), 1);
        EXPECT_EQ(filling, std::vector<bool>(list->topLevelItemCount(), true));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(RecordPageTest, MemosShowTheirNoteCutTo1023Characters)
{
    Open(Family::Ex2, &TfmMode::rbtnNote);
    CommNoteMgr* mgr = MemoInfo->GetCommMgr();
    CommNoteRecord* first = mgr->GetFirst();
    ASSERT_NE(first, nullptr);
    CommNoteRecord* second = mgr->GetNext();
    ASSERT_NE(second, nullptr);
    std::string note(3000, 'n');
    std::memcpy(first->szNote, note.c_str(), note.size() + 1);
    w->fmNoteData->UpdatePageData(false);
    QTreeWidget* list = w->fmNoteData->lvNoteData;
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Description");
    EXPECT_EQ(list->columnWidth(0), 660);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), std::string(1023, 'n'));
    EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), std::string(second->szNote).substr(0, 1023));
}

// Memos keep their line breaks, yet the list shows each on one line: a memo of several
// lines neither makes the other rows as tall nor is cut to the first row's height.
TEST_F(RecordPageTest, MemoListShowsOneLinePerMemo)
{
    Open(Family::Classic, &TfmMode::rbtnNote);
    CommNoteMgr* mgr = MemoInfo->GetCommMgr();
    std::vector<CommNoteRecord*> memos;
    for (CommNoteRecord* r = mgr->GetFirst(); r != nullptr; r = mgr->GetNext())
        memos.push_back(r);
    ASSERT_GE(memos.size(), 2u);
    const struct {
        const char* note;
        const char* shown;
    } cases[] = {
        {"Shopping\r\nbread\r\nmilk", "Shopping bread milk"},
        {"Plans\n\nfirst\rsecond\r\n\r\nthird\r\nfourth\r\nfifth\r\nsixth", "Plans first second third fourth fifth sixth"},
    };
    for (size_t i = 0; i < 2; ++i)
        std::strcpy(memos[i]->szNote, cases[i].note);
    w->fmNoteData->UpdatePageData(false);
    QTreeWidget* list = w->fmNoteData->lvNoteData;
    QApplication::processEvents();
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(memos.size()));
    const int lineHeight = list->fontMetrics().lineSpacing();
    const int rowHeight = list->visualItemRect(list->topLevelItem(0)).height();
    EXPECT_LT(rowHeight, 2 * lineHeight);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(list->visualItemRect(item).height(), rowHeight) << row;
        // The row keeps the memo's text; it is shown on one line.
        EXPECT_EQ(item->text(0).toStdString(), memos[row]->szNote);
        const QString shown = delegate->displayText(item->data(0, Qt::DisplayRole), QLocale());
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\r'))) << row;
        if (row < 2) {
            EXPECT_EQ(shown.toStdString(), cases[row].shown);
        }
    }
    Screenshot(w, "step3-Memos-multiline");
}

TEST_F(RecordPageTest, DetailsOpenTheViewerOfTheSelectedRow)
{
    Open(Family::Classic, &TfmMode::rbtnDate);
    TfmDateData* page = w->fmDateData;
    // No row selected: nothing opens (a viewer would wait here for its Close).
    page->lvDateData->clearSelection();
    Click(page->btnDateDetail);
    CommDateMgr* mgr = DateInfo->GetCommMgr();
    mgr->GetFirst();
    const CommDateRecord* second = mgr->GetNext();
    ASSERT_NE(second, nullptr);
    page->lvDateData->topLevelItem(1)->setSelected(true);
    std::string shown;
    OnNextModal<TfmDateDetail>([&](TfmDateDetail* d) {
        shown = d->edtDesc->text().toStdString();
        Click(d->btnClose);
    });
    Click(page->btnDateDetail);
    EXPECT_EQ(shown, page->lvDateData->topLevelItem(1)->text(0).toStdString());
    EXPECT_FALSE(shown.empty());
}

TEST_F(RecordPageTest, RunMovesTheBarOncePerRecordWithoutTakingInput)
{
    Open(Family::Ex, &TfmMode::rbtnAddr);
    QTreeWidget* list = w->fmAddrData->lvAddrData;
    ASSERT_GE(list->topLevelItemCount(), 3);
    Click(w->fmAddrData->btnClear);
    for (int i = 0; i < 3; ++i)
        list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    std::vector<int> positions;
    std::vector<bool> stayed;
    std::vector<bool> idleLooking;
    std::vector<bool> busyLooking;
    QObject::connect(w->fmProc->pbMain, &QProgressBar::valueChanged, [&](int value) {
        positions.push_back(value);
        const QCursor* cursor = QApplication::overrideCursor();
        busyLooking.push_back(cursor != nullptr && cursor->shape() == Qt::WaitCursor);
        idleLooking.push_back(w->btnClose->isEnabled() || w->btnOption->isEnabled() || w->btnHelp->isEnabled());
        // Clicks are dropped (Help would open the help file), and closing is refused.
        QTest::mouseClick(w->btnHelp, Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
        stayed.push_back(!w->close() && w->isVisible());
        if (value == 33)
            Screenshot(w, "step4-proc");
    });
    wiz->Next();
    ASSERT_EQ(w->CurrentStep(), 4);
    // Nothing can be done until the run is over, and nothing looks as if it could.
    for (QPushButton* button : {w->btnPrev, w->btnNext, w->btnClose, w->btnOption, w->btnHelp})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(w->fmProc->lblStatus->text().toStdString(), "Updating now, please wait ...");
    ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
    EXPECT_EQ(positions, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(stayed, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(idleLooking, (std::vector<bool>{false, false, false}));
    // The wait cursor through the whole run, and the usual one on the result page.
    EXPECT_EQ(busyLooking, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (QPushButton* button : {w->btnClose, w->btnOption, w->btnHelp})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(rec.opened.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->fmProc->lblStatus->text().toStdString(), "Update finishing ... ");
    EXPECT_EQ(w->fmFinish->lblRec->text().toStdString(), "3 records in total");
    EXPECT_EQ(w->fmFinish->lblFields->text().toStdString(), "1 field in total");
    EXPECT_EQ(ResultText(w->fmFinish->lblResult), "Records updating successfully.");
    EXPECT_EQ(w->fmProc->Outcome().result.nUpdated, 3u);
}

TEST_F(RecordPageTest, ResultOfOneRecordAndOneFieldReadsInTheSingular)
{
    Open(Family::Classic, &TfmMode::rbtnAddr);
    QTreeWidget* list = w->fmAddrData->lvAddrData;
    ASSERT_GE(list->topLevelItemCount(), 1);
    Click(w->fmAddrData->btnClear);
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    wiz->Next();
    ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
    TfmFinish* page = w->fmFinish;
    EXPECT_EQ(page->Label3->text().toStdString(), "Records Updated:");
    EXPECT_EQ(page->lblApp->text().toStdString(), "Palm Desktop Contacts");
    EXPECT_EQ(page->lblFields->text().toStdString(), "1 field in total");
    EXPECT_EQ(page->lblRec->text().toStdString(), "1 record in total");
    EXPECT_EQ(ResultText(page->lblResult), "Records updating successfully.");
    ExpectNamesOnTheValuesBaselines(page);
    Screenshot(w, "step5-finish-one");
}

// A dialog open when the run's moment comes (opened in the half second before it) holds
// the run back until it is closed: the run never goes on behind it.
TEST_F(RecordPageTest, RunWaitsForAnOpenDialog)
{
    Open(Family::Ex, &TfmMode::rbtnTask);
    wiz->Next();
    ASSERT_EQ(w->CurrentStep(), 4);
    EXPECT_FALSE(w->btnOption->isEnabled());
    bool held = false;
    OnNextModal<TfmDebug>([&](TfmDebug* d) {
        // The timer's moment, while the dialog is open.
        w->fmProc->tmUpdateTimer();
        held = w->CurrentStep() == 4 && !w->fmProc->IsRunning() && !w->fmProc->Outcome().bRan &&
               w->fmProc->pbMain->value() == 0 && w->fmProc->tmUpdate->isActive();
        Click(d->btnCancel);
    });
    w->ShowDebugOptions(w);
    EXPECT_TRUE(held);
    ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
    EXPECT_TRUE(w->fmProc->Outcome().bRan);
    EXPECT_EQ(ResultText(w->fmFinish->lblResult), "Records updating successfully.");
}

// A ".dat" save refused or failed before its new file was in place: nothing reached
// Palm Desktop's data, and the page says so and counts no record as updated.
TEST_F(RecordPageTest, AFailedSaveIsNotReportedAsSuccess)
{
    enum class How { BecameAFolder, ChangedByAnotherProgram, HeldLocked };
    const struct {
        const char* shot;
        Family family;
        How how;
        std::string line;  // the level-0 line of the cause, after the store's path
        const char* because;  // the cause as the page tells it
        const char* left;     // how the page says the file is left
    } cases[] = {
        {"step5-failed", Family::Classic, How::BecameAFolder, " to save it: Is a directory.",
         " because another program changed the file since it was loaded", "as the other program wrote it"},
        {"step5-refused-changed", Family::Ex, How::ChangedByAnotherProgram, std::string(" ") + kPmChangedElsewhere,
         " because another program changed the file since it was loaded", "as the other program wrote it"},
        {"step5-refused-locked", Family::Classic, How::HeldLocked,
         " to save it: another program or store holds it locked.", " because another program holds the file locked",
         "as it was"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        wiz.reset();
        Open(c.family, &TfmMode::rbtnNote);
        const std::string path = env->sample.userDataFolders.at(0) + "memopad/memopad.dat";
        std::vector<unsigned char> theirs = qvtest::ReadBytes(path);
        std::optional<PmDBUtil> holder;
        switch (c.how) {
        case How::BecameAFolder:
            ASSERT_TRUE(std::filesystem::remove(path));
            std::filesystem::create_directory(path);
            break;
        case How::ChangedByAnotherProgram:
            theirs.push_back('x');
            qvtest::WriteBytes(path, theirs);
            break;
        case How::HeldLocked:
            holder.emplace();
            ASSERT_TRUE(holder->Open(path.c_str(), PM_OPEN_READ));
            break;
        }
        wiz->Next();
        ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
        const TRunOutcome& outcome = w->fmProc->Outcome();
        EXPECT_TRUE(outcome.result.bSaveTried);
        EXPECT_FALSE(outcome.result.bSaved);
        EXPECT_TRUE(outcome.result.bStoreAsItWas);
        // Every record was changed in the wizard, and none of them reached the store.
        const std::string n = std::to_string(outcome.result.nChosen);
        ASSERT_GE(outcome.result.nChosen, 2u);
        EXPECT_EQ(outcome.result.nUpdated, outcome.result.nChosen);
        EXPECT_EQ(ResultText(w->fmFinish->lblResult),
                  "Saving failed: none of the " + n + " changed records was written" + c.because +
                      "; Palm Desktop's data is left " + c.left + "." + SeeTheLogIn(*env));
        EXPECT_EQ(w->fmFinish->lblRec->text().toStdString(), "0 of " + n + " records");
        EXPECT_EQ(w->fmFinish->lblResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        if (c.how == How::BecameAFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(path));
        } else {
            EXPECT_EQ(qvtest::ReadBytes(path), theirs);
        }
        // Beside a result of several lines as well.
        ExpectNamesOnTheValuesBaselines(w->fmFinish);
        ExpectEveryLineOfTheResultShown(w->fmFinish);
        Screenshot(w, c.shot);
        const std::string log = qvtest::ReadText(env->DataFolder() + "appdebug.log");
        EXPECT_NE(log.find("could not be saved"), std::string::npos);
        EXPECT_NE(log.find(path + c.line), std::string::npos) << log;
    }
}

// A save that failed after its new file was in place may have changed the store: the text
// says Palm Desktop's data may not hold the changes, and the count is the records updated.
TEST_F(RecordPageTest, ASaveFailedAfterItsFileWasInPlaceMayNotHoldTheChanges)
{
    Open(Family::Classic, &TfmMode::rbtnNote);
    const std::string path = env->sample.userDataFolders.at(0) + "memopad/memopad.dat";
    PmDBUtil holder;
    ASSERT_TRUE(holder.Open(path.c_str(), PM_OPEN_READ));
    wiz->Next();
    ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
    // No ".dat" save can be made to fail after its new file is in place: the refused run's
    // result is given to the page as such a failure would leave it.
    auto& outcome = const_cast<TRunOutcome&>(w->fmProc->Outcome());
    ASSERT_TRUE(outcome.result.bStoreAsItWas);
    outcome.result.bStoreAsItWas = false;
    outcome.result.eSaveCause = PmSaveCause::ReadWriteError;
    ASSERT_TRUE(w->fmFinish->UpdatePageData(false));
    const std::string n = std::to_string(outcome.result.nChosen);
    ASSERT_GE(outcome.result.nChosen, 2u);
    EXPECT_EQ(ResultText(w->fmFinish->lblResult),
              "Saving failed: " + n + " of " + n +
                  " records were updated, but Palm Desktop's data may not hold the changes because of a read or "
                  "write error." +
                  SeeTheLogIn(*env));
    EXPECT_EQ(w->fmFinish->lblRec->text().toStdString(), n + " of " + n + " records");
    EXPECT_EQ(w->fmFinish->lblResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    ExpectNamesOnTheValuesBaselines(w->fmFinish);
    ExpectEveryLineOfTheResultShown(w->fmFinish);
    Screenshot(w, "step5-failed-after-in-place");
}

// A file system without the exchange of two names: another program's write that lands
// once the run's file is in place is kept beside the store and named on the page, which
// tells no success; with neither links nor room for a copy the save is refused before
// anything is replaced, for want of room. A file an earlier save left beside the store is
// named after a success too.
TEST_F(RecordPageTest, ASaveWithoutTheExchangeNamesWhatItKeptOrWhyItRefused)
{
    enum class How { WrittenOnceInPlace, NoRoom, LeftByAnEarlierSave, FolderAppendOnly };
    // The file system, and the other program's write through the descriptor it holds.
    class NoExchange : public PmFileCheckSeam {
    public:
        int Rename(const char* from, const char* to, unsigned flags) override
        {
            if (flags & RENAME_EXCHANGE)
                return errno = EINVAL, -1;
            return PmFileCheckSeam::Rename(from, to, flags);
        }
        int Link(const char* from, const char* to) override
        {
            return noRoom ? (errno = EPERM, -1) : PmFileCheckSeam::Link(from, to);
        }
        int Allocate(int fd, uint64_t size) override
        {
            return noRoom ? (errno = ENOSPC, -1) : PmFileCheckSeam::Allocate(fd, size);
        }
        void AfterPlaced() override
        {
            if (theirFd >= 0) {
                EXPECT_EQ(pwrite(theirFd, "x", 1, 0), 1);
            }
        }
        bool noRoom = false;
        int theirFd = -1;
    };
    const struct {
        const char* shot;
        How how;
    } cases[] = {
        {"step5-kept-without-exchange", How::WrittenOnceInPlace},
        {"step5-refused-no-room", How::NoRoom},
        {"step5-leftover-named", How::LeftByAnEarlierSave},
        // Made append-only after the load: what the save made there stays, and is named.
        {"step5-could-not-remove", How::FolderAppendOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        wiz.reset();
        std::string path, leftover;
        Open(Family::Classic, &TfmMode::rbtnNote, [&](WizardEnv& e) {
            path = std::filesystem::canonical(e.sample.userDataFolders.at(0) + "memopad/memopad.dat").string();
            if (c.how == How::LeftByAnEarlierSave) {
                leftover = path + ".saving-Ab12Cd";
                qvtest::WriteText(leftover, "an earlier save's new file");
            }
        });
        const std::vector<unsigned char> loaded = qvtest::ReadBytes(path);
        NoExchange seam;
        seam.noRoom = c.how == How::NoRoom;
        if (c.how == How::WrittenOnceInPlace) {
            seam.theirFd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(seam.theirFd, 0);
        }
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if (c.how == How::FolderAppendOnly && !qvtest::SetAppendOnly(folder, true)) {
            GTEST_SKIP() << "the test folder's file system cannot make a folder append-only";
        }
        wiz->Next();
        ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
        if (seam.theirFd >= 0)
            close(seam.theirFd);
        if (c.how == How::FolderAppendOnly) {
            qvtest::SetAppendOnly(folder, false);
        }
        const QVRunResult& result = w->fmProc->Outcome().result;
        const std::string n = std::to_string(result.nChosen);
        ASSERT_GE(result.nChosen, 2u);
        EXPECT_EQ(result.nUpdated, result.nChosen);
        TfmFinish* page = w->fmFinish;
        const std::string text = ResultText(page->lblResult);
        switch (c.how) {
        case How::WrittenOnceInPlace: {
            const std::string kept = result.strKeptFile;
            ASSERT_EQ(kept.rfind(path + ".kept-", 0), 0u) << kept;
            EXPECT_EQ(text, n + " of " + n + " records were updated and saved. Another program wrote to Palm Desktop's "
                                             "data during the save; its file is kept as " +
                                kept + "." + SeeTheLogIn(*env));
            std::vector<unsigned char> theirs = loaded;
            theirs[0] = 'x';
            EXPECT_EQ(qvtest::ReadBytes(kept), theirs);
            EXPECT_NE(qvtest::ReadBytes(path), loaded);
            EXPECT_EQ(page->lblResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            break;
        }
        case How::NoRoom:
            EXPECT_EQ(text, "Saving failed: none of the " + n +
                                " changed records was written because there is no room left on the disk for the "
                                "copy of the file the save would replace; Palm Desktop's data is left as it was." +
                                SeeTheLogIn(*env));
            EXPECT_EQ(qvtest::ReadBytes(path), loaded);
            EXPECT_EQ(page->lblResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            break;
        case How::LeftByAnEarlierSave: {
            // Named at the load too, before any change is made, with the same advice.
            const std::string told = " A file beside Palm Desktop's data may hold Palm Desktop data:\n" + leftover +
                                     "\nKeep it until you know it is not needed.";
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_EQ(rec.messages[0].text, "The Palm Desktop Memos records were loaded." + told);
            EXPECT_EQ(rec.messages[0].type & 0xF0, static_cast<UINT>(MB_ICONWARNING));
            EXPECT_EQ(text, "Records updating successfully." + told);
            EXPECT_EQ(qvtest::ReadText(leftover), "an earlier save's new file");
            EXPECT_TRUE(ShownWholeOnOneLine(page->lblResult, "memopad.dat.saving-Ab12Cd")) << text;
            break;
        }
        case How::FolderAppendOnly: {
            // The second name of the store it kept, and its new file.
            const std::vector<std::string>& left = result.saveNotes.leftFiles;
            ASSERT_EQ(left.size(), 2u);
            EXPECT_EQ(left[0].rfind(path + ".kept-", 0), 0u) << left[0];
            EXPECT_EQ(left[1].rfind(path + ".saving-", 0), 0u) << left[1];
            EXPECT_EQ(text, "Saving failed: none of the " + n +
                                " changed records was written because this user may not replace the file in its "
                                "folder; Palm Desktop's data is left as it was. The save could not remove " +
                                left[0] + ", " + left[1] + ", which it made beside Palm Desktop's data." +
                                SeeTheLogIn(*env));
            EXPECT_EQ(qvtest::ReadBytes(path), loaded);
            for (const std::string& file : left)
                std::filesystem::remove(file);
            break;
        }
        }
        ExpectNamesOnTheValuesBaselines(page);
        ExpectEveryLineOfTheResultShown(page);
        Screenshot(w, c.shot);
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
            if (entry.path().string() != path && entry.path().string() != result.strKeptFile &&
                entry.path().string() != leftover)
                ADD_FAILURE() << "left beside the store: " << entry.path();
    }
}

// A 6.x run while another program holds the memo database's write lock, or reads it in a
// transaction that no commit gets past: the records the store did not take are not counted
// as updated, and the page says that another program kept them, names them, tells how to
// update only those after some were updated, and says where the log is.
TEST_F(RecordPageTest, RecordsTheStoreRefusedAreNotCountedAsUpdated)
{
    using Mode = qvtools::HeldDatabaseLock::Mode;
    const struct {
        const char* shot;
        int checked;             // rows left checked, from the first
        bool releaseAfterFirst;  // the lock is let go once the first record has failed
        Mode mode;
        const char* records;
        const char* text;
    } cases[] = {
        {"step5-none-updated", 2, false, Mode::Exclusive, "0 of 2 records",
         "No record was updated: all 2 chosen records were left unchanged because another program was using the "
         "database. Left unchanged: \"Shopping list\" and \"It's a memo with a quote\"."},
        {"step5-some-failed", 2, true, Mode::Exclusive, "1 of 2 records",
         "1 of 2 records was updated and saved; 1 was left unchanged because another program was using the "
         "database. Left unchanged: \"Shopping list\". Update More starts a new update with every record checked: "
         "to update only the one left unchanged, named above and in the debug log, check only it on the record "
         "page, so that no change is made twice."},
        {"step5-one-not-updated", 1, false, Mode::Exclusive, "0 of 1 record",
         "No record was updated: the chosen record was left unchanged because another program was using the "
         "database. Left unchanged: \"Shopping list\"."},
        {"step5-reader-some-failed", 2, true, Mode::Reader, "1 of 2 records",
         "1 of 2 records was updated and saved; 1 was left unchanged because another program was using the "
         "database. Left unchanged: \"Shopping list\". Update More starts a new update with every record checked: "
         "to update only the one left unchanged, named above and in the debug log, check only it on the record "
         "page, so that no change is made twice."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        wiz.reset();
        Open(Family::Ex2, &TfmMode::rbtnNote);
        // Kept short here; the program waits 5 s. How long it is changes no outcome.
        dmMain->connMemo->BusyTimeout = 50;
        QTreeWidget* list = w->fmNoteData->lvNoteData;
        ASSERT_EQ(list->topLevelItemCount(), 2);
        for (int i = c.checked; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        const std::string path = env->sample.userDataFolders.at(0) + qvtools::Ex2FolderName(qvtools::Ex2Kind::Memo) +
                                 "/" + qvtools::Ex2FileName(qvtools::Ex2Kind::Memo);
        qvtools::HeldDatabaseLock lock;
        std::string error;
        ASSERT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error, c.mode)) << error;
        bool released = false;
        const auto release = QObject::connect(w->fmProc->pbMain, &QProgressBar::valueChanged, [&](int value) {
            if (c.releaseAfterFirst && value > 0 && lock.Held())
                released = lock.Release();
        });
        wiz->Next();
        ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
        QObject::disconnect(release);
        EXPECT_EQ(released, c.releaseAfterFirst);
        TfmFinish* page = w->fmFinish;
        EXPECT_EQ(page->lblRec->text().toStdString(), c.records);
        EXPECT_EQ(ResultText(page->lblResult), c.text + SeeTheLogIn(*env));
        EXPECT_EQ(page->lblResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        ExpectNamesOnTheValuesBaselines(page);
        ExpectEveryLineOfTheResultShown(page);
        Screenshot(w, c.shot);
        const std::string log = qvtest::ReadText(env->DataFolder() + "appdebug.log");
        EXPECT_NE(log.find("was not taken by its store"), std::string::npos);
    }
}

// Another program restores a copy of the 6.x memo database over its path before the run
// or after its first record: no record is counted as in the file at the path, and the page
// says how many were written before the replacement was seen and whether the database now
// in place holds them, as read there: the restored copy does not, but in a write-ahead log
// that a reader's snapshot keeps the run's commits in, it reads them.
TEST_F(RecordPageTest, ADatabaseReplacedDuringTheRunIsTold)
{
    const struct {
        const char* shot;
        bool afterFirst;  // replaced once the first record is done, else before the run
        bool logLeft;     // the file is in a write-ahead log, and a reader holds a snapshot
        const char* text;
    } cases[] = {
        {"step5-replaced-before", false, false,
         "No record was updated: another program replaced or removed the database since the records were loaded."},
        {"step5-replaced-part-way", true, false,
         "Another program replaced or removed the database since the records were loaded. The change this run "
         "wrote before that was seen went into the file it replaced; the database now in place does not hold it. "
         "Check that record in Palm Desktop before you update it again."},
        {"step5-replaced-log-left", true, true,
         "Another program replaced or removed the database since the records were loaded. The change this run "
         "wrote before that was seen went into the file it replaced; the database now in place reads it as "
         "written, from the write-ahead log it shares with that file by name. Check that record in Palm Desktop "
         "before you update it again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        wiz.reset();
        Open(Family::Ex2, &TfmMode::rbtnNote);
        ASSERT_EQ(w->fmNoteData->lvNoteData->topLevelItemCount(), 2);
        const std::string path = env->sample.userDataFolders.at(0) + qvtools::Ex2FolderName(qvtools::Ex2Kind::Memo) +
                                 "/" + qvtools::Ex2FileName(qvtools::Ex2Kind::Memo);
        qvtools::HeldDatabaseLock reader;
        if (c.logLeft) {
            // Switched by another connection; the loaded one holds no lock between statements.
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
            std::string error;
            ASSERT_TRUE(reader.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Reader)) << error;
            // Kept short here; the program waits 5 s. How long it is changes no outcome.
            dmMain->connMemo->BusyTimeout = 50;
        }
        // The copy, as the other program restores it; the loaded file keeps its journal
        // mode, and its connection holds no lock between statements.
        const std::string copy = path + ".restored";
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        const std::vector<unsigned char> theirs = qvtest::ReadBytes(copy);
        bool replaced = false;
        auto replace = [&] {
            std::filesystem::rename(copy, path);
            replaced = true;
        };
        if (!c.afterFirst)
            replace();
        const auto hook = QObject::connect(w->fmProc->pbMain, &QProgressBar::valueChanged, [&](int value) {
            if (c.afterFirst && value > 0 && !replaced)
                replace();
        });
        wiz->Next();
        ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
        QObject::disconnect(hook);
        ASSERT_TRUE(replaced);
        TfmFinish* page = w->fmFinish;
        EXPECT_EQ(page->lblRec->text().toStdString(), "0 of 2 records");
        EXPECT_EQ(ResultText(page->lblResult), c.text + SeeTheLogIn(*env));
        EXPECT_EQ(page->lblResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        ExpectNamesOnTheValuesBaselines(page);
        ExpectEveryLineOfTheResultShown(page);
        Screenshot(w, c.shot);
        EXPECT_EQ(qvtest::ReadBytes(path), theirs) << "the other program's file changed";
        EXPECT_FALSE(dmMain->connMemo->Connected()) << "the replaced file is kept open while the page shows";
        const std::string log = qvtest::ReadText(env->DataFolder() + "appdebug.log");
        EXPECT_NE(log.find(path + " was replaced or removed by another program since it was loaded"), std::string::npos)
            << log;
        // The run's summary counts each chosen record once: one written into the replaced
        // file only is left unchanged at the path, without having failed.
        EXPECT_NE(log.find(c.afterFirst ? "2 chosen, 0 updated, 1 left unchanged, 1 written into the file another "
                                          "program replaced, saved: no, the database was replaced"
                                        : "2 chosen, 0 updated, 2 left unchanged, 0 written into the file another "
                                          "program replaced, saved: no, the database was replaced"),
                  std::string::npos)
            << log;
        if (c.logLeft) {
            ASSERT_TRUE(reader.Release());
            // The run's commits, which the next program to open the file would read over it.
            std::filesystem::remove(path + "-wal");
            std::filesystem::remove(path + "-shm");
        }
    }
}

// A 6.x database gone by the time Update More loads the stores again is named as missing,
// with its path, on the page and in the log, and the wizard stays on the user page.
TEST_F(RecordPageTest, ADatabaseMissingAtUpdateMoreIsNamed)
{
    Open(Family::Ex2, &TfmMode::rbtnNote);
    wiz->Next();
    ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
    const std::string path = env->sample.userDataFolders.at(0) + qvtools::Ex2FolderName(qvtools::Ex2Kind::Memo) +
                             "/" + qvtools::Ex2FileName(qvtools::Ex2Kind::Memo);
    ASSERT_TRUE(std::filesystem::remove(path));
    rec.messages.clear();
    Click(w->fmFinish->btnAnother);
    ASSERT_EQ(w->CurrentStep(), 0);
    wiz->Next();
    wiz->Next();
    EXPECT_EQ(w->CurrentStep(), 1);
    const std::string line = "Failed to open " + path + " to load it: the database is missing.";
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "The Palm Desktop Memos records of the chosen user were not loaded. " + line +
                                        SeeTheLogIn(*env));
    EXPECT_NE(qvtest::ReadText(env->DataFolder() + "appdebug.log").find("[!!!] - " + line), std::string::npos);
}

// A load that another program's lock refuses, that finds the file missing, or that may not
// read it, says so on the user page, in the ".dat" and 6.x stores' words alike, and the
// wizard stays there.
TEST_F(RecordPageTest, ALoadThatFailsSaysWhy)
{
    enum class How { Locked, Missing, Unreadable };
    const struct {
        Family family;
        How how;
        const char* cause;  // after "Failed to open <path> to load it: "
    } cases[] = {
        {Family::Ex2, How::Locked, "another program holds it locked."},
        {Family::Classic, How::Locked, "another program or store holds it locked."},
        {Family::Ex, How::Missing, "the file is missing."},
        {Family::Ex2, How::Missing, "the database is missing."},
        {Family::Classic, How::Unreadable, "the file cannot be read."},
        {Family::Ex2, How::Unreadable, "the database cannot be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cause) + (c.family == Family::Ex2 ? " (6.x)" : " (.dat)"));
        wiz.reset();
        env.emplace(OptionsFor(c.family));
        env->WriteStores(c.family);
        const std::string ex2 = std::string(qvtools::Ex2FolderName(qvtools::Ex2Kind::Memo)) + "/" +
                                qvtools::Ex2FileName(qvtools::Ex2Kind::Memo);
        const std::string path =
            env->sample.userDataFolders.at(0) + (c.family == Family::Ex2 ? ex2 : std::string("memopad/memopad.dat"));
        qvtools::HeldDatabaseLock lock;
        std::optional<PmDBUtil> holder;
        if (c.how == How::Missing) {
            ASSERT_TRUE(std::filesystem::remove(path));
        } else if (c.how == How::Locked && c.family == Family::Ex2) {
            std::string error;
            ASSERT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Exclusive)) << error;
        } else if (c.how == How::Locked) {
            holder.emplace();
            ASSERT_TRUE(holder->Open(path.c_str(), PM_OPEN_READWRITE));
        }
        rec.messages.clear();
        wiz.emplace();
        w = wiz->window;
        // Kept short here; the program waits 5 s. How long it is changes no outcome.
        dmMain->connMemo->BusyTimeout = 50;
        w->fmMode->rbtnNote->setChecked(true);
        wiz->Next();
        {
            std::optional<qvtest::OrdinaryFileRights> ordinary;
            if (c.how == How::Unreadable) {
                // An ordinary user may use everything of the sample and the program's own
                // files, but read the store.
                for (const auto& entry : std::filesystem::recursive_directory_iterator(env->Root()))
                    chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
                chmod(env->Root().c_str(), 0755);
                chmod(path.c_str(), 0222);
                ordinary.emplace();
                ASSERT_TRUE(ordinary->Works());
            }
            wiz->Next();
        }
        EXPECT_EQ(w->CurrentStep(), 1);
        const std::string line = "Failed to open " + path + " to load it: " + c.cause;
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text, "The Palm Desktop Memos records of the chosen user were not loaded. " + line +
                                            SeeTheLogIn(*env));
        EXPECT_NE(qvtest::ReadText(env->DataFolder() + "appdebug.log").find("[!!!] - " + line), std::string::npos);
    }
}

TEST(RunResult, OnlyAWholeSavedRunIsASuccess)
{
    auto outcome = [](bool ran, unsigned chosen, unsigned updated, unsigned failed, bool tried, bool saved,
                      bool asItWas = false, const char* kept = "", PmSaveCause cause = PmSaveCause::None) {
        TRunOutcome o;
        o.result.strKeptFile = kept;
        o.result.eSaveCause = cause;
        o.bRan = ran;
        o.result.nChosen = chosen;
        o.result.nUpdated = updated;
        o.result.nFailed = failed;
        o.result.bSaveTried = tried;
        o.result.bSaved = saved;
        o.result.bStoreAsItWas = asItWas;
        return o;
    };
    // Another program replaced or removed the database: where the records written before
    // that was seen went is not known; some may be left in the database's log at the path.
    // held: how many the database now in place holds, as read there (-1: not known).
    auto replaced = [&](unsigned chosen, unsigned written, unsigned failed, bool leftInLog = false, int held = -1) {
        TRunOutcome o = outcome(true, chosen, 0, failed, written > 0, true);
        o.result.bStoreReplaced = true;
        o.result.nWrittenBeforeReplacement = written;
        o.result.bChangesLeftInLog = leftInLog;
        o.result.nHeldInPlace = held;
        return o;
    };
    // Of the records left unchanged, held records were kept from the database by another
    // program's lock.
    auto heldOff = [&](unsigned chosen, unsigned updated, unsigned failed, unsigned held, unsigned changed = 0) {
        TRunOutcome o = outcome(true, chosen, updated, failed, updated > 0, updated > 0);
        o.result.nHeldOff = held;
        o.result.nChangedElsewhere = changed;
        return o;
    };
    // A failed ".dat" save that left the store as it was, for its cause.
    auto refused = [&](unsigned updated, PmSaveCause cause) {
        return outcome(true, updated, updated, 0, true, false, true, "", cause);
    };
    // Files found beside the store at its load, each of its kind.
    using Kind = PmLeftover::Kind;
    constexpr Kind May = Kind::MayHoldData, Second = Kind::SecondNameOfStore, NoStore = Kind::HoldsNoStore;
    auto leftBeside = [](TRunOutcome o, std::vector<PmLeftover> files) {
        o.result.leftoverFiles = std::move(files);
        return o;
    };
    // Records left unchanged for one of the store's causes: count of them, or all.
    auto because = [&](unsigned chosen, unsigned updated, unsigned failed, unsigned QVRunResult::*cause,
                       unsigned count = 0) {
        TRunOutcome o = outcome(true, chosen, updated, failed, updated > 0, updated > 0);
        o.result.*cause = count > 0 ? count : failed;
        return o;
    };
    auto mixed = [&] {
        TRunOutcome o = outcome(true, 9, 1, 8, true, true);
        o.result.nRowsGone = 1;
        o.result.nNoRoom = 2;
        o.result.nFolderNotWritable = 3;
        return o;
    };
    // Records left unchanged, each named as the run names it (empty: none to name it by).
    auto named = [&](unsigned chosen, unsigned updated, std::vector<std::string> names) {
        const unsigned failed = chosen - updated;
        TRunOutcome o = outcome(true, chosen, updated, failed, updated > 0, updated > 0);
        o.result.leftUnchangedNames = std::move(names);
        return o;
    };
    // What the save has to tell beyond its cause.
    auto noted = [](TRunOutcome o, std::vector<std::string> left, std::string lostGroup = {},
                    std::string givenGroup = {}) {
        o.result.saveNotes.leftFiles = std::move(left);
        o.result.saveNotes.strLostGroup = std::move(lostGroup);
        o.result.saveNotes.strGivenGroup = std::move(givenGroup);
        return o;
    };
    // Every text but the success's ends by naming the debug log's file.
    char logPath[2 * MAX_PATH];
    AppDebugLog.GetLogPath(logPath, sizeof logPath);
    const std::string seeTheLog = std::string(" See the debug log for details:\n") + logPath;
    const struct {
        TRunOutcome outcome;
        bool ok;
        const char* text;     // without the log's ending where it is not ok
        const char* records;  // the count beside "Records Updated:"
    } cases[] = {
        {outcome(true, 3, 3, 0, true, true), true, "Records updating successfully.", "3 records in total"},
        {outcome(false, 3, 0, 0, false, false), false, "The update did not run to its end.", "0 of 3 records"},
        {outcome(true, 3, 0, 3, false, false), false,
         "No record was updated: all 3 chosen records were left unchanged.", "0 of 3 records"},
        // A failed save never reads as every record done; the count is the text's own.
        {outcome(true, 3, 3, 0, true, false), false,
         "Saving failed: 3 of 3 records were updated, but Palm Desktop's data may not hold the changes.",
         "3 of 3 records"},
        {outcome(true, 5, 3, 2, true, true), false,
         "3 of 5 records were updated and saved; 2 were left unchanged. Update More starts a new update with e"
         "very record checked: to update only the 2 left unchanged, which the debug log names, check only them"
         " on the record page, so that no change is made twice.",
         "3 of 5 records"},
        // A failed save that left the store as it was wrote none of the changed records.
        {outcome(true, 3, 3, 0, true, false, true), false,
         "Saving failed: none of the 3 changed records was written; Palm Desktop's data is left as it was.",
         "0 of 3 records"},
        {outcome(true, 5, 3, 2, true, false, true), false,
         "Saving failed: none of the 3 changed records was written; Palm Desktop's data is left as it was.",
         "0 of 5 records"},
        {outcome(true, 1, 1, 0, true, false, true), false,
         "Saving failed: the changed record was not written; Palm Desktop's data is left as it was.",
         "0 of 1 record"},
        {outcome(true, 4, 1, 3, true, false, true), false,
         "Saving failed: the changed record was not written; Palm Desktop's data is left as it was.",
         "0 of 4 records"},
        // A failed save that may have changed the store: the records the run updated.
        {outcome(true, 5, 3, 2, true, false), false,
         "Saving failed: 3 of 5 records were updated, but Palm Desktop's data may not hold the changes.",
         "3 of 5 records"},
        {outcome(true, 0, 0, 0, false, false), false,
         "No record was updated: all 0 chosen records were left unchanged.", "0 of 0 records"},
        // A run that did not end is no success, whatever its counts say.
        {outcome(false, 2, 2, 0, true, true), false, "The update did not run to its end.", "2 of 2 records"},
        // One record, or one of them, is told in the singular.
        {outcome(true, 1, 1, 0, true, true), true, "Records updating successfully.", "1 record in total"},
        {outcome(true, 1, 0, 1, false, false), false,
         "No record was updated: the chosen record was left unchanged.", "0 of 1 record"},
        {outcome(true, 1, 1, 0, true, false), false,
         "Saving failed: 1 of 1 record was updated, but Palm Desktop's data may not hold the changes.",
         "1 of 1 record"},
        {outcome(true, 4, 1, 0, true, false), false,
         "Saving failed: 1 of 4 records was updated, but Palm Desktop's data may not hold the changes.",
         "1 of 4 records"},
        {outcome(true, 2, 1, 1, true, true), false,
         "1 of 2 records was updated and saved; 1 was left unchanged. Update More starts a new update with eve"
         "ry record checked: to update only the one left unchanged, which the debug log names, check only it o"
         "n the record page, so that no change is made twice.",
         "1 of 2 records"},
        {outcome(true, 5, 4, 1, true, true), false,
         "4 of 5 records were updated and saved; 1 was left unchanged. Update More starts a new update with ev"
         "ery record checked: to update only the one left unchanged, which the debug log names, check only it "
         "on the record page, so that no change is made twice.",
         "4 of 5 records"},
        // Another program's file kept beside the store is named, and the run is no success.
        {outcome(true, 3, 3, 0, true, true, false, "/d/memo.dat.kept-a1"), false,
         "3 of 3 records were updated and saved. Another program wrote to Palm Desktop's data during the save; "
         "its file is kept as /d/memo.dat.kept-a1.",
         "3 of 3 records"},
        {outcome(true, 3, 2, 1, true, true, false, "/d/memo.dat.kept-a1"), false,
         "2 of 3 records were updated and saved; 1 was left unchanged. Update More starts a new update with ev"
         "ery record checked: to update only the one left unchanged, which the debug log names, check only it "
         "on the record page, so that no change is made twice. Another program wrote to Palm Desktop's data du"
         "ring the save; its file is kept as /d/memo.dat.kept-a1.",
         "2 of 3 records"},
        {outcome(true, 3, 3, 0, true, false, true, "/d/memo.dat.saving-b2"), false,
         "Saving failed: none of the 3 changed records was written; Palm Desktop's data is left as it was. Another "
         "program's file could not be put back in Palm Desktop's data; it is kept as /d/memo.dat.saving-b2.",
         "0 of 3 records"},
        {outcome(true, 3, 3, 0, true, false, false, "/d/memo.dat.saving-b2"), false,
         "Saving failed: 3 of 3 records were updated, but Palm Desktop's data may not hold the changes. Another "
         "program's file could not be put back in Palm Desktop's data; it is kept as /d/memo.dat.saving-b2.",
         "3 of 3 records"},
        // Records another program's lock kept are told with that cause, all of them or some;
        // where some were updated, the page says how to update only those left unchanged.
        {heldOff(43, 16, 27, 27), false,
         "16 of 43 records were updated and saved; 27 were left unchanged because another program was using th"
         "e database. Update More starts a new update with every record checked: to update only the 27 left un"
         "changed, which the debug log names, check only them on the record page, so that no change is made tw"
         "ice.",
         "16 of 43 records"},
        {heldOff(43, 16, 27, 20), false,
         "16 of 43 records were updated and saved; 27 were left unchanged, 20 of them because another program "
         "was using the database. Update More starts a new update with every record checked: to update only th"
         "e 27 left unchanged, which the debug log names, check only them on the record page, so that no chang"
         "e is made twice.",
         "16 of 43 records"},
        {heldOff(5, 3, 2, 1), false,
         "3 of 5 records were updated and saved; 2 were left unchanged, 1 of them because another program was "
         "using the database. Update More starts a new update with every record checked: to update only the 2 "
         "left unchanged, which the debug log names, check only them on the record page, so that no change is "
         "made twice.",
         "3 of 5 records"},
        {heldOff(43, 0, 43, 43), false,
         "No record was updated: all 43 chosen records were left unchanged because another program was using t"
         "he database.",
         "0 of 43 records"},
        {heldOff(43, 0, 43, 10), false,
         "No record was updated: all 43 chosen records were left unchanged, 10 of them because another program"
         " was using the database.",
         "0 of 43 records"},
        {heldOff(1, 0, 1, 1), false,
         "No record was updated: the chosen record was left unchanged because another program was using the da"
         "tabase.",
         "0 of 1 record"},
        // Records whose rows another program changed since the load are told with that cause.
        {heldOff(5, 3, 2, 0, 2), false,
         "3 of 5 records were updated and saved; 2 were left unchanged because another program changed them si"
         "nce they were loaded. Update More starts a new update with every record checked: to update only the "
         "2 left unchanged, which the debug log names, check only them on the record page, so that no change i"
         "s made twice.",
         "3 of 5 records"},
        {heldOff(1, 0, 1, 0, 1), false,
         "No record was updated: the chosen record was left unchanged because another program changed it since"
         " it was loaded.",
         "0 of 1 record"},
        {heldOff(43, 16, 27, 0, 1), false,
         "16 of 43 records were updated and saved; 27 were left unchanged, 1 of them because another program c"
         "hanged it since it was loaded. Update More starts a new update with every record checked: to update "
         "only the 27 left unchanged, which the debug log names, check only them on the record page, so that n"
         "o change is made twice.",
         "16 of 43 records"},
        {heldOff(43, 16, 27, 20, 3), false,
         "16 of 43 records were updated and saved; 27 were left unchanged, 3 of them because another program c"
         "hanged them since they were loaded, 20 because another program was using the database. Update More s"
         "tarts a new update with every record checked: to update only the 27 left unchanged, which the debug "
         "log names, check only them on the record page, so that no change is made twice.",
         "16 of 43 records"},
        // The store's other causes: a row deleted, no room, a folder or file that cannot be
        // written, a stored value the record cannot hold.
        {because(5, 3, 2, &QVRunResult::nRowsGone), false,
         "3 of 5 records were updated and saved; 2 were left unchanged because another program deleted them si"
         "nce they were loaded. Update More starts a new update with every record checked: to update only the "
         "2 left unchanged, which the debug log names, check only them on the record page, so that no change i"
         "s made twice.",
         "3 of 5 records"},
        {because(1, 0, 1, &QVRunResult::nRowsGone), false,
         "No record was updated: the chosen record was left unchanged because another program deleted it since"
         " it was loaded.",
         "0 of 1 record"},
        {because(50, 0, 50, &QVRunResult::nNoRoom), false,
         "No record was updated: all 50 chosen records were left unchanged because there is no room left on th"
         "e disk.",
         "0 of 50 records"},
        {because(3, 0, 3, &QVRunResult::nFolderNotWritable), false,
         "No record was updated: all 3 chosen records were left unchanged because the database's folder cannot"
         " be written.",
         "0 of 3 records"},
        {because(3, 1, 2, &QVRunResult::nFileNotWritable), false,
         "1 of 3 records was updated and saved; 2 were left unchanged because the database file cannot be writ"
         "ten. Update More starts a new update with every record checked: to update only the 2 left unchanged,"
         " which the debug log names, check only them on the record page, so that no change is made twice.",
         "1 of 3 records"},
        {because(3, 2, 1, &QVRunResult::nNotHeld), false,
         "2 of 3 records were updated and saved; 1 was left unchanged because it holds a stored value longer t"
         "han the record can hold. Update More starts a new update with every record checked: to update only t"
         "he one left unchanged, which the debug log names, check only it on the record page, so that no chang"
         "e is made twice.",
         "2 of 3 records"},
        {because(9, 0, 9, &QVRunResult::nNotHeld, 2), false,
         "No record was updated: all 9 chosen records were left unchanged, 2 of them because they hold stored "
         "values longer than the record can hold.",
         "0 of 9 records"},
        {mixed(), false,
         "1 of 9 records was updated and saved; 8 were left unchanged, 1 of them because another program delet"
         "ed it since it was loaded, 2 because there is no room left on the disk, 3 because the database's fol"
         "der cannot be written. Update More starts a new update with every record checked: to update only the"
         " 8 left unchanged, which the debug log names, check only them on the record page, so that no change "
         "is made twice.",
         "1 of 9 records"},
        // A few records left unchanged are named on the page, as a user knows them.
        {named(5, 3, {"Ann Lee, Acme", ""}), false,
         "3 of 5 records were updated and saved; 2 were left unchanged. Left unchanged: \"Ann Lee, Acme\" and a "
         "record without a name. Update More starts a new update with every record checked: to update only the"
         " 2 left unchanged, named above and in the debug log, check only them on the record page, so that no "
         "change is made twice.",
         "3 of 5 records"},
        {named(4, 3, {"03/05/2026 Dentist"}), false,
         "3 of 4 records were updated and saved; 1 was left unchanged. Left unchanged: \"03/05/2026 Dentist\". U"
         "pdate More starts a new update with every record checked: to update only the one left unchanged, nam"
         "ed above and in the debug log, check only it on the record page, so that no change is made twice.",
         "3 of 4 records"},
        {named(3, 0, {"Buy milk", "Call Bob", "Pay rent"}), false,
         "No record was updated: all 3 chosen records were left unchanged. Left unchanged: \"Buy milk\", \"Call B"
         "ob\" and \"Pay rent\".",
         "0 of 3 records"},
        {[&] {
             // After a failed save every record is left unchanged: none is named apart.
             TRunOutcome o = outcome(true, 4, 3, 1, true, false, true);
             o.result.leftUnchangedNames = {"Buy milk"};
             return o;
         }(),
         false, "Saving failed: none of the 3 changed records was written; Palm Desktop's data is left as it was.",
         "0 of 4 records"},
        {named(7, 1, {"a", "b", "c", "d", "e"}), false,
         "1 of 7 records was updated and saved; 6 were left unchanged. Update More starts a new update with ev"
         "ery record checked: to update only the 6 left unchanged, which the debug log names, check only them "
         "on the record page, so that no change is made twice.",
         "1 of 7 records"},
        // A failed ".dat" save names its cause.
        {refused(7, PmSaveCause::ChangedSinceLoad), false,
         "Saving failed: none of the 7 changed records was written because another program changed the file since "
         "it was loaded; Palm Desktop's data is left as the other program wrote it.",
         "0 of 7 records"},
        {refused(1, PmSaveCause::ChangedDuringSave), false,
         "Saving failed: the changed record was not written because another program changed the file during the "
         "save; Palm Desktop's data is left as the other program wrote it.",
         "0 of 1 record"},
        {refused(3, PmSaveCause::Locked), false,
         "Saving failed: none of the 3 changed records was written because another program holds the file locked; "
         "Palm Desktop's data is left as it was.",
         "0 of 3 records"},
        // Which file did not fit: the new one, or the copy of the old one.
        {refused(3, PmSaveCause::NoRoom), false,
         "Saving failed: none of the 3 changed records was written because there is no room left on the disk for "
         "the new file; Palm Desktop's data is left as it was.",
         "0 of 3 records"},
        {refused(3, PmSaveCause::NoRoomForKeptCopy), false,
         "Saving failed: none of the 3 changed records was written because there is no room left on the disk for "
         "the copy of the file the save would replace; Palm Desktop's data is left as it was.",
         "0 of 3 records"},
        {refused(3, PmSaveCause::NotReplaceable), false,
         "Saving failed: none of the 3 changed records was written because this user may not replace the file in "
         "its folder; Palm Desktop's data is left as it was.",
         "0 of 3 records"},
        {refused(3, PmSaveCause::FileNotWritable), false,
         "Saving failed: none of the 3 changed records was written because the file cannot be written; Palm "
         "Desktop's data is left as it was.",
         "0 of 3 records"},
        {refused(3, PmSaveCause::FolderNotWritable), false,
         "Saving failed: none of the 3 changed records was written because the file's folder cannot be written; "
         "Palm Desktop's data is left as it was.",
         "0 of 3 records"},
        {refused(3, PmSaveCause::ReadWriteError), false,
         "Saving failed: none of the 3 changed records was written because of a read or write error; Palm "
         "Desktop's data is left as it was.",
         "0 of 3 records"},
        {outcome(true, 3, 3, 0, true, false, false, "/d/memo.dat.saving-b2", PmSaveCause::ChangedDuringSave), false,
         "Saving failed: 3 of 3 records were updated, but Palm Desktop's data may not hold the changes because "
         "another program changed the file during the save. Another program's file could not be put back in Palm "
         "Desktop's data; it is kept as /d/memo.dat.saving-b2.",
         "3 of 3 records"},
        // A save that failed once its file was in place keeps the file it replaced.
        {outcome(true, 3, 3, 0, true, false, false, "/d/memo.dat.kept-c3", PmSaveCause::ReadWriteError), false,
         "Saving failed: 3 of 3 records were updated, but Palm Desktop's data may not hold the changes because of a "
         "read or write error. The file the save replaced is kept as /d/memo.dat.kept-c3.",
         "3 of 3 records"},
        // A save that kept another program's write, or could not, is no success.
        {outcome(true, 3, 3, 0, true, true, false, "/d/memo.dat.kept-a1", PmSaveCause::ChangedDuringSave), false,
         "3 of 3 records were updated and saved. Another program wrote to Palm Desktop's data during the save; "
         "its file is kept as /d/memo.dat.kept-a1.",
         "3 of 3 records"},
        {outcome(true, 3, 3, 0, true, true, false, "", PmSaveCause::ChangedDuringSave), false,
         "3 of 3 records were updated and saved. Another program wrote to Palm Desktop's data during the save, and "
         "its file could not be kept.",
         "3 of 3 records"},
        // Its write went with the file the save replaced: the save failed.
        {outcome(true, 3, 3, 0, true, false, false, "", PmSaveCause::ChangedDuringSave), false,
         "Saving failed: 3 of 3 records were updated, but Palm Desktop's data may not hold the changes because "
         "another program changed the file during the save. Another program wrote to Palm Desktop's data during the "
         "save, and its file could not be kept.",
         "3 of 3 records"},
        // The group the saved file could not keep, and the files the save could not remove.
        {noted(outcome(true, 3, 3, 0, true, true), {}, "staff", "alice"), true,
         "Records updating successfully. The saved file could not be given the group staff that Palm Desktop's data "
         "had; it has the group alice instead, without that group's rights.",
         "3 records in total"},
        {noted(refused(3, PmSaveCause::NotReplaceable), {"/d/memo.dat.saving-d4", "/d/memo.dat.kept-e5"}), false,
         "Saving failed: none of the 3 changed records was written because this user may not replace the file in "
         "its folder; Palm Desktop's data is left as it was. The save could not remove /d/memo.dat.saving-d4, "
         "/d/memo.dat.kept-e5, which it made beside Palm Desktop's data.",
         "0 of 3 records"},
        // Files found beside the store are named by what they are, with advice, after a success
        // too; a few by name, each on its own line, more as a count the log names.
        {leftBeside(outcome(true, 3, 3, 0, true, true), {{"/d/memo.dat.saving-x1Y2z3", May}}),
         true,
         "Records updating successfully. A file beside Palm Desktop's data may hold Palm Desktop data:\n/d/memo"
         ".dat.saving-x1Y2z3\nKeep it until you know it is not needed.",
         "3 records in total"},
        {leftBeside(outcome(true, 3, 0, 3, false, false),
                    {{"/d/memo.dat.kept-a1B2c3", May}, {"/d/memo.dat.saving-x1Y2z3", May}}),
         false,
         "No record was updated: all 3 chosen records were left unchanged. 2 files beside Palm Desktop's data "
         "may hold Palm Desktop data:\n/d/memo.dat.kept-a1B2c3\n/d/memo.dat.saving-x1Y2z3\nKeep them until you kn"
         "ow they are not needed.",
         "0 of 3 records"},
        {leftBeside(outcome(true, 3, 3, 0, true, true),
                    {{"/d/m.dat.kept-a1", May}, {"/d/m.dat.kept-b2", May}, {"/d/m.dat.kept-c3", May},
                     {"/d/m.dat.kept-d4", May}}),
         true,
         "Records updating successfully. 4 files beside Palm Desktop's data may hold Palm Desktop data; the de"
         "bug log names them. Keep them until you know they are not needed.",
         "3 records in total"},
        {leftBeside(outcome(true, 3, 3, 0, true, true), {{"/d/memo.dat.kept-a1B2c3", Second}}),
         true,
         "Records updating successfully.\n/d/memo.dat.kept-a1B2c3 is a second name of /d/memo.dat; removing it "
         "loses nothing.",
         "3 records in total"},
        {leftBeside(outcome(true, 3, 3, 0, true, true),
                    {{"/d/memo.dat.saving-x1Y2z3", NoStore}, {"/d/memo.dat.kept-a1B2c3", May}}),
         true,
         "Records updating successfully. A file beside Palm Desktop's data may hold Palm Desktop data:\n/d/memo"
         ".dat.kept-a1B2c3\nKeep it until you know it is not needed. A file beside Palm Desktop's data holds onl"
         "y zeros or a part of its file:\n/d/memo.dat.saving-x1Y2z3\nRemoving it loses nothing.",
         "3 records in total"},
        // After a replacement: where the changes written before it went, and what to do next.
        {replaced(6, 2, 4),
         false,
         "Another program replaced or removed the database since the records were loaded. The 2 changes this r"
         "un wrote before"
         " that was seen went into the file it replaced, not into the database now in place. Check those recor"
         "ds in Palm Desktop before you update them again.",
         "0 of 6 records"},
        {replaced(6, 6, 0),
         false,
         "Another program replaced or removed the database since the records were loaded. The 6 changes this r"
         "un wrote before"
         " that was seen went into the file it replaced, not into the database now in place. Check those recor"
         "ds in Palm Desktop before you update them again.",
         "0 of 6 records"},
        {replaced(3, 1, 2),
         false,
         "Another program replaced or removed the database since the records were loaded. The change this run "
         "wrote before th"
         "at was seen went into the file it replaced, not into the database now in place. Check that record in"
         " Palm Desktop before you update it again.",
         "0 of 3 records"},
        {replaced(3, 1, 2, true),
         false,
         "Another program replaced or removed the database since the records were loaded. The change this run "
         "wrote before th"
         "at was seen went into the file it replaced; it is also left in the database's write-ahead log, which"
         " the database now in place may read. Check that record in Palm Desktop before you update it again.",
         "0 of 3 records"},
        // Changes that could not be taken out of the write-ahead log at the path are told.
        {replaced(6, 2, 4, true),
         false,
         "Another program replaced or removed the database since the records were loaded. The 2 changes this r"
         "un wrote before"
         " that was seen went into the file it replaced; some of them are also left in the database's write-ah"
         "ead log, which the database now in place may read. Check those records in Palm Desktop before you up"
         "date them again.",
         "0 of 6 records"},
        // What the database now in place holds of them, where that could be read there.
        {replaced(6, 2, 4, false, 0), false,
         "Another program replaced or removed the database since the records were loaded. The 2 changes this run "
         "wrote before that was seen went into the file it replaced; the database now in place holds none of them. "
         "Check those records in Palm Desktop before you update them again.",
         "0 of 6 records"},
        {replaced(6, 3, 3, false, 2), false,
         "Another program replaced or removed the database since the records were loaded. The 3 changes this run "
         "wrote before that was seen went into the file it replaced; the database now in place holds 2 of them as "
         "written. Check those records in Palm Desktop before you update them again.",
         "0 of 6 records"},
        {replaced(6, 3, 3, true, 3), false,
         "Another program replaced or removed the database since the records were loaded. The 3 changes this run "
         "wrote before that was seen went into the file it replaced; the database now in place reads 3 of them as "
         "written, from the write-ahead log it shares with that file by name. Check those records in Palm Desktop "
         "before you update them again.",
         "0 of 6 records"},
        {replaced(6, 0, 6), false,
         "No record was updated: another program replaced or removed the database since the records were loaded.",
         "0 of 6 records"},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(RunResultText(c.outcome, &ok), c.ok ? std::string(c.text) : c.text + seeTheLog);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(RunRecordsText(c.outcome, c.outcome.result.nChosen), c.records) << c.text;
    }
}

// The debug log's summary of a run counts the records as the result page does: those left
// unchanged are the page's, none is updated after a save that left the store as it was, and
// a replaced database is not told as saved.
TEST(RunResult, TheLogsSummaryCountsAsThePage)
{
    auto result = [](unsigned chosen, unsigned updated, unsigned failed, bool tried, bool saved) {
        QVRunResult r;
        r.nChosen = chosen;
        r.nUpdated = updated;
        r.nFailed = failed;
        r.bSaveTried = tried;
        r.bSaved = saved;
        return r;
    };
    QVRunResult asItWas = result(3, 3, 0, true, false);
    asItWas.bStoreAsItWas = true;
    QVRunResult replaced = result(2, 0, 1, true, true);
    replaced.bStoreReplaced = true;
    replaced.nWrittenBeforeReplacement = 1;
    const struct {
        QVRunResult result;
        const char* line;
    } cases[] = {
        {result(3, 3, 0, true, true), "3 chosen, 3 updated, 0 left unchanged, saved: yes"},
        {result(5, 3, 2, true, true), "5 chosen, 3 updated, 2 left unchanged, saved: yes"},
        {result(2, 0, 2, false, false), "2 chosen, 0 updated, 2 left unchanged, saved: nothing to save"},
        {result(3, 3, 0, true, false), "3 chosen, 3 updated, 0 left unchanged, saved: failed"},
        {asItWas, "3 chosen, 0 updated, 0 left unchanged, saved: failed"},
        {replaced,
         "2 chosen, 0 updated, 1 left unchanged, 1 written into the file another program replaced, saved: no, the "
         "database was replaced"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunSummaryText(c.result), c.line);
}

}  // namespace
