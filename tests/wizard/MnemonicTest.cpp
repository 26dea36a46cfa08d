// Every window and dialog of the wizard: no two visible controls of one window take the
// same Alt+letter, on every step of every kind and on every tab a dialog shows; and the
// field-change page's buttons act on their own letters.
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "AddrDetail.h"
#include "DateDetail.h"
#include "Debug.h"
#include "Dump.h"
#include "FormTestUtil.h"
#include "Mnemonics.h"
#include "Mode.h"
#include "NoteDetail.h"
#include "OneField.h"
#include "QtMessageBox.h"
#include "RecordList.h"
#include "TodoDetail.h"
#include "UpdateField.h"

using namespace qvform;
using qvkeys::ExpectNoSharedMnemonic;

namespace {

const struct {
    QRadioButton* TfmMode::*button;
    const char* name;
} kKinds[] = {
    {&TfmMode::rbtnAddr, "Contacts"},
    {&TfmMode::rbtnDate, "Calendar"},
    {&TfmMode::rbtnTask, "Tasks"},
    {&TfmMode::rbtnNote, "Memos"},
};

// The field dialog with each field of the kind's table chosen in turn: each type shows
// its own tab.
void CheckFieldDialog(TfmUpdateField* page, const std::string& where)
{
    auto* def = static_cast<FieldUpdateDef*>(std::calloc(1, sizeof(FieldUpdateDef)));
    fmMain->ResetFieldUpdateDef(def);
    {
        TfmOneField dialog(page);
        dialog.SetDefinition(def);
        dialog.UpdateDialogData(false);
        ASSERT_GT(dialog.cbName->count(), 0) << where;
        for (int i = 0; i < dialog.cbName->count(); ++i) {
            dialog.cbName->setCurrentIndex(i);
            ExpectNoSharedMnemonic(&dialog, where + ", field " + dialog.cbName->itemText(i).toStdString());
        }
    }
    std::free(def);
}

// A dialog as its owner makes it, every tab of it.
template <class Dialog>
void CheckDialog(QWidget* owner, const std::string& where)
{
    Dialog dialog(owner);
    ExpectNoSharedMnemonic(&dialog, where);
}

// Back on the field-change page with the one definition ToRecords made: its row, selected.
void SelectTheOnlyRow(TfmUpdateField* page)
{
    page->UpdatePageData(false);
    ASSERT_EQ(page->lvFields->topLevelItemCount(), 1);
    page->lvFields->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(page->btnProp->isEnabled());
}

}  // namespace

TEST(Mnemonics, NoWindowOfTheWizardGivesOneLetterToTwoControls)
{
    WizardEnv env(OptionsFor(Family::Ex));
    env.WriteStores(Family::Ex);
    Recorder rec;
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Wizard wiz;
        TfmMain* w = wiz.window;
        const std::string at = std::string(kind.name) + ", step ";
        ExpectNoSharedMnemonic(w, at + "0");
        (w->fmMode->*kind.button)->setChecked(true);
        wiz.Next();
        ExpectNoSharedMnemonic(w, at + "1");
        wiz.Next();
        ASSERT_EQ(w->CurrentStep(), 2);
        ExpectNoSharedMnemonic(w, at + "2");
        CheckFieldDialog(w->fmUpdateField, std::string(kind.name) + ", field dialog");
        wiz.Prev();
        wiz.Prev();
        ASSERT_EQ(w->CurrentStep(), 0);
        wiz.ToRecords(w->fmMode->*kind.button);
        // The definition's row selected: Delete and Properties shown enabled.
        wiz.Prev();
        SelectTheOnlyRow(w->fmUpdateField);
        ExpectNoSharedMnemonic(w, at + "2 with a row");
        wiz.Next();
        ASSERT_EQ(w->CurrentStep(), 3);
        ExpectNoSharedMnemonic(w, at + "3");
        auto* list = static_cast<TRecordListPage*>(w->PageOfStep(3));
        QMenu* menu = list->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        ExpectNoSharedMnemonic(menu, at + "3, list menu");
        wiz.Next();
        ASSERT_EQ(w->CurrentStep(), 4);
        ExpectNoSharedMnemonic(w, at + "4");
        ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
        ExpectNoSharedMnemonic(w, at + "5");
    }
}

TEST(Mnemonics, NoDialogOrViewerGivesOneLetterToTwoControls)
{
    WizardEnv env;
    Recorder rec;
    Wizard wiz;
    CheckDialog<TfmDebug>(wiz.window, "debug options");
    CheckDialog<TfmDump>(wiz.window, "error dialog");
    CheckDialog<TfmAddrDetail>(wiz.window, "contact viewer");
    CheckDialog<TfmDateDetail>(wiz.window, "calendar viewer");
    CheckDialog<TfmTodoDetail>(wiz.window, "task viewer");
    CheckDialog<TfmNoteDetail>(wiz.window, "memo viewer");
    // A message as the program shows it.
    InstallQtMessageBoxHandler();
    bool shown = false;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        shown = true;
        ExpectNoSharedMnemonic(box, "message box");
        box->button(QMessageBox::Ok)->click();
    });
    MessageBoxA(nullptr, "Please add some field updating information.", "Error", MB_OK | MB_ICONERROR);
    EXPECT_TRUE(shown);
}

// With a row in the list, Alt+R opens the row's properties and Alt+P goes back a step. A
// button clicks a moment after its letter is pressed, hence the waits.
TEST(Mnemonics, PrevAndPropertiesEachActOnTheirOwnLetter)
{
    WizardEnv env(OptionsFor(Family::Ex));
    env.WriteStores(Family::Ex);
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    wiz.ToRecords(w->fmMode->rbtnAddr);
    wiz.Prev();
    ASSERT_EQ(w->CurrentStep(), 2);
    SelectTheOnlyRow(w->fmUpdateField);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 120000));

    bool opened = false;
    OnNextModal<TfmOneField>([&](TfmOneField* d) {
        opened = true;
        EXPECT_EQ(d->lblTitle->text().toStdString(), "View field updating definitions:");
        Click(d->btnCancel);
    });
    QTest::keyClick(w, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return opened; }));
    EXPECT_EQ(w->CurrentStep(), 2);
    // The test platform gives the window no focus back of its own once the dialog is gone.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 120000));

    QTest::keyClick(w, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return w->CurrentStep() == 1; }));
}
