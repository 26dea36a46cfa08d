// The categories of a Palm Desktop 6.x database (its table "Category"), their index by ID
// and by name, and how a record's category name and Category ID follow each other.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "CxList.h"
#include "OleAuto.h"

class PmMDBAccessor;

// One row of table "Category".
class PmCategoryEx2 {
public:
    PmCategoryEx2();
    PmCategoryEx2(const PmCategoryEx2& other);
    PmCategoryEx2& operator=(const PmCategoryEx2& other);
    virtual ~PmCategoryEx2();

    int32_t nID;
    char szName[256];
    int32_t nStatus;
    int32_t nColor;
};

// Finds the categories of a list by ID and by name at a cost that does not grow with
// the list, so that a Category table of any size costs each record one lookup. It points
// at the list's categories: the list tells it of every change (Add, Clear), and its
// categories are not renamed or renumbered in place.
class PmCategoryEx2Index {
public:
    // Notes a category added at the end of the list; false when there is no memory.
    bool Add(PmCategoryEx2* category);
    void Clear();
    // The earliest noted category with the ID, or with exactly the name; null for none.
    PmCategoryEx2* FindByID(int id) const;
    PmCategoryEx2* FindByName(const char* name) const;
    // The one category whose name is longer than the len characters of prefix and
    // begins with them; null for none or for several.
    PmCategoryEx2* FindOnlyLonger(const char* prefix, size_t len) const;
    // The highest ID noted; false when none is.
    bool MaxID(int* id) const;

private:
    struct Named {
        PmCategoryEx2* first;
        size_t count;
    };
    std::unordered_map<int32_t, PmCategoryEx2*> m_byID;
    std::map<std::string, Named, std::less<>> m_byName;  // ordered: names sharing a beginning are neighbours
    int32_t m_nMaxID = 0;
};

class PmCategoryEx2Mgr {
public:
    explicit PmCategoryEx2Mgr(PmMDBAccessor* accessor);
    virtual ~PmCategoryEx2Mgr();
    PmCategoryEx2Mgr(const PmCategoryEx2Mgr&) = delete;
    PmCategoryEx2Mgr& operator=(const PmCategoryEx2Mgr&) = delete;

    virtual int Count();
    virtual void RemoveAll();
    virtual bool Add(const PmCategoryEx2& category);
    // Inserts a row with an ID that no category has (written into the category), and
    // adds it; false when the row could not be written.
    virtual bool AddNew(PmCategoryEx2& category);
    virtual PmCategoryEx2* FindByID(int id);
    virtual PmCategoryEx2* ByIndex(int index);
    virtual PmCategoryEx2* FindByName(const char* name);
    virtual PmCategoryEx2* First();
    virtual PmCategoryEx2* Next();

    // The one category whose name is longer than the len characters of prefix and
    // begins with them; null for none or for several.
    PmCategoryEx2* FindOnlyLongerName(const char* prefix, size_t len) const;

    void Load();
    void SetAccessor(PmMDBAccessor* accessor) { m_pAccessor = accessor; }
    static void RowToCategory(PmCategoryEx2* category, const VARIANT* row, int count);

private:
    PmMDBAccessor* m_pAccessor;
    CxList* m_pList;
    PmCategoryEx2Index m_index;  // of the list's categories
};

// The category name of a record from its Category ID; false (name untouched) when
// no category has the ID.
template <class Record>
bool Ex2FillCategoryName(PmCategoryEx2Mgr* categories, Record* record) {
    if (!record || !categories) return false;
    PmCategoryEx2* category = categories->FindByID(record->nCategory);
    if (!category) return false;
    std::memset(record->szCategory, 0, sizeof record->szCategory);
    std::memcpy(record->szCategory, category->szName, strnlen(category->szName, sizeof record->szCategory - 1));
    return true;
}

// The category a record's category name stands for: the one with that whole name;
// failing that, when the name fills the record's field, the one category whose longer
// name the field holds the beginning of. Null for none, or for several such.
PmCategoryEx2* Ex2FindCategoryByName(PmCategoryEx2Mgr* categories, const char* name, size_t fieldSize);

// The Category ID of a record from its category name: 0 for an empty name, false for
// a name no category has.
template <class Record>
bool Ex2MapCategoryName(PmCategoryEx2Mgr* categories, Record* record) {
    if (!record || !categories) return false;
    if (!record->szCategory[0]) {
        record->nCategory = 0;
        return true;
    }
    PmCategoryEx2* category = Ex2FindCategoryByName(categories, record->szCategory, sizeof record->szCategory);
    if (!category) return false;
    record->nCategory = category->nID;
    return true;
}

// Whether the record's category is still the one it was loaded with: neither its
// Category ID nor its category name was changed.
template <class Record>
bool Ex2SameCategory(const Record* record, const Record* loaded) {
    return record && loaded && record->nCategory == loaded->nCategory &&
           std::strncmp(record->szCategory, loaded->szCategory, sizeof record->szCategory) == 0;
}
