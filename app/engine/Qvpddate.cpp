/*
 * Describes calendar entries for the shared utility: each of the three families gets a field table
 * of ids, names, types and sizes, plus locators that point each id into that family's raw record.
 * The utility works on its own copy of the loaded family's table. It locates a field only when
 * that table lists the id and a locator has the same id with the matching kind.
 */
#include "Qvpddate.h"

namespace {

// A text size smaller than the raw field's width limits a Set. For example, a Note with size 512
// keeps at most 511 characters when the raw field is wider.
const FieldDesc kDateFields1[] = {
    QV_TEXT(5, "Description", 256), QV_DATETIME(3, "Start Time", 4), QV_DATETIME(4, "End Time", 4),
    QV_BOOL(8, "Untimed", 4),       QV_BOOL(9, "Private", 4),        QV_TEXT(7, "Note", 512),
};
const FieldDesc kDateFields2[] = {
    QV_TEXT(15, "Description", 256), QV_DATETIME(13, "Start Time", 4), QV_DATETIME(14, "End Time", 4),
    QV_BOOL(18, "All Day Event", 4), QV_BOOL(6, "Private", 4),         QV_TEXT(17, "Note", 8192),
};
const FieldDesc kDateFields3[] = {
    QV_TEXT(11, "Summary", 256),   QV_DATETIME(6, "Start Time", 4), QV_DATETIME(7, "End Time", 4),
    QV_BOOL(8, "Untimed", 1),      QV_TEXT(9, "Time Zone", 64),     QV_TEXT(10, "Location", 256),
    QV_BOOL(3, "Private", 1),      QV_TEXT(5, "Note", 8192),
};

using R1 = PmDateRecord;
const QVFieldLoc kDateLocs1[] = {
    QV_LOC(R1, 3, TimeT, nStartTime), QV_LOC(R1, 4, TimeT, nEndTime),  QV_LOC(R1, 5, Text, szDescription),
    QV_LOC(R1, 7, Text, szNote),      QV_LOC(R1, 8, Flag32, nUntimed), QV_LOC(R1, 9, Flag32, nPrivate),
};
using R2 = PmDateExRecord;
const QVFieldLoc kDateLocs2[] = {
    QV_LOC(R2, 6, Flag32, nPrivate),      QV_LOC(R2, 13, TimeT, nStartTime), QV_LOC(R2, 14, TimeT, nEndTime),
    QV_LOC(R2, 15, Text, szDescription),  QV_LOC(R2, 17, Text, szNote),      QV_LOC(R2, 18, Flag32, nAllDayEvent),
};
using R3 = PmDateEx2Record;
// The family-3 flags are single bytes, matching the size 1 of their table entries. A Private or
// Untimed here is set as a byte, while families 1 and 2 store -1 or 0 in an int32.
const QVFieldLoc kDateLocs3[] = {
    QV_LOC(R3, 3, Flag8, bPrivate),    QV_LOC(R3, 5, Text, szNote),       QV_LOC(R3, 6, TimeT, nStartTime),
    QV_LOC(R3, 7, TimeT, nEndTime),    QV_LOC(R3, 8, Flag8, bUntimed),    QV_LOC(R3, 9, Text, szTimeZone),
    QV_LOC(R3, 10, Text, szLocation),  QV_LOC(R3, 11, Text, szSummary),
};

}  // namespace

const QVFamilyFields QVDateKind::kFamilies[3] = {
    QV_FAMILY(kDateFields1, kDateLocs1),
    QV_FAMILY(kDateFields2, kDateLocs2),
    QV_FAMILY(kDateFields3, kDateLocs3),
};
const PmEx2Schema& QVDateKind::Ex2Schema() { return DateEx2::kSchema; }
const char* const QVDateKind::kKindName = "Calendar";
