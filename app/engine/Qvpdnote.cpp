/*
 * Describes memos for the shared utility: each family has a Memo text and a Private flag, with
 * locators into that family's raw record, and the utility edits through its copy of the loaded
 * family's table.
 */
#include "Qvpdnote.h"

namespace {

const FieldDesc kNoteFields1[] = {QV_TEXT(3, "Memo", 65535), QV_BOOL(4, "Private", 4)};
const FieldDesc kNoteFields2[] = {QV_TEXT(13, "Memo", 65535), QV_BOOL(6, "Private", 4)};
const FieldDesc kNoteFields3[] = {QV_TEXT(5, "Memo", 8192), QV_BOOL(3, "Private", 1)};

using R1 = PmMemoRecord;
const QVFieldLoc kNoteLocs1[] = {QV_LOC(R1, 3, Text, szMemo), QV_LOC(R1, 4, Flag32, nPrivate)};
using R2 = PmMemoExRecord;
const QVFieldLoc kNoteLocs2[] = {QV_LOC(R2, 6, Flag32, nPrivate), QV_LOC(R2, 13, Text, szMemo)};
using R3 = PmMemoEx2Record;
// Field 5 is offered as Memo in the table although the record member it points to is the note.
const QVFieldLoc kNoteLocs3[] = {QV_LOC(R3, 3, Flag8, bPrivate), QV_LOC(R3, 5, Text, szNote)};

}  // namespace

const QVFamilyFields QVNoteKind::kFamilies[3] = {
    QV_FAMILY(kNoteFields1, kNoteLocs1),
    QV_FAMILY(kNoteFields2, kNoteLocs2),
    QV_FAMILY(kNoteFields3, kNoteLocs3),
};
const PmEx2Schema& QVNoteKind::Ex2Schema() { return MemoEx2::kSchema; }
const char* const QVNoteKind::kKindName = "Memo";
