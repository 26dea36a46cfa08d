/*
 * Loads and saves a classic store. LoadFile opens the file and reads its sections in order:
 * version tag, header, categories, schema, records. Each step runs only if the one before it
 * succeeded, and the last step remembers the file for the next save. SaveFile writes the same
 * sections into a new file beside the target and commits it in the target's place. Both note the
 * step they reached so that a failure log can name it. m_bLoadFailed links the two: after a failed
 * load, every save is refused until a load succeeds.
 */
#include "PalmClassic.h"

#include <cstring>
#include <string>

#include "CxAssert.h"
#include "CxDebugUtil.h"

PmClassicUtil::PmClassicUtil(const PmClassicKind& kind, const PmDatSchema& defaults)
    : m_Kind(kind), m_nVersionTag(kind.nVersionTag), m_Schema(defaults), m_pList(nullptr),
      m_bLoadFailed(false) {
    std::memset(m_szTableText, 0, sizeof m_szTableText);
    std::memset(m_szStoredName, 0, sizeof m_szStoredName);
}

PmClassicUtil::~PmClassicUtil() = default;

// PmUserStorePath sets tooLong to tell a path that does not fit apart from a missing folder; the
// log gives cap - 1 characters as the limit, leaving room for the terminator (cap 260 logs 259).
PmClassicUtil::PathResult PmClassicUtil::UserStorePath(int userID, char* out, size_t cap) {
    bool tooLong = false;
    if (PmUserStorePath(userID, m_Kind.pszFolder, m_Kind.pszFile, out, cap, &tooLong))
        return PathResult::Ok;
    if (tooLong) {
        CX_LOG(0, "The path of %s%s for user %d does not fit in %d characters.", m_Kind.pszFolder,
               m_Kind.pszFile, userID, static_cast<int>(cap) - 1);
        return PathResult::TooLong;
    }
    return PathResult::NoFolder;
}

bool PmClassicUtil::LoadByUser(int userID) {
    char path[260];
    if (UserStorePath(userID, path, sizeof path) != PathResult::Ok) return false;
    return Load(path);
}

// False both on a short read and on a tag that differs from the store's own.
bool PmClassicUtil::CheckVersion() {
    int32_t tag = 0;
    return ReadInt32(&tag) && tag == m_nVersionTag;
}

// ReadString refuses a length above its cap and then writes a terminator at buf[len], so
// nTableTextCap must stay below the 512 bytes of m_szTableText.
bool PmClassicUtil::LoadHeader() {
    unsigned cap = sizeof m_szStoredName - 1;
    if (!ReadString(m_szStoredName, &cap)) return false;
    cap = m_Kind.nTableTextCap;
    return ReadString(m_szTableText, &cap);
}

bool PmClassicUtil::SaveTableText() { return WriteString(m_szTableText); }

bool PmClassicUtil::LoadCategories() {
    return PmReadCategories(this, &m_pCatMgr, false, nullptr) == PmCatItem::None;
}

bool PmClassicUtil::SaveCategories() {
    return PmWriteCategories(this, m_pCatMgr, nullptr, nullptr) == PmCatItem::None;
}

bool PmClassicUtil::LoadSchema() {
    return PmReadSchema(this, &m_Schema, m_Kind.pLayout->nFieldCount, nullptr) == PmSchemaItem::None;
}

bool PmClassicUtil::SaveSchema() { return PmWriteSchema(this, &m_Schema, nullptr) == PmSchemaItem::None; }

// The list is emptied first so that a reload does not append to the records of an earlier load;
// only the record count from the totals drives the row reading.
bool PmClassicUtil::LoadRecords() {
    if (m_pList) m_pList->RemoveAll();
    int32_t total = 0;
    uint32_t records = 0;
    if (PmReadTotalFields(this, m_Schema, &total, &records) != PmRecordsResult::Ok) return false;
    int failedPos = 0;
    return PmReadRecordRows(this, *m_Kind.pLayout, FieldsPerRow(), records, m_pList, &failedPos) ==
           PmRecordsResult::Ok;
}

bool PmClassicUtil::SaveRecords() {
    CX_ASSERT(m_pList);
    int failedPos = 0;
    return PmWriteRecordRows(this, FieldsPerRow(), m_pList, &failedPos) == PmRecordsResult::Ok;
}

bool PmClassicUtil::SaveRecordAt(const void* rec, int* failedPos) {
    if (!rec) return false;
    // Without a record list the record is written with no extras.
    const PmRecExtras* extras = m_pList ? m_pList->ExtrasOf(rec) : nullptr;
    return PmWriteRecord(this, *m_Kind.pLayout, FieldsPerRow(), rec, extras, failedPos);
}

bool PmClassicUtil::LoadFile(const char* path) {
    // Marked failed until every step succeeds; ForgetLoadedFile drops the previous file's stamp so
    // that a later save is checked against this file only.
    m_bLoadFailed = true;
    m_strLoadedPath = path ? path : "";
    ForgetLoadedFile();
    PmClassicStep step = PmClassicStep::Open;
    bool ok = OpenToLoad(path);
    // The comma operator sets step before the call, so on failure step names the step that failed.
    if (ok) ok = (step = PmClassicStep::Version, CheckVersion());
    if (ok) ok = (step = PmClassicStep::Header, LoadHeader());
    if (ok) ok = (step = PmClassicStep::Categories, LoadCategories());
    if (ok) ok = (step = PmClassicStep::Schema, LoadSchema());
    if (ok) ok = (step = PmClassicStep::Records, LoadRecords());
    if (ok) ok = (step = PmClassicStep::Identify, RememberLoadedFile());
    // Closed on every path, before the failure is logged.
    Close();
    if (!ok) {
        LogLoadFailure(step);
        return false;
    }
    m_bLoadFailed = false;
    return true;
}

bool PmClassicUtil::SaveFile(const char* path) {
    if (!path || !*path) return false;
    if (m_bLoadFailed) {
        CX_LOG(0, "Not saving %s: the last load of this store failed.", path);
        return false;
    }
    std::string target(path);  // path may be the store's own path member
    PmClassicStep step = PmClassicStep::Open;
    bool ok = BeginReplace(target.c_str());
    if (ok) ok = (step = PmClassicStep::Version, WriteInt32(m_nVersionTag));
    // The saved file carries the path it is saved to, not the stored name the load read.
    if (ok) ok = (step = PmClassicStep::Name, WriteString(target.c_str()));
    if (ok) ok = (step = PmClassicStep::Header, SaveTableText());
    if (ok) ok = (step = PmClassicStep::Categories, SaveCategories());
    if (ok) ok = (step = PmClassicStep::Schema, SaveSchema());
    if (ok) ok = (step = PmClassicStep::Records, SaveRecords());
    if (ok) ok = (step = PmClassicStep::Commit, CommitReplace());
    // After a failed step, Close removes the new file and leaves path untouched; after a commit,
    // the file is already released.
    Close();
    if (!ok) LogSaveFailure(step);
    return ok;
}

bool PmClassicUtil::SaveAs(const char* path) { return SaveFile(path); }

// Goes through the virtual SaveAs; with no earlier load the path is empty and SaveFile refuses it.
bool PmClassicUtil::Save() { return SaveAs(m_strLoadedPath.c_str()); }
