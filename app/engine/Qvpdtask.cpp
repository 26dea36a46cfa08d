/*
 * Describes tasks for the shared utility: for each family, it lists the fields a definition may
 * change and where each one sits in the raw record. Field ids differ between families, so a
 * definition's id only has meaning against the loaded family's table.
 */
#include "Qvpdtask.h"

namespace {

// Family 1 offers no Complete Date, since neither its table nor its locators hold one, so a
// definition for that field is refused.
const FieldDesc kTaskFields1[] = {
    QV_TEXT(3, "Description", 256), QV_DATE(4, "Due Date", 4), QV_BOOL(5, "Completed", 4),
    QV_INT(6, "Priority"),          QV_BOOL(7, "Private", 4),  QV_TEXT(9, "Note", 8192),
};
const FieldDesc kTaskFields2[] = {
    QV_TEXT(13, "Description", 256), QV_DATE(14, "Due Date", 4), QV_BOOL(15, "Completed", 4),
    QV_INT(16, "Priority"),          QV_BOOL(6, "Private", 4),    QV_DATE(19, "Complete Date", 4),
    QV_TEXT(17, "Note", 8192),
};
const FieldDesc kTaskFields3[] = {
    QV_TEXT(6, "Description", 256), QV_DATE(7, "Due Date", 4), QV_BOOL(8, "Completed", 1),
    QV_INT(9, "Priority"),          QV_BOOL(3, "Private", 1),  QV_DATE(11, "Complete Date", 4),
    QV_TEXT(5, "Note", 8192),
};

using R1 = PmTodoRecord;
const QVFieldLoc kTaskLocs1[] = {
    QV_LOC(R1, 3, Text, szDescription), QV_LOC(R1, 4, TimeT, nDueDate), QV_LOC(R1, 5, Flag32, nCompleted),
    QV_LOC(R1, 6, Int, nPriority),      QV_LOC(R1, 7, Flag32, nPrivate), QV_LOC(R1, 9, Text, szNote),
};
using R2 = PmTodoExRecord;
const QVFieldLoc kTaskLocs2[] = {
    QV_LOC(R2, 6, Flag32, nPrivate),      QV_LOC(R2, 13, Text, szDescription), QV_LOC(R2, 14, TimeT, nDueDate),
    QV_LOC(R2, 15, Flag32, nCompleted),   QV_LOC(R2, 16, Int, nPriority),      QV_LOC(R2, 17, Text, szNote),
    QV_LOC(R2, 19, TimeT, nCompleteDate),
};
using R3 = PmTodoEx2Record;
// Due and complete dates use TimeT locators, so a Set to -1 is refused. The flags here are bytes,
// not the -1 or 0 int32 of families 1 and 2.
const QVFieldLoc kTaskLocs3[] = {
    QV_LOC(R3, 3, Flag8, bPrivate),   QV_LOC(R3, 5, Text, szNote),   QV_LOC(R3, 6, Text, szDescription),
    QV_LOC(R3, 7, TimeT, nDueDate),   QV_LOC(R3, 8, Flag8, bCompleted), QV_LOC(R3, 9, Int, nPriority),
    QV_LOC(R3, 11, TimeT, nCompleteDate),
};

}  // namespace

const QVFamilyFields QVTaskKind::kFamilies[3] = {
    QV_FAMILY(kTaskFields1, kTaskLocs1),
    QV_FAMILY(kTaskFields2, kTaskLocs2),
    QV_FAMILY(kTaskFields3, kTaskLocs3),
};
const PmEx2Schema& QVTaskKind::Ex2Schema() { return TodoEx2::kSchema; }
const char* const QVTaskKind::kKindName = "Task";
