/*
 * Reads and writes one store of the ".dat" family as a fixed sequence of sections: magic code,
 * version with the first reserved block, file description with the second, the kind's own header,
 * categories, schema and records. Load runs the Check/Load steps and SaveAs runs the Save steps in
 * that same order. Each step reads or writes at the current file position, so reordering either
 * chain breaks the format. The header state (m_prefix, m_reserved1, m_reserved2, m_schema,
 * m_pCatMgr, m_pRecords) is filled by a load and written back by a save. m_strLoadedPath and
 * m_bLoadFailed decide whether Save or SaveAs may write at all.
 */
#include "PalmDatEx.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "CxDebugUtil.h"
#include "PalmCategory.h"
#include "PalmEnv.h"
#include "WinUtil.h"

namespace {

// Default for m_prefix until a load replaces it with the file's first five bytes, which are never
// checked against this value.
const uint8_t kMagicPrefix[5] = {0xBE, 0xBA, 0xFE, 0xCA, 0x0F};
const char kMagicText[] = "PalmSG Database00RV";  // 19 characters, stored without terminator

}  // namespace

// ---- Store ---------------------------------------------------------------------

PmDBExUtil::PmDBExUtil(const PmExKindInfo* info) : m_pInfo(info), m_pRecords(nullptr) { Init(); }

PmDBExUtil::~PmDBExUtil() { Clear(); }

void PmDBExUtil::Log(int level, int line, const char* format, ...) const {
    // Level 0 lines are always written; other levels only when the debug log is enabled and the
    // level is at or below its setting. For example, a level 2 line is dropped when the setting is
    // 1.
    if (level != 0 && !(AppDebugLog.IsEnabled() && level <= AppDebugLog.GetLogLevel())) return;
    // vsnprintf truncates longer messages to 4095 characters plus the terminator.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppDebugLog.WriteLogLine(level, m_pInfo->pszSource, line, text);
}

#define EX_LOG PM_EX_LOG

// Resets every header value to the kind's defaults, so a store that never loaded can still be
// written by SaveAs.
void PmDBExUtil::Init() {
    m_nVersionTag = m_pInfo->nVersionTag;
    // Deletes the previous list before the kind's factory makes an empty one, so repeated Init
    // calls keep a single list.
    delete m_pRecords;
    m_pRecords = m_pInfo->pfnNewRecords();
    // Drops any category manager from an earlier load; LoadCategories fills m_pCatMgr again.
    delete m_pCatMgr;
    m_pCatMgr = nullptr;
    std::memcpy(m_prefix, kMagicPrefix, sizeof m_prefix);
    std::memset(m_reserved1, 0, sizeof m_reserved1);
    // Byte 13 has the same value SaveVersion computes for zero records: (0 / 256 + 16) % 256 = 16.
    m_reserved1[13] = 16;
    std::memset(m_reserved2, 0, sizeof m_reserved2);
    const PmRecordLayout* layout = m_pInfo->pLayout;
    std::memset(&m_schema, 0, sizeof m_schema);
    m_schema.nResourceID = m_pInfo->nResourceID;
    m_schema.nFieldsPerRow = layout->nFieldCount;
    // Positions 0, 2 and 4 match the record ID, status and placement entries of PM_EX_HEAD_FIELDS.
    m_schema.nRecordIDPos = 0;
    m_schema.nStatusPos = 2;
    m_schema.nPlacementPos = 4;
    m_schema.nFieldCount = static_cast<uint16_t>(layout->nFieldCount);
    // Copies one type per layout field; the kind's pTypes and aFieldTypes must each hold at least
    // nFieldCount entries.
    std::memcpy(m_schema.aFieldTypes, m_pInfo->pTypes, sizeof(uint16_t) * layout->nFieldCount);
    m_strLoadedPath.clear();
    m_strStoredName.clear();
    // A fresh store may be written with SaveAs, while Save still refuses because no path is
    // recorded.
    m_bLoadFailed = false;
    ForgetLoadedFile();
}

void PmDBExUtil::Clear() {
    delete m_pRecords;
    m_pRecords = nullptr;
}

bool PmDBExUtil::LoadByUser(int userID) {
    const char* kind = m_pInfo->pszKind;
    EX_LOG(2, "Start loading Palm Desktop %s by user ID: %d", kind, userID);
    char path[MAX_PATH];
    bool tooLong = false;
    // A path that does not fit in MAX_PATH gets its own log line, kept apart from a failure to
    // resolve the user.
    if (!PmUserStorePath(userID, m_pInfo->pszFolder, m_pInfo->pszFile, path, sizeof path, &tooLong)) {
        if (tooLong)
            EX_LOG(0, "The path of the user's %s file does not fit in %d characters.", m_pInfo->pszFile,
                   MAX_PATH - 1);
        else
            EX_LOG(0, "Failed to get user database path by user ID.");
        return false;
    }
    EX_LOG(2, "Get user file successfully, try loading file:%s", path);
    return Load(path);
}

bool PmDBExUtil::Load(const char* path) {
    const char* kind = m_pInfo->pszKind;
    // Whatever happens below, only a complete load may be saved again.
    m_strLoadedPath.clear();
    // Marked failed before anything is read, so any early return leaves the store refused by Save
    // and SaveAs.
    m_bLoadFailed = true;
    ForgetLoadedFile();
    // Only kinds that define pszEmptyPath refuse a null or empty path here; other kinds go on with
    // an empty string.
    if (m_pInfo->pszEmptyPath && (!path || !*path)) {
        EX_LOG(0, "%s", m_pInfo->pszEmptyPath);
        return false;
    }
    if (!path) path = "";
    EX_LOG(2, "Loading Palm Desktop %s: %s", kind, path);
    // Each step runs only if every earlier one succeeded, and the first failure writes its own
    // line.
    bool ok = false;
    if (!OpenToLoad(path)) {
        EX_LOG(0, "Failed to open file: %s", path);
    } else if (!CheckMagic()) {
        EX_LOG(0, "Failed to check magic code.");
    } else if (!CheckVersion()) {
        EX_LOG(0, "Failed to check database version.");
    } else if (!LoadFileDescription()) {
        EX_LOG(0, "Failed to load database file descriptions.");
    } else if (!LoadKindHeader()) {
        EX_LOG(0, "Failed to load custom labels information.");
    } else if (!LoadCategories()) {
        EX_LOG(0, "Failed to load category information.");
    } else if (!LoadSchema()) {
        EX_LOG(0, "Failed to load database schema information.");
    } else if (!LoadRecords()) {
        EX_LOG(0, "Failed to load %s records.", kind);
    } else {
        ok = RememberLoadedFile();  // logs its own failure
    }
    if (ok) {
        if (m_pInfo->bLoadDoneLine) EX_LOG(2, "Palm Desktop %s information is loaded successfully.", kind);
        // The file is closed before the path is recorded, so m_strLoadedPath names only a fully
        // read file.
        Close();
        m_strLoadedPath = path;
        m_bLoadFailed = false;
        return true;
    }
    Close();
    // The kind's closing line is used as the format string and receives the kind and the path.
    EX_LOG(0, m_pInfo->pszLoadFailed, kind, path);
    return false;
}

bool PmDBExUtil::Save() {
    // An empty path means no load has completed since the last Init or Load.
    if (m_strLoadedPath.empty()) return false;
    return SaveAs(m_strLoadedPath.c_str());
}

bool PmDBExUtil::SaveAs(const char* path) {
    if (!path || !*path) return false;
    const char* kind = m_pInfo->pszKind;
    // Partial records from a failed load would overwrite a whole file, so saving is refused until
    // a load succeeds or Init runs.
    if (m_bLoadFailed) {
        EX_LOG(0, "The last load of Palm Desktop %s failed; not saving it as file: %s", kind, path);
        return false;
    }
    EX_LOG(2, "Saving Palm Desktop %s database as file: %s", kind, path);
    bool ok = false;
    if (!BeginReplace(path)) {
        EX_LOG(0, "Failed to open file: %s", path);
    } else if (!SaveMagic()) {
        EX_LOG(0, "Failed to save magic code information.");
    } else if (!SaveVersion()) {
        EX_LOG(0, "Failed to save database version.");
    } else if (!SaveFileDescription(path)) {
        EX_LOG(0, "Failed to save database file dscriptions.");
    } else if (!SaveKindHeader()) {
        EX_LOG(0, "Failed to save custom labels.");
    } else if (!SaveCategories()) {
        EX_LOG(0, "Failed to save category information.");
    } else if (!SaveSchema()) {
        EX_LOG(0, "Failed to save database schema.");
    } else if (!SaveRecords()) {
        EX_LOG(0, "Failed to save %s records.", kind);
    } else {
        ok = CommitReplace();
    }
    Close();  // without a commit the store stays as it was
    if (!ok) {
        EX_LOG(0, "Failed to save Palm Desktop %s database.", kind);
        return false;
    }
    EX_LOG(2, "Save Palm Desktop %s database successfully.", kind);
    return true;
}

// ---- Load steps ----------------------------------------------------------------

bool PmDBExUtil::CheckMagic() {
    EX_LOG(2, "Start checking Palm Desktop %s database magic code.", m_pInfo->pszKind);
    // Only 24 bytes are read; the 25th stays zero, which terminates the text printed in the
    // mismatch line.
    uint8_t magic[25] = {};
    if (!ReadRaw(magic, 24)) return false;
    // Bytes 5 to 23 must hold the 19 magic characters exactly.
    if (std::memcmp(magic + 5, kMagicText, 19) != 0) {
        EX_LOG(0, "Incorrect database magic code: %s", reinterpret_cast<const char*>(magic + 5));
        return false;
    }
    // The prefix is not checked; it is written back as read.
    std::memcpy(m_prefix, magic, sizeof m_prefix);
    EX_LOG(2, "Check magic code successfully.");
    return true;
}

bool PmDBExUtil::CheckVersion() {
    EX_LOG(2, "Start checking Palm Desktop %s database file version.", m_pInfo->pszKind);
    int32_t version = 0;
    // A failed read also reports a mismatch; the line then shows the initial 0.
    if (!ReadInt32(&version) || version != m_nVersionTag) {
        EX_LOG(0, "Incorrect database version:%d", version);
        return false;
    }
    EX_LOG(2, "Database version: %d", version);
    uint8_t field[24] = {};
    if (!ReadRaw(field, sizeof field)) {
        EX_LOG(0, "Failed to read reserved 1 field. Content=%s, Size=%d", BytesToHex(field, sizeof field),
               static_cast<int>(sizeof field));
        return false;
    }
    // The whole block is kept so SaveVersion can write it back with only bytes 12 and 13 changed.
    std::memcpy(m_reserved1, field, sizeof field);
    if (m_pInfo->bLogReserved1) EX_LOG(2, "Reserved 1 Field: %s", BytesToHex(m_reserved1, sizeof m_reserved1));
    EX_LOG(2, "Check database version successfully.");
    return true;
}

bool PmDBExUtil::LoadFileDescription() {
    EX_LOG(2, "Start loading Palm Desktop %s database file description.", m_pInfo->pszKind);
    char name[261];
    unsigned capacity = 260;
    if (!ReadString(name, &capacity)) {
        EX_LOG(0, "Failed to read database file name.");
        return false;
    }
    EX_LOG(2, "Database file name:%s", name);
    // Kept as data only: saves go to the file that was loaded.
    m_strStoredName.assign(name, strnlen(name, 255));
    uint8_t field[43] = {};
    // The reserved block is 11 bytes for contacts and 43 for the other kinds, as nReserved2Size
    // sets.
    unsigned size = m_pInfo->nReserved2Size;
    unsigned got = size;
    if (!ReadRawCount(field, &got) || got < size) {
        // If the reader reports more bytes than were asked for, the log shows none rather than
        // reading past the requested count.
        if (got > size) got = 0;
        EX_LOG(0, "Failed to read reserved 2 field. Content=%s, Size=%d", BytesToHex(field, got),
               static_cast<int>(got));
        return false;
    }
    // Only size bytes are replaced; the rest of m_reserved2 keeps its earlier contents.
    std::memcpy(m_reserved2, field, size);
    EX_LOG(2, "Reserved 2 Fields: %s", BytesToHex(m_reserved2, size));
    EX_LOG(2, "Load database description information successfully.");
    return true;
}

// Logs the category section's progress as the family does.
struct PmDBExUtil::CatLog : PmCatObserver {
    // Passes category names read or written into this store's log at level 2.
    explicit CatLog(const PmDBExUtil* util) : m_pUtil(util) {}
    void OnNameRead(const char* name) override { m_pUtil->PM_EX_LOG(2, "Read category:%s", name); }
    void OnNameWritten(const char* name) override { m_pUtil->PM_EX_LOG(2, "Saving category [%s]", name); }
    const PmDBExUtil* m_pUtil;
};

bool PmDBExUtil::LoadCategories() {
    const char* kind = m_pInfo->pszKind;
    EX_LOG(2, "Start loading Palm Desktop %s category information.", kind);
    CatLog log(this);
    // The result names the first item that failed, or None when the whole section was read.
    switch (PmReadCategories(this, &m_pCatMgr, true, &log)) {
    case PmCatItem::None:
        EX_LOG(2, "Load Palm Desktop %s categories successfully.", kind);
        return true;
    case PmCatItem::NextID:
        EX_LOG(0, "Failed to read the next feed ID.");
        return false;
    case PmCatItem::Name:
        EX_LOG(0, "Failed to read category name.");
        return false;
    case PmCatItem::FileName:
        // Only kinds that set the flag log this failure; any unlisted result fails without a line.
        if (m_pInfo->bLogCatFileNameFailure) EX_LOG(0, "Failed to read category file name.");
        return false;
    default:
        return false;
    }
}

bool PmDBExUtil::LoadSchema() {
    EX_LOG(2, "Start loading Palm Desktop %s database schema.", m_pInfo->pszKind);
    // Reads into a local copy, so m_schema changes only when every item succeeds.
    PmDatSchema s;
    std::memset(&s, 0, sizeof s);
    int typeIndex = -1;
    uint16_t countRead = 0;
    PmSchemaItem failed = PmReadSchema(this, &s, m_pInfo->pLayout->nFieldCount, &typeIndex, &countRead);
    // The progress lines of the items read, in file order, up to the one that failed.
    const struct {
        PmSchemaItem item;
        // Level 0 makes the record ID and placement lines appear even when debug logging is off.
        int level;
        const char* read;
        const char* fail;
        int32_t value;
    } items[] = {
        {PmSchemaItem::ResourceID, 2, "Resource ID:%d", "Failed to read resource ID.", s.nResourceID},
        {PmSchemaItem::FieldsPerRow, 2, "Fields Per Row:%d", "Failed to read fields per row.", s.nFieldsPerRow},
        {PmSchemaItem::RecordIDPos, 0, "Record ID Position:%d", "Failed to read Record ID Position.",
         s.nRecordIDPos},
        {PmSchemaItem::StatusPos, 2, "Record Status Position:%d", "Failed to read Record Status Position.",
         s.nStatusPos},
        {PmSchemaItem::PlacementPos, 0, "Placement Position:%d", "Failed to read Placement Position.",
         s.nPlacementPos},
        {PmSchemaItem::FieldCount, 2, "Fields Count:%d", "Failed to read Fields Count.", countRead},
    };
    for (const auto& it : items) {
        if (failed == it.item) {
            EX_LOG(0, "%s", it.fail);
            return false;
        }
        EX_LOG(it.level, it.read, it.value);
    }
    // After a field type failure only typeIndex types were read; otherwise all nFieldCount types
    // are logged.
    int typesRead = failed == PmSchemaItem::FieldType ? typeIndex : s.nFieldCount;
    for (int i = 0; i < typesRead; ++i) EX_LOG(0, "Field (%d) - %d", i + 1, s.aFieldTypes[i]);
    if (failed == PmSchemaItem::FieldType) {
        EX_LOG(0, "Failed to read Field Type. Index=%d", typeIndex);
        return false;
    }
    if (failed != PmSchemaItem::None) return false;  // refused, with its own line
    m_schema = s;
    EX_LOG(2, "Palm Desktop %s database schema is loaded successfully.", m_pInfo->pszKind);
    return true;
}

bool PmDBExUtil::LoadRecords() {
    const char* kind = m_pInfo->pszKind;
    if (!m_pRecords) return false;
    // Emptied first, so a failed read leaves only partial records, which the load's failed flag
    // keeps from being saved.
    m_pRecords->RemoveAll();
    EX_LOG(2, "Start loading Palm Desktop %s records.", kind);
    int32_t total = 0;
    uint32_t count = 0;
    PmRecordsResult r = PmReadTotalFields(this, m_schema, &total, &count);
    if (r == PmRecordsResult::TotalFailed) {
        EX_LOG(0, "Failed to read total fields count.");
        return false;
    }
    EX_LOG(2, "Total Fields: %d", total);
    if (r != PmRecordsResult::Ok) return false;  // refused, with its own line
    EX_LOG(2, "Calculated Record Count: %d", static_cast<int>(count));
    int failedPos = -1;
    // Rows are read using the field count from the file's schema, not the layout's default.
    r = PmReadRecordRows(this, *m_pInfo->pLayout, m_schema.nFieldCount, count, m_pRecords, &failedPos);
    // The file position is reported only for a read error, not for other refusals.
    if (r == PmRecordsResult::ReadFailed)
        EX_LOG(0, "Error reading Palm Desktop %s, current file position: %d", kind,
               static_cast<int>(GetFilePosition()));
    return r == PmRecordsResult::Ok;
}

// ---- Save steps ----------------------------------------------------------------

bool PmDBExUtil::SaveMagic() {
    EX_LOG(2, "Start saving Palm Desktop %s magic code information.", m_pInfo->pszKind);
    // Writes the prefix exactly as it was read, followed by the 19 magic characters with no
    // terminator.
    if (!WriteRaw(m_prefix, sizeof m_prefix)) {
        EX_LOG(0, "Failed to write magic code prefix.");
        return false;
    }
    if (!WriteRaw(kMagicText, 19)) {
        EX_LOG(0, "Failed to write magic code content.");
        return false;
    }
    EX_LOG(2, "Magic code information saved successfully.");
    return true;
}

bool PmDBExUtil::SaveVersion() {
    const char* kind = m_pInfo->pszKind;
    EX_LOG(2, "Start saving Palm Desktop %s version information.", kind);
    if (!WriteInt32(m_nVersionTag)) {
        EX_LOG(0, "Failed to write the integer value of database version.");
        return false;
    }
    // Bytes 12 and 13 record the held count: the low byte, and the high byte plus 16 modulo 256.
    // For example, 300 records give 44 and 17, and 0 records give 0 and 16.
    unsigned n = m_pRecords ? static_cast<unsigned>(m_pRecords->HeldCount()) : 0;
    m_reserved1[12] = static_cast<uint8_t>(n % 256);
    m_reserved1[13] = static_cast<uint8_t>((n / 256 + 16) % 256);
    if (!WriteRaw(m_reserved1, sizeof m_reserved1)) {
        EX_LOG(0, "Failed to write reserved 1 field.");
        return false;
    }
    EX_LOG(2, "Palm Desktop %s version information is saved successfully.", kind);
    return true;
}

bool PmDBExUtil::SaveFileDescription(const char* path) {
    const char* kind = m_pInfo->pszKind;
    EX_LOG(2, "Start saving Palm Desktop %s file description.", kind);
    if (!WriteString(path)) {
        EX_LOG(0, "Failed to write database file name.");
        return false;
    }
    // Writes the same kind-specific length that LoadFileDescription reads.
    if (!WriteRaw(m_reserved2, static_cast<int>(m_pInfo->nReserved2Size))) {
        EX_LOG(0, "Failed to write reserved 2 field.");
        return false;
    }
    EX_LOG(2, "Palm Desktop %s file description is saved successfully.", kind);
    return true;
}

bool PmDBExUtil::SaveCategories() {
    const char* kind = m_pInfo->pszKind;
    EX_LOG(2, "Start saving Palm Desktop %s categories.", kind);
    CatLog log(this);
    // Writes the categories held in m_pCatMgr; any failed item fails the save with no line of its
    // own here.
    if (PmWriteCategories(this, m_pCatMgr, &log, nullptr) != PmCatItem::None) return false;
    EX_LOG(2, "Palm Desktop %s categories are saved successfully.", kind);
    return true;
}

bool PmDBExUtil::SaveSchema() {
    EX_LOG(2, "Start saving Palm Desktop %s database schema.", m_pInfo->pszKind);
    if (PmWriteSchema(this, &m_schema, nullptr) != PmSchemaItem::None) return false;
    EX_LOG(2, "Palm Desktop %s database schema is saved successfully.", m_pInfo->pszKind);
    return true;
}

// Uses the row width from the schema and the extras the list keeps for this record, so values held
// beside its members are written back.
bool PmDBExUtil::SaveOneRecord(const void* rec) {
    if (!rec || !m_pRecords) return false;
    return PmWriteRecord(this, *m_pInfo->pLayout, m_schema.nFieldsPerRow, rec, m_pRecords->ExtrasOf(rec),
                         nullptr);
}

bool PmDBExUtil::SaveRecords() {
    if (!m_pRecords) return false;
    const char* kind = m_pInfo->pszKind;
    EX_LOG(2, "Start saving Palm Desktop %s records.", kind);
    EX_LOG(2, "Total number of records: %d", m_pRecords->HeldCount());
    // Each row is written with nFieldsPerRow from the schema in m_schema, taken from the file
    // after a load or from the kind's defaults after Init.
    if (PmWriteRecordRows(this, m_schema.nFieldsPerRow, m_pRecords, nullptr) != PmRecordsResult::Ok)
        return false;
    EX_LOG(2, "Palm Desktop %s records are saved successfully.", kind);
    return true;
}
