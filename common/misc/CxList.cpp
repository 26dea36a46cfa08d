/*
 * Keeps a doubly linked chain of nodes, each carrying its position in nIndex, from 0 at the head
 * to count-1 at the tail. A cursor (m_pCurr with m_nFindIndex) remembers the node last reached.
 * GetAt therefore walks from there one node per step, and GetFirst followed by GetNext calls moves
 * one step each. Add appends at the tail; Remove unlinks a node and renumbers every node after it.
 */
#include "CxList.h"

#include <cstdlib>
#include <new>

#include "CxAlloc.h"
#include "CxAssert.h"

CxList::CxList()
    : m_pHead(nullptr), m_pTail(nullptr), m_pCurr(nullptr), m_nCount(0), m_nFindIndex(0)
{
}

CxList::~CxList()
{
    RemoveAll(false);
}

void* CxList::GetFirst()
{
    m_nFindIndex = 0;
    m_pCurr = m_pHead;
    return m_pHead ? m_pHead->pItem : nullptr;
}

void* CxList::GetNext()
{
    // The count check comes first because m_nCount - 1 wraps to the largest value for an empty
    // list.
    if (m_nCount == 0 || m_nFindIndex >= m_nCount - 1)
        return nullptr;
    return GetAt(m_nFindIndex + 1);
}

void* CxList::GetAt(uint32_t index)
{
    if (index >= m_nCount)
        return nullptr;

    CxListNode* node = m_pCurr;
    if (node == nullptr) {
        // The cursor is gone once the tail node was removed: start from the nearer end.
        node = (index < m_nCount / 2) ? m_pHead : m_pTail;
    } else {
        CX_ASSERT(m_pCurr->nIndex==m_nFindIndex);
    }
    // Each step moves toward index. From the cursor a GetNext takes one step; from an end it can
    // take up to half the list.
    while (node != nullptr && node->nIndex != index)
        node = (index > node->nIndex) ? node->pNext : node->pPrev;
    CX_ASSERT(node!=NULL);

    m_pCurr = node;
    m_nFindIndex = index;
    return node->pItem;
}

bool CxList::Add(void* item)
{
    if (item == nullptr)
        return false;

    // Out of memory is the caller's failure to handle, not an invariant broken.
    auto* pContainer = static_cast<CxListNode*>(CxAlloc(sizeof(CxListNode)));
    if (pContainer == nullptr)
        return false;
    pContainer->pItem = item;
    pContainer->nIndex = m_nCount;
    pContainer->pNext = nullptr;
    pContainer->pPrev = m_pTail;

    if (m_pTail == nullptr)
        m_pHead = pContainer;
    else
        m_pTail->pNext = pContainer;
    m_pTail = pContainer;
    m_pCurr = pContainer;
    m_nFindIndex = pContainer->nIndex;
    ++m_nCount;
    return true;
}

bool CxList::Remove(void* item, bool freeItem)
{
    CxListNode* node = FindNode(item);
    if (node == nullptr)
        return false;

    if (node->pPrev) node->pPrev->pNext = node->pNext; else m_pHead = node->pNext;
    if (node->pNext) node->pNext->pPrev = node->pPrev; else m_pTail = node->pPrev;
    // Later nodes shift down by one to keep indices contiguous, so a removal costs a walk to the
    // tail.
    for (CxListNode* p = node->pNext; p != nullptr; p = p->pNext)
        --p->nIndex;

    // The cursor stands on the item that took the removed one's place (none after the tail).
    m_pCurr = node->pNext;
    m_nFindIndex = node->nIndex;

    if (freeItem)
        std::free(node->pItem);
    std::free(node);
    --m_nCount;
    return true;
}

void CxList::RemoveAll(bool freeItems)
{
    CxListNode* node = m_pHead;
    while (node != nullptr) {
        CxListNode* next = node->pNext;
        if (freeItems && node->pItem != nullptr)
            std::free(node->pItem);
        std::free(node);
        node = next;
    }
    m_pHead = m_pTail = m_pCurr = nullptr;
    m_nCount = 0;
    m_nFindIndex = 0;
}

uint32_t CxList::GetCount() const
{
    return m_nCount;
}

CxListNode* CxList::FindNode(const void* item) const
{
    // Compares pointers only and stops at the first match, so an item added twice is removed one
    // node at a time.
    for (CxListNode* node = m_pHead; node != nullptr; node = node->pNext)
        if (node->pItem == item)
            return node;
    return nullptr;
}
