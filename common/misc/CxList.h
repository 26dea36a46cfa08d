#pragma once

#include <cstdint>

struct CxListNode {
    void* pItem;
    uint32_t nIndex;
    CxListNode* pPrev;
    CxListNode* pNext;
};

// The one list type of the system: untyped item pointers with a cursor for the
// indexed walk. It owns its nodes, never its items; items are freed only when asked,
// and then with free() (so only C-heap blocks may be freed through a list).
class CxList {
public:
    CxList();
    ~CxList();  // RemoveAll(false)

    void* GetFirst();
    void* GetNext();
    void* GetAt(uint32_t index);
    bool Add(void* item);
    bool Remove(void* item, bool freeItem);
    void RemoveAll(bool freeItems);
    uint32_t GetCount() const;
    CxListNode* FindNode(const void* item) const;

private:
    CxList(const CxList&) = delete;
    CxList& operator=(const CxList&) = delete;

    CxListNode* m_pHead;
    CxListNode* m_pTail;
    CxListNode* m_pCurr;
    uint32_t m_nCount;
    uint32_t m_nFindIndex;
};
