#pragma once

// What the four common-record managers share: the catalogue entry, the manager that owns
// heap copies of records and of their item blocks, and the text helpers of the field texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "CxAlloc.h"
#include "CxDateTime.h"
#include "CxList.h"

// One entry of a kind's field catalogue.
struct CommFieldInfo {
    int32_t nID;
    char szName[32];
    int32_t nType;  // contacts: a COMM_FIELD_* code; the other kinds keep a size here
    int32_t nSize;  // contacts: the byte size of the field; 0 for the other kinds
};

// Type codes of the contact catalogue.
enum : int32_t {
    COMM_FIELD_TEXT = 1,
    COMM_FIELD_GENDER = 4,
    COMM_FIELD_INTEGER = 5,
    COMM_FIELD_OLEDATE = 6,
};

// Copies the first entry of the table whose id matches into out.
bool CommFindFieldInfo(const CommFieldInfo* table, size_t count, int id, CommFieldInfo* out);

template <size_t N>
bool CommFindFieldInfo(const std::array<CommFieldInfo, N>& table, int id, CommFieldInfo* out)
{
    return CommFindFieldInfo(table.data(), N, id, out);
}

// Writes src into a text field of dstSize bytes: at most dstSize - 1 characters, always
// terminated; a null src gives the empty text.
void CommCopyText(char* dst, size_t dstSize, const char* src);

template <size_t N>
void CommCopyText(char (&dst)[N], const char* src)
{
    CommCopyText(dst, N, src);
}

// Field-text helpers. Each writes at most len - 1 characters into buf (len > 0).
// A stored text is read no further than its own field, terminator or not.
void CommPutText(char* buf, unsigned len, const char* field, size_t fieldSize);

template <size_t N>
void CommPutText(char* buf, unsigned len, const char (&field)[N])
{
    CommPutText(buf, len, field, N);
}

void CommPutYesNo(char* buf, unsigned len, bool yes);
// One of CxDateTime's texts (FormatDate, FormatTime, FormatDateTime) of the value.
void CommPutDateText(char* buf, unsigned len, CxDateTime& value,
                     void (CxDateTime::*format)(char*, int));

// True for a stored time_t that holds no date: 0, -1, Palm Desktop's "no date" value
// (31 December 2031 23:59:59 local time of the machine that wrote it, whatever its zone)
// and any moment after that in local time.
bool CommIsNoDate(int32_t t);

// While one lives on a thread, CommIsNoDate there takes the local "no date" value once
// rather than asking the zone for each date: a load converts its records at one moment.
class CommNoDateScope {
public:
    CommNoDateScope();
    ~CommNoDateScope();
    CommNoDateScope(const CommNoDateScope&) = delete;
    CommNoDateScope& operator=(const CommNoDateScope&) = delete;
};

// Copies size bytes of src into the zeroed dst, leaving the zero stretches of src unwritten.
void CommCopyNonZero(void* dst, const void* src, size_t size);

// A manager owns heap copies of the records added to it and, for each, a copy of the item
// block that the record's pInfoItem points at. Records and item copies are zeroed rooms
// (CxAllocRoom), freed only through the manager.
template <class Record>
class CommRecordMgr {
    static_assert(std::is_trivially_copyable_v<Record>);

public:
    CommRecordMgr() : m_pList(new (std::nothrow) CxList) {}
    ~CommRecordMgr()
    {
        RemoveAll();
        delete m_pList;
        m_pList = nullptr;
    }
    CommRecordMgr(const CommRecordMgr&) = delete;
    CommRecordMgr& operator=(const CommRecordMgr&) = delete;

    void RemoveAll()
    {
        if (m_pList == nullptr)
            return;
        for (void* p = m_pList->GetFirst(); p != nullptr; p = m_pList->GetNext())
            FreeRecord(static_cast<Record*>(p));
        m_pList->RemoveAll(false);
    }

    // How the item block is copied into the manager's zeroed block (the default copies
    // every byte); an item's owner may leave out what its block does not use.
    using ItemCopy = void (*)(void* dst, const void* src, size_t size);
    void SetItemCopy(ItemCopy copy) { m_pItemCopy = copy; }

    // Stores a copy of the record and of its item block; null when nothing was stored.
    Record* AddRecord(const Record* record)
    {
        if (record == nullptr || m_pList == nullptr || !ItemCopyable(record))
            return nullptr;
        Record* copy = NewRecord();
        if (copy == nullptr)
            return nullptr;
        CommCopyNonZero(copy, record, sizeof(Record));
        return AdoptRecord(copy);
    }

    // A zeroed record to be filled in place and stored with AdoptRecord: a large record
    // whose texts are mostly empty room is then written once rather than filled and copied.
    Record* NewRecord() { return static_cast<Record*>(CxAllocRoom(sizeof(Record))); }

    // Stores a record made by NewRecord as AddRecord stores a copy of one, its item block
    // copied likewise. The record is the manager's from here on: when it cannot be stored
    // it is freed and the result is null.
    Record* AdoptRecord(Record* record)
    {
        if (record == nullptr)
            return nullptr;
        // A refused record is freed without its item, which is still the caller's.
        auto refuse = [record] {
            record->pInfoItem = nullptr;
            FreeRecord(record);
            return nullptr;
        };
        if (m_pList == nullptr || !ItemCopyable(record))
            return refuse();
        if (HasItemCopy(record)) {
            const auto size = static_cast<size_t>(record->nInfoItemSize);
            void* copy = CxAllocRoom(size);
            if (copy == nullptr)
                return refuse();
            const void* item = static_cast<const void*>(record->pInfoItem);
            if (m_pItemCopy != nullptr)
                m_pItemCopy(copy, item, size);
            else
                std::memcpy(copy, item, size);
            record->pInfoItem = static_cast<decltype(record->pInfoItem)>(copy);
        }
        if (!m_pList->Add(record)) {
            FreeRecord(record);
            return nullptr;
        }
        return record;
    }

    // Frees a record made by AddRecord or NewRecord together with its item copy.
    static void FreeRecord(Record* record)
    {
        if (record == nullptr)
            return;
        if (HasItemCopy(record))
            CxFreeRoom(static_cast<void*>(record->pInfoItem));
        CxFreeRoom(record);
    }

    Record* GetFirst() { return m_pList ? static_cast<Record*>(m_pList->GetFirst()) : nullptr; }
    Record* GetNext() { return m_pList ? static_cast<Record*>(m_pList->GetNext()) : nullptr; }

protected:
    // A record whose item cannot be copied is not stored: its changes would have nowhere
    // to go.
    static bool ItemCopyable(const Record* record)
    {
        return record->pInfoItem == nullptr || record->nInfoItemSize >= 0;
    }

    // An item without a size belongs to the caller and is neither copied nor freed.
    static bool HasItemCopy(const Record* record)
    {
        return record->pInfoItem != nullptr && record->nInfoItemSize != 0;
    }

    CxList* m_pList;
    ItemCopy m_pItemCopy = nullptr;
};
