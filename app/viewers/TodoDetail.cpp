/*
 * Shows one task record in edits, two check boxes and a memo laid out in 32 px rows; SetRecord
 * stores the pointer and ShowRecord copies each field into its control.
 */
#include "TodoDetail.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

TfmTodoDetail::TfmTodoDetail(QWidget* owner)
    : TfmRecordDetail(owner, "fmTodoDetail", QStringLiteral("Task detail information"), 586, 428),
      m_pRecord(nullptr)
{
    edtDesc = AddEdit(Body(), "edtDesc", QStringLiteral("Description:"), 16, 16, 104, 464);
    edtPriority = AddEdit(Body(), "edtPriority", QStringLiteral("Priority:"), 16, 48, 104, 60);
    edtDueDate = AddEdit(Body(), "edtDueDate", QStringLiteral("Due Date:"), 16, 80, 104, 130);
    // Check boxes default to 110 px, so this one ends at 214, 10 px before Private at 224.
    cbCompleted = AddCheck(Body(), "cbCompleted", QStringLiteral("Completed"), 104, 112);
    cbPrivate = AddCheck(Body(), "cbPrivate", QStringLiteral("Private"), 224, 112);
    memNotes = AddMemo(Body(), "memNotes", QStringLiteral("Notes:"), 16, 144, 104, 464, 170, true);
    edtCategory =
        AddEdit(Body(), "edtCategory", QStringLiteral("Category:"), 16, 324, 104, 200);
}

void TfmTodoDetail::SetRecord(const CommTaskRecord* record)
{
    m_pRecord = record;
    ShowRecord();
}

bool TfmTodoDetail::ShowRecord()
{
    const CommTaskRecord* r = m_pRecord;
    if (r == nullptr)
        return false;

    ShowText(edtDesc, AnsiFieldText(r->szSubject));
    // The stored number, not the name the list shows.
    ShowText(edtPriority, QString::number(r->nPriority));
    CommFieldInfo info;
    char due[32] = {};
    // due stays all zero when either lookup fails, so the box is then cleared; AnsiFieldText stops
    // at the terminator or the 32nd byte.
    if (CommTaskMgr::GetFieldInfo(4, &info))
        CommTaskMgr::GetFieldText(r, &info, due, sizeof due);
    ShowText(edtDueDate, AnsiFieldText(due));
    // Any nonzero flag shows as checked.
    cbCompleted->setChecked(r->bCompleted != 0);
    cbPrivate->setChecked(r->bPrivate != 0);
    memNotes->setPlainText(MemoText(AnsiFieldText(r->szNote)));
    ShowText(edtCategory, AnsiFieldText(r->szCategory));
    return true;
}
