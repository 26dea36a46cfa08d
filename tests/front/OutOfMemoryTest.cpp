// Running out of memory while loading: whichever allocation of a load fails, the load
// either reports failure, writes a level-0 log line and leaves nothing behind, or holds
// every record; once nothing fails, every record is there.
#include "CxAlloc.h"
#include "FrontFixture.h"
#include "PalmAddrInfo.h"
#include "PalmDateInfo.h"
#include "PalmMemoInfo.h"
#include "PalmTodoInfo.h"

namespace fronttest {
namespace {

class OutOfMemoryTest : public FrontTest, public ::testing::WithParamInterface<PmStoreFamily> {
protected:
    void WriteSamples(PmStoreFamily family)
    {
        const std::string folder = env.userDataFolders.at(0);
        switch (family) {
        case PM_FAMILY_CLASSIC: ASSERT_TRUE(qvtools::WriteSampleClassicStores(folder)); break;
        case PM_FAMILY_EX:
            for (exfile::Kind kind : {exfile::Kind::Contacts, exfile::Kind::Calendar, exfile::Kind::Memos,
                                      exfile::Kind::Tasks}) {
                std::string path = ExPath(kind);
                ASSERT_TRUE(exfile::WriteStore(path, exfile::SampleStore(kind, path)));
            }
            break;
        default: ASSERT_TRUE(qvtools::CreateEx2UserDatabases(folder)); break;
        }
    }

    size_t LevelZeroLines()
    {
        std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find("[!!!]"); at != std::string::npos; at = log.find("[!!!]", at + 1)) ++n;
        return n;
    }

    // Fails the first, second, ... allocation of a load until a load runs without failure.
    template <class Info>
    void FailEachAllocation(const char* kind)
    {
        SCOPED_TRACE(kind);
        size_t expected = 0;
        {
            Info info;
            ASSERT_TRUE(info.LoadByUser(kUser));
            expected = RecordsOf(info.GetCommMgr()).size();
            ASSERT_GT(expected, 0u);
        }
        Info info;
        for (unsigned long n = 1;; ++n) {
            SCOPED_TRACE(n);
            ASSERT_LT(n, 100000u) << "the load never ran without a failed allocation";
            const size_t logged = LevelZeroLines();
            CxAllocFailAt(n);
            const bool ok = info.LoadByUser(kUser);
            const unsigned long made = CxAllocCount();
            CxAllocFailAt(0);
            if (made < n) {
                // Nothing failed: the whole store is there.
                EXPECT_TRUE(ok);
                EXPECT_EQ(RecordsOf(info.GetCommMgr()).size(), expected);
                break;
            }
            if (ok) {
                // A load that got past the failure holds every record, or it fails.
                EXPECT_EQ(RecordsOf(info.GetCommMgr()).size(), expected);
                continue;
            }
            EXPECT_EQ(info.GetFamily(), PM_FAMILY_NONE);
            EXPECT_TRUE(RecordsOf(info.GetCommMgr()).empty());
            EXPECT_EQ(info.GetFirstItem(), nullptr);
            EXPECT_GT(LevelZeroLines(), logged);
            EXPECT_FALSE(info.Save());
        }
    }
};

TEST_P(OutOfMemoryTest, AFailedAllocationFailsTheLoad)
{
    MakeEnv(GetParam());
    WriteSamples(GetParam());
    FailEachAllocation<PmAddrInfo>("contacts");
    FailEachAllocation<PmDateInfo>("calendar");
    FailEachAllocation<PmMemoInfo>("memos");
    FailEachAllocation<PmTodoInfo>("tasks");
}

INSTANTIATE_TEST_SUITE_P(Families, OutOfMemoryTest,
                         ::testing::Values(PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2), FamilyParamName);

}  // namespace
}  // namespace fronttest
