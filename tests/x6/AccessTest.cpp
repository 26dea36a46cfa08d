// The SQL text builders, the VARIANT helpers, the accessor, categories and the base
// of the 6.x stores.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Ex2Fixture.h"
#include "PalmAddrEx2.h"
#include "PalmCommEx2.h"
#include "PalmRooms.h"

using qvtools::Ex2Kind;
using x6test::Db;

namespace {

// Int, Text and Bool wrap the Set helpers, so a test can build VARIANTs inline. A Text value may
// own a string, which Values frees.
VARIANT Int(int v) {
    VARIANT x;
    SetVariantInt(v, &x);
    return x;
}
VARIANT Text(const char* t) {
    VARIANT x;
    SetVariantText(t, &x);
    return x;
}
VARIANT Bool(bool b) {
    VARIANT x;
    SetVariantBool(b, &x);
    return x;
}
// The buffer is prefilled with '#' and size is passed as the room limit. The returned text is
// whatever lies before the first NUL the converter writes.
std::string Sql(const VARIANT& v, int size = 64) {
    std::vector<char> out(static_cast<size_t>(size), '#');
    VariantToSql(&v, out.data(), size);
    return out.data();
}

// Frees the strings of a set of values when the test ends.
struct Values {
    std::vector<VARIANT> v;
    ~Values() {
        for (auto& x : v) VariantClear(&x);
    }
};

}  // namespace

TEST(BuilderTest, Literals) {
    // A null text converts to the empty literal ''. Booleans convert to 1 and 0, not to keywords.
    Values vals{{Text("it's"), Text(nullptr), Int(-42), Bool(true), Bool(false)}};
    EXPECT_EQ(Sql(vals.v[0]), "'it''s'");
    EXPECT_EQ(Sql(vals.v[1]), "''");
    EXPECT_EQ(Sql(vals.v[2]), "-42");
    EXPECT_EQ(Sql(vals.v[3]), "1");
    EXPECT_EQ(Sql(vals.v[4]), "0");
    // The full literal 'it''s' is 7 characters. With size 5 there is room for only 4 characters
    // and the NUL, so the result is 'it'.
    EXPECT_EQ(Sql(vals.v[0], 5), "'it'") << "the literal and its NUL fit in size";
}

TEST(BuilderTest, EscapeQuotes) {
    struct Case {
        const char* in;
        int size;
        const char* out;
    };
    // Each quote is doubled in place. In the last case, size 5 stops "ab'cd" after "ab''", four
    // characters and a NUL.
    const Case cases[] = {{"it's", 64, "it''s"}, {"", 64, ""}, {"''", 64, "''''"}, {"ab'cd", 5, "ab''"}};
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        EXPECT_TRUE(EscapeQuotes(buf, c.size)) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    EXPECT_FALSE(EscapeQuotes(nullptr, 10));
    // Quotes that would double past the work buffer are cut, never overrun.
    std::vector<char> many(30000, '\'');
    many.back() = '\0';
    EXPECT_TRUE(EscapeQuotes(many.data(), static_cast<int>(many.size())));
    EXPECT_EQ(std::strlen(many.data()), 20479u);
}

TEST(BuilderTest, VariantGetters) {
    Values vals{{Text("12abc"), Text(nullptr), Text("x"), Bool(true), Int(5)}};
    int i = -1;
    // "12abc" reads as 12, so leading digits count and the rest is ignored. A null text reads as 0
    // and succeeds.
    EXPECT_TRUE(GetVariantInt(&vals.v[0], &i));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(GetVariantInt(&vals.v[1], &i));
    EXPECT_EQ(i, 0);
    // The getters do not convert between types: a boolean is not an integer, an integer is not a
    // boolean or a text, and an empty VARIANT is nothing at all.
    EXPECT_FALSE(GetVariantInt(&vals.v[3], &i));
    VARIANT empty;
    VariantInit(&empty);
    EXPECT_FALSE(GetVariantInt(&empty, &i));
    bool b = false;
    EXPECT_TRUE(GetVariantBool(&vals.v[3], &b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(GetVariantBool(&vals.v[4], &b));
    char out[4];
    EXPECT_TRUE(GetVariantText(&vals.v[2], out, sizeof out));
    EXPECT_STREQ(out, "x");
    EXPECT_FALSE(GetVariantText(&vals.v[4], out, sizeof out));
    EXPECT_FALSE(GetVariantText(&vals.v[2], nullptr, 4));
    VARIANT n;
    // The number is stored as text, so its SQL literal is quoted: '-17', not -17.
    ASSERT_TRUE(SetVariantNumberText(-17, &n));
    EXPECT_EQ(Sql(n), "'-17'");
    VariantClear(&n);
}

TEST(BuilderTest, WhereTexts) {
    const char* cols[] = {"Record ID", "Note"};
    Values vals{{Int(12), Text("it's")}};
    PmBoundSql out;
    // BuildWhere fills two forms. Text() writes every value out as a literal, while sql keeps ?
    // placeholders for binding. Column names are bracketed and joined with AND.
    ASSERT_TRUE(BuildWhere(cols, 2, vals.v.data(), &out, 128));
    EXPECT_EQ(out.Text(), "WHERE [Record ID] = 12 AND [Note] = 'it''s'");
    EXPECT_EQ(out.sql, "WHERE [Record ID] = ? AND [Note] = ?");
    // Zero columns succeed and give an empty condition with an empty shown text.
    ASSERT_TRUE(BuildWhere(cols, 0, vals.v.data(), &out, 128));
    EXPECT_TRUE(out.Empty());
    EXPECT_EQ(out.Text(), "");
    // A condition that does not fit its room would not be shown whole: it fails instead.
    EXPECT_FALSE(BuildWhere(cols, 2, vals.v.data(), &out, 20));
    EXPECT_TRUE(out.Empty());
    EXPECT_FALSE(BuildWhere(cols, 2, vals.v.data(), nullptr, 20));
}

TEST(BuilderTest, LongWhereLiteralShowsItsBeginning) {
    std::string note(300, 'n');
    const char* cols[] = {"Note"};
    Values vals{{Text(note.c_str())}};
    PmBoundSql bound;
    ASSERT_TRUE(BuildWhere(cols, 1, vals.v.data(), &bound, 1024));
    // A text of more than 255 characters is shown as LEFT(Note, 256) against its first 255
    // characters. The bound parameter still carries all 300, so the comparison actually run uses
    // the whole value.
    EXPECT_EQ(bound.Text(), "WHERE LEFT(Note, 256) = '" + std::string(255, 'n') + "'");
    EXPECT_EQ(bound.sql, "WHERE [Note] = ?");
    ASSERT_EQ(bound.params.size(), 1u);
    EXPECT_EQ(bound.params[0].text.size(), 300u) << "the comparison that runs takes the whole value";
}

TEST(BuilderTest, StatementTexts) {
    const char* cat[] = {"ID", "Name", "Status", "Color"};
    // A SELECT without a condition still ends with a space, where a WHERE text would follow.
    EXPECT_EQ(BuildSql("Category", nullptr, PM_SQL_SELECT, cat, nullptr, 4).Text(),
              "SELECT [ID], [Name], [Status], [Color] FROM Category ");
    Values c{{Int(4), Text("Work"), Int(1), Int(0)}};
    EXPECT_EQ(BuildSql("Category", nullptr, PM_SQL_INSERT, cat, c.v.data(), 4).Text(),
              "INSERT INTO Category ([ID], [Name], [Status], [Color]) VALUES (4, 'Work', 1, 0)");
    const char* key[] = {"Record ID"};
    Values id{{Int(7)}};
    PmBoundSql where;
    ASSERT_TRUE(BuildWhere(key, 1, id.v.data(), &where, 64));
    const char* upd[] = {"Note", "Private"};
    Values u{{Text("x"), Bool(true)}};
    // The UPDATE's SET values are bound first and the WHERE value after them, giving 2 + 1 = 3
    // parameters.
    const PmBoundSql bound = BuildSql("Main", &where, PM_SQL_UPDATE, upd, u.v.data(), 2);
    EXPECT_EQ(bound.Text(), "UPDATE Main SET [Note]='x', [Private]=1 WHERE [Record ID] = 7");
    EXPECT_EQ(bound.sql, "UPDATE Main SET [Note]=?, [Private]=? WHERE [Record ID] = ?");
    EXPECT_EQ(bound.params.size(), 3u);
    // An operation code the builder does not know (9), or a SELECT with no columns, gives an empty
    // statement.
    EXPECT_TRUE(BuildSql("Main", nullptr, 9, upd, u.v.data(), 2).Empty());
    EXPECT_TRUE(BuildSql("Main", nullptr, PM_SQL_SELECT, upd, nullptr, 0).Empty());
}

TEST(BuilderTest, InsertAddsTheBinaryColumnsByCount) {
    struct Case {
        int count;
        const char* columns;
        const char* values;
    };
    // With 31 columns, four binary columns are appended, each with the value 0x00000000. With 30
    // columns only [Blob] is appended. With 4 columns nothing is added, so the list ends at [c3].
    const Case cases[] = {
        {31, ", [Photo], [VoiceTag], [Ringtone], [Blob])", ", 0x00000000, 0x00000000, 0x00000000, 0x00000000)"},
        {30, ", [Blob])", "0, 0x00000000)"},
        {4, "[c3])", "0)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (int i = 0; i < c.count; ++i) names.push_back("c" + std::to_string(i));
        std::vector<const char*> cols;
        for (auto& n : names) cols.push_back(n.c_str());
        std::vector<VARIANT> vals(static_cast<size_t>(c.count));
        for (auto& v : vals) SetVariantInt(0, &v);
        std::string text = BuildSql("Main", nullptr, PM_SQL_INSERT, cols.data(), vals.data(), c.count).Text();
        // The column list is cut at " VALUES" so that its end can be checked apart from the
        // values' end.
        std::string head = text.substr(0, text.find(" VALUES"));
        EXPECT_TRUE(head.ends_with(c.columns)) << text;
        EXPECT_TRUE(text.ends_with(c.values)) << text;
    }
}

TEST(BuilderTest, LongTextIsKeptWhole) {
    std::string big(5000, 'q');
    const char* cols[] = {"Note"};
    Values v{{Text(big.c_str())}};
    std::string text = BuildSql("Main", nullptr, PM_SQL_UPDATE, cols, v.v.data(), 1).Text();
    // A 5,000-character value appears whole inside its quotes in the shown statement.
    EXPECT_NE(text.find("'" + big + "'"), std::string::npos);
    // Longer than the statement buffer of 40960 bytes: the text grows, never overruns.
    std::string huge(50000, '\'');
    Values h{{Text(huge.c_str())}};
    const PmBoundSql bound = BuildSql("Main", nullptr, PM_SQL_UPDATE, cols, h.v.data(), 1);
    // 50,000 quotes double to 100,000 characters, so the shown text grows past 40,960 bytes. The
    // bound value keeps its 50,000 characters.
    EXPECT_GT(bound.Text().size(), 40960u);
    EXPECT_EQ(bound.params[0].text.size(), 50000u);
}

// What the log shows of a built statement: every value written out as SQL, the way each
// kind of place shows it.
TEST(BuilderTest, ShownTextsWriteEveryValueOut) {
    using PmEx2Detail::RowConditions;
    const PmEx2Schema& schema = Ex2SchemaOf<PmAddrEx2Record>();
    PmAddrEx2Record r{};
    r.nRecordID = 7;
    r.nStatus = 2;
    std::strcpy(r.szLastName, "O'Neil");  // no First Name: the row may hold NULL there
    r.bPrivate = 1;
    // What the row holds beyond the record: a Status of bytes, a floating Placement, a
    // long Note, a NULL Company and bytes in Work Phone.
    PmEx2RowState row;
    // Keep records what the row held for a field, and nulls marks field 15 as NULL. The guards for
    // fields 1, 2, 3, 5, 15, 34 and 9 appear in that order as Status, Placement, Private, Note,
    // Company, Work Phone and Last Name.
    row.Keep(1, TParameter::TextBytes({0x41, 0xFF}));
    row.Keep(2, TParameter::Float(0.5));
    row.Keep(5, TParameter::Text(std::u16string(300, u'n')));
    row.nulls.set(15);
    row.Keep(34, TParameter::Blob({0x01, 0xAB}));
    RowConditions conditions;
    PmBoundSql guarded;
    // Three keys give Record ID, First Name and Last Name. The empty First Name is shown as equal
    // to '' or NULL.
    ASSERT_TRUE(conditions.AddKeys(schema, &r, 3));
    // The guards compare with IS. A kept row value shows in its own form: text bytes as
    // CAST(0x41FF AS TEXT), a float as 0.5, a blob as 0x01AB. A long Note shows 255 characters and
    // "...". Fields with nothing kept, such as Private and Last Name, take the record's values.
    ASSERT_TRUE(conditions.AddGuards(schema, &r, {1, 2, 3, 5, 15, 34, 9}, &row));
    ASSERT_TRUE(conditions.Where(&guarded));
    const std::string guards =
        "WHERE [Record ID] = 7 AND ([First Name] = '' OR [First Name] IS NULL) AND [Last Name] = 'O''Neil' AND "
        "[Status] IS CAST(0x41FF AS TEXT) AND [Placement] IS 0.5 AND [Private] IS 1 AND [Note] IS '" +
        std::string(255, 'n') + "... AND [Company] IS NULL AND [Work Phone] IS 0x01AB AND [Last Name] IS 'O''Neil'";

    const char* keyNames[] = {"Record ID", "Note"};
    // 254 'n' and "'xyz" escape to 254 'n' followed by "''xyz". The expected shown literal keeps
    // the 254 'n' and two quote characters.
    std::string cut(254, 'n');
    cut += "'xyz";  // its doubled quote falls where a long text's beginning ends
    Values keys{{Int(12), Text(cut.c_str())}};
    PmBoundSql where;
    ASSERT_TRUE(BuildWhere(keyNames, 2, keys.v.data(), &where, 4096));
    const std::string keyed = "WHERE [Record ID] = 12 AND LEFT(Note, 256) = '" + std::string(254, 'n') + "''";

    // The text has a NUL inside its four characters and shows as 'ab'. The wide text shows its
    // non-ASCII character as '?'. Bytes of a narrow text are shown as they are, false shows as 0,
    // and an empty VARIANT shows as NULL.
    const OLECHAR withNul[] = {u'a', u'b', 0, u'c'};
    VARIANT nul, wide, none;
    VariantInit(&none);
    nul.vt = VT_BSTR;
    nul.bstrVal = SysAllocStringLen(withNul, 4);
    wide.vt = VT_BSTR;
    wide.bstrVal = SysAllocString(u"\x4E2D!");
    Values set{{nul, wide, Text("Caf\xE9 \x80"), Bool(false), none, Text(std::string(50000, 'q').c_str())}};
    const char* setNames[] = {"Note", "Company", "Job Title", "Private", "Custom 1", "Custom 2"};
    const std::string setShown = "[Note]='ab', [Company]='?!', [Job Title]='Caf\xE9 \x80', [Private]=0, [Custom 1]=NULL";
    // 40,957 characters, two quotes and the NUL fill exactly 40,960 bytes, so the 50,000-character
    // value is cut to this.
    const std::string longest = "'" + std::string(40957, 'q') + "'";  // what 40960 bytes hold with the end

    const struct {
        const char* what;
        PmBoundSql statement;
        std::string text;
    } cases[] = {
        {"keys and guards", guarded, guards},
        {"a long text compared", where, keyed},
        {"select", BuildSql("Main", &where, PM_SQL_SELECT, keyNames, nullptr, 1),
         "SELECT [Record ID] FROM Main " + keyed},
        {"delete", BuildSql("Main", &guarded, PM_SQL_DELETE, keyNames, nullptr, 1), "DELETE FROM Main " + guards},
        {"update", BuildSql("Main", &where, PM_SQL_UPDATE, setNames, set.v.data(), 5),
         "UPDATE Main SET " + setShown + " " + keyed},
        {"a text too long to show whole", BuildSql("Main", nullptr, PM_SQL_UPDATE, setNames + 5, set.v.data() + 5, 1),
         "UPDATE Main SET [Custom 2]=" + longest + " "},
        {"insert", BuildSql("Main", nullptr, PM_SQL_INSERT, setNames, set.v.data(), 6),
         "INSERT INTO Main ([Note], [Company], [Job Title], [Private], [Custom 1], [Custom 2], [Blob]) VALUES "
         "('ab', '?!', 'Caf\xE9 \x80', 0, NULL, " + longest + ", 0x00000000)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.statement.Text(), c.text) << c.what;
    // A WHERE text is made only while its shown text fits the room given.
    PmBoundSql fitted;
    // The room must hold the shown text and its NUL. keyed.size() is one byte short and fails,
    // leaving fitted empty, while one more byte succeeds.
    EXPECT_FALSE(BuildWhere(keyNames, 2, keys.v.data(), &fitted, keyed.size()));
    EXPECT_TRUE(fitted.Empty());
    EXPECT_TRUE(BuildWhere(keyNames, 2, keys.v.data(), &fitted, keyed.size() + 1));
    EXPECT_EQ(fitted.Text(), keyed);
}

class AccessTest : public x6test::Ex2Test {
protected:
    // Builds a memo database with three categories and two Main rows, IDs 3 and 5. Its information
    // rows include a code page with trailing letters, an unknown key and a free record ID of 77.
    qvtools::Ex2DatabaseSpec Spec() {
        qvtools::Ex2DatabaseSpec s;
        s.categories = {{1, "Business"}, {2, "Personal"}, {3, "QuickList"}};
        s.rows = {{{"Record ID", int64_t{3}}, {"Note", std::string("three")}},
                  {{"Record ID", int64_t{5}}, {"Note", std::string("five")}}};
        s.info = {{"Version", "6"}, {"CodePage", "1252x"}, {"Bogus", "9"}, {"FreeRecID", "77"}};
        return s;
    }
};

TEST_F(AccessTest, OpenLoadsCategories) {
    std::string path = Make(Ex2Kind::Memo, Spec());
    PmDBEx2Util util;
    ASSERT_TRUE(util.Open(PM_DB_MEMO, path.c_str()));
    ASSERT_EQ(util.GetCategoryMgr()->Count(), 3);
    EXPECT_STREQ(util.GetCategoryMgr()->FindByID(2)->szName, "Personal");
    EXPECT_EQ(util.GetCategoryMgr()->FindByName("QuickList")->nID, 3);
    // Name lookup is exact: a different case, or an empty name, finds nothing.
    EXPECT_EQ(util.GetCategoryMgr()->FindByName("quicklist"), nullptr);
    EXPECT_EQ(util.GetCategoryMgr()->FindByName(""), nullptr);
    EXPECT_EQ(LogCount("Category loaded: "), 3);
    // The connection string names the Jet provider and quotes the path, and it is logged once per
    // open.
    EXPECT_EQ(LogCount("Connection String: Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + path + "\""), 1);
    ASSERT_TRUE(util.LoadInformation());
    EXPECT_EQ(util.GetInfo()->nVersion, 6);
    // "1252x" loads as 1252, so only its leading digits count.
    EXPECT_EQ(util.GetInfo()->nCodePage, 1252);
    EXPECT_EQ(util.GetInfo()->nFreeRecID, 77);
}

TEST_F(AccessTest, OpenFailures) {
    PmDBEx2Util util;
    // A missing file fails the open and leaves no accessor.
    EXPECT_FALSE(util.Open(PM_DB_MEMO, dir.file("missing.mdb").c_str()));
    EXPECT_EQ(util.GetAccessor(), nullptr);
    // A file of 4,096 'J' bytes exists but is no database the provider can open.
    qvtest::WriteText(dir.file("jet.mdb"), std::string(4096, 'J'));
    // A file the provider cannot open is a failed open, not an empty database.
    EXPECT_FALSE(util.Open(PM_DB_MEMO, dir.file("jet.mdb").c_str()));
    EXPECT_EQ(util.GetCategoryMgr()->Count(), 0);
    EXPECT_EQ(LogCount("Database Connection Error, Connection String="), 1);
    // Without a data module there is no connection to open.
    delete dmMain;
    dmMain = nullptr;
    PmDBEx2Util orphan;
    EXPECT_FALSE(orphan.Open(PM_DB_MEMO, Make(Ex2Kind::Memo, Spec()).c_str()));
    EXPECT_EQ(LogCount("There is no valid database connection to open this file."), 1);
    dmMain = new TdmMain;
}

TEST_F(AccessTest, SecondDatabaseOfAKindClosesTheFirst) {
    std::string a = Make(Ex2Kind::Memo, Spec(), "a.mdb");
    auto spec = Spec();
    spec.categories = {{9, "Other"}};
    std::string b = Make(Ex2Kind::Memo, spec, "b.mdb");
    PmDBEx2Util one, two;
    ASSERT_TRUE(one.Open(PM_DB_MEMO, a.c_str()));
    ASSERT_TRUE(two.Open(PM_DB_MEMO, b.c_str()));
    EXPECT_EQ(LogCount("The connection is already opened, close it now."), 1);
    EXPECT_EQ(two.GetCategoryMgr()->Count(), 1);
    EXPECT_EQ(two.GetAccessor()->GetConnection(), one.GetAccessor()->GetConnection());
    // A file that cannot be opened leaves no connection to the one before.
    two.GetAccessor()->OpenDatabase(PM_DB_MEMO, dir.file("gone.mdb").c_str());
    EXPECT_EQ(LineCount("The file doesn't exist. Abort."), 1);
    EXPECT_FALSE(two.GetAccessor()->GetConnection()->Connected());
    const char* cols[] = {"Note"};
    VARIANT* row = nullptr;
    int count = 1;
    EXPECT_FALSE(two.SelectByRecordID(3, cols, &row, &count));
}

TEST_F(AccessTest, SelectionsAndTheRememberedSelect) {
    std::string path = Make(Ex2Kind::Memo, Spec());
    PmDBEx2Util util;
    ASSERT_TRUE(util.Open(PM_DB_MEMO, path.c_str()));
    const char* cols[] = {"Record ID", "Note"};
    VARIANT* row = nullptr;
    int count = 2;
    // count goes in as the number of columns and comes back as the number of values. The returned
    // row is freed with FreeVariants.
    ASSERT_TRUE(util.SelectByRecordID(5, cols, &row, &count));
    ASSERT_EQ(count, 2);
    char note[16];
    GetVariantText(&row[1], note, sizeof note);
    EXPECT_STREQ(note, "five");
    FreeVariants(row, count);
    EXPECT_EQ(LogCount("Execute SQL Query: SELECT [Record ID], [Note] FROM Main WHERE [Record ID] = 5"), 1);
    count = 2;
    // Record ID 4 is not in Main, so the select fails. count is reset before each call because the
    // call writes it.
    EXPECT_FALSE(util.SelectByRecordID(4, cols, &row, &count));

    PmMDBAccessor* acc = util.GetAccessor();
    count = 2;
    // Select starts a walk over Main's two rows. The accessor remembers its text, and later steps
    // must send the same text.
    ASSERT_TRUE(acc->Select("Main", cols, &row, &count));
    FreeVariants(row, count);
    ClearLog();
    // A step with a different text is refused and logged. The walk stays where it was, so
    // SelectNext still returns the second row and the step after that finds none.
    EXPECT_FALSE(acc->QueryNext("SELECT [Note] FROM Main ", &row, &count));
    EXPECT_EQ(LogCount("This query is not same with former query. Ignore this query."), 1);
    ASSERT_TRUE(acc->SelectNext("Main", cols, &row, &count)) << "the walk was not disturbed";
    FreeVariants(row, count);
    EXPECT_FALSE(acc->SelectNext("Main", cols, &row, &count));
    EXPECT_FALSE(acc->QueryFirst("", &row, &count));
    EXPECT_EQ(LogCount("!!!] - Invalid query string found."), 1);
    // A SELECT longer than the remembered text is refused, not cut.
    std::vector<std::string> names(400, "Some Column");
    std::vector<const char*> many;
    for (auto& n : names) many.push_back(n.c_str());
    count = 400;
    ClearLog();
    EXPECT_FALSE(acc->Select("Main", many.data(), &row, &count));
    EXPECT_EQ(LineCount("Invalid query string found."), 1);
    EXPECT_EQ(LogCount("Execute SQL Query"), 0);
    // A statement naming a table that does not exist fails, and the failure line repeats the
    // statement text.
    EXPECT_FALSE(acc->Execute("SELECT nothing FROM nowhere", true));
    EXPECT_EQ(LogCount("Database Query Error, Query String=SELECT nothing FROM nowhere, Error="), 1);
}

// A built statement's values are shown in the line of its run while the log writes such
// lines, and in the line of its failure always.
TEST_F(AccessTest, BuiltStatementsShowTheirValuesInTheLog) {
    std::string path = Make(Ex2Kind::Memo, Spec());
    PmDBEx2Util util;
    ASSERT_TRUE(util.Open(PM_DB_MEMO, path.c_str()));
    PmMDBAccessor* acc = util.GetAccessor();
    const char* key[] = {"Record ID"};
    Values id{{Int(5)}};
    PmBoundSql where;
    ASSERT_TRUE(BuildWhere(key, 1, id.v.data(), &where, 64));
    const char* note[] = {"Note"};
    const char* missing[] = {"Missing"};
    Values value{{Text("it's")}};
    const struct {
        bool on;
        int level;
        bool runShown;
    } cases[] = {{true, 3, true}, {true, 2, true}, {true, 1, false}, {false, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.level));
        AppDebugLog.EnableLog(c.on);
        AppDebugLog.SetLogLevel(c.level);
        ClearLog();
        // Setting Note succeeds, while the statement naming a column Main lacks fails to run.
        EXPECT_TRUE(acc->Execute(acc->MainSql(&where, PM_SQL_UPDATE, note, value.v.data(), 1), false));
        EXPECT_FALSE(acc->Execute(acc->MainSql(&where, PM_SQL_UPDATE, missing, value.v.data(), 1), false));
        EXPECT_EQ(LineCount("Execute SQL Query: UPDATE Main SET [Note]='it''s' WHERE [Record ID] = 5"),
                  c.runShown ? 1 : 0);
        EXPECT_EQ(LogCount("Execute SQL Query: UPDATE Main SET [Missing]='it''s' WHERE [Record ID] = 5"),
                  c.runShown ? 1 : 0);
        EXPECT_EQ(LogCount("Database Query Error, Query String=UPDATE Main SET [Missing]='it''s' WHERE [Record ID] = "
                           "5, Error="),
                  1);
    }
    // After the four rounds the row holds it's, with one quote: the doubled quote belongs only to
    // the shown text.
    EXPECT_EQ(Db(path).Text("SELECT Note FROM Main WHERE [Record ID] = 5"), "it's");
}

TEST_F(AccessTest, AddNewTakesAnUnusedID) {
    struct Case {
        std::vector<qvtools::Ex2Category> existing;
        int expected;
    };
    // The new ID is one no category has. For IDs 1, 2 and 4 it is 5, where the count plus one
    // would repeat 4. With no categories it is 1.
    const Case cases[] = {
        {{{1, "A"}, {2, "B"}, {3, "C"}}, 4},
        {{{1, "A"}, {2, "B"}, {4, "C"}}, 5},  // count + 1 would repeat ID 4
        {{}, 1},
    };
    for (const Case& c : cases) {
        auto spec = Spec();
        spec.categories = c.existing;
        std::string path = Make(Ex2Kind::Memo, spec);
        PmDBEx2Util util;
        ASSERT_TRUE(util.Open(PM_DB_MEMO, path.c_str()));
        PmCategoryEx2 cat;
        std::strcpy(cat.szName, "Work's");
        ASSERT_TRUE(util.GetCategoryMgr()->AddNew(cat));
        EXPECT_EQ(cat.nID, c.expected);
        Db db(path);
        std::string where = " FROM Category WHERE ID = " + std::to_string(c.expected);
        // The quoted name reaches the table unchanged, and the new row gets Status 1 and Color 0.
        EXPECT_EQ(db.Text("SELECT Name" + where), "Work's");
        EXPECT_EQ(db.Text("SELECT Status || '/' || Color" + where), "1/0");
        EXPECT_EQ(db.Int("SELECT count(*)" + where), 1);
        EXPECT_NE(util.GetCategoryMgr()->FindByID(c.expected), nullptr);
        // After AddNew the manager holds the new category, and both lookups return the same entry.
        EXPECT_EQ(util.GetCategoryMgr()->FindByName("Work's"), util.GetCategoryMgr()->FindByID(c.expected));
    }
}

// Lookups by ID and by name answer as a walk of the list in its order would: the first of
// several with an ID or a name, a name cut to a record's field only for the one longer
// name it begins; they follow every change of the list.
TEST_F(AccessTest, CategoryLookupsFollowTheList) {
    // Each 31-character string fills a 32-byte name field with its NUL. Names longer than that are
    // what a cut field must be matched against.
    const std::string w(31, 'w'), x(31, 'x'), y(31, 'y'), z(31, 'z');  // each fills a 32-byte name field
    PmCategoryEx2Mgr mgr(nullptr);
    auto add = [&](int id, const std::string& name, int status) {
        PmCategoryEx2 c;
        c.nID = id;
        std::strcpy(c.szName, name.c_str());
        c.nStatus = status;  // tells the categories apart
        ASSERT_TRUE(mgr.Add(c));
    };
    add(1, "Business", 1);
    add(2, "Personal", 2);
    add(1, "Again", 3);
    add(4, "Personal", 4);
    add(5, x + "-long", 5);
    add(6, y + "B", 6);
    add(7, y + "C", 7);
    add(8, z + "D", 8);
    add(9, z + "D", 9);
    add(10, w, 10);
    add(11, w + "E", 11);
    struct Lookup {
        const char* what;
        char how;  // 'I' by ID, 'N' by name, 'F' a record's name field
        std::string key;
        int status;  // of the category found; 0: none
    };
    const Lookup lookups[] = {
        {"the first of two with an ID", 'I', "1", 1},
        {"an ID no category has", 'I', "3", 0},
        {"the first of two with a name", 'N', "Personal", 2},
        {"names are exact", 'N', "personal", 0},
        {"no name", 'N', "", 0},
        {"a field holding the beginning of one longer name", 'F', x, 5},
        {"a field holding the beginning of two names", 'F', y, 0},
        {"a field holding a whole name and the beginning of another", 'F', w, 10},
        {"a field holding the beginning of two equal names", 'F', z, 0},
        {"a name short of the field is whole", 'F', "Busi", 0},
    };
    auto find = [&](const Lookup& l) -> PmCategoryEx2* {
        switch (l.how) {
        case 'I': return mgr.FindByID(std::stoi(l.key));
        case 'N': return mgr.FindByName(l.key.c_str());
        // 'F' lookups treat the key as a field of width 32. A key that fills the field matches the
        // one name it begins (x gives status 5). Two such names give none (y, z). A whole name
        // equal to the key wins (w gives 10). A shorter key must match a name whole.
        default: return Ex2FindCategoryByName(&mgr, l.key.c_str(), 32);
        }
    };
    for (const Lookup& l : lookups) {
        PmCategoryEx2* found = find(l);
        EXPECT_EQ(found ? found->nStatus : 0, l.status) << l.what;
    }
    EXPECT_EQ(mgr.Count(), 11);
    // Index 2 holds the third category added, the second with ID 1, so Add keeps the order of
    // insertion.
    EXPECT_EQ(mgr.ByIndex(2)->nStatus, 3) << "the list keeps its order";

    mgr.RemoveAll();
    // After RemoveAll every lookup finds nothing, and a category added later is found again by ID
    // and by name.
    for (const Lookup& l : lookups) EXPECT_EQ(find(l), nullptr) << l.what;
    add(2, "Personal", 11);
    EXPECT_EQ(mgr.FindByID(2)->nStatus, 11);
    EXPECT_EQ(mgr.FindByName("Personal")->nStatus, 11);
    EXPECT_EQ(mgr.FindByID(1), nullptr);
}

TEST_F(AccessTest, AddNewReportsAFailedInsert) {
    std::string path = Make(Ex2Kind::Memo, Spec());
    PmDBEx2Util util;
    ASSERT_TRUE(util.Open(PM_DB_MEMO, path.c_str()));
    // Dropping the Category table behind the open utility makes the insert fail. The manager then
    // does not list the category.
    Db(path).Exec("DROP TABLE Category");
    PmCategoryEx2 cat;
    std::strcpy(cat.szName, "Lost");
    EXPECT_FALSE(util.GetCategoryMgr()->AddNew(cat));
    EXPECT_EQ(util.GetCategoryMgr()->FindByName("Lost"), nullptr);
    // A manager built with a null accessor has nowhere to insert, so AddNew fails.
    PmCategoryEx2Mgr detached(nullptr);
    EXPECT_FALSE(detached.AddNew(cat));
}

// Whatever a text holds, it is a value: quotes, NUL characters and 20,000 characters
// reach the row exactly and change nothing else.
TEST_F(AccessTest, ValuesNeverBecomeStatementText) {
    std::string path = Make(Ex2Kind::Memo, Spec());
    PmDBEx2Util util;
    ASSERT_TRUE(util.Open(PM_DB_MEMO, path.c_str()));
    PmMDBAccessor* acc = util.GetAccessor();
    // One value holds statement text, a NUL and more statement text. The other holds 20,000
    // quotes, more than escaping can double in its buffer. Both are bound as parameters.
    std::u16string withNul = u"x'; DELETE FROM Main; --";
    withNul += u'\0';
    withNul += u"' OR 1=1 --";
    std::u16string longText(20000, u'\'');
    for (const std::u16string& value : {withNul, longText}) {
        VARIANT v[2];
        SetVariantInt(5, &v[0]);
        v[1].vt = VT_BSTR;
        v[1].bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        const char* key[] = {"Record ID"};
        PmBoundSql where;
        ASSERT_TRUE(BuildWhere(key, 1, &v[0], &where, 128));
        const char* cols[] = {"Note"};
        ASSERT_TRUE(acc->Execute(acc->MainSql(&where, PM_SQL_UPDATE, cols, &v[1], 1), false));
        // One row is updated and Main still has its two rows. Record 3 keeps "three", so no part
        // of the value ran as a statement.
        EXPECT_EQ(acc->RowsAffected(), 1);
        Db db(path);
        EXPECT_EQ(db.Int("SELECT count(*) FROM Main"), 2);
        // Each character here is ASCII, so the stored byte length equals value.size(), NUL
        // included.
        EXPECT_EQ(db.Int("SELECT length(CAST(Note AS BLOB)) FROM Main WHERE [Record ID] = 5"),
                  static_cast<long long>(value.size()));
        EXPECT_EQ(db.Text("SELECT Note FROM Main WHERE [Record ID] = 3"), "three");
        VariantClear(&v[1]);
    }
}

// Whether a field holds its row's text is one test, which the load, the writes and the
// update engine all take: an empty field does not hold a value the load could not read.
TEST(BuilderTest, RowHoldsText) {
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    VARIANT unread;  // bytes or a floating value: the accessor gives no value
    VariantInit(&unread);
    VARIANT wide;
    VariantInit(&wide);
    wide.vt = VT_BSTR;
    wide.bstrVal = SysAllocString(u"\u4e2d");
    Values vals{{Text("abc"), Text(""), Text("abcd"), Int(5), Text("caf\xe9"), wide}};
    const struct {
        const char* field;
        size_t width;
        const VARIANT* row;
        bool held;
        const char* what;
    } cases[] = {
        {"abc", 8, &vals.v[0], true, "the same text"},
        {"", 8, &vals.v[1], true, "an empty text"},
        {"", 8, &null, true, "NULL, which loads as an empty text"},
        {"abc", 8, &null, false, "a text for a NULL"},
        {"", 8, &unread, false, "a value the load could not read"},
        {"abc", 8, &vals.v[2], false, "a row that holds more"},
        {"abc", 4, &vals.v[0], true, "a text that just fits"},
        {"abcd", 4, &vals.v[2], false, "a text that fills its field: cut"},
        {"5", 8, &vals.v[3], false, "a number, not a text"},
        {"caf\xe9", 8, &vals.v[4], true, "a character of the code page"},
        {"?", 8, &vals.v[5], false, "a character the code page lacks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The field is zeroed and filled without a terminator, so the zero bytes after the copy
        // end the text. For "abcd" with width 4, the text fills the field entirely.
        char field[16] = {};
        std::memcpy(field, c.field, std::strlen(c.field));
        // The table pins the rule: an empty field holds an empty text or NULL. It never holds a
        // value the load could not read or a number, and a text filling its field counts as cut.
        EXPECT_EQ(PmEx2::RowHoldsText(field, c.width, *c.row), c.held);
    }
}

// A loaded record is copied into a zeroed room as it is, byte for byte, terminators and
// zero fields included; a page of the room on which the record holds nothing is never
// touched, so that it takes no memory, and nothing is left there to give back when the
// record is freed.
TEST(RoomCopyTest, ARecordCopiedIntoAZeroedRoomTouchesOnlyThePagesItUses) {
    // The record must span more than two pages, so at least one page lies between its first and
    // its last.
    static_assert(sizeof(PmAddrEx2Record) > 2 * 4096, "a page between the record's first and last");
    auto src = std::make_unique<PmAddrEx2Record>();
    std::memset(src.get(), 0, sizeof *src);
    src->nRecordID = 7;
    std::strcpy(src->szFirstName, "Ann");
    std::memset(src->szCategory, 'c', sizeof src->szCategory);  // a text that fills its field
    std::strcpy(src->szRingtoneSyncCounter, "9");
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = sizeof(PmAddrEx2Record);
    // Rounds up to whole pages. For example, a 9,000-byte record on 4,096-byte pages needs (9000 +
    // 4095) / 4096 = 3 pages.
    const size_t pages = (size + page - 1) / page;
    // Fresh anonymous memory reads as zero and takes no memory until a page is written. mincore
    // then shows which pages the copy touched.
    void* room = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(room, MAP_FAILED);
    PmCopyUsed(PmRoomsOfSchema(Ex2SchemaOf<PmAddrEx2Record>()), src.get(), room, size);
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(room, pages * page, resident.data()), 0);
    // Bit 0 of each mincore entry reports whether the page is resident. The first and last pages
    // must be, and every page between must not.
    EXPECT_TRUE(resident.front() & 1);
    EXPECT_TRUE(resident.back() & 1);
    for (size_t i = 1; i + 1 < pages; ++i) EXPECT_FALSE(resident[i] & 1) << "page " << i << " was touched";
    // The untouched pages read as zero, so the whole room still equals the source byte for byte.
    EXPECT_EQ(std::memcmp(room, src.get(), size), 0);
    munmap(room, pages * page);
}
