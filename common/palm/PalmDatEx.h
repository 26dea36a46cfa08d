// What the four stores of the 4.1.2+ ".dat" family ("PalmSG Database" header) share:
// the header steps (magic code, version, reserved fields, file description), the
// category, schema and record sections on the shared ".dat" layout code, and the load
// and save drivers with the family's log lines. A store is its record layout, its
// kind's constants and what its kind adds.
#pragma once

#include <cstdint>
#include <string>

#include "PalmClassic.h"  // PmRecListOf, the typed face of a record list
#include "PalmDatLayout.h"

class PmDatRecList;

// The kind's constants: its words in the log, its file, its version tag and defaults,
// and the few points where the four stores differ.
struct PmExKindInfo {
    const char* pszSource;        // the unit the log lines name
    const char* pszKind;          // "Contacts", "Memos", "Calendar", "Tasks"
    const char* pszFolder;        // below the user's data folder
    const char* pszFile;
    int32_t nVersionTag;
    unsigned nReserved2Size;      // 11 for contacts, 43 otherwise
    int32_t nResourceID;          // default schema
    const uint16_t* pTypes;       // default field types, one per layout position
    const PmRecordLayout* pLayout;
    bool bLogReserved1;           // "Reserved 1 Field: %s"
    bool bLogCatFileNameFailure;  // "Failed to read category file name."
    bool bLoadDoneLine;           // "Palm Desktop %s information is loaded successfully."
    const char* pszLoadFailed;    // closing line of a failed load, with kind and path
    const char* pszEmptyPath;     // refusal of an empty path before any open, or null
    PmDatRecList* (*pfnNewRecords)();
};

// Base of the four 4.1.2+ stores.
class PmDBExUtil : public PmDBUtil {
public:
    explicit PmDBExUtil(const PmExKindInfo* info);
    ~PmDBExUtil() override;

    bool LoadByUser(int userID);
    bool Load(const char* path);
    // Writes to the file that was loaded last (not to the name stored inside it), checked
    // as any save of it, whatever SaveAs wrote since (as in the classic stores); false when
    // the last load did not complete.
    bool Save();
    // Writes the whole store to the existing file at path; refused after a failed load,
    // whose partial records would replace whole ones.
    bool SaveAs(const char* path);

    // The database file name stored in the file loaded last; data only.
    const char* GetStoredFileName() const { return m_strStoredName.c_str(); }
    const PmDatSchema& GetSchema() const { return m_schema; }
    const uint8_t* GetReserved1() const { return m_reserved1; }

    virtual void Init();
    virtual void Clear();
    virtual bool CheckMagic();
    virtual bool CheckVersion();
    virtual bool LoadFileDescription();
    virtual bool LoadCategories();
    virtual bool LoadSchema();
    virtual bool LoadRecords();
    virtual bool SaveMagic();
    virtual bool SaveVersion();
    virtual bool SaveFileDescription(const char* path);
    virtual bool SaveCategories();
    virtual bool SaveSchema();
    virtual bool SaveRecords();

protected:
    // The contacts store reads and writes its custom labels between the file
    // description and the categories.
    virtual bool LoadKindHeader() { return true; }
    virtual bool SaveKindHeader() { return true; }
    // One record by the layout, with what it keeps beside its members.
    bool SaveOneRecord(const void* rec);

    void Log(int level, int line, const char* format, ...) const __attribute__((format(printf, 4, 5)));

    const PmExKindInfo* m_pInfo;
    int32_t m_nVersionTag;
    PmDatSchema m_schema;
    PmDatRecList* m_pRecords;
    uint8_t m_prefix[5];
    uint8_t m_reserved1[24];
    uint8_t m_reserved2[43];

private:
    struct CatLog;

    std::string m_strLoadedPath;
    std::string m_strStoredName;
    bool m_bLoadFailed = false;
};

// A store over one record type and its data manager.
template <class Rec, class Mgr>
class PmExStoreOf : public PmDBExUtil {
public:
    explicit PmExStoreOf(const PmExKindInfo* info) : PmDBExUtil(info) {}
    Mgr* GetDataMgr() { return static_cast<Mgr*>(m_pRecords); }
    virtual bool SaveRecord(const Rec* rec) { return SaveOneRecord(rec); }
};

// A store whose records carry a repeat rule (member `repeat`).
template <class Rec, class Mgr>
class PmExRepeatStoreOf : public PmExStoreOf<Rec, Mgr> {
public:
    explicit PmExRepeatStoreOf(const PmExKindInfo* info) : PmExStoreOf<Rec, Mgr>(info) {}
    // The repeat field at the current file position.
    virtual bool LoadRepeat(Rec* rec) { return rec && PmLoadRepeat(this, &rec->repeat, nullptr); }
    virtual bool SaveRepeat(const Rec* rec) {
        const PmRecExtras* extras = rec && this->m_pRecords ? this->m_pRecords->ExtrasOf(rec) : nullptr;
        return rec && PmSaveRepeat(this, &rec->repeat, extras ? &extras->repeat : nullptr);
    }
};

// Layout entries of positions 0 to 10, the same in every kind of the family: record ID,
// two integers around the status, placement, category ID, private flag, the four blobs.
#define PM_EX_HEAD_FIELDS(R)                                                                  \
    PM_FIELD_INT(R, nRecordID, PM_TAG_INT), PM_FIELD_INT(R, nField1, PM_TAG_INT),             \
        PM_FIELD_INT(R, nRecordStatus, PM_TAG_INT), PM_FIELD_INT(R, nField3, PM_TAG_INT),     \
        PM_FIELD_INT(R, nPlacement, PM_TAG_INT), PM_FIELD_INT(R, nCategoryID, PM_TAG_INT),    \
        PM_FIELD_INT(R, nPrivate, PM_TAG_INT), PM_FIELD_BLOB(R, blobs[0]), PM_FIELD_BLOB(R, blobs[1]), \
        PM_FIELD_BLOB(R, blobs[2]), PM_FIELD_BLOB(R, blobs[3])

// The kind's own log line from the family's shared code.
#define PM_EX_LOG(level, ...) Log((level), __LINE__, __VA_ARGS__)
