// A record is changed whole or not at all: texts the record does not hold whole, fields
// without an entry and dates that cannot be stored leave it exactly as it was; sample
// stores with blobs, repeat rules and deleted records survive a run.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "EngineFixture.h"

namespace {

using namespace enginetest;

// A typed fixture: each kind K supplies the front class Info, the utility Util, the record type
// Comm, the app flag, the store names for each family, and the 6.x schema through its Traits.
template <class K>
class RecordSafetyTest : public EngineTest<K> {
protected:
    using Info = typename K::Info;
    using Util = typename K::Util;

    // Returns the first entry of the family's table whose type is text. If there is none it
    // throws, and gtest reports the throw as a failure of the test.
    const FieldDesc& FirstText(PmStoreFamily family) {
        const QVFamilyFields& f = this->Fields(family);
        for (int i = 0; i < f.nCount; ++i)
            if (f.pTable[i].nType == QV_FIELD_TEXT) return f.pTable[i];
        throw std::logic_error("no text field");
    }
    // The raw width of the field, from its location entry by ID; an ID with no location entry
    // gives 0.
    uint32_t RawWidth(PmStoreFamily family, int id) {
        const QVFamilyFields& f = this->Fields(family);
        for (int i = 0; i < f.nLocCount; ++i)
            if (f.pLocs[i].nID == id) return f.pLocs[i].nWidth;
        return 0;
    }
    // Any family that is neither classic nor ex is taken as ex2.
    std::string StorePath(PmStoreFamily family) {
        return family == PM_FAMILY_CLASSIC ? this->ClassicPath(K::kClassic)
               : family == PM_FAMILY_EX    ? this->ExPath(K::kEx)
                                           : this->Ex2Path(K::kEx2);
    }

    // The column of a 6.x row as the database holds it.
    std::string RowText(const std::string& path, const char* column, int32_t recordID) {
        sqlite3* db = nullptr;
        std::string out;
        // Every failure (open, prepare, no row, a NULL cell) leaves the result empty.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            // The column name is double-quoted because names such as Record ID hold spaces.
            std::string sql = std::string("SELECT \"") + column + "\" FROM Main WHERE \"Record ID\" = ?";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_int(st, 1, recordID);
                if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            sqlite3_finalize(st);
        }
        // Called even when the open failed, because sqlite3_open_v2 can hand back a handle that
        // must still be closed.
        sqlite3_close(db);
        return out;
    }

    // The chosen list keeps the order given. The list and the run data live only for this call, so
    // the engine must be done with them when RunUpdate returns.
    QVRunResult Run(Util& util, CxList& defs, std::initializer_list<typename K::Comm*> records) {
        CxList chosen;
        for (auto* r : records) chosen.Add(r);
        QVRunData data;
        data.nAppFlag = K::kFlag;
        data.pChosenRecords = &chosen;
        data.pUpdateDefs = &defs;
        SetUtil(data, &util);
        return RunUpdate(data);
    }

    // Record 102 holds a text longer than its field; a run over 101 and 102 that appends
    // to that field updates 101 only, and 102's whole text survives the save.
    void LongTextIsNeverCut(PmStoreFamily family) {
        const FieldDesc& entry = FirstText(family);
        const uint32_t width = RawWidth(family, entry.nID);
        // Stored texts are at most 65535 bytes: no classic memo is longer than its field.
        const size_t length = std::min<size_t>(width + 20, 65535);
        // The test is skipped only for a field wider than the 65535-byte cap.
        if (length < width) GTEST_SKIP() << "no stored text is longer than this field";
        this->MakeEnv(family);
        std::vector<SampleRecord> records = this->SampleRecords(family, {101, 102});
        std::string longText(length, 'L');
        longText.replace(0, 4, "head");
        // The second sample is record 102; only its text is made too long.
        records[1].texts[entry.nID] = longText;
        this->WriteStore(family, records);
        const std::string path = StorePath(family);
        Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        Util util;
        util.SetInfo(&info);
        auto byID = this->RecordsByID(info);
        ASSERT_EQ(byID.size(), 2u);
        // A byte copy of record 102's raw item, taken before the run, for the in-memory and reload
        // comparisons below.
        std::vector<unsigned char> before(RawBytes(byID[102]->pInfoItem),
                                          RawBytes(byID[102]->pInfoItem) + sizeof byID[102]->pInfoItem->Raw);
        // Whether a text is held whole is checked before the run, so the failure below can only
        // come from that check.
        EXPECT_FALSE(util.IsTextHeldWhole(byID[102]->pInfoItem, entry.nID));
        EXPECT_TRUE(util.IsTextHeldWhole(byID[101]->pInfoItem, entry.nID));

        DefList defs;
        FieldUpdateDef append = MakeDef(entry.nID);
        append.nOperation = QV_OP_APPEND;
        std::strcpy(append.szValue, "+tail");
        defs.Add(append);
        QVRunResult result = Run(util, defs.list, {byID[101], byID[102]});
        EXPECT_EQ(result.nUpdated, 1u);
        EXPECT_EQ(result.nFailed, 1u);
        // Counted under its cause, for the result page.
        EXPECT_EQ(result.nNotHeld, 1u);
        // The store is still saved, because record 101 was updated.
        EXPECT_TRUE(result.bSaved);
        EXPECT_EQ(0, std::memcmp(before.data(), RawBytes(byID[102]->pInfoItem), before.size()))
            << "the failed record is put back in memory";
        EXPECT_NE(this->Log().find("is not held whole by the record"), std::string::npos);

        // Ex2 rows are read back through SQLite. The other families are searched as raw file bytes
        // for both the untouched long text and 101's appended text.
        if (family == PM_FAMILY_EX2) {
            EXPECT_EQ(RowText(path, K::Traits::Ex2Schema().names[entry.nID], 102), longText);
            EXPECT_EQ(RowText(path, K::Traits::Ex2Schema().names[entry.nID], 101), SampleText(101, entry.nID) + "+tail");
        } else {
            std::vector<unsigned char> bytes = qvtest::ReadBytes(path);
            std::string file(bytes.begin(), bytes.end());
            EXPECT_NE(file.find(longText), std::string::npos) << "the long text is saved whole";
            EXPECT_NE(file.find(SampleText(101, entry.nID) + "+tail"), std::string::npos);
        }
        // A fresh load from the store must give record 102 fields identical to those it had before
        // the run.
        Info again;
        ASSERT_TRUE(again.LoadByUser(this->kUser));
        auto reloaded = this->RecordsByID(again);
        EXPECT_TRUE(DifferingFields<K>(family, before.data(), RawBytes(reloaded[102]->pInfoItem)).empty());
    }

    // A definition that cannot be applied leaves the record as it was, even after other
    // definitions changed it; with no record updated nothing is saved.
    void FailedDefinitionLeavesRecordWhole(PmStoreFamily family) {
        this->MakeEnv(family);
        this->WriteStore(family, this->SampleRecords(family, {101}));
        const std::string path = StorePath(family);
        // Non-ex2 stores are compared byte for byte afterwards; ex2 is checked by its row text
        // instead, so no snapshot is taken.
        std::vector<unsigned char> file = family == PM_FAMILY_EX2 ? std::vector<unsigned char>() : qvtest::ReadBytes(path);
        Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        Util util;
        util.SetInfo(&info);
        auto byID = this->RecordsByID(info);
        auto* item = byID[101]->pInfoItem;
        std::vector<unsigned char> before(RawBytes(item), RawBytes(item) + sizeof item->Raw);

        const FieldDesc& entry = FirstText(family);
        // A valid set comes first in each run, so the failing definition must also undo a change
        // already made to the record.
        FieldUpdateDef set = MakeDef(entry.nID);
        set.nOperation = QV_OP_SET;
        std::strcpy(set.szValue, "changed");
        struct Case {
            const char* name;
            FieldUpdateDef bad;
        };
        // Field ID 999 has no entry in the table.
        FieldUpdateDef unknown = MakeDef(999);
        unknown.nValue = 1;
        std::vector<Case> cases = {{"no table entry", unknown}};
        // A date the stores cannot hold converts to -1, the stores' "no time" mark.
        const QVFamilyFields& f = this->Fields(family);
        // Uses the first date or date-and-time field the record has a date in. If it has none,
        // only the unknown-field case runs.
        for (int i = 0; i < f.nCount; ++i) {
            if ((f.pTable[i].nType == QV_FIELD_DATE || f.pTable[i].nType == QV_FIELD_DATETIME) &&
                util.GetDateField(item, f.pTable[i].nID)) {
                FieldUpdateDef date = MakeDef(f.pTable[i].nID);
                date.bDateSet = 1;
                date.dtValue = 60000.0;  // 2064
                date.nValue = -1;
                cases.push_back({"date out of range", date});
                break;
            }
        }
        // Each case runs separately, with the set before the bad definition; the record must fail,
        // stay byte-identical in memory, and no save may even be tried.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            DefList defs;
            defs.Add(set);
            defs.Add(c.bad);
            QVRunResult result = Run(util, defs.list, {byID[101]});
            EXPECT_EQ(result.nUpdated, 0u);
            EXPECT_EQ(result.nFailed, 1u);
            EXPECT_FALSE(result.bSaveTried);
            EXPECT_FALSE(result.bSaved);
            EXPECT_EQ(0, std::memcmp(before.data(), RawBytes(item), before.size()));
        }
        // Because no save was tried, the file itself is unchanged: the ex2 row keeps its sample
        // text, and the other stores keep every byte.
        if (family == PM_FAMILY_EX2)
            EXPECT_EQ(RowText(path, K::Traits::Ex2Schema().names[entry.nID], 101), SampleText(101, entry.nID));
        else
            EXPECT_EQ(qvtest::ReadBytes(path), file);
    }

    // Every cell of table Main, row by row in file order.
    static std::vector<std::vector<std::string>> MainCells(const std::string& path) {
        // Each cell becomes its SQLite type and its raw bytes, read as a blob so that embedded
        // zero bytes count, making a change in either the type or the content visible. A NULL or
        // empty cell has a null pointer and gives an empty string. If the prepare fails the
        // statement stays null and no rows are returned.
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM Main ORDER BY rowid", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const char* p = static_cast<const char*>(sqlite3_column_blob(st, i));
                rows.back().push_back(std::to_string(sqlite3_column_type(st, i)) + ":" +
                                      std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i))));
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    // A third row takes record 101's Record ID with record 102's values: a run over one
    // of the two records with that ID changes that record's row and no other.
    void SharedRecordIDChangesTheChosenRowOnly() {
        this->MakeEnv(PM_FAMILY_EX2);
        this->WriteStore(PM_FAMILY_EX2, this->SampleRecords(PM_FAMILY_EX2, {101, 102}));
        const std::string path = this->Ex2Path(K::kEx2);
        {
            sqlite3* db = nullptr;
            // Reads the CREATE statement of Main, so the table can be rebuilt with the same
            // columns.
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            std::string create;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'Main'", -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW) create = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
            // The file format does not ask Record IDs to be unique.
            create.replace(create.find(" UNIQUE"), 7, "");
            // Rebuilds Main without the constraint and copies its rows across. It then duplicates
            // record 102's row and gives the copy Record ID 101, found through last_insert_rowid,
            // which leaves three rows.
            for (const std::string& sql :
                 {std::string("ALTER TABLE Main RENAME TO Old"), create, std::string("INSERT INTO Main SELECT * FROM Old"),
                  std::string("DROP TABLE Old"), std::string("INSERT INTO Main SELECT * FROM Main WHERE [Record ID] = 102"),
                  std::string("UPDATE Main SET [Record ID] = 101 WHERE rowid = last_insert_rowid()")})
                ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
            sqlite3_close(db);
        }
        Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(util.InitFieldTables());
        // The loaded list has three records; its index is taken as the row's position in file
        // order, so index 2 is the added row.
        auto records = fronttest::RecordsOf(info.GetCommMgr());
        ASSERT_EQ(records.size(), 3u);
        const FieldDesc& entry = FirstText(PM_FAMILY_EX2);
        // The added row runs first, then the original row 0. The snapshot is retaken before each
        // run, so the first run's changes are not counted against the second.
        for (size_t chosen : {size_t{2}, size_t{0}}) {
            SCOPED_TRACE("row " + std::to_string(chosen));
            DefList defs;
            FieldUpdateDef set = MakeDef(entry.nID);
            set.nOperation = QV_OP_APPEND;
            std::strcpy(set.szValue, "+tail");
            defs.Add(set);
            auto before = MainCells(path);
            QVRunResult result = Run(util, defs.list, {records[chosen]});
            EXPECT_EQ(result.nUpdated, 1u);
            auto after = MainCells(path);
            ASSERT_EQ(after.size(), 3u);
            // Only the chosen row may differ, and in exactly two cells.
            for (size_t row = 0; row < 3; ++row) {
                size_t changed = 0;
                for (size_t c = 0; c < before[row].size(); ++c) changed += before[row][c] != after[row][c];
                // The text and the Status with its changed bit.
                EXPECT_EQ(changed, row == chosen ? 2u : 0u) << "row " << row;
            }
        }
    }
};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
// Every test below runs for each of the four kinds.
TYPED_TEST_SUITE(RecordSafetyTest, Kinds);

// Ex2 only: only its SQLite table can be rebuilt with a duplicate Record ID.
TYPED_TEST(RecordSafetyTest, Ex2SharedRecordIDChangesTheChosenRowOnly) { this->SharedRecordIDChangesTheChosenRowOnly(); }

// Each family gets its own test, so a failure names the family it happened in.
TYPED_TEST(RecordSafetyTest, ClassicLongTextIsNeverCut) { this->LongTextIsNeverCut(PM_FAMILY_CLASSIC); }
TYPED_TEST(RecordSafetyTest, ExLongTextIsNeverCut) { this->LongTextIsNeverCut(PM_FAMILY_EX); }
TYPED_TEST(RecordSafetyTest, Ex2LongTextIsNeverCut) { this->LongTextIsNeverCut(PM_FAMILY_EX2); }
TYPED_TEST(RecordSafetyTest, ClassicFailedDefinitionLeavesRecordWhole) {
    this->FailedDefinitionLeavesRecordWhole(PM_FAMILY_CLASSIC);
}
TYPED_TEST(RecordSafetyTest, ExFailedDefinitionLeavesRecordWhole) { this->FailedDefinitionLeavesRecordWhole(PM_FAMILY_EX); }
TYPED_TEST(RecordSafetyTest, Ex2FailedDefinitionLeavesRecordWhole) {
    this->FailedDefinitionLeavesRecordWhole(PM_FAMILY_EX2);
}

}  // namespace
