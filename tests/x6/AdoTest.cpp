// The OLE automation values, the code page and the database components.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CodePage.h"
#include "Ex2Fixture.h"
#include "HeldLock.h"
#include "OleAuto.h"
#include "PalmCommEx2.h"
#include "ado/ADODB.h"

using x6test::Db;

TEST(CodePageTest, Windows1252BothWays) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::u16string wide = AnsiToUtf16(all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0x80 - 1], u'\x20AC');  // euro sign
    EXPECT_EQ(wide[0x9F - 1], u'\x0178');
    EXPECT_EQ(wide[0x81 - 1], u'\x0081');  // unassigned bytes keep their value
    EXPECT_EQ(Utf16ToAnsi(wide), all);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(CodePageTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(Utf16ToAnsi(u"a\x4E2D" u"b"), "a?b");
    EXPECT_EQ(Utf16ToAnsi(u"\xD83D\xDE00!"), "?!");  // one surrogate pair, one mark
    EXPECT_EQ(Utf8ToUtf16("\xC3\xBC"), u"\xFC");
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\xFFFD" u"b");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\xFFFD\xFFFD");  // cut sequence
}

// The check agrees with the conversion: where it finds nothing, no '?' is made up.
TEST(CodePageTest, FindsTheFirstCharacterWithoutAByte) {
    const struct {
        std::u16string text;
        size_t at, units;
    } cases[] = {
        {u"", std::u16string::npos, 0},
        {u"plain ?", std::u16string::npos, 0},
        {u"\xFC\x20AC\x2013\x0081\x0178", std::u16string::npos, 0},  // ü€– and two high bytes
        {u"x\x0141y\x2713", 1, 1},                                    // Ł before ✓
        {u"ab\xD83D\xDE00\x0141", 2, 2},                              // an emoji, both halves
        {u"a\xD83D", 1, 1},                                           // a lone half
        {u"a\xDE00\xD83D\xDE00", 1, 1},                               // a low half first
        {u"\x0080", 0, 1},                                            // no byte stands for it
    };
    for (const auto& c : cases) {
        size_t units = 99;
        const size_t at = FindNonAnsiChar(c.text.data(), c.text.size(), &units);
        EXPECT_EQ(at, c.at) << Utf16ToUtf8(c.text);
        EXPECT_EQ(units, c.units) << Utf16ToUtf8(c.text);
        if (at == std::u16string::npos) {
            EXPECT_EQ(AnsiToUtf16(Utf16ToAnsi(c.text)), c.text);
        }
    }
}

// Names on disk are taken into the code page only when nothing is lost on the way.
TEST(CodePageTest, ExactConversionsSayWhatWasLost) {
    struct Case {
        const char* utf8;
        bool wellFormed;
        const char* ansi;
        bool ansiExact;
    } cases[] = {
        {"M\xC3\xBC" "llerA", true, "M\xFC" "llerA", true},
        {"\xE2\x82\xAC \xC5\x92", true, "\x80 \x8C", true},  // euro sign, OE
        {"\xC5\x81ukasz", true, "?ukasz", false},
        {"\xF0\x9F\x98\x80", true, "?", false},
        {"Gr\xFCn", false, "Gr?n", false},   // Windows-1252 bytes, not UTF-8
        {"\xC0\xBC", false, "??", false},    // overlong form
        {"", true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::u16string wide;
        EXPECT_EQ(Utf8ToUtf16Exact(c.utf8, &wide), c.wellFormed);
        EXPECT_EQ(wide, Utf8ToUtf16(c.utf8));
        std::string ansi = "left over";
        EXPECT_EQ(Utf16ToAnsiExact(wide, &ansi), c.ansiExact);
        EXPECT_EQ(ansi, c.ansi);
    }
}

// Letter case as Windows matches names: every letter of Windows-1252 has its capital,
// other characters stay.
TEST(CodePageTest, CapitalsOfTheCodePageLetters) {
    const std::pair<char, char> pairs[] = {
        {'a', 'A'}, {'z', 'Z'}, {'\xE0', '\xC0'}, {'\xFC', '\xDC'}, {'\xFE', '\xDE'},
        {'\x9A', '\x8A'}, {'\x9C', '\x8C'}, {'\x9E', '\x8E'}, {'\xFF', '\x9F'},
    };
    for (const auto& [lower, upper] : pairs) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(lower)));
        const char16_t capital = AnsiToUtf16(std::string(1, upper))[0];
        EXPECT_EQ(AnsiLetterUpper(AnsiToUtf16(std::string(1, lower))[0]), capital);
        EXPECT_EQ(AnsiLetterUpper(capital), capital);
    }
    for (char16_t other : {u'1', u'?', u'\xF7', u'\xD7', u'\xDF', u'\xB5', u'\x141', u'\x142'})
        EXPECT_EQ(AnsiLetterUpper(other), other) << static_cast<int>(other);
}

TEST(OleAutoTest, StringsKeepLengthAndNulCharacters) {
    const OLECHAR text[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s[3], 0);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(JetDialectTest, BinaryLiteralsAndLeftOutsideQuotes) {
    EXPECT_EQ(JetToSqlite("VALUES (1, 0x00000000)"), "VALUES (1, X'00000000')");
    EXPECT_EQ(JetToSqlite("VALUES (0xABC)"), "VALUES (X'0ABC')");
    EXPECT_EQ(JetToSqlite("WHERE LEFT(Note, 256) = 'x'"), "WHERE jet_left(Note, 256) = 'x'");
    EXPECT_EQ(JetToSqlite("WHERE [LEFT(0x1] = 'LEFT(0x1'' 0x2'"), "WHERE [LEFT(0x1] = 'LEFT(0x1'' 0x2'");
    EXPECT_EQ(JetToSqlite("SELECT [Left] FROM a10x1"), "SELECT [Left] FROM a10x1");
}

class AdoTest : public x6test::Ex2Test {
protected:
    // A database file made by the given statements, with a connection open on it and
    // a query on that connection; the query's text is the one statement given.
    std::string Open(const std::string& name, const std::string& setup, const std::string& sql) {
        std::string path = dir.file(name);
        Db(path).Exec(setup);
        c.ConnectionString = "Data Source=" + path;
        c.Open();
        q.Connection = &c;
        Use(sql);
        return path;
    }
    void Use(const std::string& sql) {
        q.SQL.Clear();
        q.SQL.Add(sql);
    }
    TADOConnection c;
    TADOQuery q;
};

TEST_F(AdoTest, OpenFailures) {
    c.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + dir.file("missing.mdb") + "\"";
    EXPECT_THROW(c.Open(), EDatabaseError);
    qvtest::WriteText(dir.file("access.mdb"), std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(4000, 'x'));
    c.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + dir.file("access.mdb") + "\"";
    try {
        c.Open();
        FAIL() << "opened a file that is not a database";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("access.mdb"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(c.Connected());
    c.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0";
    EXPECT_THROW(c.Open(), EDatabaseError);
}

TEST_F(AdoTest, DataSourceForms) {
    EXPECT_EQ(TADOConnection::DataSource("Provider=X;Data Source=\"/a b/c.mdb\";Mode=1"), "/a b/c.mdb");
    EXPECT_EQ(TADOConnection::DataSource("data source = /a/c.mdb ;x=y"), "/a/c.mdb");
    EXPECT_EQ(TADOConnection::DataSource("Provider=X"), "");
}

// Field kinds come from the declared types; each value arrives as OLE automation
// gives it, whatever the file holds.
TEST_F(AdoTest, FieldKindsAndValues) {
    Open("kinds.db",
         "CREATE TABLE t (i INTEGER, s TEXT, b BIT, d DATETIME, x LONGBINARY);"
         "INSERT INTO t VALUES (-7, 'it''s', 1, 5, X'00');"
         "INSERT INTO t VALUES ('12ab', 34, 0, NULL, NULL);"
         "INSERT INTO t VALUES (4294967296, NULL, 'yes', 'x', 1);",
         "SELECT i, s, b, d, x FROM t ORDER BY rowid");
    q.Open();
    ASSERT_EQ(q.FieldCount(), 5);
    EXPECT_EQ(q.Fields(0)->DataType(), ftInteger);
    EXPECT_EQ(q.Fields(1)->DataType(), ftWideString);
    EXPECT_EQ(q.Fields(2)->DataType(), ftBoolean);
    EXPECT_EQ(q.Fields(3)->DataType(), ftUnknown);
    struct Expect {
        VARTYPE vt[5];
    };
    const Expect rows[] = {
        {{VT_I4, VT_BSTR, VT_BOOL, VT_EMPTY, VT_EMPTY}},
        {{VT_BSTR, VT_BSTR, VT_BOOL, VT_NULL, VT_NULL}},
        {{VT_EMPTY, VT_NULL, VT_EMPTY, VT_EMPTY, VT_EMPTY}},
    };
    for (const Expect& e : rows) {
        ASSERT_FALSE(q.Eof());
        for (int i = 0; i < 5; ++i) {
            VARIANT v;
            q.Fields(i)->GetValue(&v);
            EXPECT_EQ(v.vt, e.vt[i]) << "field " << i;
            VariantClear(&v);
        }
        q.Next();
    }
    EXPECT_TRUE(q.Eof());
}

TEST_F(AdoTest, ParametersAreBoundWholeAndRowsCounted) {
    std::string path = Open("p.db", "CREATE TABLE t (s TEXT)", "INSERT INTO t VALUES (?)");
    std::u16string nasty = u"a'); DROP TABLE t; --";
    nasty += u'\0';
    nasty += u"tail";
    q.Parameters = {TParameter::Text(nasty)};
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(Db(path).Int("SELECT length(CAST(s AS BLOB)) FROM t"), static_cast<long long>(nasty.size()));
    Use("UPDATE t SET s = 'x' WHERE s = ?");
    q.Parameters = {TParameter::Text(u"no such")};
    EXPECT_EQ(q.ExecSQL(), 0);
    q.Parameters = {};
    EXPECT_THROW(q.ExecSQL(), EDatabaseError) << "a missing parameter must not run as NULL";
    Use("DELETE FROM t WHERE 0; DROP TABLE t");
    EXPECT_THROW(q.ExecSQL(), EDatabaseError) << "a second statement is refused, not ignored";
    EXPECT_EQ(Db(path).Int("SELECT count(*) FROM t"), 1);
}

// A stored value comes back exactly as stored, and bound again it finds only itself: a
// text whose bytes are not UTF-8 (which the field gives as no text at all), a text with
// a NUL, and values of each storage class beside ones that read alike.
TEST_F(AdoTest, StoredValuesFindOnlyThemselves) {
    const std::string path =
        Open("stored.db",
             "CREATE TABLE t (n INTEGER, s TEXT, k INTEGER);"
             "INSERT INTO t VALUES (5, CAST(X'61A962' AS TEXT), 1);"
             "INSERT INTO t VALUES (5.5, 'a' || char(0) || 'b', 2);"
             "INSERT INTO t VALUES ('5x', CAST(X'61C2A962' AS TEXT), 3);"
             "INSERT INTO t VALUES (X'35', 'a', 4);"
             "INSERT INTO t VALUES (NULL, '', 5);",
             "SELECT n, s FROM t ORDER BY rowid");
    q.Open();
    std::vector<std::pair<TParameter, TParameter>> stored;
    for (; !q.Eof(); q.Next()) {
        stored.emplace_back(q.Fields(0)->StoredValue(), q.Fields(1)->StoredValue());
        if (stored.size() == 1) {
            VARIANT v;
            q.Fields(1)->GetValue(&v);
            EXPECT_EQ(v.vt, VT_EMPTY) << "no text stands for bytes that are not UTF-8";
            VariantClear(&v);
        }
    }
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[0].second.kind, TParameter::pkTextBytes);
    EXPECT_EQ(stored[2].second.kind, TParameter::pkText);
    EXPECT_EQ(stored[1].second.text.size(), 3u);
    TADOQuery find;
    find.Connection = &c;
    find.SQL.Add("SELECT k FROM t WHERE n IS ? AND s IS ?");
    for (size_t i = 0; i < stored.size(); ++i) {
        find.Parameters = {stored[i].first, stored[i].second};
        std::vector<int> found;
        for (find.Open(); !find.Eof(); find.Next()) {
            VARIANT v;
            find.Fields(0)->GetValue(&v);
            found.push_back(v.vt == VT_I4 ? v.lVal : -1);
        }
        EXPECT_EQ(found, std::vector<int>{static_cast<int>(i) + 1}) << i;
        find.Close();
    }
}

// A connection closed under an open query leaves the query closed, not dangling.
TEST_F(AdoTest, ClosingTheConnectionClosesItsQuery) {
    Open("c.db", "CREATE TABLE t (i INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);", "SELECT i FROM t");
    q.Open();
    ASSERT_FALSE(q.Eof());
    c.Close();
    EXPECT_TRUE(q.Eof());
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.Next(), EDatabaseError);
    VARIANT v;
    q.Fields(0)->GetValue(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

// A session that only reads leaves the file as it was; one that writes keeps the file in
// its own journal mode, while it is open and after the close.
TEST_F(AdoTest, FileKeepsItsJournalMode) {
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        const std::string name = std::string("j-") + mode + ".db";
        std::string path = dir.file(name);
        Db(path).Exec(std::string("PRAGMA journal_mode=") + mode + "; CREATE TABLE t (i INTEGER)");
        auto before = qvtest::ReadBytes(path);
        Open(name, "", "SELECT i FROM t");
        q.Open();
        q.Close();
        c.Close();
        EXPECT_EQ(qvtest::ReadBytes(path), before);
        c.Open();
        Use("INSERT INTO t VALUES (1)");
        q.ExecSQL();
        EXPECT_EQ(Db(path).Int("SELECT count(*) FROM t"), 1) << "committed while the connection is open";
        EXPECT_EQ(Db(path).Text("PRAGMA journal_mode"), mode) << "while the connection is open";
        c.Close();
        EXPECT_EQ(Db(path).Text("PRAGMA journal_mode"), mode);
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
}

// The journal mode is read from the file's header, in every mode: nothing is made beside
// the file, and the locks this process's connection holds on it stay, so that another
// program still meets them. A file that is missing, empty or no database keeps no log.
TEST_F(AdoTest, JournalModeIsReadFromTheHeader) {
    const auto listing = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const char* mode : {"delete", "truncate", "persist", "wal"}) {
        SCOPED_TRACE(mode);
        const bool wal = std::string(mode) == "wal";
        const std::string name = std::string("mode-") + mode + ".db";
        const std::string path = dir.file(name);
        Db(path).Exec(std::string("PRAGMA journal_mode=") + mode + "; CREATE TABLE t (i INTEGER); INSERT INTO t VALUES (1)");
        const auto bytes = qvtest::ReadBytes(path);
        const auto names = listing();
        EXPECT_EQ(KeepsWriteAheadLog(path), wal);
        EXPECT_EQ(listing(), names);
        EXPECT_EQ(qvtest::ReadBytes(path), bytes);

        Open(name, "", "UPDATE t SET i = i + 1");
        c.BeginTrans();
        EXPECT_EQ(q.ExecSQL(), 1);
        EXPECT_EQ(KeepsWriteAheadLog(path), wal);
        qvtools::HeldDatabaseLock other;
        EXPECT_FALSE(other.Hold(QV_QVHOLDDB, path, nullptr, qvtools::HeldDatabaseLock::Mode::RecordWrite))
            << "the connection's locks were let go";
        c.CommitTrans();
        c.Close();
        EXPECT_EQ(Db(path).Int("SELECT i FROM t"), 2);
    }
    EXPECT_FALSE(KeepsWriteAheadLog(dir.file("missing.db")));
    qvtest::WriteText(dir.file("empty.db"), "");
    EXPECT_FALSE(KeepsWriteAheadLog(dir.file("empty.db")));
    std::string other(100, '\x02');
    qvtest::WriteText(dir.file("other.db"), other);
    EXPECT_FALSE(KeepsWriteAheadLog(dir.file("other.db"))) << "no database header";
}

// Another program holds the write lock (as a writer does, readers go on) in either journal
// mode: a transaction meets the lock when it begins, pays the wait once while the lock
// stays, says so truly, and waits again once the lock came back after a write got through.
TEST_F(AdoTest, ATransactionMeetsAnotherWritersLockWhenItBegins) {
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        const std::string name = std::string("locked-") + mode + ".db";
        const std::string path =
            Open(name, std::string("PRAGMA journal_mode=") + mode + "; CREATE TABLE t (i INTEGER); INSERT INTO t VALUES (1)",
                 "UPDATE t SET i = i + 1");
        c.BusyTimeout = 50;  // kept short here; how long changes no outcome
        auto beginFails = [&](const char* said) {
            try {
                c.BeginTrans();
                c.RollbackTrans();
                ADD_FAILURE() << "began a transaction under another program's lock";
            } catch (const EDatabaseError& e) {
                EXPECT_NE(e.Message().find(said), std::string::npos) << e.Message();
            }
            EXPECT_FALSE(c.InTransaction());
        };
        qvtools::HeldDatabaseLock lock;
        std::string error;
        ASSERT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Immediate)) << error;
        beginFails("in use by another program and stayed locked");
        EXPECT_EQ(c.BusyWaitsRunOut(), 1);
        // A read gets through beside a writer's lock; the write's wait stays spent.
        Use("SELECT i FROM t");
        q.Open();
        q.Close();
        beginFails("as an earlier wait for it ran out, it was tried once without waiting");
        EXPECT_EQ(c.BusyWaitsRunOut(), 1);

        ASSERT_TRUE(lock.Release());
        c.BeginTrans();
        Use("UPDATE t SET i = i + 1");
        EXPECT_EQ(q.ExecSQL(), 1);
        c.CommitTrans();
        EXPECT_EQ(Db(path).Int("SELECT i FROM t"), 2);

        // The lock comes back: it is waited for again, once.
        ASSERT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Immediate)) << error;
        beginFails("in use by another program and stayed locked");
        EXPECT_EQ(c.BusyWaitsRunOut(), 2);
        ASSERT_TRUE(lock.Release());
        c.Close();
        EXPECT_EQ(Db(path).Text("PRAGMA journal_mode"), mode);
    }
}

// A transaction's BEGIN and COMMIT are prepared once and run for every record: between
// transactions the connection holds nothing another program would meet, a commit a reader
// held off is tried again in the same transaction, and a connection closed and opened again
// has let go of the file (its log ends with the close) and begins anew.
TEST_F(AdoTest, TransactionsOneAfterAnotherHoldNothingBetween) {
    const struct {
        const char* mode;
        bool readerHoldsOffCommit;  // a rollback journal: a reader keeps a commit out
    } cases[] = {{"delete", true}, {"wal", false}};
    for (const auto& m : cases) {
        SCOPED_TRACE(m.mode);
        const std::string path = Open(std::string("again-") + m.mode + ".db",
                                      std::string("PRAGMA journal_mode=") + m.mode +
                                          "; CREATE TABLE t (i INTEGER); INSERT INTO t VALUES (0)",
                                      "UPDATE t SET i = i + 1");
        c.BusyTimeout = 50;  // kept short here; how long changes no outcome
        std::string error;
        int written = 0;
        for (int session = 0; session < 2; ++session) {
            for (int record = 0; record < 2; ++record) {
                c.BeginTrans();
                EXPECT_EQ(q.ExecSQL(), 1);
                c.CommitTrans();
                ++written;
                // Another program takes the file for itself at once.
                qvtools::HeldDatabaseLock other;
                ASSERT_TRUE(other.Hold(QV_QVHOLDDB, path, &error)) << error;
                ASSERT_TRUE(other.Release());
            }
            c.Close();
            EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "the close let go of the file";
            EXPECT_EQ(Db(path).Int("SELECT i FROM t"), written);
            c.Open();
        }
        c.BeginTrans();
        EXPECT_EQ(q.ExecSQL(), 1);
        qvtools::HeldDatabaseLock reader;
        ASSERT_TRUE(reader.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Reader)) << error;
        if (m.readerHoldsOffCommit) {
            try {
                c.CommitTrans();
                ADD_FAILURE() << "committed while a reader held the file";
            } catch (const EDatabaseError& e) {
                EXPECT_NE(e.Message().find("in use by another program and stayed locked"), std::string::npos)
                    << e.Message();
            }
            EXPECT_TRUE(c.InTransaction()) << "a commit held off leaves the transaction open";
            ASSERT_TRUE(reader.Release());
        }
        c.CommitTrans();
        EXPECT_FALSE(c.InTransaction());
        EXPECT_EQ(Db(path).Int("SELECT i FROM t"), written + 1);
        if (reader.Held()) {
            ASSERT_TRUE(reader.Release());
        }
        c.Close();
    }
}

// A statement prepared while another program holds the file locked meets the lock when
// it reads the schema: the message says the file is in use, not that the text is wrong.
TEST_F(AdoTest, PreparingUnderALockReportsTheLock) {
    const std::string path = Open("prep.db", "CREATE TABLE t (i INTEGER); INSERT INTO t VALUES (1)", "CREATE TABLE scratch (x)");
    c.BusyTimeout = 50;  // kept short here; how long changes no outcome
    // The file keeps its rollback journal, where the exclusive lock keeps readers out.
    // A schema change rolled back leaves the connection to read the schema again.
    c.BeginTrans();
    q.ExecSQL();
    c.RollbackTrans();
    qvtools::HeldDatabaseLock lock;
    std::string error;
    ASSERT_TRUE(lock.Hold(QV_QVHOLDDB, path, &error)) << error;
    Use("SELECT i FROM t WHERE i > 0");
    try {
        q.Open();
        ADD_FAILURE() << "read under another program's exclusive lock";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("in use by another program and stayed locked"), std::string::npos) << e.Message();
        EXPECT_EQ(e.Message().find("Invalid SQL statement"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(c.BusyWaitsRunOut(), 1);
    ASSERT_TRUE(lock.Release());
    q.Open();
    EXPECT_FALSE(q.Eof());
}

// Each commit into a write-ahead log empties the log at once, without waiting, so that
// between commits the log at the path holds nothing of the connection's. The log is taken
// for the connection's alone only when its index ends at the frame SQLite gives the commit:
// another program's commit in the moment before the index is read leaves it as it is, and
// so does a reader's snapshot. The next commit empties it.
TEST_F(AdoTest, EachCommitEmptiesTheWriteAheadLog) {
    // Another connection commits a row while this one's commit is in the hook.
    struct CommitInTheHook : TADOLogSeam {
        std::string path;
        bool armed = false;
        void AfterCommit(TADOConnection&) override {
            if (!armed) return;
            armed = false;
            EXPECT_TRUE(Db(path).Exec("INSERT INTO t VALUES (99)"));
        }
    };
    auto logBytes = [](const std::string& path) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path + "-wal", ec);
        return ec ? 0 : size;
    };
    const struct {
        const char* name;
        bool commitInTheHook;
        bool reader;  // another program holds a read snapshot through the first commit
    } cases[] = {
        {"nothing else happens", false, false},
        {"another connection commits before the index is read", true, false},
        {"a reader holds a snapshot", false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path =
            Open(std::string("log-") + std::to_string(&k - cases) + ".db",
                 "PRAGMA journal_mode=WAL; CREATE TABLE t (i INTEGER)", "INSERT INTO t VALUES (1)");
        qvtools::HeldDatabaseLock reader;
        std::string error;
        if (k.reader) {
            ASSERT_TRUE(reader.Hold(QV_QVHOLDDB, path, &error, qvtools::HeldDatabaseLock::Mode::Reader)) << error;
        }
        CommitInTheHook seam;
        seam.path = path;
        seam.armed = k.commitInTheHook;
        c.BeginTrans();
        q.ExecSQL();
        c.CommitTrans();
        const bool kept = k.commitInTheHook || k.reader;
        EXPECT_EQ(logBytes(path) != 0, kept) << "after the first commit";
        EXPECT_EQ(c.CommitsInLog(), kept);
        if (k.reader) {
            ASSERT_TRUE(reader.Release());
        }
        q.ExecSQL();  // a commit of its own, outside a transaction
        EXPECT_EQ(logBytes(path), 0u) << "after the next commit";
        EXPECT_FALSE(c.CommitsInLog());
        EXPECT_EQ(Db(path).Int("SELECT count(*) FROM t"), k.commitInTheHook ? 3 : 2);
        c.Close();
        EXPECT_EQ(Db(path).Text("PRAGMA journal_mode"), "wal");
    }
}

// What a reader of a database needs beside it decides how it is read, so that nothing is
// left there that was not: a database that uses its log is read by the file alone where its
// log holds nothing, and not at all where the log's index is missing. Read as it says, the
// reader gets every commit, log included, and the files beside the database stay as they
// were, also under a name with the characters a "file:" name gives meaning to.
TEST_F(AdoTest, ADatabaseIsReadLeavingNothingBesideIt) {
    enum class Log { None, Empty, Frames };
    const struct {
        const char* what;
        bool wal;
        Log log;
        bool index;
        PmEx2Look look;
    } cases[] = {
        {"rollback journal", false, Log::None, false, PmEx2Look::Plain},
        {"write-ahead log, none beside", true, Log::None, false, PmEx2Look::FileAlone},
        {"write-ahead log, empty, with its index", true, Log::Empty, true, PmEx2Look::FileAlone},
        {"write-ahead log with commits and its index", true, Log::Frames, true, PmEx2Look::Plain},
        {"write-ahead log with commits, no index", true, Log::Frames, false, PmEx2Look::Not},
        {"rollback journal, a log with commits beside it", false, Log::Frames, false, PmEx2Look::Not},
    };
    const auto beside = [](const std::string& path) {
        std::string at;
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (std::filesystem::exists(path + suffix))
                at += std::string(suffix) + ":" + std::to_string(std::filesystem::file_size(path + suffix)) + " ";
        return at;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("look ?#%" + std::to_string(++n) + ".db");
        const std::string source = dir.file("source" + std::to_string(n) + ".db");
        {
            // Copied while a writer holds the log's commits, which its close would take in.
            Db writer(source);
            ASSERT_TRUE(writer.Exec(std::string("PRAGMA journal_mode=") + (c.wal ? "wal" : "delete") +
                                    "; PRAGMA wal_autocheckpoint=0; CREATE TABLE t (i INTEGER); INSERT INTO t VALUES (1)"));
            if (c.wal && c.log != Log::Frames) {
                ASSERT_TRUE(writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
            }
            if (c.log == Log::Frames) {
                if (!c.wal) {
                    ASSERT_TRUE(writer.Exec("PRAGMA journal_mode=wal; PRAGMA wal_autocheckpoint=0"));
                }
                ASSERT_TRUE(writer.Exec("UPDATE t SET i = 2"));
            }
            std::filesystem::copy_file(source, path);
            if (c.log != Log::None) {
                std::filesystem::copy_file(source + "-wal", path + "-wal");
            }
            if (c.index) {
                std::filesystem::copy_file(source + "-shm", path + "-shm");
            }
        }
        if (!c.wal && c.log == Log::Frames) {
            // The header names a rollback journal again, as a crash in a change of mode leaves it.
            std::vector<unsigned char> bytes = qvtest::ReadBytes(path);
            bytes[18] = bytes[19] = 1;
            qvtest::WriteBytes(path, bytes);
        }
        const std::string before = beside(path);
        EXPECT_EQ(PmEx2LookLeavingNothing(path.c_str()), c.look);
        EXPECT_EQ(beside(path), before);
        if (c.look == PmEx2Look::Not)
            continue;
        TADOConnection reader;
        reader.ReadOnly = true;
        reader.FileAlone = c.look == PmEx2Look::FileAlone;
        reader.ConnectionString = "Data Source=\"" + path + "\"";
        reader.Open();
        TADOQuery query;
        query.Connection = &reader;
        query.SQL.Add("SELECT i FROM t");
        query.Open();
        ASSERT_FALSE(query.Eof());
        VARIANT v;
        query.Fields(0)->GetValue(&v);
        EXPECT_EQ(v.vt == VT_I4 ? v.lVal : -1, c.log == Log::Frames ? 2 : 1);
        query.Close();
        reader.Close();
        EXPECT_EQ(beside(path), before);
    }
}
