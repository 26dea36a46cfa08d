// A 6.x run against a database file that another program put another file in place of,
// or removed, before the run or part way through it: the records after that are refused
// and counted failed, with one line naming the cause, and nothing of the run is read over
// the other program's file. Also: a journal mode that another program set is kept, and a
// transaction the store could not end stops its writes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "../x6/Ex2Fixture.h"
#include "EngineFixture.h"

namespace {

using namespace enginetest;

// What fn returns, run in a child process: the files it opens and closes there are not
// this process's, whose connection's locks closing a descriptor of the file would drop.
std::string InAnotherProcess(const std::function<std::string()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) return "<no pipe>";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = fn();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return out;
}

// The rows of "Main" as a program that opens the path now reads them.
std::string RowsAtPath(const std::string& path) {
    return InAnotherProcess([&] { return x6test::Db(path).Rows("Main"); });
}

// Whether a write-ahead log at the path holds nothing that a reader would replay.
bool NoLogAt(const std::string& path) {
    std::error_code ec;
    const std::string log = path + "-wal";
    return !std::filesystem::exists(log, ec) || std::filesystem::file_size(log, ec) == 0;
}

template <class K>
class ReplacedDatabaseTest : public EngineTest<K> {
protected:
    using Info = typename K::Info;
    using Util = typename K::Util;

    static int FirstText(Util& util) {
        for (int i = 0; i < util.GetFieldCount(); ++i)
            if (util.GetFieldAt(i)->nType == QV_FIELD_TEXT) return util.GetFieldAt(i)->nID;
        return -1;
    }

    // Loads the user's store into the front class and the utility; the first text field
    // of the table (-1: none).
    int Load(Info& info, Util& util) {
        EXPECT_TRUE(info.LoadByUser(this->kUser));
        util.SetInfo(&info);
        EXPECT_TRUE(util.InitFieldTables());
        return FirstText(util);
    }

    // A store of records 101 up, in rollback-journal or write-ahead-log mode.
    std::string WriteSample(int count, bool wal) {
        this->MakeEnv(PM_FAMILY_EX2);
        std::vector<SampleRecord> records;
        for (int32_t id = 101; id < 101 + count; ++id) records.push_back(this->SampleRecords(PM_FAMILY_EX2, {id})[0]);
        this->WriteStore(PM_FAMILY_EX2, records);
        const std::string path = this->Ex2Path(K::kEx2);
        if (wal) {
            EXPECT_TRUE(x6test::Db(path).Exec("PRAGMA journal_mode=WAL"));
        }
        return path;
    }

    // A run over every loaded record, appending to the first text field; between records
    // hook gets the index of the record just done.
    QVRunResult RunAll(Info& info, Util& util, int fieldID, const std::function<void(unsigned)>& hook = {}) {
        DefList defs;
        FieldUpdateDef append = MakeDef(fieldID);
        append.nOperation = QV_OP_APPEND;
        std::strcpy(append.szValue, "+run");
        defs.Add(append);
        CxList chosen;
        for (auto& [id, record] : this->RecordsByID(info)) chosen.Add(record);
        QVRunData data;
        data.nAppFlag = K::kFlag;
        data.pChosenRecords = &chosen;
        data.pUpdateDefs = &defs.list;
        SetUtil(data, &util);
        return RunUpdate(data, [&](unsigned index, int) {
            if (hook) hook(index);
        });
    }

    static TADOConnection* ConnectionOf(Info& info) { return info.GetEx2Util()->GetAccessor()->GetConnection(); }
};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
TYPED_TEST_SUITE(ReplacedDatabaseTest, Kinds);

TYPED_TEST(ReplacedDatabaseTest, FileReplacedOrRemovedIsNotWritten) {
    constexpr int kRecords = 6;
    const struct {
        const char* name;
        bool wal;      // the file is in write-ahead-log mode before the load
        bool removed;  // removed, not replaced by another file
        int after;     // the index of the record after which it happens; -1: before the run
    } cases[] = {
        {"replaced before the run", false, false, -1},
        {"replaced after two records", false, false, 1},
        {"removed before the run", false, true, -1},
        {"removed after two records", false, true, 1},
        {"write-ahead log, replaced before the run", true, false, -1},
        {"write-ahead log, replaced after two records", true, false, 1},
        {"write-ahead log, removed before the run", true, true, -1},
        {"write-ahead log, removed after two records", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = this->WriteSample(kRecords, c.wal);
        // The other program's file: the same rows and one more, made before the load, so
        // that a write that went to it would find its row.
        const std::string other = path + ".new";
        qvtest::WriteBytes(other, qvtest::ReadBytes(path));
        ASSERT_TRUE(x6test::Db(other).Exec("INSERT INTO Main ([Record ID], Status) VALUES (999, 0)"));
        const std::vector<unsigned char> theirBytes = qvtest::ReadBytes(other);
        const std::string theirRows = x6test::Db(other).Rows("Main");
        ASSERT_NE(theirRows.find("999"), std::string::npos);
        qvtest::WriteText(this->dir.file("appdebug.log"), "");

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int fieldID = this->Load(info, util);
        ASSERT_GE(fieldID, 0);
        auto act = [&] {
            if (c.removed) {
                EXPECT_TRUE(std::filesystem::remove(path));
            } else {
                std::filesystem::rename(other, path);
            }
        };
        if (c.after < 0) act();
        const QVRunResult result = this->RunAll(info, util, fieldID, [&](unsigned index) {
            if (static_cast<int>(index) == c.after) act();
        });
        const unsigned written = static_cast<unsigned>(c.after + 1);
        EXPECT_EQ(result.nUpdated, written);
        EXPECT_EQ(result.nFailed, kRecords - written);
        EXPECT_EQ(this->LinesWith("was not taken by its store"), static_cast<int>(kRecords - written));
        EXPECT_EQ(this->LinesWith("was replaced or removed by another program since it was loaded"), 1);
        EXPECT_EQ(this->LinesWith("readonly"), 0) << "the cause is named";

        // What a program opening the path reads, while this one keeps its connection and
        // after it closed it: the other program's file as it wrote it, or no database.
        for (const char* when : {"after the run", "after the close"}) {
            SCOPED_TRACE(when);
            if (std::strcmp(when, "after the close") == 0) TestFixture::ConnectionOf(info)->Close();
            if (c.removed) {
                EXPECT_FALSE(std::filesystem::exists(path));
            } else {
                EXPECT_TRUE(qvtest::ReadBytes(path) == theirBytes) << "the other program's file changed";
                EXPECT_EQ(RowsAtPath(path), theirRows);
            }
            EXPECT_TRUE(NoLogAt(path)) << "a log of this program's commits is left at the path";
        }
        std::error_code ec;
        std::filesystem::remove(other, ec);
    }
}

// A run ends with its commits in the file itself, none left waiting in a write-ahead log
// at the path: a file that another program puts there afterwards, while this program keeps
// its working data open, is read as that program wrote it.
TYPED_TEST(ReplacedDatabaseTest, FileReplacedAfterTheRunIsReadAsItsProgramWroteIt) {
    constexpr int kRecords = 3;
    for (const bool wal : {true, false}) {
        SCOPED_TRACE(wal ? "write-ahead log" : "rollback journal");
        const std::string path = this->WriteSample(kRecords, wal);
        const std::string other = path + ".new";
        qvtest::WriteBytes(other, qvtest::ReadBytes(path));
        ASSERT_TRUE(x6test::Db(other).Exec("INSERT INTO Main ([Record ID], Status) VALUES (999, 0)"));
        const std::vector<unsigned char> theirBytes = qvtest::ReadBytes(other);
        const std::string theirRows = x6test::Db(other).Rows("Main");

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int fieldID = this->Load(info, util);
        ASSERT_GE(fieldID, 0);
        const QVRunResult result = this->RunAll(info, util, fieldID);
        EXPECT_EQ(result.nUpdated, static_cast<unsigned>(kRecords));
        EXPECT_TRUE(result.bSaved);
        EXPECT_TRUE(NoLogAt(path)) << "the run's commits wait in a log at the path";
        std::filesystem::rename(other, path);
        for (const char* when : {"while the working data stays open", "after the close"}) {
            SCOPED_TRACE(when);
            if (std::strcmp(when, "after the close") == 0) TestFixture::ConnectionOf(info)->Close();
            EXPECT_EQ(RowsAtPath(path), theirRows);
            EXPECT_TRUE(qvtest::ReadBytes(path) == theirBytes) << "the other program's file changed";
        }
    }
}

// Another program switches the file to a write-ahead log after the load: the run's close
// leaves it so. A file that nobody else switched gets its rollback journal back.
TYPED_TEST(ReplacedDatabaseTest, JournalModeSetByAnotherProgramIsKept) {
    for (const bool switchedElsewhere : {true, false}) {
        SCOPED_TRACE(switchedElsewhere ? "switched by another program" : "switched by the run");
        const std::string path = this->WriteSample(3, false);
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int fieldID = this->Load(info, util);
        if (switchedElsewhere) {
            EXPECT_EQ(InAnotherProcess([&] { return x6test::Db(path).Text("PRAGMA journal_mode=WAL"); }), "wal");
        }
        const QVRunResult result = this->RunAll(info, util, fieldID);
        EXPECT_EQ(result.nUpdated, 3u);
        TestFixture::ConnectionOf(info)->Close();
        EXPECT_EQ(x6test::Db(path).Text("PRAGMA journal_mode"), switchedElsewhere ? "wal" : "delete");
    }
}

// SQLite refuses a COMMIT and a ROLLBACK that the connection's authorizer denies.
int DenyEndingTransactions(void*, int action, const char* operation, const char*, const char*, const char*) {
    const bool ends = action == SQLITE_TRANSACTION && operation &&
                      (std::strcmp(operation, "COMMIT") == 0 || std::strcmp(operation, "ROLLBACK") == 0);
    return ends ? SQLITE_DENY : SQLITE_OK;
}

// The store's transaction for the first record can be neither committed nor rolled back:
// no later record is written inside it (where nothing would commit it) and counted
// updated; the run stops writing, says why once, and the file keeps every row.
TYPED_TEST(ReplacedDatabaseTest, TransactionThatCannotBeEndedStopsTheWrites) {
    this->WriteSample(3, false);
    qvtest::WriteText(this->dir.file("appdebug.log"), "");
    typename TestFixture::Info info;
    typename TestFixture::Util util;
    const int fieldID = this->Load(info, util);
    TADOConnection* conn = TestFixture::ConnectionOf(info);
    sqlite3_set_authorizer(conn->Handle(), DenyEndingTransactions, nullptr);
    const QVRunResult result = this->RunAll(info, util, fieldID);
    EXPECT_EQ(result.nUpdated, 0u);
    EXPECT_EQ(result.nFailed, 3u);
    EXPECT_EQ(this->LinesWith("could not be ended"), 1);
    EXPECT_EQ(this->LinesWith("was not taken by its store"), 3);
    sqlite3_set_authorizer(conn->Handle(), nullptr, nullptr);
    conn->Close();
    for (auto& [id, text] : this->Reloaded(fieldID)) EXPECT_EQ(text, SampleText(id, fieldID)) << id;
}

}  // namespace
