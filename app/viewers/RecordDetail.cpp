/*
 * Each overload picks its record type's viewer and passes it to one template that creates, fills
 * and runs the modal dialog.
 */
#include "RecordDetail.h"

#include <memory>

namespace {

template <class Viewer, class Record>
int ShowViewer(QWidget* owner, const Record* record)
{
    if (record == nullptr)
        return -1;
    // Destroyed when it closes, also when its owner outlives it.
    auto viewer = std::make_unique<Viewer>(owner);
    viewer->SetRecord(record);
    // exec blocks until the dialog closes; its result is returned before the unique_ptr deletes
    // the viewer.
    return viewer->exec();
}

}  // namespace

int ShowRecordDetail(QWidget* owner, const CommAddrRecord* record)
{
    return ShowViewer<TfmAddrDetail>(owner, record);
}

int ShowRecordDetail(QWidget* owner, const CommDateRecord* record)
{
    return ShowViewer<TfmDateDetail>(owner, record);
}

int ShowRecordDetail(QWidget* owner, const CommTaskRecord* record)
{
    return ShowViewer<TfmTodoDetail>(owner, record);
}

int ShowRecordDetail(QWidget* owner, const CommNoteRecord* record)
{
    return ShowViewer<TfmNoteDetail>(owner, record);
}
