// A 6.x run against a database file that another program put another file in place of,
// removed, or repointed a link on the way to, before the run or part way through it: the
// records after that are refused and counted failed, with one line naming the cause, those
// before it are told as written before the replacement was seen, and nothing of the run is
// read over the other program's file. Also: the file keeps its journal mode, and a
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
#include "HeldLock.h"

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

// Which of the log and its index stand beside the database at path, and whether the log
// holds anything.
std::string SideFilesAt(const std::string& path) {
    std::error_code ec;
    std::string at;
    if (std::filesystem::exists(path + "-wal", ec))
        at += std::filesystem::file_size(path + "-wal", ec) == 0 ? "empty log " : "log ";
    if (std::filesystem::exists(path + "-shm", ec)) at += "index";
    return at;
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

    // What the run tells after the file at the path was found replaced: no record updated
    // there, those written before counted as written before the replacement was seen, the
    // rest failed, and the cause named once.
    void ExpectReplacedRun(const QVRunResult& result, unsigned records, unsigned written) {
        EXPECT_TRUE(result.bStoreReplaced);
        EXPECT_EQ(result.nUpdated, 0u);
        EXPECT_EQ(result.nWrittenBeforeReplacement, written);
        EXPECT_EQ(result.nFailed, records - written);
        EXPECT_EQ(this->LinesWith("was not taken by its store"), static_cast<int>(records - written));
        EXPECT_EQ(this->LinesWith("was replaced or removed by another program since it was loaded"), 1);
        EXPECT_EQ(this->LinesWith("readonly"), 0) << "the cause is named";
    }
};

// The journal-mode bytes of a database file's header (offsets 18 and 19: 1 for a rollback
// journal, 2 for a write-ahead log), read in another process: closing a descriptor of the
// file in this one would drop the connection's locks on it.
std::string JournalBytes(const std::string& path) {
    return InAnotherProcess([&] {
        const std::vector<unsigned char> bytes = qvtest::ReadBytes(path);
        if (bytes.size() < 20) return std::string("<short>");
        return std::to_string(bytes[18]) + "," + std::to_string(bytes[19]);
    });
}

// SQLite refuses every UPDATE that the connection's authorizer denies.
int DenyUpdates(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_UPDATE ? SQLITE_DENY : SQLITE_OK;
}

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
        this->ExpectReplacedRun(result, kRecords, static_cast<unsigned>(c.after + 1));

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

// The other program's file, renamed over the path as the second COMMIT is prepared, which
// is after everything else of that record's transaction: the replacement lands while the
// record commits. The connection prepares its COMMIT once; setting the authorizer again
// after each record expires it, so that each record's COMMIT is prepared as it runs.
struct ReplaceAtSecondCommit {
    std::string from, to;
    int commits = 0;

    static int Authorize(void* self, int action, const char* operation, const char*, const char*, const char*) {
        auto* r = static_cast<ReplaceAtSecondCommit*>(self);
        if (action == SQLITE_TRANSACTION && operation && std::strcmp(operation, "COMMIT") == 0 && ++r->commits == 2)
            std::filesystem::rename(r->from, r->to);
        return SQLITE_OK;
    }
};

// The file is replaced while a record commits: that record went into the replaced file,
// and is told so with those before it; the records after it are refused. A program that
// reads the path right after that record reads the other program's file as it wrote it.
TYPED_TEST(ReplacedDatabaseTest, FileReplacedWhileARecordCommits) {
    for (const bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "write-ahead log" : "rollback journal");
        const std::string path = this->WriteSample(4, wal);
        ReplaceAtSecondCommit other{path + ".new", path};
        qvtest::WriteBytes(other.from, qvtest::ReadBytes(path));
        ASSERT_TRUE(x6test::Db(other.from).Exec("INSERT INTO Main ([Record ID], Status) VALUES (999, 0)"));
        const std::vector<unsigned char> theirBytes = qvtest::ReadBytes(other.from);
        const std::string theirRows = x6test::Db(other.from).Rows("Main");
        qvtest::WriteText(this->dir.file("appdebug.log"), "");

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int fieldID = this->Load(info, util);
        ASSERT_GE(fieldID, 0);
        TADOConnection* conn = TestFixture::ConnectionOf(info);
        sqlite3_set_authorizer(conn->Handle(), &ReplaceAtSecondCommit::Authorize, &other);
        const QVRunResult result = this->RunAll(info, util, fieldID, [&](unsigned index) {
            if (index == 1) {
                EXPECT_EQ(RowsAtPath(path), theirRows) << "read right after the record that committed";
            }
            // Setting it again makes SQLite prepare the connection's COMMIT afresh, under the
            // authorizer; once the replaced file is let go of, there is nothing to set it on.
            if (conn->Connected()) sqlite3_set_authorizer(conn->Handle(), &ReplaceAtSecondCommit::Authorize, &other);
        });
        EXPECT_FALSE(conn->Connected()) << "the connection to the replaced file was kept";
        this->ExpectReplacedRun(result, 4, 2);
        EXPECT_TRUE(qvtest::ReadBytes(path) == theirBytes) << "the other program's file changed";
        EXPECT_TRUE(NoLogAt(path)) << "a log of this program's commits is left at the path";
    }
}

// A file that another program puts at the path after the run, while this program keeps its
// working data open, is read as that program wrote it once this program closed; with a
// rollback journal, at once. (A write-ahead log is found by its name: until the close finds
// the file replaced, a reader of the new file replays what the log at the path holds.)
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
        EXPECT_FALSE(result.bStoreReplaced);
        std::filesystem::rename(other, path);
        EXPECT_EQ(RowsAtPath(path), theirRows) << "while the working data stays open";
        TestFixture::ConnectionOf(info)->Close();
        EXPECT_EQ(RowsAtPath(path), theirRows);
        EXPECT_TRUE(qvtest::ReadBytes(path) == theirBytes) << "the other program's file changed";
        EXPECT_TRUE(NoLogAt(path)) << "a log of this program's commits is left at the path";
    }
}

// The header's journal-mode bytes stay as the file has them, in either mode, after a run,
// after a run whose every record failed, after another program switched the mode since
// the load, and after the close.
TYPED_TEST(ReplacedDatabaseTest, FileKeepsItsJournalMode) {
    const struct {
        const char* name;
        bool wal;              // the file's mode at the load
        const char* switchTo;  // the mode another program switches it to after the load ("": none)
        bool fails;            // every record's write fails
    } cases[] = {
        {"rollback journal", false, "", false},
        {"rollback journal, failed run", false, "", true},
        {"write-ahead log", true, "", false},
        {"write-ahead log, failed run", true, "", true},
        {"switched to a write-ahead log by another program", false, "WAL", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = this->WriteSample(3, c.wal);
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int fieldID = this->Load(info, util);
        if (*c.switchTo) {
            const std::string mode = InAnotherProcess(
                [&] { return x6test::Db(path).Text(std::string("PRAGMA journal_mode=") + c.switchTo); });
            ASSERT_EQ(mode, std::strcmp(c.switchTo, "WAL") == 0 ? "wal" : "delete");
        }
        const std::string before = JournalBytes(path);
        EXPECT_EQ(before, c.wal || *c.switchTo ? "2,2" : "1,1");
        TADOConnection* conn = TestFixture::ConnectionOf(info);
        if (c.fails) sqlite3_set_authorizer(conn->Handle(), DenyUpdates, nullptr);
        const QVRunResult result = this->RunAll(info, util, fieldID);
        EXPECT_EQ(result.nUpdated, c.fails ? 0u : 3u);
        EXPECT_EQ(JournalBytes(path), before) << "after the run";
        sqlite3_set_authorizer(conn->Handle(), nullptr, nullptr);
        conn->Close();
        EXPECT_EQ(JournalBytes(path), before) << "after the close";
        EXPECT_EQ(x6test::Db(path).Text("PRAGMA integrity_check"), "ok");
    }
}

// Another program restores a copy of the database over the path after two of six records
// and opens it, only reading or committing a row of its own, and stays open through this
// program's close. Its file and its row are intact once every program has closed, and no
// commit of this run is counted as in the file at the path. In a write-ahead log, which
// SQLite finds by the path's name, its commit stays in the log at the path after this
// program's close, for it to copy into its own file.
TYPED_TEST(ReplacedDatabaseTest, CopyRestoredOverThePathPartWayThrough) {
    constexpr int kRecords = 6;
    const char* const kTheirRow = "INSERT INTO Main ([Record ID], Status) VALUES (998, 0)";
    const struct {
        const char* name;
        bool wal;
        bool commits;  // the other program commits a row and stays open
        // It first empties the log, then commits as many frames as the log held after this
        // program's last commit: the count alone would take the log for this program's.
        // Until then a reader's snapshot, let go of just before, kept those commits in the
        // log.
        bool refills;
    } cases[] = {
        {"rollback journal, only reading", false, false, false},
        {"rollback journal, committing", false, true, false},
        {"write-ahead log, only reading", true, false, false},
        {"write-ahead log, committing", true, true, false},
        {"write-ahead log, emptied and filled again to the same count", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = this->WriteSample(kRecords, c.wal);
        // The copy as it was before the run; what the other program's file holds after.
        const std::string copy = path + ".restored";
        qvtest::WriteBytes(copy, qvtest::ReadBytes(path));
        const std::vector<unsigned char> copyBytes = qvtest::ReadBytes(copy);
        std::string theirRows;
        {
            const std::string expected = path + ".expected";
            qvtest::WriteBytes(expected, copyBytes);
            if (c.commits) {
                ASSERT_TRUE(x6test::Db(expected).Exec(kTheirRow));
            }
            theirRows = x6test::Db(expected).Rows("Main");
            std::filesystem::remove(expected);
        }
        qvtest::WriteText(this->dir.file("appdebug.log"), "");

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int fieldID = this->Load(info, util);
        ASSERT_GE(fieldID, 0);
        qvtools::HeldDatabaseLock other, reader;
        std::string error;
        if (c.refills) {
            ASSERT_TRUE(reader.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Reader)) << error;
        }
        const QVRunResult result = this->RunAll(info, util, fieldID, [&](unsigned index) {
            if (index != 1) return;
            std::string sql = c.commits ? kTheirRow : "";
            const std::string log = path + "-wal";
            std::uintmax_t logSize = 0;
            if (c.refills) {
                ASSERT_TRUE(reader.Release());
                // One frame a commit: the row's page.
                logSize = std::filesystem::file_size(log);
                const std::vector<unsigned char> header = qvtest::ReadBytes(log);
                ASSERT_GE(header.size(), 32u);
                // The page size, big-endian at byte 8 of the log's header.
                const std::uintmax_t frame = 24 + ((std::uintmax_t{header[8]} << 24) | (header[9] << 16) |
                                                   (header[10] << 8) | header[11]);
                ASSERT_GT(logSize, 32u + frame);
                sql = std::string("PRAGMA wal_checkpoint(TRUNCATE); ") + kTheirRow;
                for (std::uintmax_t f = 1; f < (logSize - 32) / frame; ++f)
                    sql += "; UPDATE Main SET Status = 0 WHERE [Record ID] = 998";
            }
            ASSERT_TRUE(other.TakeOver(QV_QVHOLDDB, path, copy, sql, &error)) << error;
            if (c.refills) {
                ASSERT_EQ(std::filesystem::file_size(log), logSize) << "the log was not filled to the same count";
            }
        });
        this->ExpectReplacedRun(result, kRecords, 2);
        // Read at the path without changing it: the copy from before the run holds none of
        // the run's changes (the log at the path held none of them when it was put there).
        if (!c.refills) {
            EXPECT_EQ(result.nHeldInPlace, 0);
        }
        TestFixture::ConnectionOf(info)->Close();
        if (c.wal && c.commits) {
            EXPECT_NE(RowsAtPath(path).find("998"), std::string::npos) << "its commit was taken from the log";
            EXPECT_FALSE(NoLogAt(path)) << "the log holding its commit was emptied";
        }
        ASSERT_TRUE(other.Release());
        EXPECT_EQ(x6test::Db(path).Text("PRAGMA integrity_check"), "ok");
        if (c.wal && c.commits) {
            EXPECT_NE(RowsAtPath(path).find("998"), std::string::npos);
        } else {
            EXPECT_EQ(RowsAtPath(path), theirRows);
        }
        if (!c.wal && !c.commits) {
            EXPECT_TRUE(qvtest::ReadBytes(path) == copyBytes) << "the other program's file changed";
        }
    }
}

// Another program puts another file at the path of a write-ahead-log database in the pause
// after two of six records. Between records the log at the path holds nothing of the run,
// so a restored copy that its program opens, reads and closes then keeps its own edit and
// gets none of the run's pages; and the connection to the replaced file is closed at once,
// so a program opening a larger file now at the path reads it whole, without the old
// file's size from the connection's index of the log. A reader of the old file holding a
// snapshot keeps the run's commits in the log at the path: the run says so.
TYPED_TEST(ReplacedDatabaseTest, WalFileReplacedBetweenRecords) {
    constexpr int kRecords = 6;
    const struct {
        const char* name;
        // Its program restores a copy with an edit of its own, opens, reads and closes it;
        // else a file that is many pages larger is renamed over the path.
        bool restore;
        bool reader;  // a reader of the old file holds a snapshot from before the run
    } cases[] = {
        {"a copy restored, opened, read and closed", true, false},
        {"a larger file renamed over the path", false, false},
        {"a larger file, and a reader of the old file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = this->WriteSample(kRecords, true);
        const std::string theirs = path + ".theirs";
        qvtest::WriteBytes(theirs, qvtest::ReadBytes(path));
        ASSERT_TRUE(x6test::Db(theirs).Exec(
            c.restore ? "INSERT INTO Main ([Record ID], Status) VALUES (998, 0)"
                      : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                        "INSERT INTO Main ([Record ID], Status) SELECT 1000 + i, 0 FROM n"));
        const std::vector<unsigned char> theirBytes = qvtest::ReadBytes(theirs);
        const std::string theirRows = x6test::Db(theirs).Rows("Main");
        qvtest::WriteText(this->dir.file("appdebug.log"), "");

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int fieldID = this->Load(info, util);
        ASSERT_GE(fieldID, 0);
        TADOConnection* conn = TestFixture::ConnectionOf(info);
        conn->BusyTimeout = 100;  // kept short here; how long changes no outcome
        qvtools::HeldDatabaseLock reader, other;
        std::string error;
        if (c.reader) {
            ASSERT_TRUE(reader.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Reader)) << error;
        }
        std::string besideOnceReplaced;
        const QVRunResult result = this->RunAll(info, util, fieldID, [&](unsigned index) {
            if (index != 1) return;
            EXPECT_EQ(NoLogAt(path), !c.reader) << "between records";
            if (c.restore) {
                ASSERT_TRUE(other.TakeOver(QV_QVHOLDDB, path, theirs, "", &error)) << error;
                ASSERT_TRUE(other.Release());
                EXPECT_TRUE(qvtest::ReadBytes(path) == theirBytes) << "the restored copy took the run's pages";
            } else {
                std::filesystem::rename(theirs, path);
            }
            besideOnceReplaced = SideFilesAt(path);
        });
        this->ExpectReplacedRun(result, kRecords, 2);
        EXPECT_FALSE(conn->Connected()) << "the connection to the replaced file was kept";
        EXPECT_EQ(result.bChangesLeftInLog, c.reader);
        EXPECT_EQ(this->LinesWith("could not be taken out of the database's write-ahead log"), c.reader ? 1 : 0);
        if (c.reader) {
            // The run's commits stay in the log at the path, which the next program to open
            // the file there reads over it: the run says so.
            EXPECT_FALSE(NoLogAt(path));
            ASSERT_TRUE(reader.Release());
            std::filesystem::remove(path + "-wal");
            std::filesystem::remove(path + "-shm");
            continue;
        }
        // Telling what the database now in place holds of the run made nothing beside it.
        EXPECT_EQ(SideFilesAt(path), besideOnceReplaced) << "a log or its index was made at the path";
        // Read by programs that open the path now, while this one keeps its working data.
        EXPECT_TRUE(RowsAtPath(path) == theirRows) << "its rows are not read as its program wrote them";
        EXPECT_EQ(InAnotherProcess([&] { return x6test::Db(path).Text("PRAGMA integrity_check"); }), "ok");
        EXPECT_TRUE(qvtest::ReadBytes(path) == theirBytes) << "the other program's file changed";
    }
}

// The database is reached through a link, to the file or to its folder, that another
// program repoints to another database before the run or after two of six records: the
// path as given leads elsewhere, so nothing more is written, nothing is counted as in the
// file at the path, and the other database stays as its program wrote it.
TYPED_TEST(ReplacedDatabaseTest, LinkRepointedOnTheWay) {
    namespace fs = std::filesystem;
    constexpr int kRecords = 6;
    for (const bool folderLink : {false, true}) {
        for (const bool wal : {false, true}) {
            for (const int after : {-1, 1}) {
                SCOPED_TRACE(std::string(folderLink ? "folder link" : "file link") +
                             (wal ? ", write-ahead log" : ", rollback journal") +
                             (after < 0 ? ", before the run" : ", after two records"));
                const std::string path = this->WriteSample(kRecords, wal);
                // The link, and the two places it leads to: the loaded database's and the other's.
                const fs::path link = folderLink ? fs::path(path).parent_path() : fs::path(path);
                const fs::path first = link.string() + ".first", second = link.string() + ".second";
                fs::remove_all(first);
                fs::remove_all(second);
                fs::rename(link, first);
                if (folderLink) {
                    fs::copy(first, second, fs::copy_options::recursive);
                } else {
                    fs::copy_file(first, second);
                }
                const std::string theirFile = folderLink ? (second / fs::path(path).filename()).string() : second.string();
                ASSERT_TRUE(x6test::Db(theirFile).Exec("INSERT INTO Main ([Record ID], Status) VALUES (999, 0)"));
                const std::vector<unsigned char> theirBytes = qvtest::ReadBytes(theirFile);
                fs::create_symlink(first, link);
                qvtest::WriteText(this->dir.file("appdebug.log"), "");

                typename TestFixture::Info info;
                typename TestFixture::Util util;
                const int fieldID = this->Load(info, util);
                ASSERT_GE(fieldID, 0);
                // Repointed at once, as a program would: a new link renamed over the old one.
                auto repoint = [&] {
                    const fs::path fresh = link.string() + ".link";
                    fs::create_symlink(second, fresh);
                    fs::rename(fresh, link);
                };
                if (after < 0) repoint();
                const QVRunResult result = this->RunAll(info, util, fieldID, [&](unsigned index) {
                    if (static_cast<int>(index) == after) repoint();
                });
                this->ExpectReplacedRun(result, kRecords, static_cast<unsigned>(after + 1));
                EXPECT_TRUE(qvtest::ReadBytes(theirFile) == theirBytes) << "the other database changed";
                TestFixture::ConnectionOf(info)->Close();
                EXPECT_TRUE(qvtest::ReadBytes(theirFile) == theirBytes) << "the other database changed at the close";
                EXPECT_EQ(RowsAtPath(path), x6test::Db(theirFile).Rows("Main"));
                fs::remove(link);
                fs::remove_all(first);
                fs::remove_all(second);
            }
        }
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
