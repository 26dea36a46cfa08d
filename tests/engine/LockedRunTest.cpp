// A 6.x run while another program holds the database's write lock from just after the
// load: the wait for the lock is paid once in the run, every record that could not be
// written fails whole and is logged, and the file stays as it was; the records after the
// lock was let go are written, and so are the failed ones by a later run.
#include <gtest/gtest.h>

#include <sstream>

#include "EngineFixture.h"
#include "HeldLock.h"

namespace {

using namespace enginetest;

struct LockCase {
    const char* name;
    int releaseAfter;  // the index of the record after which the lock is let go; -1: never
};

const LockCase kLockCases[] = {
    {"held through the run", -1},
    {"let go after the first record", 0},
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

    // The field's text of each record as a fresh load finds it.
    std::map<int, std::string> LoadedTexts(int fieldID) {
        Info info;
        EXPECT_TRUE(info.LoadByUser(this->kUser));
        Util util;
        util.SetInfo(&info);
        std::map<int, std::string> out;
        for (const auto& [id, record] : this->RecordsByID(info)) {
            const char* text = util.GetTextField(record->pInfoItem, fieldID);
            out[id] = text ? text : "<none>";
        }
        return out;
    }

    // The level-0 lines of records the store did not take.
    int RefusedLines() {
        std::istringstream log(qvtest::ReadText(this->dir.file("appdebug.log")));
        int n = 0;
        for (std::string line; std::getline(log, line);)
            n += line.find("[!!!]") != std::string::npos && line.find("was not taken by its store") != std::string::npos;
        return n;
    }

    void RunUnderLock(const LockCase& c) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> ids = {101, 102, 103};
        this->MakeEnv(PM_FAMILY_EX2);
        this->WriteStore(PM_FAMILY_EX2, this->SampleRecords(PM_FAMILY_EX2, {101, 102, 103}));
        const std::string path = this->Ex2Path(K::kEx2);
        qvtest::WriteText(this->dir.file("appdebug.log"), "");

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
        const std::vector<unsigned char> loadedBytes = qvtest::ReadBytes(path);

        qvtools::HeldDatabaseLock lock;
        std::string error;
        ASSERT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error)) << error;
        QVRunData data;
        data.nAppFlag = K::kFlag;
        data.pChosenRecords = &chosen;
        data.pUpdateDefs = &defs.list;
        SetUtil(data, &util);
        QVRunResult result = RunUpdate(data, [&](unsigned index, int) {
            if (static_cast<int>(index) == c.releaseAfter) {
                EXPECT_TRUE(lock.Release());
            }
        });
        const unsigned failed = c.releaseAfter < 0 ? 3u : static_cast<unsigned>(c.releaseAfter + 1);
        EXPECT_EQ(result.nFailed, failed);
        EXPECT_EQ(result.nUpdated, 3u - failed);
        EXPECT_EQ(RefusedLines(), static_cast<int>(failed));
        // One wait in the run, whichever statement of whichever record met the lock.
        EXPECT_EQ(conn->BusyWaitsRunOut(), 1);
        if (c.releaseAfter < 0) {
            // Each run pays the wait once.
            EXPECT_EQ(RunUpdate(data).nFailed, 3u);
            EXPECT_EQ(conn->BusyWaitsRunOut(), 2);
            EXPECT_TRUE(qvtest::ReadBytes(path) == loadedBytes) << "the file changed under the lock";
            EXPECT_TRUE(lock.Release());
            EXPECT_TRUE(qvtest::ReadBytes(path) == loadedBytes) << "the file changed under the lock";
        }
        std::map<int, std::string> texts = LoadedTexts(fieldID);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(texts[ids[i]], SampleText(ids[i], fieldID) + (i < failed ? "" : "+run")) << ids[i];

        // A later run over the failed records writes them all.
        CxList again;
        for (unsigned i = 0; i < failed; ++i) again.Add(records.at(ids[i]));
        data.pChosenRecords = &again;
        result = RunUpdate(data);
        EXPECT_EQ(result.nUpdated, failed);
        EXPECT_EQ(result.nFailed, 0u);
        EXPECT_TRUE(result.bSaved);
        texts = LoadedTexts(fieldID);
        for (int32_t id : ids) EXPECT_EQ(texts[id], SampleText(id, fieldID) + "+run") << id;
    }
};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
TYPED_TEST_SUITE(LockedRunTest, Kinds);

TYPED_TEST(LockedRunTest, WaitsOnceAndFailsWhatItCannotWrite) {
    for (const LockCase& c : kLockCases) this->RunUnderLock(c);
}

}  // namespace
