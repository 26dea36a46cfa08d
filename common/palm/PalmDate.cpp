/*
 * Describes the classic datebook record to the shared code: a 15-entry table maps each schema
 * position to a PmDateRecord member, the layout hides entries with a start or end time of -1, and
 * a default schema goes with the store's kind. PmDateUtil loads through LoadFile and passes the
 * repeat field to PmLoadRepeat and PmSaveRepeat together with the extras the data manager keeps
 * for that record.
 */
#include "PalmDate.h"

#include "CxDebugUtil.h"

namespace {

using R = PmDateRecord;

// Entries are in schema-position order, and their number matches the count of 15 in kDateLayout.
const PmFieldLayout kDateFields[] = {
    PM_FIELD_INT(R, nRecordID, PM_TAG_INT),    PM_FIELD_INT(R, nStatus, PM_TAG_INT),
    PM_FIELD_INT(R, nPlacement, PM_TAG_INT),   PM_FIELD_INT(R, nStartTime, PM_TAG_DATE),
    PM_FIELD_INT(R, nEndTime, PM_TAG_DATE),    PM_FIELD_TEXT(R, szDescription),
    PM_FIELD_INT(R, nInteger6, PM_TAG_INT),    PM_FIELD_TEXT(R, szNote),
    PM_FIELD_INT(R, nUntimed, PM_TAG_BOOL),    PM_FIELD_INT(R, nPrivate, PM_TAG_BOOL),
    PM_FIELD_INT(R, nInteger10, PM_TAG_INT),   PM_FIELD_INT(R, nAlarmSet, PM_TAG_BOOL),
    PM_FIELD_INT(R, nAlarmAdvance, PM_TAG_INT), PM_FIELD_INT(R, nAlarmUnit, PM_TAG_INT),
    PM_FIELD_REPEAT(R, repeat),
};

bool DateHidden(const void* rec) {
    const auto* r = static_cast<const R*>(rec);
    // For example, an entry with start time -1 is kept and saved but not listed.
    return r->nStartTime == -1 || r->nEndTime == -1;
}

// A category position of -1 means no category name is filled in.
const PmRecordLayout kDateLayout = {kDateFields, 15, sizeof(R), -1, 0, 0, DateHidden};

const PmClassicKind kDateKind = {PmDateUtil::VERSION_TAG, 511, "datebook/", "datebook.dat", &kDateLayout};

PmDatSchema DateDefaults() {
    PmDatSchema s;
    // One type per position, 15 in all, so Set makes both the field count and the fields per row
    // 15.
    s.Set(54, 0, 1, 2, {1, 1, 1, 3, 1, 5, 1, 5, 6, 6, 1, 6, 1, 1, 8});
    return s;
}

}  // namespace

PmDateDataMgr::PmDateDataMgr() : PmRecListOf<PmDateRecord>(&kDateLayout) {}

PmDateUtil::PmDateUtil() : PmClassicUtilOf(kDateKind, DateDefaults()) {}

PmDateUtil::~PmDateUtil() = default;

bool PmDateUtil::Load(const char* path) {
    CX_LOG(2, "Loading Palm Desktop datebook: %s", path ? path : "");
    if (LoadFile(path)) return true;
    CX_LOG(0, "Failed to load Palm Desktop datebook: %s", path ? path : "");
    return false;
}

bool PmDateUtil::SaveRecord(const PmDateRecord* record) { return SaveRecordAt(record, nullptr); }

bool PmDateUtil::LoadRepeat(PmDateRecord* record) {
    if (!record) return false;
    // ExtrasFor would add a map entry for any address, so extras are used only for records the
    // list holds; other records load their repeat field without extras.
    PmRecExtras* extras = m_pDataMgr->m_Recs->FindNode(record) ? m_pDataMgr->ExtrasFor(record) : nullptr;
    return PmLoadRepeat(this, &record->repeat, extras ? &extras->repeat : nullptr);
}

bool PmDateUtil::SaveRepeat(const PmDateRecord* record) {
    if (!record) return false;
    // ExtrasOf adds no entry, so it needs no check that the record is held.
    const PmRecExtras* extras = m_pDataMgr->ExtrasOf(record);
    return PmSaveRepeat(this, &record->repeat, extras ? &extras->repeat : nullptr);
}
