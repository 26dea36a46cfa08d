// The task viewer: one task on a single page. It never writes the record.
#pragma once

#include "CommTask.h"
#include "DetailForm.h"

class TfmTodoDetail : public TfmRecordDetail {
    Q_OBJECT
public:
    explicit TfmTodoDetail(QWidget* owner = nullptr);

    // Stores the record (not owned) and shows it.
    void SetRecord(const CommTaskRecord* record);
    // False, and no control touched, when no record is set.
    bool ShowRecord();

    QLineEdit* edtDesc;
    QLineEdit* edtPriority;
    QLineEdit* edtDueDate;
    QCheckBox* cbCompleted;
    QCheckBox* cbPrivate;
    QPlainTextEdit* memNotes;
    QLineEdit* edtCategory;

private:
    const CommTaskRecord* m_pRecord;
};
