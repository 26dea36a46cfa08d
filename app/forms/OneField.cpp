/*
 * A dialog that edits one field-update definition: the user picks a field from the chosen kind's
 * field table, and a single tab, matched to that field's type, holds the value editors.
 * UpdateDialogData(false) fills the field list and loads the tab from the definition that m_pDef
 * points to. OK runs UpdateDialogData(true): m_Def is cleared, the field ID and
 * UpdateDetails(true) fill it, and only when every check passes is it copied over *m_pDef. A
 * definition whose nFieldID is -1 is being added, so fields that UpdateDefs already defines are
 * left out of the list. Also converts between QDate/QTime and OLE date numbers.
 */
#include "OneField.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include "AnsiText.h"
#include "Apputil.h"
#include "CxDateTime.h"
#include "CxList.h"
#include "Main.h"
#include "Windows.h"

namespace {

// Day zero of OLE date numbers, so 1900-01-01 is day 2.
const QDate kOleEpoch(1899, 12, 30);

// Values of FieldDesc::nType that choose the detail tab. A type outside these shows no tab and
// saves only the field ID.
enum FieldType { kText = 1, kDate = 2, kDateTime = 3, kYesNo = 4, kInteger = 5, kChoice = 6 };

// At most size - 1 bytes of the text in the code page of the records, terminated.
void CopyEditText(char* dst, size_t size, const QLineEdit* edit)
{
    // The whole buffer is zeroed first, so the copy is always terminated. With size 8, a 10-byte
    // text keeps its first 7 bytes.
    std::string text = QStringToAnsi(edit->text());
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size - 1));
}

QSpinBox* NewSpinEdit(QWidget* parent, const char* name)
{
    auto* spin = Named(new QSpinBox(parent), name);
    // A spin edit with minimum and maximum both 0 has no bounds.
    spin->setRange(INT_MIN, INT_MAX);
    spin->setSingleStep(1);
    return spin;
}

}  // namespace

// Whole days from the epoch plus the time as a fraction of the day, and an invalid time adds
// nothing. For 1900-01-01 at 12:00 the result is 2 + 43200000/86400000 = 2.5.
double OleDateOf(const QDate& date, const QTime& time)
{
    double days = static_cast<double>(kOleEpoch.daysTo(date));
    return days + (time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

// Uses floor, so 2.5 gives day 2 (1900-01-01) and -0.5 gives day -1 (1899-12-29).
QDate DateOfOle(double oleDate)
{
    return kOleEpoch.addDays(static_cast<qint64>(std::floor(oleDate)));
}

QTime TimeOfOle(double oleDate)
{
    double fraction = oleDate - std::floor(oleDate);
    // The fraction is rounded to whole seconds. The modulo turns a fraction that rounds up to a
    // full day into midnight: 0.999999 × 86400 rounds to 86400, which becomes 0, or 00:00:00.
    int seconds = static_cast<int>(std::lround(fraction * 86400.0)) % 86400;
    return QTime::fromMSecsSinceStartOfDay(seconds * 1000);
}

// Fixed geometry in a 560 × 452 dialog. All five tabs carry the same title, and ShowDetailTab
// keeps at most one of them visible.
TfmOneField::TfmOneField(QWidget* owner)
    : TQvDialog(owner, QStringLiteral("Field Property"), 560, 452, 0)
{
    setObjectName(QStringLiteral("fmOneField"));
    pTop->hide();
    QWidget* body = Body();
    Label1 = Named(new QLabel(QStringLiteral("Field Name:"), body), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Field Type:"), body), "Label2");
    Label10 = Named(new QLabel(QStringLiteral("Description:"), body), "Label10");
    lblDesc = Named(new QLabel(QStringLiteral("<Empty>"), body), "lblDesc");
    Panel1 = Named(new QFrame(body), "Panel1");
    lblTitle = Named(new QLabel(QStringLiteral("Please specify the details of the field to be updating."), Panel1), "lblTitle");
    cbName = Named(new QComboBox(body), "cbName");
    cbName->setEditable(false);
    edtType = Named(new QLineEdit(body), "edtType");
    edtType->setReadOnly(true);
    pDetail = Named(new QTabWidget(body), "pDetail");

    Panel1->setGeometry(0, 0, 560, 56);
    lblTitle->setGeometry(20, 8, 520, 40);
    lblTitle->setStyleSheet(QStringLiteral("font-weight: bold; color: #0b3d7a;"));
    Label1->setGeometry(20, 72, 90, 22);
    cbName->setGeometry(116, 68, 300, 28);
    Label2->setGeometry(20, 108, 90, 22);
    edtType->setGeometry(116, 104, 200, 26);
    Label10->setGeometry(20, 142, 90, 22);
    lblDesc->setGeometry(116, 142, 420, 22);
    pDetail->setGeometry(14, 176, 532, 186);

    auto newTab = [&](const char* name) {
        QWidget* tab = Named(new QWidget, name);
        pDetail->addTab(tab, QStringLiteral("Updating Details"));
        return tab;
    };
    auto valueLabel = [](QWidget* tab, const char* name) {
        QLabel* label = Named(new QLabel(QStringLiteral("Set the value of this field as:"), tab), name);
        label->setGeometry(20, 24, 300, 22);
        return label;
    };

    tBool = newTab("tBool");
    Label7 = valueLabel(tBool, "Label7");
    cbBoolValue = Named(new QComboBox(tBool), "cbBoolValue");
    cbBoolValue->setGeometry(20, 54, 240, 28);

    tEnum = newTab("tEnum");
    Label8 = valueLabel(tEnum, "Label8");
    cbEnumValue = Named(new QComboBox(tEnum), "cbEnumValue");
    cbEnumValue->setGeometry(20, 54, 240, 28);

    tDateTime = newTab("tDateTime");
    Label9 = valueLabel(tDateTime, "Label9");
    pDate = Named(new QDateEdit(tDateTime), "pDate");
    pDate->setCalendarPopup(true);
    pDate->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    pDate->setGeometry(20, 54, 160, 28);
    pTime = Named(new QTimeEdit(tDateTime), "pTime");
    pTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    pTime->setGeometry(196, 54, 120, 28);

    tInteger = newTab("tInteger");
    Label6 = valueLabel(tInteger, "Label6");
    edtIntValue = NewSpinEdit(tInteger, "edtIntValue");
    edtIntValue->setGeometry(20, 54, 160, 28);

    tString = newTab("tString");
    Label3 = Named(new QLabel(QStringLiteral("to the end of the field."), tString), "Label3");
    Label4 = Named(new QLabel(QStringLiteral("at field position"), tString), "Label4");
    Label5 = Named(new QLabel(QStringLiteral("with"), tString), "Label5");
    rbtnSet = Named(new QRadioButton(QStringLiteral("Set the value of this field as:"), tString), "rbtnSet");
    edtSetValue = Named(new QLineEdit(tString), "edtSetValue");
    rbtnAppend = Named(new QRadioButton(QStringLiteral("Append "), tString), "rbtnAppend");
    edtAppendValue = Named(new QLineEdit(tString), "edtAppendValue");
    rbtnInsert = Named(new QRadioButton(QStringLiteral("Insert"), tString), "rbtnInsert");
    edtInsertValue = Named(new QLineEdit(tString), "edtInsertValue");
    edtPosition = NewSpinEdit(tString, "edtPosition");
    rbtnReplace = Named(new QRadioButton(QStringLiteral("Replace"), tString), "rbtnReplace");
    edtReplaceSource = Named(new QLineEdit(tString), "edtReplaceSource");
    edtReplaceDest = Named(new QLineEdit(tString), "edtReplaceDest");
    rbtnSet->setGeometry(12, 12, 220, 24);
    edtSetValue->setGeometry(236, 12, 280, 24);
    rbtnAppend->setGeometry(12, 48, 90, 24);
    edtAppendValue->setGeometry(104, 48, 250, 24);
    Label3->setGeometry(362, 50, 160, 20);
    rbtnInsert->setGeometry(12, 84, 90, 24);
    edtInsertValue->setGeometry(104, 84, 250, 24);
    Label4->setGeometry(362, 86, 100, 20);
    edtPosition->setGeometry(462, 84, 64, 24);
    rbtnReplace->setGeometry(12, 120, 90, 24);
    edtReplaceSource->setGeometry(104, 120, 180, 24);
    Label5->setGeometry(292, 122, 40, 20);
    edtReplaceDest->setGeometry(336, 120, 180, 24);

    btnOK = Named(new QPushButton(QStringLiteral("&OK"), body), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), body), "btnCancel");
    btnOK->setGeometry(354, 378, 90, 30);
    btnCancel->setGeometry(456, 378, 90, 30);
    btnOK->setDefault(true);

    ShowDetailTab(nullptr);  // until a field is chosen

    // Picking another field reloads the details. Cancel rejects without touching *m_pDef.
    connect(cbName, &QComboBox::currentIndexChanged, this, [this] { cbNameChange(); });
    connect(btnOK, &QPushButton::clicked, this, &TfmOneField::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each click on an operation enables only that operation's editors and greys the others.
    for (QRadioButton* button : {rbtnSet, rbtnAppend, rbtnInsert, rbtnReplace})
        connect(button, &QRadioButton::clicked, this, [this, button] {
            button->setChecked(true);
            UpdateStringEditors();
        });
}

void TfmOneField::SetTitle(const char* title)
{
    // The title's bytes are read as Latin-1.
    lblTitle->setText(QString::fromLatin1(title));
}

const FieldDesc* TfmOneField::SelectedField() const
{
    int index = cbName->currentIndex();
    if (index < 0)
        return nullptr;
    // The item data holds the FieldDesc address that FillFieldList stored as an integer.
    return reinterpret_cast<const FieldDesc*>(cbName->itemData(index).value<quintptr>());
}

FieldUpdateDef* TfmOneField::FindDefinition(int id)
{
    if (UpdateDefs == nullptr)
        return nullptr;
    // Returns the first definition in UpdateDefs with that field ID, or null when there is no list
    // or no match.
    for (void* p = UpdateDefs->GetFirst(); p != nullptr; p = UpdateDefs->GetNext())
        if (static_cast<FieldUpdateDef*>(p)->nFieldID == id)
            return static_cast<FieldUpdateDef*>(p);
    return nullptr;
}

void TfmOneField::FillFieldList()
{
    // Without the blocker, clearing and refilling would call cbNameChange at each step.
    // UpdateDialogData calls it once after the fill.
    const QSignalBlocker blocker(cbName);
    cbName->clear();
    int count = fmMain->FieldCount();
    int remembered = -1;
    bool isNew = m_pDef != nullptr && m_pDef->nFieldID == -1;
    for (int i = 0; i < count; ++i) {
        const FieldDesc* field = fmMain->FieldAt(i);
        if (field == nullptr)
            continue;
        // Add gives a field at most one definition.
        if (isNew && FindDefinition(field->nID) != nullptr)
            continue;
        cbName->addItem(AnsiToQString(field->szName), QVariant::fromValue(reinterpret_cast<quintptr>(field)));
        if (m_pDef != nullptr && field->nID == m_pDef->nFieldID)
            remembered = cbName->count() - 1;
    }
    // A new definition starts on the first field offered. An existing definition whose field is
    // not in the table leaves no selection, and so no tab.
    if (remembered < 0 && isNew && cbName->count() > 0)
        remembered = 0;
    cbName->setCurrentIndex(remembered);
}

bool TfmOneField::UpdateDialogData(bool bSave)
{
    // Without a definition there is nothing to load into or save to.
    if (m_pDef == nullptr)
        return false;
    if (!bSave) {
        FillFieldList();
        cbNameChange();
        return true;
    }
    // No selection happens when the table is empty, or when every field already has a definition
    // and one is being added.
    if (cbName->currentIndex() < 0) {
        MessageBoxA(nullptr, "No field information is selected.", "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    const FieldDesc* field = SelectedField();
    // m_Def is cleared on every save so that values from another type or operation do not carry
    // over, because each type fills only its own members.
    std::memset(static_cast<void*>(&m_Def), 0, sizeof m_Def);
    if (field == nullptr)
        return false;
    m_Def.nFieldID = field->nID;
    if (!UpdateDetails(true))
        return false;
    // The copy is made only after every check has passed, so a refused OK leaves the caller's
    // definition as it was.
    std::memcpy(static_cast<void*>(m_pDef), &m_Def, sizeof m_Def);
    return true;
}

void TfmOneField::ShowDetailTab(QWidget* shown)
{
    QWidget* tabs[] = {tBool, tEnum, tDateTime, tInteger, tString};
    for (QWidget* tab : tabs)
        pDetail->setTabVisible(pDetail->indexOf(tab), tab == shown);
    if (shown != nullptr)
        pDetail->setCurrentWidget(shown);
    // Details of no field: no tab, not even an empty one.
    pDetail->setVisible(shown != nullptr);
}

void TfmOneField::cbNameChange()
{
    const FieldDesc* field = SelectedField();
    // With no field selected, the tab goes away, but the description and type labels keep their
    // last text.
    if (field == nullptr) {
        ShowDetailTab(nullptr);
        return;
    }
    lblDesc->setText(AnsiToQString(field->szDesc));
    edtType->setText(QString::fromLatin1(GetFieldTypeName(field->nType)));
    UpdateDetails(false);
}

bool TfmOneField::Refuse(const char* message, QWidget* focus)
{
    MessageBoxA(nullptr, message, "Error", MB_OK | MB_ICONERROR);
    focus->setFocus();
    return false;
}

bool TfmOneField::HoldsOnlyAnsi(QLineEdit* edit, const char* name)
{
    // An empty result means every character converts. Otherwise it holds the first character that
    // does not, as one or two UTF-16 units.
    const QString bad = FirstNonAnsiChar(edit->text());
    if (bad.isEmpty())
        return true;
    // Converted, the character would become '?': a replace would then find real question
    // marks. The message goes out in the local encoding, which the message box reads.
    const char32_t code = bad.size() == 2 ? QChar::surrogateToUcs4(bad[0], bad[1]) : bad[0].unicode();
    const QString message = QStringLiteral("The %1 holds \"%2\" (U+%3), a character that Palm Desktop records "
                                           "can not hold. Please enter the text without it.")
                                .arg(QString::fromLatin1(name), bad,
                                     QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, u'0'));
    return Refuse(message.toLocal8Bit().constData(), edit);
}

bool TfmOneField::UpdateDetails(bool bSave)
{
    const FieldDesc* field = SelectedField();
    if (field == nullptr || m_pDef == nullptr)
        return false;
    if (!bSave) {
        // The editors are loaded from the caller's stored definition, not from m_Def.
        const FieldUpdateDef& def = *m_pDef;
        // All tabs are hidden first, so switching to a field of another type leaves none of the
        // previous type's tab showing.
        ShowDetailTab(nullptr);
        auto show = [this](QWidget* tab) { ShowDetailTab(tab); };
        switch (field->nType) {
        case kText:
            show(tString);
            // 2 is append, 3 is insert and 4 is replace, and any other value is shown as Set.
            switch (def.nOperation) {
            case 2:
                rbtnAppend->setChecked(true);
                edtAppendValue->setText(AnsiToQString(def.szValue));
                break;
            case 3:
                rbtnInsert->setChecked(true);
                edtInsertValue->setText(AnsiToQString(def.szValue));
                edtPosition->setValue(def.nPosition);
                break;
            case 4:
                rbtnReplace->setChecked(true);
                edtReplaceSource->setText(AnsiToQString(def.szFind));
                edtReplaceDest->setText(AnsiToQString(def.szValue));
                break;
            default:
                rbtnSet->setChecked(true);
                edtSetValue->setText(AnsiToQString(def.szValue));
                break;
            }
            UpdateStringEditors();
            break;
        case kInteger:
            show(tInteger);
            edtIntValue->setValue(def.nValue);
            break;
        case kYesNo:
            show(tBool);
            cbBoolValue->clear();
            cbBoolValue->addItems({QStringLiteral("True(Yes)"), QStringLiteral("False(No)")});
            // A nonzero bValue selects index 0, "True(Yes)".
            cbBoolValue->setCurrentIndex(def.bValue != 0 ? 0 : 1);
            break;
        case kDate:
        case kDateTime:
            show(tDateTime);
            // A dtValue below 0.001 counts as unset, so the editors show today at midnight. Day
            // zero at midnight therefore counts as unset too.
            pDate->setDate(def.dtValue >= 0.001 ? DateOfOle(def.dtValue) : QDate::currentDate());
            // The time editor is shown only for date-time fields, and a date field saves midnight.
            pTime->setVisible(field->nType == kDateTime);
            pTime->setTime(def.dtValue >= 0.001 ? TimeOfOle(def.dtValue) : QTime(0, 0, 0));
            break;
        case kChoice: {
            show(tEnum);
            cbEnumValue->clear();
            // At most 10 choices are listed, and a negative count lists none. The first choice is
            // preselected and then replaced by the choice whose value equals nValue; if none
            // matches, the first stays selected.
            int count = std::clamp(field->nChoiceCount, 0, 10);
            for (int i = 0; i < count; ++i)
                cbEnumValue->addItem(AnsiToQString(field->szChoiceLabels[i]));
            if (count > 0)
                cbEnumValue->setCurrentIndex(0);
            for (int i = 0; i < count; ++i)
                if (field->nChoiceValues[i] == def.nValue) {
                    cbEnumValue->setCurrentIndex(i);
                    break;
                }
            break;
        }
        default:
            break;
        }
        return true;
    }

    switch (field->nType) {
    case kText: {
        // Defaults to the Set editor. The branch of the checked operation replaces the editor and
        // its name. With no button checked, nOperation stays 0 from the clear, and the Set text is
        // saved.
        QLineEdit* value = edtSetValue;
        const char* valueName = "set string value";
        if (rbtnSet->isChecked()) {
            m_Def.nOperation = 1;
        } else if (rbtnAppend->isChecked()) {
            m_Def.nOperation = 2;
            // Only the append text, the insert text and the replace find text must be non-empty. A
            // Set or replace-with text may be empty.
            if (edtAppendValue->text().isEmpty())
                return Refuse("The append string value can not be empty. Please enter some content.", edtAppendValue);
            value = edtAppendValue;
            valueName = "append string value";
        } else if (rbtnInsert->isChecked()) {
            m_Def.nOperation = 3;
            if (edtInsertValue->text().isEmpty())
                return Refuse("The insert string value can not be empty. Please enter some content.", edtInsertValue);
            value = edtInsertValue;
            valueName = "insert string value";
            m_Def.nPosition = edtPosition->value();
        } else if (rbtnReplace->isChecked()) {
            m_Def.nOperation = 4;
            if (edtReplaceSource->text().isEmpty())
                return Refuse("The replace find value can not be empty. Please enter some content.", edtReplaceSource);
            if (!HoldsOnlyAnsi(edtReplaceSource, "replace find value"))
                return false;
            // The find text is checked and copied before the replacement text is checked.
            CopyEditText(m_Def.szFind, sizeof m_Def.szFind, edtReplaceSource);
            value = edtReplaceDest;
            valueName = "replace with value";
        }
        if (!HoldsOnlyAnsi(value, valueName))
            return false;
        CopyEditText(m_Def.szValue, sizeof m_Def.szValue, value);
        break;
    }
    case kInteger:
        m_Def.nValue = edtIntValue->value();
        break;
    case kYesNo:
        // Index 0 saves 1. Index 1, or no selection (-1), saves 0.
        m_Def.bValue = cbBoolValue->currentIndex() == 0 ? 1 : 0;
        break;
    case kDate:
    case kDateTime: {
        // A date field carries the chosen day at midnight.
        double value = OleDateOf(pDate->date(), field->nType == kDateTime ? pTime->time() : QTime(0, 0));
        time_t t = -1;
        bool stored = OleDateToTimeT(value, &t);
        // Calendar and task dates are 32-bit time_t values: a day they cannot hold would
        // be written as a wrong date.
        if (!stored && field->nSize == 4)
            return Refuse("Palm Desktop can not store this date. Please choose a date between 1970 and 2037.", pDate);
        m_Def.bDateSet = 1;
        m_Def.dtValue = value;
        // dtValue keeps the OLE number, nValue the time_t cut to 32 bits, and bDateSet marks the
        // date as chosen.
        m_Def.nValue = static_cast<int32_t>(t);
        break;
    }
    case kChoice: {
        int index = cbEnumValue->currentIndex();
        // An index outside the first min(nChoiceCount, 10) choices leaves nValue at 0 from the
        // clear.
        if (index >= 0 && index < field->nChoiceCount && index < 10)
            m_Def.nValue = field->nChoiceValues[index];
        break;
    }
    default:
        break;
    }
    return true;
}

void TfmOneField::UpdateStringEditors()
{
    // All six editors are greyed and disabled, and then those of the checked operation are enabled
    // again. The last branch covers Replace and also the case where no button is checked.
    QWidget* all[] = {edtSetValue, edtAppendValue, edtInsertValue, edtPosition, edtReplaceSource, edtReplaceDest};
    const QString grey = QStringLiteral("background-color: rgb(128, 128, 128);");
    for (QWidget* edit : all) {
        edit->setEnabled(false);
        edit->setStyleSheet(grey);
    }
    auto enable = [](QWidget* edit) {
        edit->setEnabled(true);
        edit->setStyleSheet(QString());
    };
    if (rbtnSet->isChecked()) {
        enable(edtSetValue);
    } else if (rbtnAppend->isChecked()) {
        enable(edtAppendValue);
    } else if (rbtnInsert->isChecked()) {
        enable(edtInsertValue);
        enable(edtPosition);
    } else {
        enable(edtReplaceSource);
        enable(edtReplaceDest);
    }
}

void TfmOneField::btnOKClick()
{
    // The dialog closes only on a successful save. On a refusal it stays open, with the focus on
    // the offending editor.
    if (UpdateDialogData(true))
        accept();
}
