#pragma once

// What the four classic ".dat" stores (Palm Desktop up to 4.1.1) share: the file is a
// version tag, the database file name, a table text, the category, schema and record
// sections. Each store adds its record layout, its tag and its log lines.

#include <cstdint>
#include <string>

#include "PalmDatLayout.h"

// The typed face of a store's record list, as the front classes walk it.
template <typename Rec>
class PmRecListOf : public PmDatRecList {
public:
    explicit PmRecListOf(const PmRecordLayout* layout) : PmDatRecList(layout) {}
    bool AddRecord(const Rec* rec) { return AddCopy(rec, nullptr); }
    bool FreeRecord(Rec* rec) { return PmDatRecList::FreeRecord(rec); }
    Rec* GetFirst() { return static_cast<Rec*>(FirstListed()); }
    Rec* GetNext() { return static_cast<Rec*>(NextListed()); }
    int GetCount() const { return ListedCount(); }
};

struct PmClassicKind {
    int32_t nVersionTag;
    unsigned nTableTextCap;  // longest table text a file may carry
    const char* pszFolder;   // below the user's data folder, ending with '/'
    const char* pszFile;
    const PmRecordLayout* pLayout;
};

// The steps of a load or save, for the stores that log which one failed.
// Name: the database file name (saving; loading reads it with the header).
// Identify: knowing the loaded file again at the next save (loading; logs its own line).
enum class PmClassicStep { Open, Version, Name, Header, Categories, Schema, Records, Commit, Identify };

class PmClassicUtil : public PmDBUtil {
public:
    ~PmClassicUtil() override;

    virtual bool SaveAs(const char* path);
    virtual bool CheckVersion();
    virtual bool LoadCategories();
    virtual bool LoadSchema();
    virtual bool LoadRecords();
    virtual bool SaveCategories();
    virtual bool SaveSchema();
    virtual bool SaveRecords();

    // Reads the store of a Palm Desktop user, or the file at path.
    virtual bool LoadByUser(int userID);
    virtual bool Load(const char* path) = 0;
    // Writes the store back to the file it was loaded from, checked as any save of it;
    // a SaveAs to another file in between does not change where Save writes (as in the
    // 4.1.2+ stores).
    bool Save();

    int32_t GetVersionTag() const { return m_nVersionTag; }
    const PmDatSchema& GetSchema() const { return m_Schema; }
    const char* GetTableText() const { return m_szTableText; }
    // The database file name the loaded file carried (data only; saves never go there).
    const char* GetStoredName() const { return m_szStoredName; }

protected:
    PmClassicUtil(const PmClassicKind& kind, const PmDatSchema& defaults);
    void SetRecordList(PmDatRecList* list) { m_pList = list; }

    // Opens and reads the whole file; false at the first failing step, which goes to
    // LogLoadFailure. The file is closed on every path.
    bool LoadFile(const char* path);
    // Writes the whole store to a new file beside path and puts it in path's place;
    // a failure leaves path as it was.
    bool SaveFile(const char* path);
    // The store's path for a Palm Desktop user.
    enum class PathResult { Ok, NoFolder, TooLong };
    PathResult UserStorePath(int userID, char* out, size_t cap);

    // The database file name and table text that follow the version tag.
    virtual bool LoadHeader();
    virtual bool SaveTableText();
    virtual void LogLoadFailure(PmClassicStep /*step*/) {}
    virtual void LogSaveFailure(PmClassicStep /*step*/) {}

    bool SaveRecordAt(const void* rec, int* failedPos);
    int FieldsPerRow() const { return m_Schema.nFieldsPerRow; }

    const PmClassicKind m_Kind;
    int32_t m_nVersionTag;
    char m_szTableText[512];
    PmDatSchema m_Schema;
    char m_szStoredName[256];
    PmDatRecList* m_pList;
    // Set by a load that failed: what it read is not saved anywhere.
    bool m_bLoadFailed;
    // The path the last load was given.
    std::string m_strLoadedPath;
};

// A classic store with its own data manager, which it creates and deletes.
template <typename DataMgr>
class PmClassicUtilOf : public PmClassicUtil {
public:
    ~PmClassicUtilOf() override {
        SetRecordList(nullptr);
        delete m_pDataMgr;
    }
    DataMgr* GetDataMgr() const { return m_pDataMgr; }

protected:
    PmClassicUtilOf(const PmClassicKind& kind, const PmDatSchema& defaults)
        : PmClassicUtil(kind, defaults), m_pDataMgr(new DataMgr()) {
        SetRecordList(m_pDataMgr);
    }

    DataMgr* m_pDataMgr;
};
