/*
 * Binds the classic memopad.dat record to the generic classic-store code. A field table maps each
 * schema position to a member of PmMemoRecord, and the record layout adds the hidden test. The
 * kind descriptor names the folder and the file. PmMemoUtil turns a user ID into a path, checks
 * the path, and hands it to LoadFile.
 */
#include "PalmMemo.h"

#include "CxDebugUtil.h"

namespace {

using R = PmMemoRecord;

const PmFieldLayout kMemoFields[] = {
    PM_FIELD_INT(R, nRecordID, PM_TAG_INT),  PM_FIELD_INT(R, nStatus, PM_TAG_INT),
    PM_FIELD_INT(R, nPlacement, PM_TAG_INT), PM_FIELD_TEXT(R, szMemo),
    PM_FIELD_INT(R, nPrivate, PM_TAG_BOOL),  PM_FIELD_INT(R, nInteger5, PM_TAG_INT),
};

// Bits 0x04 and 0x80 are the deleted flags of nStatus. For example, 0x82 is hidden, while 0x02
// (changed only) stays listed.
bool MemoHidden(const void* rec) { return (static_cast<const R*>(rec)->nStatus & 0x84) != 0; }

// The count 6 must match the number of entries in kMemoFields.
const PmRecordLayout kMemoLayout = {kMemoFields, 6, sizeof(R), -1, 0, 0, MemoHidden};

const PmClassicKind kMemoKind = {PmMemoUtil::VERSION_TAG, 255, "memopad/", "memopad.dat", &kMemoLayout};

PmDatSchema MemoDefaults() {
    PmDatSchema s;
    s.Set(64, 0, 1, 2, {1, 1, 1, 5, 6, 1});
    return s;
}

}  // namespace

PmMemoDataMgr::PmMemoDataMgr() : PmRecListOf<PmMemoRecord>(&kMemoLayout) {}

PmMemoUtil::PmMemoUtil() : PmClassicUtilOf(kMemoKind, MemoDefaults()) {}

PmMemoUtil::~PmMemoUtil() = default;

bool PmMemoUtil::LoadByUser(int userID) {
    char path[260];
    // A missing folder is logged, while a path too long for the buffer fails without a log line;
    // only Ok goes on to Load.
    switch (UserStorePath(userID, path, sizeof path)) {
    case PathResult::NoFolder:
        CX_LOG(0, "Can not get Palm Desktop user data path. User ID=%d", userID);
        return false;
    case PathResult::TooLong: return false;
    case PathResult::Ok: break;
    }
    return Load(path);
}

bool PmMemoUtil::Load(const char* path) {
    // A null or empty path fails before any file is touched.
    if (!path || !*path) {
        CX_LOG(0, "Invalid Palm Desktop memopad database file name.");
        return false;
    }
    CX_LOG(2, "Loading Palm Desktop memopad: %s", path);
    if (LoadFile(path)) return true;
    CX_LOG(0, "Load Palm Desktop memopad failed: %s", path);
    return false;
}

bool PmMemoUtil::SaveRecord(const PmMemoRecord* record) { return SaveRecordAt(record, nullptr); }
