// The managers' ownership of records and item blocks, shared by the four kinds.
#include <gtest/gtest.h>

#include "CxAlloc.h"

#include <cstring>
#include <vector>

#include "CommAddr.h"
#include "CommDate.h"
#include "CommNote.h"
#include "CommTask.h"

namespace {

template <class Mgr, class Rec>
struct Kind {
    using Manager = Mgr;
    using Record = Rec;
};

using Kinds = ::testing::Types<Kind<CommAddrMgr, CommAddrRecord>, Kind<CommDateMgr, CommDateRecord>,
                               Kind<CommNoteMgr, CommNoteRecord>, Kind<CommTaskMgr, CommTaskRecord>>;

template <class K>
class CommMgrTest : public ::testing::Test {
protected:
    using Manager = typename K::Manager;
    using Record = typename K::Record;
    using Item = std::remove_pointer_t<decltype(Record::pInfoItem)>;

    // A zeroed record whose status word tells it apart; records are large, so on the heap.
    static std::unique_ptr<Record> MakeRecord(int32_t status)
    {
        auto rec = std::make_unique<Record>();
        std::memset(static_cast<void*>(rec.get()), 0, sizeof(Record));
        rec->nStatus = status;
        return rec;
    }

    static Item* AsItem(void* block) { return static_cast<Item*>(block); }
};

TYPED_TEST_SUITE(CommMgrTest, Kinds);

TYPED_TEST(CommMgrTest, KeepsCopiesInInsertionOrder)
{
    typename TestFixture::Manager mgr;
    EXPECT_EQ(mgr.GetFirst(), nullptr);
    EXPECT_EQ(mgr.AddRecord(nullptr), nullptr);

    std::vector<const void*> stored;
    for (int32_t status : {7, 8, 9}) {
        auto rec = TestFixture::MakeRecord(status);
        auto* copy = mgr.AddRecord(rec.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, rec.get());
        rec->nStatus = -1;  // the caller's record is its own
        EXPECT_EQ(copy->nStatus, status);
        stored.push_back(copy);
    }
    std::vector<int32_t> walked;
    std::vector<const void*> pointers;
    for (auto* r = mgr.GetFirst(); r != nullptr; r = mgr.GetNext()) {
        walked.push_back(r->nStatus);
        pointers.push_back(r);
    }
    EXPECT_EQ(walked, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(pointers, stored);

    mgr.RemoveAll();
    EXPECT_EQ(mgr.GetFirst(), nullptr);
    // Usable again after emptying.
    auto rec = TestFixture::MakeRecord(4);
    ASSERT_NE(mgr.AddRecord(rec.get()), nullptr);
    EXPECT_EQ(mgr.GetFirst()->nStatus, 4);
}

TYPED_TEST(CommMgrTest, CopiesTheItemBlock)
{
    typename TestFixture::Manager mgr;
    unsigned char item[40];
    for (size_t i = 0; i < sizeof item; ++i)
        item[i] = static_cast<unsigned char>(i * 7 + 1);
    auto rec = TestFixture::MakeRecord(1);
    rec->pInfoItem = TestFixture::AsItem(item);
    rec->nInfoItemSize = sizeof item;

    auto* copy = mgr.AddRecord(rec.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->pInfoItem, nullptr);
    EXPECT_NE(static_cast<void*>(copy->pInfoItem), static_cast<void*>(item));
    EXPECT_EQ(copy->nInfoItemSize, 40);
    unsigned char expected[40];
    std::memcpy(expected, item, sizeof item);
    item[0] = 0xEE;  // the copy is independent of the caller's item
    EXPECT_EQ(std::memcmp(copy->pInfoItem, expected, sizeof expected), 0);
    // The sanitizer build shows a leak or a double free of the item copy.
}

TYPED_TEST(CommMgrTest, ItemWithoutSizeIsSharedNotCopied)
{
    unsigned char item[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        typename TestFixture::Manager mgr;
        auto rec = TestFixture::MakeRecord(1);
        rec->pInfoItem = TestFixture::AsItem(item);
        rec->nInfoItemSize = 0;
        auto* copy = mgr.AddRecord(rec.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(static_cast<void*>(copy->pInfoItem), static_cast<void*>(item));

        // A size without an item copies nothing either.
        rec->pInfoItem = nullptr;
        rec->nInfoItemSize = 16;
        copy = mgr.AddRecord(rec.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->pInfoItem, nullptr);
    }
    // The manager freed its records but not the caller's item (the sanitizer build would
    // report freeing a stack block).
    EXPECT_EQ(item[7], 8);
}

TYPED_TEST(CommMgrTest, RefusesAnItemOfNegativeSize)
{
    typename TestFixture::Manager mgr;
    unsigned char item[8] = {};
    auto rec = TestFixture::MakeRecord(1);
    rec->pInfoItem = TestFixture::AsItem(item);
    rec->nInfoItemSize = -8;
    EXPECT_EQ(mgr.AddRecord(rec.get()), nullptr);
    EXPECT_EQ(mgr.GetFirst(), nullptr);
}

// A record filled in place is stored as AddRecord stores a copy, item block copied; one
// that cannot be stored is freed (the sanitizer build shows a leak otherwise).
TYPED_TEST(CommMgrTest, RecordFilledInPlaceIsStoredOrFreed)
{
    typename TestFixture::Manager mgr;
    EXPECT_EQ(mgr.AdoptRecord(nullptr), nullptr);
    unsigned char item[40];
    for (size_t i = 0; i < sizeof item; ++i)
        item[i] = static_cast<unsigned char>(i + 3);
    for (int32_t size : {40, -8}) {
        SCOPED_TRACE(size);
        auto* rec = mgr.NewRecord();
        ASSERT_NE(rec, nullptr);
        rec->nStatus = 4;
        rec->pInfoItem = TestFixture::AsItem(item);
        rec->nInfoItemSize = size;
        auto* stored = mgr.AdoptRecord(rec);
        if (size < 0) {
            EXPECT_EQ(stored, nullptr);
            EXPECT_EQ(mgr.GetFirst(), nullptr);
            continue;
        }
        ASSERT_EQ(stored, rec);
        EXPECT_EQ(mgr.GetFirst(), rec);
        EXPECT_EQ(rec->nStatus, 4);
        ASSERT_NE(static_cast<void*>(rec->pInfoItem), static_cast<void*>(item));
        EXPECT_EQ(std::memcmp(rec->pInfoItem, item, sizeof item), 0);
        mgr.RemoveAll();
    }
}

TYPED_TEST(CommMgrTest, FreeRecordTakesNullAndOwnCopies)
{
    using Manager = typename TestFixture::Manager;
    Manager::FreeRecord(nullptr);

    // A record made outside a manager in the manager's own blocks (zeroed rooms).
    auto* rec = static_cast<typename TestFixture::Record*>(CxAllocRoom(sizeof(typename TestFixture::Record)));
    ASSERT_NE(rec, nullptr);
    rec->pInfoItem = TestFixture::AsItem(CxAllocRoom(24));
    rec->nInfoItemSize = 24;
    Manager::FreeRecord(rec);  // frees both blocks; the sanitizer build checks it
}

TYPED_TEST(CommMgrTest, FieldInfoIsLookedUpById)
{
    using Manager = typename TestFixture::Manager;
    EXPECT_FALSE(Manager::GetFieldInfo(1, nullptr));
    CommFieldInfo info;
    EXPECT_FALSE(Manager::GetFieldInfo(-5, &info));
    EXPECT_FALSE(Manager::GetFieldInfo(1000, &info));
    for (const CommFieldInfo& entry : Manager::FieldInfoTable) {
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_TRUE(Manager::GetFieldInfo(entry.nID, &info)) << entry.szName;
        EXPECT_EQ(std::memcmp(&info, &entry, sizeof info), 0) << entry.szName;
    }
}

TYPED_TEST(CommMgrTest, FieldTextRefusesMissingArguments)
{
    using Manager = typename TestFixture::Manager;
    auto rec = TestFixture::MakeRecord(1);
    const CommFieldInfo& info = Manager::FieldInfoTable.front();
    char buf[64] = "untouched";
    EXPECT_FALSE(Manager::GetFieldText(nullptr, &info, buf, sizeof buf));
    EXPECT_FALSE(Manager::GetFieldText(rec.get(), nullptr, buf, sizeof buf));
    EXPECT_FALSE(Manager::GetFieldText(rec.get(), &info, nullptr, sizeof buf));
    // No room even for the terminator.
    EXPECT_FALSE(Manager::GetFieldText(rec.get(), &info, buf, 0));
    EXPECT_STREQ(buf, "untouched");
}

}  // namespace
