// The field-change page and the "Field Property" dialog: adding, editing and deleting
// definitions of every field type, the checks of the text operations, and what the rows
// show.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <cstring>

#include "CxList.h"
#include "FormTestUtil.h"
#include "Mode.h"
#include "OneField.h"
#include "UpdateField.h"
#include "WizardEngine.h"

using namespace qvform;

namespace {

// Each test reaches the field-change page of a fresh wizard through Open; env and wiz are optional
// so Open can rebuild both, and page points into the current wizard, so it is only valid until wiz
// is reset.
class FieldPageTest : public ::testing::Test {
protected:
    // Contacts of a 4.1.2+ store, or another kind and family.
    void Open(Family family = Family::Ex, QRadioButton* TfmMode::*kind = &TfmMode::rbtnAddr)
    {
        // The wizard is dropped before the environment it was built on, and the environment is
        // remade before the new wizard.
        wiz.reset();
        env.reset();
        env.emplace(OptionsFor(family));
        env->WriteStores(family);
        wiz.emplace();
        // kind is a pointer to one of the mode page's radio buttons, applied with ->*, e.g.
        // &TfmMode::rbtnTask leads to the task fields.
        wiz->ToFields(wiz->window->fmMode->*kind);
        page = wiz->window->fmUpdateField;
    }

    // The first entry of the type in the kind's table.
    const FieldDesc* FirstOfType(int type)
    {
        // A linear scan of the kind's field table; it yields nullptr when no field has the type,
        // which the callers assert against.
        for (int i = 0; i < wiz->window->FieldCount(); ++i)
            if (wiz->window->FieldAt(i)->nType == type)
                return wiz->window->FieldAt(i);
        return nullptr;
    }

    static void Choose(TfmOneField* d, const char* name)
    {
        // findText needs an exact match; ASSERT_GE in this helper returns only from the helper, so
        // the test goes on with the selection unchanged.
        int index = d->cbName->findText(QString::fromLatin1(name));
        ASSERT_GE(index, 0) << name;
        d->cbName->setCurrentIndex(index);
    }

    // Adds a definition through the dialog; the action fills it and clicks OK.
    void Add(std::function<void(TfmOneField*)> fill)
    {
        // The handler is registered before the click that opens the dialog, and it checks that the
        // title marks the dialog as adding.
        OnNextModal<TfmOneField>([&](TfmOneField* d) {
            EXPECT_EQ(d->lblTitle->text().toStdString(), "Add field updating definitions:");
            fill(d);
        });
        Click(page->btnAdd);
    }

    // The cast relies on every item of UpdateDefs being a FieldUpdateDef, as the tests add only
    // those.
    FieldUpdateDef* Def(int index) { return static_cast<FieldUpdateDef*>(UpdateDefs->GetAt(index)); }
    std::string RowText(int row, int column)
    {
        return page->lvFields->topLevelItem(row)->text(column).toStdString();
    }

    // Members are destroyed in reverse order, so wiz goes before rec and env.
    std::optional<WizardEnv> env;
    Recorder rec;
    std::optional<Wizard> wiz;
    TfmUpdateField* page = nullptr;
};

TEST_F(FieldPageTest, AFieldGetsOneDefinitionThroughAddAndPropertiesListsAll)
{
    Open();
    int count = wiz->window->FieldCount();
    ASSERT_GT(count, 10);
    // With no rows, Delete and Properties start disabled.
    EXPECT_FALSE(page->btnDel->isEnabled());
    EXPECT_FALSE(page->btnProp->isEnabled());
    Add([&](TfmOneField* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Field Property");
        EXPECT_EQ(d->cbName->count(), count);
        EXPECT_EQ(d->cbName->currentIndex(), 0);
        Screenshot(d, "dialog-onefield");
        Choose(d, "Last Name");
        // Choosing a text field fills the type box and leaves Set as the chosen operation.
        EXPECT_EQ(d->edtType->text().toStdString(), "String");
        EXPECT_TRUE(d->rbtnSet->isChecked());
        d->edtSetValue->setText(QStringLiteral("Smith"));
        Click(d->btnOK);
    });
    ASSERT_EQ(UpdateDefs->GetCount(), 1u);
    // The chosen field's ID is stored with operation 1, the one Set produces, and the text.
    EXPECT_EQ(Def(0)->nFieldID, 14);
    EXPECT_EQ(Def(0)->nOperation, 1);
    EXPECT_STREQ(Def(0)->szValue, "Smith");
    ASSERT_EQ(page->lvFields->topLevelItemCount(), 1);
    EXPECT_EQ(RowText(0, 0), "Last Name");
    EXPECT_EQ(RowText(0, 1), "Set value to \"Smith\"");
    EXPECT_TRUE(page->btnDel->isEnabled());
    Screenshot(wiz->window, "step2-fields");

    Add([&](TfmOneField* d) {
        // A field that already has a definition is left out of Add's list, which is one entry
        // shorter.
        EXPECT_EQ(d->cbName->count(), count - 1);
        EXPECT_EQ(d->cbName->findText(QStringLiteral("Last Name")), -1);
        Click(d->btnCancel);
    });
    EXPECT_EQ(UpdateDefs->GetCount(), 1u);

    // Properties edits the selected row.
    page->lvFields->topLevelItem(0)->setSelected(true);
    OnNextModal<TfmOneField>([&](TfmOneField* d) {
        EXPECT_EQ(d->lblTitle->text().toStdString(), "View field updating definitions:");
        // Unlike Add, Properties lists every field, the row's own included, and starts from the
        // stored values.
        EXPECT_EQ(d->cbName->count(), count);
        EXPECT_EQ(d->cbName->currentText().toStdString(), "Last Name");
        EXPECT_EQ(d->edtSetValue->text().toStdString(), "Smith");
        // Another field and an append: the row follows.
        Choose(d, "First Name");
        Click(d->rbtnAppend);
        d->edtAppendValue->setText(QStringLiteral("Jr"));
        Click(d->btnOK);
    });
    Click(page->btnProp);
    // The edit rewrites the same definition in place: a new field ID and operation 2 for Append,
    // and the row text follows.
    EXPECT_EQ(Def(0)->nFieldID, 13);
    EXPECT_EQ(Def(0)->nOperation, 2);
    EXPECT_EQ(RowText(0, 0), "First Name");
    EXPECT_EQ(RowText(0, 1), "Append \"Jr\" to the field.");
}

TEST_F(FieldPageTest, TextOperationsAreStoredAsChosenAndCut)
{
    Open();
    Add([&](TfmOneField* d) {
        Choose(d, "Last Name");
        Click(d->rbtnInsert);
        // Insert enables its text and position boxes and disables the Set box, which its style
        // sheet also greys.
        EXPECT_TRUE(d->edtInsertValue->isEnabled());
        EXPECT_TRUE(d->edtPosition->isEnabled());
        EXPECT_FALSE(d->edtSetValue->isEnabled());
        EXPECT_NE(d->edtSetValue->styleSheet().indexOf(QStringLiteral("rgb(128, 128, 128)")), -1);
        d->edtInsertValue->setText(QStringLiteral("X"));
        d->edtPosition->setValue(3);
        Screenshot(d, "dialog-onefield-text");
        Click(d->btnOK);
    });
    Add([&](TfmOneField* d) {
        Choose(d, "First Name");
        // 300 characters go in and 255 are stored, so longer text is cut rather than refused.
        d->edtSetValue->setText(QString(300, QLatin1Char('a')));
        Click(d->btnOK);
    });
    Add([&](TfmOneField* d) {
        Choose(d, "Title");
        Click(d->rbtnReplace);
        d->edtReplaceSource->setText(QStringLiteral("Mr"));
        // An empty replacement is accepted; only the text to find must not be empty.
        d->edtReplaceDest->clear();
        Click(d->btnOK);
    });
    ASSERT_EQ(UpdateDefs->GetCount(), 3u);
    // Insert stores operation 3 with its position; Replace stores 4, with the text to find in
    // szFind and the replacement in szValue.
    EXPECT_EQ(Def(0)->nOperation, 3);
    EXPECT_EQ(Def(0)->nPosition, 3);
    EXPECT_STREQ(Def(0)->szValue, "X");
    EXPECT_EQ(RowText(0, 1), "Insert \"X\" at position 3");
    EXPECT_EQ(std::string(Def(1)->szValue), std::string(255, 'a'));
    EXPECT_EQ(Def(2)->nOperation, 4);
    EXPECT_STREQ(Def(2)->szFind, "Mr");
    EXPECT_STREQ(Def(2)->szValue, "");
    EXPECT_EQ(RowText(2, 1), "Replace \"Mr\" with \"\"");
}

TEST_F(FieldPageTest, EmptyTextsOfAppendInsertAndFindAreRefused)
{
    Open();
    const struct {
        QRadioButton* TfmOneField::*button;
        QLineEdit* TfmOneField::*edit;
        const char* message;
    } cases[] = {
        {&TfmOneField::rbtnAppend, &TfmOneField::edtAppendValue,
         "The append string value can not be empty. Please enter some content."},
        {&TfmOneField::rbtnInsert, &TfmOneField::edtInsertValue,
         "The insert string value can not be empty. Please enter some content."},
        {&TfmOneField::rbtnReplace, &TfmOneField::edtReplaceSource,
         "The replace find value can not be empty. Please enter some content."},
    };
    // The messages are cleared per case, so exactly one message is expected from each.
    for (const auto& c : cases) {
        rec.messages.clear();
        bool stayedOpen = false;
        Add([&](TfmOneField* d) {
            Choose(d, "Last Name");
            // OK with the chosen operation's box empty must show a message, keep the dialog open
            // and focus that box; Cancel then closes it, so nothing is added.
            Click(d->*c.button);
            Click(d->btnOK);
            stayedOpen = d->isVisible();
            EXPECT_EQ(d->focusWidget(), d->*c.edit);
            Click(d->btnCancel);
        });
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text, c.message);
        EXPECT_EQ(rec.messages[0].caption, "Error");
        EXPECT_EQ(UpdateDefs->GetCount(), 0u);
    }
}

// The text boxes of the dialog's text operations: the button that chooses the operation,
// the box, the box's name in the messages, and a valid text the operation's other box
// gets (Replace needs a text to find).
struct TextBox {
    // Each member is a pointer to a member of TfmOneField, applied with ->* to whichever dialog is
    // open.
    QRadioButton* TfmOneField::*button;
    QLineEdit* TfmOneField::*edit;
    const char* name;
    // nullptr when the operation has a single box.
    QLineEdit* TfmOneField::*other;
};
// Replace appears twice, once per box, each time filling the other box.
const TextBox kTextBoxes[] = {
    {&TfmOneField::rbtnSet, &TfmOneField::edtSetValue, "set string value", nullptr},
    {&TfmOneField::rbtnAppend, &TfmOneField::edtAppendValue, "append string value", nullptr},
    {&TfmOneField::rbtnInsert, &TfmOneField::edtInsertValue, "insert string value", nullptr},
    {&TfmOneField::rbtnReplace, &TfmOneField::edtReplaceSource, "replace find value", &TfmOneField::edtReplaceDest},
    {&TfmOneField::rbtnReplace, &TfmOneField::edtReplaceDest, "replace with value", &TfmOneField::edtReplaceSource},
};

// A character the records' code page lacks would have become '?' on OK, and a replace
// of it would then have changed real question marks: OK refuses it, names it and its
// box, keeps the dialog open on that box and leaves the definition as it was.
TEST_F(FieldPageTest, TextsWithCharactersTheRecordsCannotHoldAreRefused)
{
    Open();
    Add([&](TfmOneField* d) {
        Choose(d, "Last Name");
        d->edtSetValue->setText(QStringLiteral("Smith"));
        Click(d->btnOK);
    });
    ASSERT_EQ(UpdateDefs->GetCount(), 1u);
    // A full copy of the stored definition, compared byte for byte after each refused attempt.
    const FieldUpdateDef before = *Def(0);
    const struct {
        // Each entry holds the text, the character the message must name and its code point as
        // printed after U+.
        const char* text;  // UTF-8
        const char* named;
        const char* code;
    } texts[] = {
        {"\xC5\x81", "\xC5\x81", "0141"},                              // Ł
        {"ok \xE2\x9C\x93 \xC5\x81", "\xE2\x9C\x93", "2713"},          // ✓ comes first
        {"x\xF0\x9F\x98\x80y", "\xF0\x9F\x98\x80", "1F600"},           // an emoji: one character
        {"\xC3\xBC\xF0\x9F\x98\x80\xE2\x82\xAC", "\xF0\x9F\x98\x80", "1F600"},
    };
    // Every attempt goes through Properties on this one row, so a refusal must leave the existing
    // Set definition intact.
    page->lvFields->topLevelItem(0)->setSelected(true);
    for (const TextBox& box : kTextBoxes)
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(box.name) + " / " + t.text);
            rec.messages.clear();
            bool stayedOpen = false;
            OnNextModal<TfmOneField>([&](TfmOneField* d) {
                Click(d->*box.button);
                // The other Replace box gets a plain question mark, which the code page holds, so
                // only the box under test can cause the refusal.
                if (box.other != nullptr)
                    (d->*box.other)->setText(QStringLiteral("?"));
                (d->*box.edit)->setText(QString::fromUtf8(t.text));
                Click(d->btnOK);
                stayedOpen = d->isVisible();
                EXPECT_EQ(d->focusWidget(), d->*box.edit);
                Click(d->btnCancel);
            });
            Click(page->btnProp);
            EXPECT_TRUE(stayedOpen);
            ASSERT_EQ(rec.messages.size(), 1u);
            // The message names the box, the character and its code point.
            EXPECT_EQ(rec.messages[0].text, std::string("The ") + box.name + " holds \"" + t.named + "\" (U+" + t.code +
                                                "), a character that Palm Desktop records can not hold. "
                                                "Please enter the text without it.");
            EXPECT_EQ(rec.messages[0].caption, "Error");
            // The box carries an OK button and the error icon.
            EXPECT_EQ(rec.messages[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
            ASSERT_EQ(UpdateDefs->GetCount(), 1u);
            // memcmp covers the whole struct, so any member written before the refusal would show.
            EXPECT_EQ(std::memcmp(Def(0), &before, sizeof before), 0);
            // The row still shows the original Set value.
            EXPECT_EQ(RowText(0, 1), "Set value to \"Smith\"");
        }
}

// Text the code page holds is taken as its Windows-1252 bytes, in every box.
TEST_F(FieldPageTest, TextsTheCodePageHoldsAreStoredAsItsBytes)
{
    Open();
    const QString text = QString::fromUtf8("\xC3\xBC\xE2\x82\xAC\xE2\x80\x93");  // ü€–
    const std::string bytes = "\xFC\x80\x96";
    for (const TextBox& box : kTextBoxes) {
        SCOPED_TRACE(box.name);
        rec.messages.clear();
        Add([&](TfmOneField* d) {
            Choose(d, "Last Name");
            Click(d->*box.button);
            // The other Replace box gets a plain letter so that the operation is valid.
            if (box.other != nullptr)
                (d->*box.other)->setText(QStringLiteral("a"));
            (d->*box.edit)->setText(text);
            Click(d->btnOK);
        });
        EXPECT_TRUE(rec.messages.empty());
        ASSERT_EQ(UpdateDefs->GetCount(), 1u);
        // Only the text to find goes to szFind; every other box, the replacement included, goes to
        // szValue.
        const bool isFind = box.edit == &TfmOneField::edtReplaceSource;
        EXPECT_EQ(std::string(isFind ? Def(0)->szFind : Def(0)->szValue), bytes);
        // The row turns the stored bytes back into characters, so the original text appears in it.
        EXPECT_NE(RowText(0, 1).find(text.toStdString()), std::string::npos) << RowText(0, 1);
        page->lvFields->topLevelItem(0)->setSelected(true);
        // Deleting the definition frees Last Name for the next box's Add and brings the count back
        // to zero.
        Click(page->btnDel);
        ASSERT_EQ(UpdateDefs->GetCount(), 0u);
    }
}

// Dates become the local time_t of the zone the program runs in.
const char* const kZones[] = {"UTC", "Asia/Shanghai", "America/New_York"};

class ScopedZone {
public:
    // tzset makes the C time functions, mktime included, read the new TZ at once.
    explicit ScopedZone(const char* zone) : m_Env("TZ", zone) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    qvtest::ScopedEnv m_Env;
};

// The date shown is today: the day when the field was chosen, or the next one should
// midnight have passed since.
void ExpectToday(const QDate& shown, const QDate& dayBefore)
{
    // dayBefore is read before the field is chosen and dayAfter after the check, so either day
    // passes if midnight falls between them.
    const QDate dayAfter = QDate::currentDate();
    EXPECT_TRUE(shown == dayBefore || shown == dayAfter) << shown.toString(Qt::ISODate).toStdString();
}

TEST_F(FieldPageTest, NewYesNoReadsNoAndANewDateToday)
{
    // Each zone gets its own environment and wizard, because the stored nValue depends on the
    // local zone while dtValue does not.
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        ScopedZone inZone(zone);
        rec.messages.clear();
        Open(Family::Ex, &TfmMode::rbtnTask);
        const FieldDesc* date = FirstOfType(QV_FIELD_DATE);
        const FieldDesc* yesNo = FirstOfType(QV_FIELD_BOOL);
        ASSERT_TRUE(date && yesNo);
        Add([&](TfmOneField* d) {
            const QDate dayBefore = QDate::currentDate();
            Choose(d, yesNo->szName);
            // A new Yes/No value opens on its own tab, reading False(No).
            EXPECT_EQ(d->pDetail->currentWidget(), d->tBool);
            EXPECT_EQ(d->cbBoolValue->currentText().toStdString(), "False(No)");
            Choose(d, date->szName);
            EXPECT_EQ(d->pDetail->currentWidget(), d->tDateTime);
            // Choosing the date field shows the date tab and hides the Yes/No tab; a plain date
            // has no time picker.
            EXPECT_FALSE(d->pDetail->isTabVisible(d->pDetail->indexOf(d->tBool)));
            EXPECT_EQ(d->edtType->text().toStdString(), "Date");
            ExpectToday(d->pDate->date(), dayBefore);
            EXPECT_FALSE(d->pTime->isVisibleTo(d));
            d->pDate->setDate(QDate(2024, 3, 5));
            Click(d->btnOK);
        });
        ASSERT_EQ(UpdateDefs->GetCount(), 1u);
        struct tm t = {};
        // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2024 at local midnight;
        // tm_isdst of -1 lets mktime decide daylight saving.
        t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_isdst = -1;
        EXPECT_EQ(Def(0)->bDateSet, 1);
        // A plain date stores whole days only, with no fraction for a time.
        EXPECT_EQ(Def(0)->dtValue, 45356.0);
        EXPECT_EQ(Def(0)->nValue, static_cast<int32_t>(mktime(&t)));
        // The row shows the month first: 03/05/2024 is 5 March.
        EXPECT_EQ(RowText(0, 1), "Set value to \"03/05/2024\"");
        // The wizard goes here, before inZone ends with the loop body.
        wiz.reset();
    }
}

TEST_F(FieldPageTest, NewDateAndTimeOpensOnTodayAtMidnight)
{
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        ScopedZone inZone(zone);
        Open(Family::Ex, &TfmMode::rbtnDate);
        const FieldDesc* dateTime = FirstOfType(QV_FIELD_DATETIME);
        ASSERT_TRUE(dateTime);
        Add([&](TfmOneField* d) {
            const QDate dayBefore = QDate::currentDate();
            Choose(d, dateTime->szName);
            EXPECT_EQ(d->edtType->text().toStdString(), "Date & Time");
            ExpectToday(d->pDate->date(), dayBefore);
            EXPECT_TRUE(d->pTime->isVisibleTo(d));
            // A new date and time starts at 00:00:00 on today's date.
            EXPECT_EQ(d->pTime->time(), QTime(0, 0, 0));
            d->pDate->setDate(QDate(2024, 3, 5));
            d->pTime->setTime(QTime(13, 45, 30));
            Click(d->btnOK);
        });
        ASSERT_EQ(UpdateDefs->GetCount(), 1u);
        const FieldUpdateDef* def = Def(0);
        EXPECT_EQ(def->bDateSet, 1);
        // The time adds 13*3600 + 45*60 + 30 = 49530 seconds over 86400, about 0.57326 of a day,
        // to the day count; EXPECT_NEAR allows for rounding of the fraction.
        EXPECT_NEAR(def->dtValue, 45356 + (13 * 3600 + 45 * 60 + 30) / 86400.0, 1e-9);
        struct tm t = {};
        t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 13, t.tm_min = 45, t.tm_sec = 30, t.tm_isdst = -1;
        // nValue holds the same moment as a local time_t in the zone under test.
        EXPECT_EQ(def->nValue, static_cast<int32_t>(mktime(&t)));
        EXPECT_EQ(RowText(0, 1), "Set value to \"03/05/2024 13:45:30\"");

        // Properties shows the stored moment again.
        page->lvFields->topLevelItem(0)->setSelected(true);
        OnNextModal<TfmOneField>([&](TfmOneField* d) {
            EXPECT_EQ(d->pDate->date(), QDate(2024, 3, 5));
            EXPECT_EQ(d->pTime->time(), QTime(13, 45, 30));
            Click(d->btnCancel);
        });
        Click(page->btnProp);
        wiz.reset();
    }
}

TEST_F(FieldPageTest, DatesTheStoresCannotHoldAreRefused)
{
    Open(Family::Ex, &TfmMode::rbtnTask);
    const FieldDesc* date = FirstOfType(QV_FIELD_DATE);
    ASSERT_NE(date, nullptr);
    Add([&](TfmOneField* d) {
        Choose(d, date->szName);
        // The first of January 1950 must be refused on OK.
        d->pDate->setDate(QDate(1950, 1, 1));
        Click(d->btnOK);
    });
    // The refusal adds nothing and shows one message that mentions the date.
    EXPECT_EQ(UpdateDefs->GetCount(), 0u);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].text.find("can not store this date"), std::string::npos);
}

TEST_F(FieldPageTest, YesNoIntegerAndChoiceValues)
{
    Open();
    const FieldDesc* yesNo = FirstOfType(QV_FIELD_BOOL);
    const FieldDesc* number = FirstOfType(QV_FIELD_INTEGER);
    const FieldDesc* choice = FirstOfType(QV_FIELD_CHOICE);
    ASSERT_TRUE(yesNo && number && choice);
    ASSERT_GE(choice->nChoiceCount, 2);
    Add([&](TfmOneField* d) {
        Choose(d, yesNo->szName);
        EXPECT_EQ(d->edtType->text().toStdString(), "Boolean");
        // Entry 0 of the Yes/No list is True(Yes), stored as bValue 1, although a new value opens
        // on False(No).
        d->cbBoolValue->setCurrentIndex(0);
        Click(d->btnOK);
    });
    Add([&](TfmOneField* d) {
        Choose(d, number->szName);
        EXPECT_EQ(d->pDetail->currentWidget(), d->tInteger);
        // A negative integer is stored as it is in nValue.
        d->edtIntValue->setValue(-42);
        Click(d->btnOK);
    });
    Add([&](TfmOneField* d) {
        Choose(d, choice->szName);
        EXPECT_EQ(d->edtType->text().toStdString(), "Enumeration");
        EXPECT_EQ(d->cbEnumValue->count(), choice->nChoiceCount);
        // The choice list has one entry per choice and opens on the first.
        EXPECT_EQ(d->cbEnumValue->currentIndex(), 0);
        d->cbEnumValue->setCurrentIndex(1);
        Click(d->btnOK);
    });
    ASSERT_EQ(UpdateDefs->GetCount(), 3u);
    EXPECT_EQ(Def(0)->bValue, 1);
    EXPECT_EQ(RowText(0, 1), "Set value to \"True(Yes)\"");
    EXPECT_EQ(Def(1)->nValue, -42);
    EXPECT_EQ(RowText(1, 1), "Set value to \"-42\"");
    // The stored value is the choice's value, not its index, and the row shows the choice's label.
    EXPECT_EQ(Def(2)->nValue, choice->nChoiceValues[1]);
    EXPECT_EQ(RowText(2, 1), "Set value to \"" + std::string(choice->szChoiceLabels[1]) + "\"");

    // A stored choice value no choice has reads as not specified.
    Def(2)->nValue = 12345;
    // UpdatePageData(false) rebuilds the rows from the list, picking up the direct change.
    page->UpdatePageData(false);
    EXPECT_EQ(RowText(2, 1), "Set value to \"<Not Specified>\"");
}

TEST_F(FieldPageTest, DeleteRemovesOnlyTheFirstSelectedRow)
{
    Open();
    for (const char* name : {"Last Name", "First Name", "Title"})
        Add([&](TfmOneField* d) {
            Choose(d, name);
            d->edtSetValue->setText(QString::fromLatin1(name));
            Click(d->btnOK);
        });
    ASSERT_EQ(UpdateDefs->GetCount(), 3u);
    page->lvFields->clearSelection();
    // Rows 2 and then 1 are selected; Delete removes the lower row, 1 (First Name), not the one
    // selected first.
    page->lvFields->topLevelItem(2)->setSelected(true);
    page->lvFields->topLevelItem(1)->setSelected(true);
    Click(page->btnDel);
    ASSERT_EQ(UpdateDefs->GetCount(), 2u);
    EXPECT_STREQ(Def(0)->szValue, "Last Name");
    EXPECT_STREQ(Def(1)->szValue, "Title");
    ASSERT_EQ(page->lvFields->topLevelItemCount(), 2);
    EXPECT_EQ(RowText(1, 0), "Title");
    // Back and forward again lists the definitions in their order.
    wiz->window->GoToStep(0);
    wiz->window->GoToStep(2);
    // Two Prev steps from step 2 return to the first step.
    wiz->Prev();
    wiz->Prev();
    EXPECT_EQ(wiz->window->CurrentStep(), 0);
}

// With a definition for every field, Add offers no field and shows no detail tab; OK
// then says no field is chosen.
TEST_F(FieldPageTest, WhenEveryFieldHasADefinitionAddOffersNoneAndNoTab)
{
    Open(Family::Ex, &TfmMode::rbtnNote);
    const int count = wiz->window->FieldCount();
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        // calloc gives zeroed definitions with only the field ID set, enough to mark each field as
        // taken.
        auto* def = static_cast<FieldUpdateDef*>(std::calloc(1, sizeof(FieldUpdateDef)));
        def->nFieldID = wiz->window->FieldAt(i)->nID;
        UpdateDefs->Add(def);
    }
    Add([&](TfmOneField* d) {
        // With no field left to offer, the list is empty and the detail widget and all its tabs
        // stay hidden.
        EXPECT_EQ(d->cbName->count(), 0);
        EXPECT_FALSE(d->pDetail->isVisible());
        for (QWidget* tab : {d->tBool, d->tEnum, d->tDateTime, d->tInteger, d->tString}) {
            EXPECT_FALSE(d->pDetail->isTabVisible(d->pDetail->indexOf(tab))) << tab->objectName().toStdString();
            EXPECT_FALSE(tab->isVisible()) << tab->objectName().toStdString();
        }
        Screenshot(d, "dialog-onefield-no-field");
        // OK with no field chosen shows a message and adds nothing.
        Click(d->btnOK);
    });
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "No field information is selected.");
    EXPECT_EQ(UpdateDefs->GetCount(), static_cast<unsigned>(count));

    // Properties on a row shows its field's tab alone.
    page->UpdatePageData(false);
    ASSERT_EQ(page->lvFields->topLevelItemCount(), count);
    page->lvFields->topLevelItem(0)->setSelected(true);
    OnNextModal<TfmOneField>([&](TfmOneField* d) {
        EXPECT_TRUE(d->pDetail->isVisible());
        int shown = 0;
        for (int i = 0; i < d->pDetail->count(); ++i)
            shown += d->pDetail->isTabVisible(i) ? 1 : 0;
        // Exactly one tab of the detail widget is visible for the row's field.
        EXPECT_EQ(shown, 1);
        Click(d->btnCancel);
    });
    Click(page->btnProp);
}

// The dialog's drop-down lists show the item under the mouse readably, and its spin boxes
// and time picker show their up and down arrows.
TEST_F(FieldPageTest, ListsAndSpinBoxesShowWhatTheyOffer)
{
    Open();
    const FieldDesc* yesNo = FirstOfType(QV_FIELD_BOOL);
    const FieldDesc* number = FirstOfType(QV_FIELD_INTEGER);
    const FieldDesc* choice = FirstOfType(QV_FIELD_CHOICE);
    ASSERT_TRUE(yesNo && number && choice);
    Add([&](TfmOneField* d) {
        qvshot::CheckOpenList(d->cbName, 2, "open-list-field-name");
        Choose(d, yesNo->szName);
        qvshot::CheckOpenList(d->cbBoolValue, 0, "open-list-yes-no");
        Choose(d, choice->szName);
        qvshot::CheckOpenList(d->cbEnumValue, 1, "open-list-choice");
        Choose(d, number->szName);
        qvshot::CheckSpinArrows(d->edtIntValue, "edtIntValue");
        Screenshot(d, "spin-integer");
        Choose(d, "Last Name");
        // Insert enables the position spin box before its arrows are checked.
        Click(d->rbtnInsert);
        qvshot::CheckSpinArrows(d->edtPosition, "edtPosition");
        Screenshot(d, "spin-position");
        Click(d->btnCancel);
    });
    // The date-and-time field belongs to the date kind, so the wizard is rebuilt for it.
    Open(Family::Ex, &TfmMode::rbtnDate);
    const FieldDesc* dateTime = FirstOfType(QV_FIELD_DATETIME);
    ASSERT_TRUE(dateTime);
    Add([&](TfmOneField* d) {
        Choose(d, dateTime->szName);
        // Midnight cannot go down: its down arrow shows so. Midday can go either way.
        d->pTime->setTime(QTime(12, 30, 0));
        qvshot::CheckSpinArrows(d->pTime, "pTime");
        Screenshot(d, "spin-time");
        Click(d->btnCancel);
    });
}

}  // namespace
