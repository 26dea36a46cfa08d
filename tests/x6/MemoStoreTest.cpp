// The 6.x memo store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "Ex2Fixture.h"
#include "PalmMemoEx2.h"

using qvtools::Ex2Kind;
using qvtools::Ex2Row;
using x6test::Db;

namespace {

class MemoStoreTest : public x6test::Ex2Test {
protected:
    // Every database made here holds categories 1 "Business" and 2 "Personal", and its path is
    // kept in path for the Db checks that follow. A failed ASSERT_TRUE in this void helper returns
    // only from the helper, so the calling test keeps running after a failed load.
    void LoadRows(std::vector<Ex2Row> rows) {
        qvtools::Ex2DatabaseSpec spec;
        spec.categories = {{1, "Business"}, {2, "Personal"}};
        spec.rows = std::move(rows);
        path = Make(Ex2Kind::Memo, spec);
        ASSERT_TRUE(util.Load(path.c_str()));
    }
    // The record is zeroed first, so an ID that no loaded record has leaves nRecordID at 0 and the
    // EXPECT_EQ below fails. If several records share the ID, the last one met in GetFirst/GetNext
    // order is the one returned.
    PmMemoEx2Record Loaded(int id) {
        PmMemoEx2Record r;
        std::memset(&r, 0, sizeof r);
        for (auto* p = util.GetDataMgr()->GetFirst(); p; p = util.GetDataMgr()->GetNext())
            if (p->nRecordID == id) PmMemoEx2DataMgr::CopyRecord(p, &r);
        EXPECT_EQ(r.nRecordID, id);
        return r;
    }
    // Status is 0 and Private is false in every row. Category and note are Ex2Value, so a test can
    // pass text, an integer or an empty {}. CategoryColumnAsIDOrName reads the empty value as
    // NULL.
    static Ex2Row Row(int64_t id, qvtools::Ex2Value category, qvtools::Ex2Value note) {
        return {{"Record ID", id}, {"Status", int64_t{0}}, {"Private", false}, {"Category", category}, {"Note", note}};
    }
    std::string path;
    PmMemoEx2Util util;
};

// The Category column is read as an ID where it names one and as a name otherwise. "2" loads as ID
// 2 with its name. The name "Personal" loads with ID 0 and that name. "Elsewhere", which the
// Category table lacks, loads with ID 0 and its text kept. The integer 1 loads as "Business". NULL
// loads as ID 0 with an empty name.
TEST_F(MemoStoreTest, CategoryColumnAsIDOrName) {
    LoadRows({Row(1, std::string("2"), std::string("a")), Row(2, std::string("Personal"), std::string("b")),
              Row(3, std::string("Elsewhere"), std::string("c")), Row(4, int64_t{1}, {}),
              Row(5, {}, std::string(9000, 'n'))});
    struct Expect {
        int id, category;
        const char* name;
    };
    // Each entry is the Record ID, then the expected nCategory, then the expected szCategory.
    const Expect expected[] = {{1, 2, "Personal"}, {2, 0, "Personal"}, {3, 0, "Elsewhere"}, {4, 1, "Business"}, {5, 0, ""}};
    for (const Expect& e : expected) {
        PmMemoEx2Record r = Loaded(e.id);
        EXPECT_EQ(r.nCategory, e.category) << e.id;
        EXPECT_STREQ(r.szCategory, e.name) << e.id;
    }
    EXPECT_STREQ(Loaded(4).szNote, "") << "NULL note";
    // The 9000-character note loads cut to 8191 characters.
    EXPECT_EQ(std::strlen(Loaded(5).szNote), 8191u);
    EXPECT_EQ(LineCount("Loading Palm Desktop Notes: " + path), 1);
}

// An empty path fails before any file is opened, and exactly one log line names the cause.
TEST_F(MemoStoreTest, EmptyPathIsRefused) {
    EXPECT_FALSE(util.Load(""));
    EXPECT_EQ(LineCount("Invalid Palm Desktop Notes database name."), 1);
}

// The note is a key column: a changed note replaces the stored one in its row.
TEST_F(MemoStoreTest, ChangedNoteUpdatesTheStoredRow) {
    // Both rows hold the same category and the same 300-character note, so only the Record ID
    // tells them apart. The update must change row 1 and leave row 2 and the row count alone.
    LoadRows({Row(1, std::string("1"), std::string(300, 'x')), Row(2, std::string("1"), std::string(300, 'x'))});
    PmMemoEx2Record r = Loaded(1);
    std::strcpy(r.szNote, "short now, with a ' quote");
    ASSERT_TRUE(util.UpdateRecord(&r));
    Db db(path);
    EXPECT_EQ(db.Int("SELECT count(*) FROM Main"), 2);
    EXPECT_EQ(db.Text("SELECT Note FROM Main WHERE [Record ID] = 1"), "short now, with a ' quote");
    EXPECT_EQ(db.Text("SELECT Note FROM Main WHERE [Record ID] = 2"), std::string(300, 'x'));
    // In the logged statement the apostrophe of the new note appears doubled, as SQL text literals
    // need.
    EXPECT_EQ(LineCount("Execute SQL Query: UPDATE Main SET [Note]='short now, with a '' quote' WHERE [Record ID] = 1"), 1);
}

// Only a category name that was changed is looked up; the Category column of a memo
// whose category was not changed stays as it was stored.
TEST_F(MemoStoreTest, CategoryNamesOnWrite) {
    // The three rows store the category as an unknown name, as a known name, and as an ID.
    LoadRows({Row(1, std::string("Elsewhere"), std::string("a")), Row(2, std::string("Personal"), std::string("b")),
              Row(3, std::string("2"), std::string("c"))});
    PmMemoEx2Record r = Loaded(1);
    std::strcpy(r.szNote, "changed");
    ASSERT_TRUE(util.UpdateRecord(&r)) << "the category was not changed";
    EXPECT_EQ(Db(path).Text("SELECT Category || '/' || Note FROM Main WHERE [Record ID] = 1"), "Elsewhere/changed");

    // Record 2 was stored as the name "Personal", so it loads with nCategory 0. Changing only
    // Private keeps that 0 and leaves the column as the name, not rewritten as "2".
    r = Loaded(2);
    r.bPrivate = 1;
    ASSERT_TRUE(util.UpdateRecord(&r));
    EXPECT_EQ(r.nCategory, 0);
    EXPECT_EQ(Db(path).Text("SELECT Category FROM Main WHERE [Record ID] = 2"), "Personal");

    std::string before = Db(path).Rows("Main");
    r = Loaded(3);
    // "Nowhere" is not in the Category table, so the whole update fails. The Private change made
    // on the same record is not written either, as the unchanged snapshot shows.
    std::strcpy(r.szCategory, "Nowhere");
    r.bPrivate = 1;
    EXPECT_FALSE(util.UpdateRecord(&r)) << "a name the table does not hold";
    EXPECT_EQ(Db(path).Rows("Main"), before);

    r = Loaded(3);
    // An emptied category name is written as ID "0". A known name such as "Business" is written as
    // its ID, "1".
    r.szCategory[0] = '\0';
    ASSERT_TRUE(util.UpdateRecord(&r));
    EXPECT_EQ(Db(path).Text("SELECT Category FROM Main WHERE [Record ID] = 3"), "0");
    r = Loaded(3);
    std::strcpy(r.szCategory, "Business");
    ASSERT_TRUE(util.UpdateRecord(&r));
    EXPECT_EQ(Db(path).Text("SELECT Category FROM Main WHERE [Record ID] = 3"), "1");
}

// Files of SQLite's beside the database that the user may not write refuse the load only
// where the database's journal mode uses them. Otherwise the memo loads, its change
// reaches the file, and the file of the other mode is left as it was.
TEST_F(MemoStoreTest, SideFilesCountOnlyInTheDatabasesJournalMode) {
    // wal picks the journal mode of the database. suffix is the side file's ending. name is the
    // word the refusal message uses. refused says whether the load must fail. content is what is
    // written into the side file first.
    const struct {
        bool wal;
        const char* suffix;
        const char* name;
        bool refused;
        const char* content = "";  // what the side file holds
    } cases[] = {
        {false, "-journal", "rollback journal", true}, {false, "-wal", "write-ahead log", false},
        {false, "-shm", "log index", false},           {true, "-journal", "rollback journal", false},
        {true, "-wal", "write-ahead log", true},       {true, "-shm", "log index", true},
        // SQLite opens a log that is not empty whatever mode the header names.
        {false, "-wal", "write-ahead log", true, "left by a crash"},
    };
    // The directory is opened to every user. Only the side file, set to 0644 below, stays writable
    // by its owner alone, while the database and the log are set to 0666.
    chmod(dir.path().c_str(), 0777);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wal ? "write-ahead log, " : "rollback journal, ") + c.name);
        qvtools::Ex2DatabaseSpec spec;
        spec.rows = {Row(1, std::string("1"), std::string("before"))};
        // Each case gets its own file name from the mode and the suffix, for example
        // "wal-shm.mdb".
        const std::string file = Make(Ex2Kind::Memo, spec, std::string(c.wal ? "wal" : "rollback") + c.suffix + ".mdb");
        if (c.wal) {
            ASSERT_TRUE(qvtools::SetEx2JournalMode(file, "WAL"));
        }
        // SQLite names its side files by appending -journal, -wal or -shm to the database path.
        // The canonical path is used so the name matches the one in the refusal message.
        const std::string side = std::filesystem::canonical(file).string() + c.suffix;
        qvtest::WriteText(side, c.content);
        chmod(side.c_str(), 0644);
        chmod(file.c_str(), 0666);
        // The log is cleared per case, so that LineCount below sees only this case's refusal line.
        ClearLog();
        chmod(dir.file("appdebug.log").c_str(), 0666);
        PmMemoEx2Util store;
        {
            // The load and the update run under the rights OrdinaryFileRights sets up for this
            // scope. If it cannot set them up, the case stops here.
            qvtest::OrdinaryFileRights ordinary;
            ASSERT_TRUE(ordinary.Works());
            if (c.refused) {
                EXPECT_FALSE(store.Load(file.c_str()));
                const std::string line = "Failed to open " + file + " to load it: its " + c.name + " " + side +
                                         " is read-only and so the file cannot be updated.";
                EXPECT_EQ(store.LoadRefusal(), line);
                EXPECT_EQ(LineCount(line), 1);
            } else {
                ASSERT_TRUE(store.Load(file.c_str()));
                PmMemoEx2Record r;
                std::memset(&r, 0, sizeof r);
                ASSERT_NE(store.GetDataMgr()->GetFirst(), nullptr);
                PmMemoEx2DataMgr::CopyRecord(store.GetDataMgr()->GetFirst(), &r);
                std::strcpy(r.szNote, "after");
                EXPECT_TRUE(store.UpdateRecord(&r));
            }
        }
        // Before the test's own look at the database, which as root takes over a log it finds.
        EXPECT_EQ(qvtest::ReadText(side), c.content);
        EXPECT_EQ(Db(file).Text("SELECT Note FROM Main WHERE [Record ID] = 1"), c.refused ? "before" : "after");
    }
}

// The records differ only in nPlacement, yet RecordsEqual still calls them equal, and a null
// second record makes them unequal. GetChangedColumns counts three changes, because nPlacement
// counts there along with the note and Private. The IDs come back in ascending order, and index 6
// has no column name.
TEST_F(MemoStoreTest, EqualityAndChangedColumns) {
    PmMemoEx2Record a{}, b{};
    a.nPlacement = 3;
    EXPECT_TRUE(MemoEx2::RecordsEqual(&a, &b));
    EXPECT_FALSE(MemoEx2::RecordsEqual(&a, nullptr));
    std::strcpy(a.szNote, "x");
    a.bPrivate = 1;
    int ids[6], count = -1;
    ASSERT_TRUE(MemoEx2::GetChangedColumns(&a, &b, ids, &count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 5);
    EXPECT_STREQ(MemoEx2::GetColumnName(6), "");
}

}  // namespace
