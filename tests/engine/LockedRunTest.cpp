// A 6.x run while another program holds the database's write lock, or reads it in a
// transaction, from just after the load: the wait for the lock is paid once in the run,
// every record that could not be written fails whole and is logged, and the file stays as
// it was; the records after the lock was let go are written, and so are the failed ones
// by a later run.
#include <gtest/gtest.h>

#include <algorithm>

#include "../x6/Ex2Fixture.h"
#include "EngineFixture.h"
#include "HeldLock.h"

namespace {

using namespace enginetest;

using Mode = qvtools::HeldDatabaseLock::Mode;

struct LockCase {
    const char* name;
    Mode mode;           // Exclusive: readers are kept out too; Immediate: a writer's lock;
                         // Reader: a read transaction, which no commit gets past
    bool wal;            // the file is in write-ahead-log mode before the load
    int releaseAfter;    // the index of the record after which the lock is let go; -1: never
    int holdAgainAfter;  // the index of the record after which it is taken again; -1: never
};

const LockCase kLockCases[] = {
    {"held through the run", Mode::Exclusive, false, -1, -1},
    {"let go after the first record", Mode::Exclusive, false, 0, -1},
    {"a writer's lock held through the run", Mode::Immediate, false, -1, -1},
    {"a writer's lock let go after the first record", Mode::Immediate, false, 0, -1},
    {"a writer's lock, write-ahead log, held through the run", Mode::Immediate, true, -1, -1},
    {"a writer's lock, write-ahead log, let go after the first record", Mode::Immediate, true, 0, -1},
    {"a writer's lock that comes back for the last record", Mode::Immediate, false, 0, 1},
    {"a writer's lock, write-ahead log, that comes back for the last record", Mode::Immediate, true, 0, 1},
    // Each record begins and writes, and only its commit meets the lock.
    {"a reader held through the run", Mode::Reader, false, -1, -1},
    {"a reader that lets go after the first record", Mode::Reader, false, 0, -1},
};

template <class K>
class LockedRunTest : public EngineTest<K> {
protected:
    using Info = typename K::Info;
    using Util = typename K::Util;

    void SetUp() override {
        EngineTest<K>::SetUp();
        // Kept short here; the program waits 5 s. How long it is changes no outcome.
        for (TADOConnection* conn : {dmMain->connAddr, dmMain->connDate, dmMain->connTodo, dmMain->connMemo})
            conn->BusyTimeout = 50;
    }

    static const FieldDesc& FirstText(Util& util) {
        for (int i = 0; i < util.GetFieldCount(); ++i)
            if (util.GetFieldAt(i)->nType == QV_FIELD_TEXT) return *util.GetFieldAt(i);
        throw std::logic_error("no text field");
    }

    void RunUnderLock(const LockCase& c) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> ids = {101, 102, 103};
        this->MakeEnv(PM_FAMILY_EX2);
        this->WriteStore(PM_FAMILY_EX2, this->SampleRecords(PM_FAMILY_EX2, {101, 102, 103}));
        const std::string path = this->Ex2Path(K::kEx2);
        if (c.wal) {
            ASSERT_TRUE(x6test::Db(path).Exec("PRAGMA journal_mode=WAL"));
        }
        qvtest::WriteText(this->dir.file("appdebug.log"), "");
        // Read before the connection opens: closing a descriptor of the file in this
        // process would drop the connection's own locks on it.
        const std::vector<unsigned char> loadedBytes = qvtest::ReadBytes(path);

        Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(util.InitFieldTables());
        const int fieldID = FirstText(util).nID;
        DefList defs;
        FieldUpdateDef append = MakeDef(fieldID);
        append.nOperation = QV_OP_APPEND;
        std::strcpy(append.szValue, "+run");
        defs.Add(append);
        auto records = this->RecordsByID(info);
        ASSERT_EQ(records.size(), ids.size());
        CxList chosen;
        for (int32_t id : ids) chosen.Add(records.at(id));
        TADOConnection* conn = info.GetEx2Util()->GetAccessor()->GetConnection();

        qvtools::HeldDatabaseLock lock;
        std::string error;
        ASSERT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error, c.mode)) << error;
        QVRunData data;
        data.nAppFlag = K::kFlag;
        data.pChosenRecords = &chosen;
        data.pUpdateDefs = &defs.list;
        SetUtil(data, &util);
        QVRunResult result = RunUpdate(data, [&](unsigned index, int) {
            if (static_cast<int>(index) == c.releaseAfter) {
                EXPECT_TRUE(lock.Release());
            }
            if (static_cast<int>(index) == c.holdAgainAfter) {
                EXPECT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error, c.mode)) << error;
            }
        });
        // The records met by the lock: all, or the first, and the last when it came back.
        std::vector<bool> fails(ids.size(), c.releaseAfter < 0);
        for (int i = 0; i <= c.releaseAfter; ++i) fails[static_cast<size_t>(i)] = true;
        for (int i = c.holdAgainAfter + 1; c.holdAgainAfter >= 0 && i < static_cast<int>(ids.size()); ++i)
            fails[static_cast<size_t>(i)] = true;
        const unsigned failed = static_cast<unsigned>(std::count(fails.begin(), fails.end(), true));
        EXPECT_EQ(result.nFailed, failed);
        EXPECT_EQ(result.nHeldOff, failed) << "each record left unchanged was kept by the lock";
        EXPECT_EQ(result.nUpdated, 3u - failed);
        EXPECT_EQ(this->LinesWith("was not taken by its store"), static_cast<int>(failed));
        // One wait while the lock stays, whichever statement of whichever record met it,
        // and one more when it comes back; the log says it stayed locked only for those.
        const int waits = c.holdAgainAfter >= 0 ? 2 : 1;
        EXPECT_EQ(conn->BusyWaitsRunOut(), waits);
        EXPECT_EQ(this->LinesWith("stayed locked"), waits);
        if (c.holdAgainAfter >= 0) {
            EXPECT_TRUE(lock.Release());
        }
        if (c.releaseAfter < 0) {
            // Each run pays the wait once.
            const QVRunResult again = RunUpdate(data);
            EXPECT_EQ(again.nFailed, 3u);
            EXPECT_EQ(again.nHeldOff, 3u);
            EXPECT_EQ(conn->BusyWaitsRunOut(), 2);
            EXPECT_TRUE(lock.Release());
            // With a rollback journal the file holds every commit; the connection holds
            // no lock between transactions, so the file may be read here.
            if (!c.wal) {
                EXPECT_TRUE(qvtest::ReadBytes(path) == loadedBytes) << "the file changed under the lock";
            }
        }
        std::map<int, std::string> texts = this->Reloaded(fieldID);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(texts[ids[i]], SampleText(ids[i], fieldID) + (fails[i] ? "" : "+run")) << ids[i];

        // A later run over the failed records writes them all.
        CxList again;
        for (size_t i = 0; i < ids.size(); ++i)
            if (fails[i]) again.Add(records.at(ids[i]));
        data.pChosenRecords = &again;
        result = RunUpdate(data);
        EXPECT_EQ(result.nUpdated, failed);
        EXPECT_EQ(result.nFailed, 0u);
        EXPECT_TRUE(result.bSaved);
        texts = this->Reloaded(fieldID);
        for (int32_t id : ids) EXPECT_EQ(texts[id], SampleText(id, fieldID) + "+run") << id;
    }
};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
TYPED_TEST_SUITE(LockedRunTest, Kinds);

TYPED_TEST(LockedRunTest, WaitsOnceAndFailsWhatItCannotWrite) {
    for (const LockCase& c : kLockCases) this->RunUnderLock(c);
}

}  // namespace
