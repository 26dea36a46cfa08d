// The "Field Property" dialog: one field change, its field and the value or text
// operation for that field's type.
#pragma once

#include "QvDialog.h"
#include "WizardEngine.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

class TfmOneField : public TQvDialog {
    Q_OBJECT
public:
    explicit TfmOneField(QWidget* owner);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label10;
    QLabel* lblDesc;
    QFrame* Panel1;
    QLabel* lblTitle;
    QComboBox* cbName;
    QLineEdit* edtType;
    QTabWidget* pDetail;
    QWidget* tBool;
    QLabel* Label7;
    QComboBox* cbBoolValue;
    QWidget* tEnum;
    QLabel* Label8;
    QComboBox* cbEnumValue;
    QWidget* tDateTime;
    QLabel* Label9;
    QDateEdit* pDate;
    QTimeEdit* pTime;
    QWidget* tInteger;
    QLabel* Label6;
    QSpinBox* edtIntValue;
    QWidget* tString;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QRadioButton* rbtnSet;
    QLineEdit* edtSetValue;
    QRadioButton* rbtnAppend;
    QLineEdit* edtAppendValue;
    QRadioButton* rbtnInsert;
    QLineEdit* edtInsertValue;
    QSpinBox* edtPosition;
    QRadioButton* rbtnReplace;
    QLineEdit* edtReplaceSource;
    QLineEdit* edtReplaceDest;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void SetDefinition(FieldUpdateDef* def) { m_pDef = def; }
    void SetTitle(const char* title);
    bool UpdateDialogData(bool bSave);
    bool UpdateDetails(bool bSave);
    void FillFieldList();
    FieldUpdateDef* FindDefinition(int id);
    void UpdateStringEditors();
    void cbNameChange();
    void btnOKClick();

private:
    const FieldDesc* SelectedField() const;
    // Shows the tab of the chosen field's type alone; null shows none.
    void ShowDetailTab(QWidget* tab);
    // A text check failed: say why, put the focus into the edit, refuse.
    bool Refuse(const char* message, QWidget* focus);
    // Refuses a text with a character the records' code page has no byte for, naming
    // the character and the edit (by its name in the messages).
    bool HoldsOnlyAnsi(QLineEdit* edit, const char* name);

    FieldUpdateDef* m_pDef = nullptr;
    FieldUpdateDef m_Def{};
};

// OLE automation dates of the date pickers: whole days since 30 December 1899, the
// fraction the time of day.
double OleDateOf(const QDate& date, const QTime& time);
QDate DateOfOle(double oleDate);
QTime TimeOfOle(double oleDate);
