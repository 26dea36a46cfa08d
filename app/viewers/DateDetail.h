// The calendar viewer: one calendar entry on the tabs "General", "Recurrence" and "Notes",
// the repeat rule laid out on the inner tab of its kind. It never writes the record.
#pragma once

#include "CommDate.h"
#include "DetailForm.h"

class TfmDateDetail : public TfmRecordDetail {
    Q_OBJECT
public:
    explicit TfmDateDetail(QWidget* owner = nullptr);

    // Stores the record (not owned) and shows it.
    void SetRecord(const CommDateRecord* record);
    // False, and no control touched, when no record is set.
    bool ShowRecord();

    QTabWidget* pcDetail;
    QWidget* tsGeneral;
    QWidget* tsRecurrence;
    QWidget* tsNotes;

    QLineEdit* edtDesc;
    QLineEdit* edtDate;
    QLineEdit* edtStartTime;
    QLineEdit* edtEndTime;
    QLineEdit* edtLocation;
    QCheckBox* cbAlarm;
    QCheckBox* cbPrivate;
    QCheckBox* cbAllday;
    QLineEdit* edtCategory;

    QTabWidget* pcRecur;
    QWidget* tsDaily;
    QWidget* tsWeekly;
    QWidget* tsMonthly;
    QWidget* tsYearly;
    QLineEdit* edtRecurDays;
    QLineEdit* edtRecurWeeks;
    QCheckBox* cbWeekday[7];  // cbMonday to cbSunday, in that order
    QLineEdit* edtRecurMonths;
    QRadioButton* rbtnDate;
    QRadioButton* rbtnDay;
    QLineEdit* edtRecurYears;
    QLineEdit* edtRecurStart;
    QRadioButton* rbtnNoEnd;
    QRadioButton* rbtnEndBy;
    QLineEdit* edtRecurEnd;

    QPlainTextEdit* memNotes;

private:
    void ShowRepeat(const CommDateRecord* r);
    // The manager's text of one catalogue field, as the list pages show it.
    static QString FieldText(const CommDateRecord* r, int id);

    const CommDateRecord* m_pRecord;
};
