#pragma once

#include <cstdint>

// One category of a ".dat" record file.
class PmCategory {
public:
    enum { FLAG_01 = 0x01, FLAG_DIRTY = 0x10 };

    PmCategory();
    PmCategory(const PmCategory& other);
    PmCategory& operator=(const PmCategory& other);
    virtual ~PmCategory();

    virtual int GetIndex() const;
    virtual int GetID() const;
    virtual const char* GetName() const;
    virtual bool CopyName(char* buf, int* len) const;
    virtual bool CopyFileName(char* buf, int* len) const;
    virtual int GetFlags() const;
    virtual void SetIndex(int index);
    virtual void SetID(int id);
    virtual bool SetName(const char* name);
    virtual bool SetFileName(const char* fileName);
    virtual void SetFlags(int flags);
    virtual void SetDirty(bool dirty);
    virtual bool TestFlag01() const;
    virtual bool Equals(const PmCategory* other) const;

    // The dirty field exactly as the file held it, so that a save writes it back as
    // read (Palm Desktop's synchronisation relies on it). Setting it also sets the
    // dirty bit; a later SetDirty that disagrees with it wins.
    void SetDirtyValue(int32_t value);
    int32_t GetDirtyValue() const;

private:
    int32_t m_nIndex;
    int32_t m_nID;
    char m_szName[16];
    char m_szFileName[256];
    int32_t m_nFlags;
    int32_t m_nDirtyValue;
};

// The category table of one loaded file: at most 16 categories, each at the slot of
// its index.
class PmCategoryMgr {
public:
    enum { MAX_CATEGORIES = 16 };

    PmCategoryMgr();
    virtual ~PmCategoryMgr();

    virtual int Count() const;
    virtual PmCategory* FindByID(int id) const;
    virtual PmCategory* ByIndex(int16_t index) const;
    virtual PmCategory* FindByName(const char* name) const;
    virtual PmCategory* First();
    virtual PmCategory* Next();
    virtual bool Add(PmCategory* category);
    virtual bool SetModified(bool modified);

    int32_t GetNextFreeID() const { return m_nNextFreeID; }
    void SetNextFreeID(int32_t id) { m_nNextFreeID = id; }
    bool IsModified() const { return m_bModified; }

    // A category name made into a file name of at most cap - 1 characters.
    static void MakeFileName(const char* name, char* out, int cap);

private:
    int NextID() const;

    int32_t m_nNextFreeID;
    int32_t m_nIterPos;
    int32_t m_nCount;
    PmCategory* m_pSlots[MAX_CATEGORIES];
    bool m_bModified;

    PmCategoryMgr(const PmCategoryMgr&) = delete;
    PmCategoryMgr& operator=(const PmCategoryMgr&) = delete;
};
