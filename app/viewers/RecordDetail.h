// Opening a record's viewer from a list page's Details: the viewer is created owned by the
// page, shown modally with the record and destroyed when it closes. A null record opens
// nothing. Returns the dialog's result (QDialog::Rejected after "&Close"), or -1 when
// nothing was opened.
#pragma once

#include "AddrDetail.h"
#include "DateDetail.h"
#include "NoteDetail.h"
#include "TodoDetail.h"

int ShowRecordDetail(QWidget* owner, const CommAddrRecord* record);
int ShowRecordDetail(QWidget* owner, const CommDateRecord* record);
int ShowRecordDetail(QWidget* owner, const CommTaskRecord* record);
int ShowRecordDetail(QWidget* owner, const CommNoteRecord* record);
