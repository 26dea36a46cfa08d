/*
 * Checks CxList, a list of untyped item pointers with a count, node indexes kept in order, and one
 * internal cursor shared by GetFirst, GetNext and GetAt. Tests walk the list with GetFirst and
 * then GetNext until null. They check how adds and removes move that cursor, that indexes are
 * renumbered after a remove, that a failed allocation leaves the list as it was, and that items
 * are freed only when Remove or RemoveAll is asked to. A random run compares the list against a
 * vector, and the last test checks the message CX_ASSERT prints on failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "CxAlloc.h"
#include "CxAssert.h"
#include "CxList.h"

namespace {

// Items are plain heap blocks, so the list may free them.
char* NewItem(char tag)
{
    char* p = static_cast<char*>(std::malloc(1));
    *p = tag;
    return p;
}

// Owns the blocks it makes and frees them all on destruction, so a list they are lent to must not
// free them. Fill records a fatal failure and stops filling at the first refused Add.
struct Items {
    std::vector<char*> v;
    explicit Items(const char* tags) { for (const char* t = tags; *t; ++t) v.push_back(NewItem(*t)); }
    ~Items() { for (char* p : v) std::free(p); }
    void Fill(CxList& list) const { for (char* p : v) ASSERT_TRUE(list.Add(p)); }
    char* operator[](size_t i) const { return v[i]; }
};

// Leaves the list's cursor past the end, since it stops only when GetNext returns null.
std::vector<void*> Walk(CxList& list)
{
    std::vector<void*> out;
    for (void* p = list.GetFirst(); p != nullptr; p = list.GetNext())
        out.push_back(p);
    return out;
}

// Before any GetFirst, GetNext returns null, and every lookup on an empty list gives null or
// false.
TEST(CxList, EmptyListGivesNothing)
{
    CxList list;
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.FindNode(nullptr), nullptr);
    int x = 0;
    EXPECT_FALSE(list.Remove(&x, false));
}

TEST(CxList, NullItemIsRefused)
{
    CxList list;
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetFirst(), nullptr);
}

// Each node's nIndex equals its position counted from 0.
TEST(CxList, WalkYieldsItemsInOrderThenNull)
{
    Items it("ABC");
    CxList list;
    it.Fill(list);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(Walk(list), (std::vector<void*>{it[0], it[1], it[2]}));
    EXPECT_EQ(list.GetNext(), nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.FindNode(it[i])->nIndex, i);
}

// GetAt reaches any index from wherever the previous GetAt left the cursor, and an index equal to
// the count gives null.
TEST(CxList, GetAtFromEveryCursorPosition)
{
    Items it("ABCDE");
    CxList list;
    it.Fill(list);
    for (uint32_t from = 0; from < 5; ++from) {
        for (uint32_t to = 0; to < 6; ++to) {
            list.GetAt(from);
            EXPECT_EQ(list.GetAt(to), to < 5 ? it[to] : nullptr) << from << " -> " << to;
        }
    }
}

// With CxAllocFailAt(1) set, the Add fails and the count stays at 1; CxAllocFailAt(0) is called
// before the later Add, which still links after the first item.
TEST(CxList, AddWithoutMemoryFailsAndKeepsTheList)
{
    Items items("abc");
    CxList list;
    ASSERT_TRUE(list.Add(items[0]));
    CxAllocFailAt(1);
    EXPECT_FALSE(list.Add(items[1]));
    CxAllocFailAt(0);
    EXPECT_EQ(list.GetCount(), 1u);
    ASSERT_TRUE(list.Add(items[2]));
    EXPECT_EQ(Walk(list), (std::vector<void*>{items[0], items[2]}));
}

// Add moves the cursor to the new node, so GetNext right after it is null, yet GetAt still finds
// both the new and the earlier items.
TEST(CxList, GetNextAfterAddIsNull)
{
    Items it("ABCD");
    CxList list;
    for (int i = 0; i < 3; ++i) list.Add(it[i]);
    list.GetFirst();
    ASSERT_TRUE(list.Add(it[3]));
    EXPECT_EQ(list.GetNext(), nullptr);  // the cursor stands on D
    EXPECT_EQ(list.GetAt(3), it[3]);
    EXPECT_EQ(list.GetAt(1), it[1]);
}

// After the middle item is removed, the later node's index drops by one, and the cursor, which was
// on A, ends at the last position.
TEST(CxList, RemoveMiddleRenumbersAndMovesCursor)
{
    Items it("ABC");
    CxList list;
    it.Fill(list);
    list.GetFirst();
    ASSERT_TRUE(list.Remove(it[1], false));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.FindNode(it[0])->nIndex, 0u);
    EXPECT_EQ(list.FindNode(it[2])->nIndex, 1u);
    EXPECT_EQ(list.FindNode(it[1]), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);  // cursor on C, the last position
    EXPECT_EQ(Walk(list), (std::vector<void*>{it[0], it[2]}));
}

// Removing the item under the cursor leaves the cursor on the following item at the same position,
// so the next GetNext skips that item and gives C.
TEST(CxList, RemoveDuringWalkContinuesWithFollowingItem)
{
    Items it("ABCD");
    CxList list;
    it.Fill(list);
    EXPECT_EQ(list.GetFirst(), it[0]);
    ASSERT_TRUE(list.Remove(it[0], false));  // cursor now on B at position 0
    EXPECT_EQ(list.GetNext(), it[2]);
    EXPECT_EQ(list.GetNext(), it[3]);
    EXPECT_EQ(list.GetNext(), nullptr);
}

// Removing the tail leaves no cursor node; every position must still be reachable.
TEST(CxList, GetAtAfterTailRemoved)
{
    // Covers every size from 1 to 6 and every index up to one past the end, with fresh items each
    // time, and removes the last item while the cursor is on the first.
    for (uint32_t size = 1; size <= 6; ++size) {
        for (uint32_t index = 0; index <= size; ++index) {
            Items it("ABCDEF");
            CxList list;
            for (uint32_t i = 0; i < size; ++i) list.Add(it[i]);
            list.GetFirst();
            ASSERT_TRUE(list.Remove(it[size - 1], false));
            EXPECT_EQ(list.GetNext(), nullptr);
            void* want = index < size - 1 ? it[index] : nullptr;
            EXPECT_EQ(list.GetAt(index), want) << "size " << size << " index " << index;
            EXPECT_EQ(Walk(list).size(), size - 1);
        }
    }
}

// Removing the only item empties the list, a second Remove of it is refused, and a new item starts
// again at index 0.
TEST(CxList, RemoveOnlyItemThenReuse)
{
    Items it("AB");
    CxList list;
    list.Add(it[0]);
    ASSERT_TRUE(list.Remove(it[0], false));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_FALSE(list.Remove(it[0], false));
    ASSERT_TRUE(list.Add(it[1]));
    EXPECT_EQ(list.FindNode(it[1])->nIndex, 0u);
    EXPECT_EQ(Walk(list), (std::vector<void*>{it[1]}));
}

// With the same pointer added twice, Remove unlinks only the first copy, and the remaining copy
// moves to index 1.
TEST(CxList, RemoveTakesTheFirstOfEqualItems)
{
    Items it("AB");
    CxList list;
    list.Add(it[0]);
    list.Add(it[1]);
    list.Add(it[0]);
    ASSERT_TRUE(list.Remove(it[0], false));
    EXPECT_EQ(Walk(list), (std::vector<void*>{it[1], it[0]}));
    EXPECT_EQ(list.FindNode(it[0])->nIndex, 1u);
}

// Items freed through the list are gone (the sanitizer build reports a leak or a double
// free otherwise); the destructor and RemoveAll(false) free none.
TEST(CxList, FreesItemsOnlyWhenAsked)
{
    {
        CxList list;
        list.Add(NewItem('a'));
        list.Add(NewItem('b'));
        char* kept = NewItem('c');
        list.Add(kept);
        // The list frees 'a' here; 'c' is unlinked without freeing and then freed by the test, and
        // RemoveAll(true) frees 'b'.
        ASSERT_TRUE(list.Remove(list.GetAt(0), true));
        ASSERT_TRUE(list.Remove(kept, false));
        std::free(kept);
        list.RemoveAll(true);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(list.GetFirst(), nullptr);
    }
    Items it("XYZ");
    {
        CxList list;
        it.Fill(list);
        list.RemoveAll(false);
        EXPECT_EQ(list.GetCount(), 0u);
        it.Fill(list);
    }
    EXPECT_EQ(*it[0], 'X');  // still ours after the list is gone
}

// Random adds, removes and indexed reads against a plain vector.
TEST(CxList, AgreesWithVectorUnderRandomUse)
{
    // A fixed seed gives the same 4000 steps on every run. Adds are forced while the model holds
    // fewer than three items, and a pointer already in the list is skipped, so the model holds
    // distinct pointers. GetNext steps only move the cursor between the indexed reads.
    std::mt19937 rng(12345);
    std::vector<int> storage(400);
    std::vector<void*> model;
    CxList list;
    for (int step = 0; step < 4000; ++step) {
        int op = rng() % 5;
        if (op == 0 || model.size() < 3) {
            void* p = &storage[rng() % storage.size()];
            if (list.FindNode(p)) continue;
            ASSERT_TRUE(list.Add(p));
            model.push_back(p);
        } else if (op == 1) {
            size_t i = rng() % model.size();
            ASSERT_TRUE(list.Remove(model[i], false));
            model.erase(model.begin() + static_cast<long>(i));
        } else if (op == 2) {
            void* p = list.GetNext();
            (void)p;
        } else {
            uint32_t i = rng() % (model.size() + 1);
            ASSERT_EQ(list.GetAt(i), i < model.size() ? model[i] : nullptr) << "step " << step;
        }
        ASSERT_EQ(list.GetCount(), model.size());
    }
    EXPECT_EQ(Walk(list), model);
}

// CxAssertFailed ends the process with a message naming the expression, file and line, and
// CX_ASSERT passes its own source text, file and line. EXPECT_DEATH matches the text as a regular
// expression, which is why the + is escaped.
TEST(CxAssert, NamesExpressionFileAndLine)
{
    EXPECT_DEATH(CxAssertFailed("m_pCurr->nIndex==m_nFindIndex", "common/misc/CxList.cpp", 88),
                 "Assertion failed: m_pCurr->nIndex==m_nFindIndex, file common/misc/CxList.cpp, "
                 "line 88");
    EXPECT_DEATH(CX_ASSERT(1 + 1 == 3), "Assertion failed: 1 \\+ 1 == 3, file .*CxListTest.cpp, line [0-9]+");
}

}  // namespace
