// The contact viewer: one contact in full, on the tabs "General", "Address", "Notes" and
// "Other Information". It never writes the record.
#pragma once

#include "CommAddr.h"
#include "DetailForm.h"

class TfmAddrDetail : public TfmRecordDetail {
    Q_OBJECT
public:
    explicit TfmAddrDetail(QWidget* owner = nullptr);

    // Stores the record (not owned) and shows it.
    void SetRecord(const CommAddrRecord* record);
    // False, and no control touched, when no record is set.
    bool ShowRecord();
    // Opens the home page through the shell when there is one.
    void btnGoClick();

    QTabWidget* pcDetail;
    QWidget* tsGeneral;
    QWidget* tsAddress;
    QWidget* tsNotes;
    QWidget* tsOtherInfo;

    QLineEdit* edtFirst;
    QLineEdit* edtLast;
    QLineEdit* edtCompany;
    QLineEdit* edtTitle;
    QLineEdit* edtBusiTel;
    QLineEdit* edtHomeTel;
    QLineEdit* edtMobileTel;
    QLineEdit* edtOtherTel;
    QLineEdit* edtEmail;
    QLineEdit* edtFax;
    QLineEdit* edtPager;
    QLineEdit* edtMainTel;
    QLineEdit* edtBirthday;
    QCheckBox* cbPrivate;
    QLineEdit* edtCategory;

    QTabWidget* pcAddress;
    QWidget* tsBusiAddr;
    QWidget* tsHomeAddr;
    QWidget* tsOtherAddr;
    QPlainTextEdit* memBusiStreet;
    QLineEdit* edtBusiCity;
    QLineEdit* edtBusiState;
    QLineEdit* edtBusiPostal;
    QLineEdit* edtBusiCountry;
    QPlainTextEdit* memHomeStreet;
    QLineEdit* edtHomeCity;
    QLineEdit* edtHomeState;
    QLineEdit* edtHomePostal;
    QLineEdit* edtHomeCountry;
    QPlainTextEdit* memOtherStreet;
    QLineEdit* edtOtherCity;
    QLineEdit* edtOtherState;
    QLineEdit* edtOtherPostal;
    QLineEdit* edtOtherCountry;

    QPlainTextEdit* memNotes;

    QLineEdit* edtCustom[9];  // edtCustom1 to edtCustom9
    QLineEdit* edtIM1;
    QLineEdit* edtIM2;
    QLineEdit* edtHomepage;
    QPushButton* btnGo;

private:
    // One address block: street memo and the four edit boxes, as the three inner tabs share them.
    struct AddressControls {
        QPlainTextEdit* street;
        QLineEdit *city, *state, *postal, *country;
    };
    static AddressControls AddAddress(QWidget* page, const QByteArray& prefix);

    const CommAddrRecord* m_pRecord;
};
