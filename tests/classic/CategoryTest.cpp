// The category table of a ".dat" file.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ClassicFixture.h"
#include "PalmCategory.h"

namespace classictest {
namespace {

// Make fills a category's slot index, ID and name; -1 for index and ID lets Add choose them, as
// NewCategoryGetsFreeIndexAndNextID shows.
PmCategory Make(int index, int id, const char* name) {
    PmCategory c;
    c.SetIndex(index);
    c.SetID(id);
    c.SetName(name);
    return c;
}

class CategoryTest : public ::testing::Test {
protected:
    // Every test of the fixture starts from a table holding only Unfiled, in slot 0 with ID 0, so
    // Count starts at 1 and slot 1 is the first free one.
    void SetUp() override {
        PmCategory unfiled = Make(0, 0, "Unfiled");
        ASSERT_TRUE(mgr.Add(&unfiled));
    }
    PmCategoryMgr mgr;
};

TEST_F(CategoryTest, NewCategoryGetsFreeIndexAndNextID) {
    // With index and ID at -1, Add takes the lowest free slot (1) and one above the highest ID (0
    // + 1 = 1).
    PmCategory c = Make(-1, -1, "Work");
    ASSERT_TRUE(mgr.Add(&c));
    EXPECT_EQ(c.GetIndex(), 1);  // stored into the caller's object
    EXPECT_EQ(c.GetID(), 1);
    EXPECT_NE(c.GetFlags() & PmCategory::FLAG_DIRTY, 0);
    EXPECT_STREQ(c.GetName(), "Work");
    EXPECT_EQ(mgr.Count(), 2);
    EXPECT_TRUE(mgr.IsModified());
    ASSERT_NE(mgr.ByIndex(1), nullptr);
    EXPECT_TRUE(mgr.ByIndex(1)->Equals(&c));
}

TEST_F(CategoryTest, RefusedAdds) {
    PmCategory five = Make(1, 5, "Five");
    ASSERT_TRUE(mgr.Add(&five));
    // Each case is refused with Count left at 2 (Unfiled and Five); slots run from 0 to 15, so 16
    // is beyond the table.
    const struct { const char* what; PmCategory cat; } cases[] = {
        {"duplicate ID", Make(2, 5, "Again")},
        {"slot already filled", Make(1, 6, "Other")},
        {"index beyond the table", Make(16, 7, "Far")},
        {"negative index", Make(-2, 8, "Neg")},
    };
    // Each case is copied because Add writes into the category it is given, and the cases are
    // const.
    for (auto c : cases) {
        EXPECT_FALSE(mgr.Add(&c.cat)) << c.what;
        EXPECT_EQ(mgr.Count(), 2) << c.what;
    }
    EXPECT_FALSE(mgr.Add(nullptr));
    // Full table: sixteen categories and no more.
    for (int i = 2; i < 16; ++i) {
        PmCategory c = Make(i, 100 + i, "Fill");
        ASSERT_TRUE(mgr.Add(&c)) << i;
    }
    // Once slots 0 to 15 are all filled, a category asking for a free slot has none and is
    // refused.
    PmCategory extra = Make(-1, -1, "Extra");
    EXPECT_FALSE(mgr.Add(&extra));
    EXPECT_EQ(mgr.Count(), 16);
}

TEST_F(CategoryTest, FileNamesFromNames) {
    const struct { const char* name; const char* file; } cases[] = {
        {"A/B:C", "A_B_C"},
        {"Work", "Work"},
        {"\"*+,./:;<=>?[\\]^|", "_________________"},
        {"Caf\xe9 & Co", "Caf\xe9 & Co"},
    };
    // Each case uses one number as both slot and ID, from 1 on, beside Unfiled.
    int index = 1;
    for (const auto& c : cases) {
        PmCategory cat = Make(index, index, c.name);
        // This file name is replaced: Add derives it from the name, each character of the third
        // case turning into '_', and a byte above 127 is kept as it is.
        cat.SetFileName("from the file");
        ASSERT_TRUE(mgr.Add(&cat)) << c.name;
        // A name keeps at most 15 characters, so the 17 characters of the third case compare as
        // their first 15.
        EXPECT_STREQ(mgr.ByIndex(static_cast<int16_t>(index))->GetName(), std::string(c.name).substr(0, 15).c_str());
        char buf[256];
        // len goes in holding the buffer's size.
        int len = sizeof buf;
        ASSERT_TRUE(mgr.ByIndex(static_cast<int16_t>(index))->CopyFileName(buf, &len));
        EXPECT_STREQ(buf, std::string(c.file).substr(0, 15).c_str()) << c.name;
        ++index;
    }
}

TEST_F(CategoryTest, LookupsAndLimits) {
    PmCategory a = Make(1, 9, "Business");
    PmCategory b = Make(3, 20, "Later");
    ASSERT_TRUE(mgr.Add(&a));
    ASSERT_TRUE(mgr.Add(&b));
    // FindByName ignores case: "unfiled" finds "Unfiled"; an empty or null name finds nothing.
    ASSERT_NE(mgr.FindByName("unfiled"), nullptr);
    EXPECT_EQ(mgr.FindByName("unfiled")->GetID(), 0);
    EXPECT_EQ(mgr.FindByName(""), nullptr);
    EXPECT_EQ(mgr.FindByName(nullptr), nullptr);
    EXPECT_EQ(mgr.FindByID(20)->GetIndex(), 3);
    EXPECT_EQ(mgr.FindByID(4), nullptr);
    // ByIndex gives null outside slots 0 to 15 and for an empty slot.
    EXPECT_EQ(mgr.ByIndex(-1), nullptr);
    EXPECT_EQ(mgr.ByIndex(16), nullptr);
    EXPECT_EQ(mgr.ByIndex(2), nullptr);
    // The next ID is above every ID of the table, the one behind the empty slot 2 too.
    PmCategory next = Make(-1, -1, "New");
    ASSERT_TRUE(mgr.Add(&next));
    EXPECT_EQ(next.GetID(), 21);
    EXPECT_EQ(next.GetIndex(), 2);
    // Walk in slot order.
    std::vector<int> ids;
    // First and Next walk in slot order, so ID 21 in slot 2 comes before ID 20 in slot 3.
    for (PmCategory* c = mgr.First(); c; c = mgr.Next()) ids.push_back(c->GetID());
    EXPECT_EQ(ids, std::vector<int>({0, 9, 21, 20}));
}

// An ID is handed out only when it is above every ID of the table; with the highest
// possible ID taken none is left, and the category is refused as for a full table.
TEST_F(CategoryTest, AssignedIDsNeverRepeatOne) {
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> given;  // index, ID
        int assigned;                            // -1: refused
    } cases[] = {
        {"ID behind an empty slot", {{3, 1}}, 2},
        {"highest ID behind an empty slot", {{1, 4}, {5, 30}, {9, 7}}, 31},
        {"negative IDs below Unfiled", {{2, -7}}, 1},
        {"no ID above the highest", {{3, INT32_MAX}}, -1},
        {"highest ID elsewhere", {{1, INT32_MAX - 1}, {4, 12}}, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh table, so the IDs of one case do not affect the next.
        PmCategoryMgr table;
        PmCategory unfiled = Make(0, 0, "Unfiled");
        ASSERT_TRUE(table.Add(&unfiled));
        for (auto [index, id] : c.given) {
            PmCategory cat = Make(index, id, "Given");
            ASSERT_TRUE(table.Add(&cat));
        }
        const int before = table.Count();
        PmCategory added = Make(-1, -1, "Added");
        EXPECT_EQ(table.Add(&added), c.assigned != -1);
        // A refused add leaves the table's count as it was.
        if (c.assigned == -1) {
            EXPECT_EQ(table.Count(), before);
            continue;
        }
        EXPECT_EQ(added.GetID(), c.assigned);
        std::vector<int> ids;
        for (PmCategory* cat = table.First(); cat; cat = table.Next()) ids.push_back(cat->GetID());
        // Once sorted, two equal IDs would sit next to each other, so no adjacent pair means every
        // ID is unique.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two categories with one ID";
    }
}

TEST(PmCategoryTest, NamesCopiesAndFlags) {
    PmCategory c;
    EXPECT_EQ(c.GetIndex(), -1);
    EXPECT_EQ(c.GetID(), -1);
    c.SetName("Twenty characters!!!");
    EXPECT_STREQ(c.GetName(), "Twenty characte");
    char buf[8];
    int len = sizeof buf;
    // Eight bytes cannot hold the 15 characters; with 32 bytes the copy succeeds and len becomes
    // 15, the length without the terminator.
    EXPECT_FALSE(c.CopyName(buf, &len));  // longer than the buffer
    char big[32];
    len = sizeof big;
    ASSERT_TRUE(c.CopyName(big, &len));
    EXPECT_EQ(len, 15);
    // A null name leaves the category's name empty, and CopyName then reports false.
    c.SetName(nullptr);
    len = sizeof big;
    EXPECT_FALSE(c.CopyName(big, &len));  // empty
    c.SetFlags(0x01);
    EXPECT_TRUE(c.TestFlag01());
    // The dirty mark is bit 0x10, beside bit 0x01: 0x01 | 0x10 = 0x11.
    c.SetDirty(true);
    EXPECT_EQ(c.GetFlags(), 0x11);
    c.SetDirty(false);
    EXPECT_EQ(c.GetFlags(), 0x01);
    // The dirty field goes back as the file held it, unless the dirty mark changed.
    c.SetDirtyValue(7);
    EXPECT_EQ(c.GetDirtyValue(), 7);
    // SetDirty rewrites the stored value: 7 becomes 0 here, and 0 becomes 1 below.
    c.SetDirty(false);
    EXPECT_EQ(c.GetDirtyValue(), 0);
    c.SetDirtyValue(0);
    c.SetDirty(true);
    EXPECT_EQ(c.GetDirtyValue(), 1);
    PmCategory copy(c);
    EXPECT_TRUE(copy.Equals(&c));
    EXPECT_EQ(copy.GetFlags(), c.GetFlags());
}

}  // namespace
}  // namespace classictest
