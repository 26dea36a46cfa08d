// The memo viewer: a memo's category and its whole text. It never writes the record.
#pragma once

#include "CommNote.h"
#include "DetailForm.h"

class TfmNoteDetail : public TfmRecordDetail {
    Q_OBJECT
public:
    explicit TfmNoteDetail(QWidget* owner = nullptr);

    // Stores the record (not owned) and shows it.
    void SetRecord(const CommNoteRecord* record);
    // False, and no control touched, when no record is set.
    bool ShowRecord();

    QLineEdit* edtCategory;
    QPlainTextEdit* memNotes;

private:
    const CommNoteRecord* m_pRecord;
};
