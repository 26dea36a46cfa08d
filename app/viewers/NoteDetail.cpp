/*
 * Shows one memo record read-only in a category edit and a scrolling memo box; SetRecord stores
 * the pointer and ShowRecord copies its fields.
 */
#include "NoteDetail.h"

#include <QLineEdit>
#include <QPlainTextEdit>

TfmNoteDetail::TfmNoteDetail(QWidget* owner)
    : TfmRecordDetail(owner, "fmNoteDetail", QStringLiteral("Note detail information"), 587, 430),
      m_pRecord(nullptr)
{
    edtCategory =
        AddEdit(Body(), "edtCategory", QStringLiteral("Category:"), 16, 16, 104, 200);
    // The memo fills the body below the category row, from y 48 to 354.
    memNotes = AddMemo(Body(), "memNotes", QStringLiteral("Notes:"), 16, 48, 104, 464, 306, true);
}

void TfmNoteDetail::SetRecord(const CommNoteRecord* record)
{
    m_pRecord = record;
    ShowRecord();
}

bool TfmNoteDetail::ShowRecord()
{
    const CommNoteRecord* r = m_pRecord;
    if (r == nullptr)
        return false;
    ShowText(edtCategory, AnsiFieldText(r->szCategory));
    memNotes->setPlainText(MemoText(AnsiFieldText(r->szNote)));
    return true;
}
