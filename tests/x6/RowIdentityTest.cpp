// Which row a 6.x update changes, on databases written here by hand: rows that share a
// Record ID, Record IDs that are not 32-bit numbers, Category columns the update did not
// change, and a database another program holds locked. Every table is compared column
// by column before and after, NULLs and columns no record field holds included.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "Ex2Fixture.h"
#include "HeldLock.h"
#include "PalmAddrEx2.h"
#include "PalmDateEx2.h"
#include "PalmMemoEx2.h"
#include "PalmTodoEx2.h"

using x6test::Db;

namespace {

// Table "Main" of each kind as Palm Desktop 6.x lays it out, with Jet's type names.
const char* const kMemoMain =
    "CREATE TABLE Main ([Record ID] INTEGER, [Status] INTEGER, [Placement] INTEGER, [Private] BIT,"
    " [Category] TEXT, [Note] MEMO, [Blob] LONGBINARY)";
const char* const kDateMain =
    "CREATE TABLE Main ([Record ID] INTEGER, [Status] INTEGER, [Placement] INTEGER, [Private] BIT,"
    " [Category] TEXT, [Note] MEMO, [Start Time] TEXT, [End Time] TEXT, [Untimed] BIT, [Time Zone] TEXT,"
    " [Location] TEXT, [Summary] TEXT, [Alarm] BIT, [Alarm Advance] INTEGER, [Alarm Unit] INTEGER,"
    " [Repeated Event] TEXT, [Blob] LONGBINARY)";
const char* const kTodoMain =
    "CREATE TABLE Main ([Record ID] INTEGER, [Status] INTEGER, [Placement] INTEGER, [Private] BIT,"
    " [Category] TEXT, [Note] MEMO, [Description] TEXT, [Due Date] TEXT, [Completed] BIT, [Priority] INTEGER,"
    " [Repeat On Complete Date] BIT, [Complete Date] TEXT, [Alarm Set] BIT, [Alarm Time] TEXT,"
    " [Alarm Advance] INTEGER, [Repeat Start Date] TEXT, [Repeat Info] TEXT, [Blob] LONGBINARY)";

std::string AddrMain() {
    const char* texts[] = {"Note", "Prefix", "First Name", "Middle Name", "Last Name", "Suffix", "NickName",
                           "Profession", "Company", "Job Title", "Assistant Name", "Assistant Phone", "Work Street",
                           "Work City", "Work State", "Work Zip", "Work Country", "Home Street", "Home City",
                           "Home State", "Home Zip", "Home Country", "Other Street", "Other City", "Other State",
                           "Other Zip", "Other Country", "Work Phone", "Work Fax", "Work Mobile", "Home Phone",
                           "Home Fax", "Home Mobile", "Other Phone", "Other Fax", "Other Mobile", "Work E-mail",
                           "E-mail 1", "E-mail 2", "E-mail 3", "Pager", "Custom 1", "Custom 2", "Custom 3",
                           "Custom 4", "First Yomi", "Last Yomi", "Company Yomi", "Chat1", "Chat2", "Website",
                           "Custom 5", "Custom 6", "Custom 7", "Custom 8", "Custom 9", "Custom 10", "Custom 11",
                           "Custom 12", "Custom 13", "Custom 14", "English Name", "Picture URL", "Picture Filename",
                           "Picture MIME type", "Picture Sync counter", "Ringtone URL", "Ringtone Filename",
                           "Ringtone MIME type", "Ringtone Sync counter"};
    const char* ints[] = {"Anniversary", "Birthday", "Primary Contact", "Phone Label1", "Phone Label2",
                          "Phone Label3", "Phone Label4", "Phone Label5", "Phone Label6", "Phone Label7",
                          "Chat1 LabelID", "Chat2 LabelID", "Birthday AlarmAdv", "Avatar", "Addr Label1",
                          "Addr Label2", "Addr Label3", "Anniversary AlarmAdv"};
    std::string sql = "CREATE TABLE Main ([Record ID] INTEGER, [Status] INTEGER, [Placement] INTEGER, [Private] BIT,"
                      " [Category] TEXT, [Birthday AlarmSet] BIT, [Anniversary AlarmSet] BIT";
    for (const char* t : texts) sql += std::string(", [") + t + "] TEXT";
    for (const char* i : ints) sql += std::string(", [") + i + "] INTEGER";
    return sql + ", [Photo] LONGBINARY, [VoiceTag] LONGBINARY, [Ringtone] LONGBINARY, [Blob] LONGBINARY)";
}

// The cells of table Main, row by row in file order, each "<storage class>:<bytes>".
struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

Table ReadMain(const std::string& path) {
    Table t;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Main ORDER BY rowid", -1, &st, nullptr);
    for (int i = 0; st && i < sqlite3_column_count(st); ++i) t.columns.push_back(sqlite3_column_name(st, i));
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, i));
            row.push_back(std::to_string(sqlite3_column_type(st, i)) + ":" +
                          std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i))));
        }
        t.rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t;
}

// "row:column" of every cell that differs, and "rows" when their number changed.
std::vector<std::string> Changes(const Table& before, const Table& after) {
    std::vector<std::string> out;
    if (before.rows.size() != after.rows.size()) out.push_back("rows");
    for (size_t r = 0; r < before.rows.size() && r < after.rows.size(); ++r)
        for (size_t c = 0; c < before.columns.size(); ++c)
            if (before.rows[r][c] != after.rows[r][c]) out.push_back(std::to_string(r) + ":" + before.columns[c]);
    return out;
}

using Cells = std::vector<std::string>;

std::string Cell(const Table& t, size_t row, const std::string& column) {
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c] == column && row < t.rows.size()) return t.rows[row][c];
    return "<none>";
}

const std::vector<std::string> kMemoColumns = {"Record ID", "Status", "Placement", "Private", "Category", "Note", "Blob"};
const std::vector<std::string> kTwoCategories = {"1, 'Business', 1, 0", "2, 'Personal', 1, 0"};

class RowIdentityTest : public x6test::Ex2Test {
protected:
    // A database with the Main table, the Category table with the categories (none:
    // no Category table at all) and the rows, each an INSERT's VALUES list.
    std::string MakeDb(const std::string& main, const std::vector<std::string>& columns,
                       const std::vector<std::string>& rows,
                       const std::vector<std::string>& categories = kTwoCategories,
                       bool categoryTable = true) {
        path = dir.file("Hand" + std::to_string(++made) + ".mdb");
        Db db(path);
        EXPECT_TRUE(db.Exec(main));
        if (categoryTable) {
            EXPECT_TRUE(db.Exec("CREATE TABLE Category ([ID] INTEGER, [Name] TEXT, [Status] INTEGER, [Color] INTEGER)"));
            for (const std::string& c : categories) EXPECT_TRUE(db.Exec("INSERT INTO Category VALUES (" + c + ")"));
        }
        EXPECT_TRUE(db.Exec("CREATE TABLE Information ([Name] TEXT, [Note] MEMO)"));
        std::string names;
        for (const std::string& c : columns) names += (names.empty() ? "[" : ", [") + c + "]";
        for (const std::string& r : rows)
            EXPECT_TRUE(db.Exec("INSERT INTO Main (" + names + ") VALUES (" + r + ")")) << r;
        return path;
    }

    // The loaded records in load order.
    template <class Util>
    static auto LoadedRecords(Util& util) {
        std::vector<std::remove_pointer_t<decltype(util.GetDataMgr()->GetFirst())>*> out;
        for (auto* r = util.GetDataMgr()->GetFirst(); r; r = util.GetDataMgr()->GetNext()) out.push_back(r);
        return out;
    }

    // A memo database with the rows, loaded by util; its records in load order.
    std::vector<PmMemoEx2Record*> LoadMemos(PmMemoEx2Util& util, const std::vector<std::string>& rows,
                                            const std::vector<std::string>& categories = kTwoCategories) {
        MakeDb(kMemoMain, kMemoColumns, rows, categories);
        EXPECT_TRUE(util.Load(path.c_str()));
        auto loaded = LoadedRecords(util);
        EXPECT_EQ(loaded.size(), rows.size());
        return loaded;
    }

    // Edits a copy of the loaded record and hands it to the store with the loaded copy,
    // as the update engine does; the loaded copy follows a row that was written.
    template <class Util, class Record, class Edit>
    bool Update(Util& util, Record* loaded, Edit edit) {
        Record copy;
        std::memcpy(static_cast<void*>(&copy), loaded, sizeof copy);
        edit(copy);
        bool ok = util.UpdateRecord(&copy, loaded);
        if (ok) std::memcpy(static_cast<void*>(loaded), &copy, sizeof copy);
        return ok;
    }

    // Makes the database, loads it and edits the loaded records in the order given, each
    // through Update: each edit changes the column in its own row alone.
    template <class Util, class Edit>
    void EditEachAlone(const std::string& main, const std::vector<std::string>& columns,
                       const std::vector<std::string>& rows, const std::vector<size_t>& order, Edit edit,
                       const std::string& column) {
        MakeDb(main, columns, rows);
        Util util;
        ASSERT_TRUE(util.Load(path.c_str()));
        auto loaded = LoadedRecords(util);
        ASSERT_EQ(loaded.size(), rows.size());
        for (size_t i : order) {
            Table before = ReadMain(path);
            ASSERT_TRUE(Update(util, loaded[i], edit)) << i;
            EXPECT_EQ(Changes(before, ReadMain(path)), Cells{std::to_string(i) + ":" + column}) << i;
        }
    }

    // The level-0 lines naming the Record ID as not written.
    int Refusals(int id) {
        std::string log = Log();
        std::string text = "[!!!] - Record " + std::to_string(id) + " is not written: its row in the database cannot be identified";
        int n = 0;
        for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
        return n;
    }

    std::string path;
    int made = 0;
};

// Two memos with one Record ID: each edit changes its own row, the note (a key column)
// included, and the other row stays byte for byte.
TEST_F(RowIdentityTest, RowsSharingARecordIDAreEditedOneByOne) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util, {"200, 0, NULL, 0, '1', 'alpha', NULL", "200, 0, 5, 1, '2', 'beta', X'01'",
                                   "300, 0, 1, 0, '1', 'other', NULL"});
    ASSERT_EQ(loaded.size(), 3u);

    Table before = ReadMain(path);
    ASSERT_TRUE(Update(util, loaded[0], [](PmMemoEx2Record& r) {
        r.bPrivate = 1;
        std::strcpy(r.szNote, "alpha, edited");
    }));
    Table after = ReadMain(path);
    EXPECT_EQ(Changes(before, after), (Cells{"0:Private", "0:Note"}));
    EXPECT_EQ(Cell(after, 0, "Note"), "3:alpha, edited");

    before = after;
    ASSERT_TRUE(Update(util, loaded[1], [](PmMemoEx2Record& r) { std::strcpy(r.szNote, "beta, edited"); }));
    after = ReadMain(path);
    EXPECT_EQ(Changes(before, after), Cells{"1:Note"});
    EXPECT_EQ(Cell(after, 1, "Note"), "3:beta, edited");

    // Without the loaded copy, the store takes the loaded record whose keys the copy holds.
    before = after;
    PmMemoEx2Record copy = *loaded[1];
    copy.bPrivate = 0;
    ASSERT_TRUE(util.UpdateRecord(&copy));
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{"1:Private"});
    EXPECT_EQ(Refusals(200), 0);
}

// A row identical to another one in its Record ID and key columns cannot be told from
// it: editing either is refused, and nothing changes; the row with other keys is edited.
TEST_F(RowIdentityTest, IndistinguishableRowsAreRefused) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util,
                            {"200, 0, NULL, 0, '1', 'alpha', NULL", "200, 0, 5, 1, '2', 'beta', X'01'",
                             "200, 0, NULL, 0, '1', 'alpha', NULL"});
    ASSERT_EQ(loaded.size(), 3u);
    Table before = ReadMain(path);
    for (size_t i : {size_t{0}, size_t{2}}) {
        EXPECT_FALSE(Update(util, loaded[i], [](PmMemoEx2Record& r) { r.bPrivate = 1; })) << i;
        PmMemoEx2Record copy = *loaded[i];
        std::strcpy(copy.szNote, "changed");
        EXPECT_FALSE(util.UpdateRecord(&copy)) << i;
    }
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{});
    EXPECT_EQ(Refusals(200), 4);
    ASSERT_TRUE(Update(util, loaded[1], [](PmMemoEx2Record& r) { r.bPrivate = 0; }));
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{"1:Private"});
}

// Every kind tells rows that share a Record ID apart by its own key columns, a NULL
// key column (loaded as empty or 0) included.
TEST_F(RowIdentityTest, EachKindTellsSharedRecordIDsApartByItsKeys) {
    EditEachAlone<PmAddrEx2Util>(
        AddrMain(), {"Record ID", "Status", "Private", "Category", "First Name", "Last Name", "Company"},
        {"7, 0, 0, '1', 'Ann', 'Lee', 'A'", "7, 0, 0, '1', 'Ann', NULL, 'B'"}, {1, 0},
        [](PmAddrEx2Record& r) { std::strcat(r.szCompany, "+"); }, "Company");
    EditEachAlone<PmDateEx2Util>(
        kDateMain, {"Record ID", "Status", "Category", "Start Time", "End Time", "Summary", "Location"},
        {"7, 0, '1', '1000', '2000', 'x', 'A'", "7, 0, '1', '1000', '2000', NULL, 'B'",
         "7, 0, '1', '1000', '3000', 'x', 'C'"},
        {2, 1, 0}, [](PmDateEx2Record& r) { std::strcat(r.szLocation, "+"); }, "Location");
    EditEachAlone<PmTodoEx2Util>(
        kTodoMain, {"Record ID", "Status", "Category", "Due Date", "Description", "Priority"},
        {"7, 0, '1', NULL, 'pay', 1", "7, 0, '1', '1300000000', 'pay', 2", "7, 0, '1', '1300000000', NULL, 3"},
        {0, 2, 1}, [](PmTodoEx2Record& r) { r.nPriority += 3; }, "Priority");
    EXPECT_EQ(Refusals(7), 0);
}

// A Category column the update did not change stays as it was stored: a dangling ID, an
// ID 0 no category has, a category's name, an ID whose name another category shares, the
// ID of a category with a name longer than the record holds, a NULL.
TEST_F(RowIdentityTest, UnchangedCategoryColumnStaysAsStored) {
    const std::string longName(40, 'L');
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util,
                            {"1, 0, 0, 0, '99', 'a', NULL", "2, 0, 0, 0, '0', 'b', NULL", "3, 0, 0, 0, 'Business', 'c', NULL",
                             "4, 0, 0, 0, '3', 'd', NULL", "5, 0, 0, 0, '4', 'e', NULL", "6, 0, 0, 0, NULL, 'f', NULL"},
                            {"1, 'Business', 1, 0", "2, 'Home', 1, 0", "3, 'Home', 1, 0", "4, '" + longName + "', 1, 0"});
    ASSERT_EQ(loaded.size(), 6u);
    EXPECT_EQ(std::string(loaded[4]->szCategory), longName.substr(0, 31));
    for (size_t i = 0; i < loaded.size(); ++i) {
        Table before = ReadMain(path);
        ASSERT_TRUE(Update(util, loaded[i], [](PmMemoEx2Record& r) { r.bPrivate = 1; })) << i;
        EXPECT_EQ(Changes(before, ReadMain(path)), Cells{std::to_string(i) + ":Private"}) << i;
    }
    // A category that was changed is looked up by name; a name the field holds only the
    // beginning of finds its category.
    Table before = ReadMain(path);
    ASSERT_TRUE(Update(util, loaded[5], [&](PmMemoEx2Record& r) { std::strcpy(r.szCategory, longName.substr(0, 31).c_str()); }));
    Table after = ReadMain(path);
    EXPECT_EQ(Changes(before, after), Cells{"5:Category"});
    EXPECT_EQ(Cell(after, 5, "Category"), "3:4");
    EXPECT_FALSE(Update(util, loaded[0], [](PmMemoEx2Record& r) { std::strcpy(r.szCategory, "Nowhere"); }));
    EXPECT_EQ(Changes(after, ReadMain(path)), Cells{});
}

// Without a Category table the calendar's and the tasks' Category IDs stay as stored.
TEST_F(RowIdentityTest, CategoryWithoutACategoryTable) {
    MakeDb(kDateMain, {"Record ID", "Category", "Start Time", "End Time", "Summary"}, {"1, '1', '10', '20', 's'"}, {},
           false);
    PmDateEx2Util date;
    ASSERT_TRUE(date.Load(path.c_str()));
    Table before = ReadMain(path);
    ASSERT_TRUE(Update(date, LoadedRecords(date)[0], [](PmDateEx2Record& r) { std::strcpy(r.szLocation, "here"); }));
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{"0:Location"});

    MakeDb(kTodoMain, {"Record ID", "Category", "Due Date", "Description"}, {"1, 1, '10', 'd'"}, {}, false);
    PmTodoEx2Util todo;
    ASSERT_TRUE(todo.Load(path.c_str()));
    before = ReadMain(path);
    ASSERT_TRUE(Update(todo, LoadedRecords(todo)[0], [](PmTodoEx2Record& r) { r.nPriority = 2; }));
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{"0:Priority"});
}

// Rows whose Record ID is not a 32-bit number cannot be found by it: their records are
// refused, edited or not, and never added as new rows; rows whose ID the others load as
// (0 and 12) are still edited, each alone.
TEST_F(RowIdentityTest, RecordIDsThatAreNotNumbersAreRefused) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util,
                            {"NULL, 0, 0, 0, '1', 'no id', NULL", "'abc', 0, 0, 0, '1', 'text id', NULL",
                             "4294967296, 0, 0, 0, '1', 'wide id', NULL", "0, 0, 0, 0, '1', 'zero', NULL",
                             "12, 0, 0, 0, '1', 'twelve', NULL", "'12x', 0, 0, 0, '1', 'twelve text', NULL"});
    ASSERT_EQ(loaded.size(), 6u);
    const Table before = ReadMain(path);
    for (size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
        PmMemoEx2Record unchanged = *loaded[i];
        EXPECT_FALSE(util.UpdateRecord(&unchanged)) << i;
        EXPECT_FALSE(Update(util, loaded[i], [](PmMemoEx2Record& r) { r.bPrivate = 1; })) << i;
    }
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{});
    // Each refusal names the row as stored: its Record ID, or its row without one.
    for (const char* name : {"The record of row 1 (without a Record ID)", "Record 'abc'", "Record 4294967296",
                             "Record '12x'"}) {
        EXPECT_EQ(LogCount(std::string("[!!!] - ") + name + " is not written: its row in the database cannot be "
                                                          "identified"),
                  2)
            << name << "\n" << Log();
    }
    EXPECT_EQ(Refusals(0), 0);
    EXPECT_EQ(Refusals(12), 0);

    ASSERT_TRUE(Update(util, loaded[3], [](PmMemoEx2Record& r) { r.bPrivate = 1; }));
    PmMemoEx2Record twelve = *loaded[4];
    twelve.bPrivate = 1;
    ASSERT_TRUE(util.UpdateRecord(&twelve));
    EXPECT_EQ(Changes(before, ReadMain(path)), (Cells{"3:Private", "4:Private"}));
}

// A loaded record whose row has gone since is refused, and not added back as a new row.
TEST_F(RowIdentityTest, RecordWhoseRowIsGoneIsNotAddedAgain) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util, {"1, 0, 0, 0, '1', 'a', NULL", "2, 0, 0, 0, '1', 'b', NULL"});
    ASSERT_EQ(loaded.size(), 2u);
    ASSERT_TRUE(Db(path).Exec("DELETE FROM Main WHERE [Record ID] = 1"));
    const Table before = ReadMain(path);
    PmMemoEx2Record unchanged = *loaded[0];
    EXPECT_FALSE(util.UpdateRecord(&unchanged));
    EXPECT_FALSE(Update(util, loaded[0], [](PmMemoEx2Record& r) { r.bPrivate = 1; }));
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{});
    EXPECT_EQ(Refusals(1), 2);
}

// Rows that another program added after the load with the loaded record's Record ID:
// the update finds its row by the keys as well; one that matches the keys too cannot be
// told apart, and its update is undone and refused, leaving every row as it was.
TEST_F(RowIdentityTest, RowsAddedAfterTheLoadWithTheSameRecordID) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util, {"1, 0, 0, 0, '1', 'a', NULL", "2, 0, 0, 0, '1', 'b', NULL"});
    ASSERT_EQ(loaded.size(), 2u);
    ASSERT_TRUE(Db(path).Exec("INSERT INTO Main ([Record ID], [Note]) VALUES (1, 'other')"));
    ASSERT_TRUE(Db(path).Exec("INSERT INTO Main ([Record ID], [Note]) VALUES (2, 'b')"));
    Table before = ReadMain(path);
    ASSERT_TRUE(Update(util, loaded[0], [](PmMemoEx2Record& r) { r.bPrivate = 1; }));
    Table after = ReadMain(path);
    EXPECT_EQ(Changes(before, after), Cells{"0:Private"});
    EXPECT_FALSE(Update(util, loaded[1], [](PmMemoEx2Record& r) { r.bPrivate = 1; }));
    EXPECT_EQ(Changes(after, ReadMain(path)), Cells{});
    EXPECT_EQ(Refusals(2), 1);
    EXPECT_EQ(Refusals(1), 0);
}

// The statements a connection runs, each with whether it ran inside a transaction.
class StatementTrace {
public:
    explicit StatementTrace(sqlite3* db) : m_db(db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Note, this); }
    ~StatementTrace() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    struct Statement {
        std::string sql;
        bool inTransaction;
    };
    std::vector<Statement> statements;

    // The statements from the last BEGIN to the end.
    std::vector<Statement> FromLastBegin() const {
        auto it = std::find_if(statements.rbegin(), statements.rend(),
                               [](const Statement& s) { return s.sql.starts_with("BEGIN"); });
        return it == statements.rend() ? std::vector<Statement>{}
                                       : std::vector<Statement>(std::prev(it.base()), statements.end());
    }
    int Count(const std::string& start) const {
        return static_cast<int>(std::count_if(statements.begin(), statements.end(),
                                              [&](const Statement& s) { return s.sql.starts_with(start); }));
    }

private:
    static int Note(unsigned, void* self, void* stmt, void*) {
        auto* trace = static_cast<StatementTrace*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        trace->statements.push_back({sql ? sql : "", sqlite3_get_autocommit(trace->m_db) == 0});
        return 0;
    }
    sqlite3* m_db;
};

// An update without a loaded copy finds, reads and writes its row inside one transaction
// that holds the write lock from its start: no other program writes in between.
TEST_F(RowIdentityTest, UpdateWithoutALoadedCopyIsOneTransaction) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util, {"200, 0, NULL, 0, '1', 'alpha', NULL", "300, 0, 1, 0, '1', 'other', NULL"});
    ASSERT_EQ(loaded.size(), 2u);
    PmMemoEx2Record copy = *loaded[0];
    std::strcpy(copy.szNote, "alpha, edited");
    Table before = ReadMain(path);
    {
        StatementTrace trace(dmMain->connMemo->Handle());
        ASSERT_TRUE(util.UpdateRecord(&copy));
        const auto run = trace.FromLastBegin();
        ASSERT_GE(run.size(), 5u);
        EXPECT_EQ(run.front().sql, "BEGIN IMMEDIATE");
        EXPECT_EQ(run.back().sql, "COMMIT");
        std::vector<std::string> inside;
        for (size_t i = 1; i + 1 < run.size(); ++i) {
            EXPECT_TRUE(run[i].inTransaction) << run[i].sql;
            inside.push_back(run[i].sql.substr(0, 6));
        }
        EXPECT_EQ(inside, (std::vector<std::string>{"SELECT", "SELECT", "UPDATE"})) << "found, read, written";
        EXPECT_EQ(trace.Count("UPDATE"), 1);
        EXPECT_EQ(trace.Count("BEGIN"), 1);
    }
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{"0:Note"});

    // A record its row already holds leaves the file as it is: no transaction.
    StatementTrace trace(dmMain->connMemo->Handle());
    ASSERT_TRUE(util.UpdateRecord(&copy));
    EXPECT_EQ(trace.Count("BEGIN"), 0);
    EXPECT_EQ(trace.Count("UPDATE"), 0);
}

// Another program holds the write lock: the update without a loaded copy does not get
// past its transaction's start, so it writes nothing and fails with the lock named;
// once the lock is let go it is written.
TEST_F(RowIdentityTest, UpdateWithoutALoadedCopyWaitsForTheWriteLock) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util, {"200, 0, NULL, 0, '1', 'alpha', NULL", "300, 0, 1, 0, '1', 'other', NULL"});
    ASSERT_EQ(loaded.size(), 2u);
    dmMain->connMemo->BusyTimeout = 20;  // kept short here; the program waits 5 s
    PmMemoEx2Record copy = *loaded[0];
    std::strcpy(copy.szNote, "alpha, edited");
    const Table before = ReadMain(path);
    {
        qvtools::HeldDatabaseLock other;
        std::string error;
        ASSERT_TRUE(other.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Immediate)) << error;
        StatementTrace trace(dmMain->connMemo->Handle());
        EXPECT_FALSE(util.UpdateRecord(&copy));
        EXPECT_EQ(trace.Count("UPDATE"), 0) << "no write outside the transaction";
        ASSERT_TRUE(other.Release());
    }
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{});
    EXPECT_EQ(LogCount("[!!!] - Database Transaction Error, Error=The database is in use by another program"), 1)
        << Log();
    dmMain->connMemo->RenewBusyWait();
    ASSERT_TRUE(util.UpdateRecord(&copy));
    EXPECT_EQ(Changes(before, ReadMain(path)), Cells{"0:Note"});
}

// A Status the load cannot hold exactly is never written over, with or without the
// loaded copy: the record is refused with its own line and its row stays as it is.
TEST_F(RowIdentityTest, StatusTheLoadCouldNotHoldIsNeverWritten) {
    for (const char* status : {"0.5", "4294967296"}) {
        for (bool handed : {true, false}) {
            SCOPED_TRACE(std::string(status) + (handed ? ", loaded copy handed in" : ", no loaded copy"));
            ClearLog();
            PmMemoEx2Util util;
            auto loaded = LoadMemos(util, {"200, " + std::string(status) + ", 0, 0, '1', 'alpha', NULL",
                                           "300, 0, 1, 0, '1', 'other', NULL"});
            ASSERT_EQ(loaded.size(), 2u);
            const Table before = ReadMain(path);
            auto edit = [](PmMemoEx2Record& r) {
                r.nStatus |= 2;
                std::strcpy(r.szNote, "alpha, edited");
            };
            if (handed) {
                EXPECT_FALSE(Update(util, loaded[0], edit));
            } else {
                PmMemoEx2Record copy = *loaded[0];
                edit(copy);
                EXPECT_FALSE(util.UpdateRecord(&copy));
            }
            EXPECT_EQ(Changes(before, ReadMain(path)), Cells{});
            EXPECT_EQ(LineCount("Record 200: the stored Status is not held whole by the record; the record is left "
                                "unchanged."),
                      1);
            ASSERT_TRUE(Update(util, loaded[1], edit));
            EXPECT_EQ(Changes(before, ReadMain(path)), (Cells{"1:Status", "1:Note"}));
        }
    }
}

// Notes the record cannot hold whole (a NUL inside, bytes that are not UTF-8) are compared
// with the row exactly as stored: untouched since the load, the edit is written; changed
// by another program, it is refused. No statement runs with a value in its text.
TEST_F(RowIdentityTest, ValuesTheRecordCannotHoldAreComparedAsStored) {
    PmMemoEx2Util util;
    auto loaded = LoadMemos(util, {"1, 0, 0, 0, '1', 'ab' || char(0) || 'cd', NULL",
                                   "2, 0, 0, 0, '1', CAST(X'61A962' AS TEXT), NULL",
                                   "3, 0, 0, 0, '1', CAST(X'61A962' AS TEXT), NULL", "4, 0, 0, 0, '1', 'plain', NULL"});
    ASSERT_EQ(loaded.size(), 4u);
    ASSERT_TRUE(Db(path).Exec("UPDATE Main SET [Note] = CAST(X'62A962' AS TEXT) WHERE [Record ID] = 3"));
    const Table before = ReadMain(path);
    StatementTrace trace(dmMain->connMemo->Handle());
    auto edit = [](PmMemoEx2Record& r) { std::strcpy(r.szNote, "edited"); };
    EXPECT_TRUE(Update(util, loaded[0], edit));
    EXPECT_TRUE(Update(util, loaded[1], edit));
    EXPECT_FALSE(Update(util, loaded[2], edit));
    EXPECT_TRUE(Update(util, loaded[3], edit));
    const Table after = ReadMain(path);
    EXPECT_EQ(Changes(before, after), (Cells{"0:Note", "1:Note", "3:Note"}));
    EXPECT_EQ(Cell(after, 1, "Note"), "3:edited");
    for (const auto& s : trace.statements) EXPECT_EQ(s.sql.find('\''), std::string::npos) << s.sql;
    EXPECT_EQ(LogCount("Database Query Error"), 0) << Log();
    EXPECT_EQ(LogCount("Record 3 was changed by another program"), 1) << Log();
}

// A database another program holds locked is waited for from the first statement on,
// and then reported as in use; once it is free it loads.
TEST_F(RowIdentityTest, LockedDatabaseFailsTheLoadAsInUse) {
    MakeDb(kMemoMain, kMemoColumns, {"1, 0, 0, 0, '1', 'a', NULL"});
    dmMain->connMemo->BusyTimeout = 20;  // kept short here; the program waits 5 s
    PmMemoEx2Util util;
    {
        qvtools::HeldDatabaseLock other;
        std::string error;
        ASSERT_TRUE(other.Hold(QV_QVHOLDDB, path, &error)) << error;
        EXPECT_FALSE(util.Load(path.c_str()));
        EXPECT_EQ(util.GetDataMgr()->GetCount(), 0);
        ASSERT_TRUE(other.Release());
    }
    std::string log = Log();
    size_t inUse = log.find("The database is in use by another program");
    ASSERT_NE(inUse, std::string::npos) << log;
    size_t lineStart = log.rfind('\n', inUse);
    EXPECT_NE(log.substr(lineStart == std::string::npos ? 0 : lineStart, inUse).find("[!!!] - Database Connection Error"),
              std::string::npos);
    EXPECT_EQ(LogCount("Unrecognized database format"), 0);
    EXPECT_EQ(LineCount("Open Palm Desktop Memos database failed: " + path), 1);
    ASSERT_TRUE(util.Load(path.c_str()));
    EXPECT_EQ(util.GetDataMgr()->GetCount(), 1);
}

}  // namespace
