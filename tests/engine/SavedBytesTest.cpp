// What an update run writes, pinned: the sample store of every kind and family is loaded
// through its front class, a run changes every field the table offers in all records but
// the last, and the store is saved. The ".dat" files must equal the fixture files byte for
// byte; the 6.x databases must hold the fixture's rows, value for value.
//
// QV_WRITE_FIXTURES=1 in the environment writes the fixtures instead of comparing (only
// ever from code whose saved bytes are known good).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "EngineFixture.h"

namespace enginetest {
namespace {

const std::string kFixtures = std::string(QV_TEST_DATA_DIR) + "/saved/";

bool WritingFixtures()
{
    const char* v = std::getenv("QV_WRITE_FIXTURES");
    return v != nullptr && std::string(v) == "1";
}

// Every table of a database, row by row in storage order, each value with its type.
std::string DumpDatabase(const std::string& path)
{
    std::ostringstream out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + path;
    }
    for (const char* table : {"Main", "Category", "Information"}) {
        out << "[" << table << "]\n";
        sqlite3_stmt* st = nullptr;
        std::string sql = std::string("SELECT * FROM [") + table + "] ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out << "no table\n";
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                out << sqlite3_column_name(st, c) << "=";
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: out << "NULL"; break;
                case SQLITE_INTEGER: out << "i:" << sqlite3_column_int64(st, c); break;
                case SQLITE_FLOAT: out << "f:" << sqlite3_column_double(st, c); break;
                case SQLITE_TEXT:
                    out << "t:\"" << reinterpret_cast<const char*>(sqlite3_column_text(st, c)) << "\"";
                    break;
                default: {
                    const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, c));
                    out << "b:";
                    char hex[3];
                    for (int i = 0; i < sqlite3_column_bytes(st, c); ++i) {
                        std::snprintf(hex, sizeof hex, "%02x", b[i]);
                        out << hex;
                    }
                }
                }
                out << "|";
            }
            out << "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out.str();
}

// A classic store writes the path it was saved to as its database name: that path is
// the temporary folder's, so it is put back to one fixed name (with its length byte).
std::vector<unsigned char> WithFixedName(std::vector<unsigned char> bytes, const std::string& path)
{
    const std::string fixed = "C:\\Palm\\pinned.dat";
    auto at = std::search(bytes.begin(), bytes.end(), path.begin(), path.end());
    if (at == bytes.end() || at == bytes.begin() || path.size() >= 255 || *(at - 1) != path.size()) return bytes;
    std::vector<unsigned char> out(bytes.begin(), at - 1);
    out.push_back(static_cast<unsigned char>(fixed.size()));
    out.insert(out.end(), fixed.begin(), fixed.end());
    out.insert(out.end(), at + static_cast<std::ptrdiff_t>(path.size()), bytes.end());
    return out;
}

template <class K>
class SavedBytesTest : public EngineTest<K> {
protected:
    using Info = typename K::Info;
    using Util = typename K::Util;

    // The kind's sample store of the family, with a fixed database name inside.
    std::string WriteSample(PmStoreFamily family)
    {
        if (family == PM_FAMILY_CLASSIC) {
            std::string path = this->ClassicPath(K::kClassic);
            EXPECT_TRUE(qvtools::WriteClassicStore(path, qvtools::SampleClassicStore(K::kClassic, "C:\\Palm\\pinned.dat")));
            return path;
        }
        if (family == PM_FAMILY_EX) {
            std::string path = this->ExPath(K::kEx);
            EXPECT_TRUE(exfile::WriteStore(path, exfile::SampleStore(K::kEx, "C:\\Palm\\pinned.dat")));
            return path;
        }
        std::string path = this->Ex2Path(K::kEx2);
        std::string error;
        EXPECT_TRUE(qvtools::CreateEx2Database(path, K::kEx2, qvtools::SampleEx2Spec(K::kEx2), &error)) << error;
        return path;
    }

    // One definition per field of the table: the first text is set, the others get a
    // tail; yes/no fields are set, numbers and choices take a value, dates a fixed moment.
    static void AddDefinitions(Util& util, DefList& defs)
    {
        bool firstText = true;
        for (int i = 0; i < util.GetFieldCount(); ++i) {
            const FieldDesc* e = util.GetFieldAt(i);
            FieldUpdateDef def = MakeDef(e->nID);
            switch (e->nType) {
            case QV_FIELD_TEXT:
                def.nOperation = firstText ? QV_OP_SET : QV_OP_APPEND;
                std::snprintf(def.szValue, sizeof def.szValue, "%s", firstText ? "Pinned text" : " +tail");
                firstText = false;
                break;
            case QV_FIELD_BOOL: def.bValue = 1; break;
            case QV_FIELD_INTEGER: def.nValue = 7; break;
            case QV_FIELD_CHOICE: def.nValue = e->nChoiceCount > 1 ? e->nChoiceValues[1] : 0; break;
            case QV_FIELD_DATE:
            case QV_FIELD_DATETIME:
                def.bDateSet = 1;
                def.dtValue = 40000.5;    // 6 July 2009 12:00
                def.nValue = 1246881600;  // the same moment as a UTC time_t
                break;
            default: continue;
            }
            defs.Add(def);
        }
    }

    void Check(PmStoreFamily family)
    {
        SCOPED_TRACE(fronttest::FamilyName(family));
        this->MakeEnv(family);
        const std::string path = WriteSample(family);
        Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        Util util;
        util.SetInfo(&info);
        util.InitFieldTables();
        DefList defs;
        AddDefinitions(util, defs);
        ASSERT_GT(defs.list.GetCount(), 0u);
        // The last record stays out of the run: it must come back as it was read.
        CxList chosen;
        auto records = fronttest::RecordsOf(info.GetCommMgr());
        ASSERT_GE(records.size(), 2u);
        for (size_t i = 0; i + 1 < records.size(); ++i) chosen.Add(records[i]);
        QVRunResult result = RunChosen(K::kFlag, util, chosen, defs.list);
        EXPECT_GT(result.nUpdated, 0u);
        EXPECT_TRUE(result.bSaved);

        const std::string name = std::string(fronttest::FamilyName(family)) + "-" +
                                 std::to_string(K::kFlag) + (family == PM_FAMILY_EX2 ? ".txt" : ".dat");
        if (family == PM_FAMILY_EX2) {
            std::string rows = DumpDatabase(path);
            if (WritingFixtures()) qvtest::WriteText(kFixtures + name, rows);
            EXPECT_EQ(rows, qvtest::ReadText(kFixtures + name)) << name;
        } else {
            std::vector<unsigned char> bytes = WithFixedName(qvtest::ReadBytes(path), path);
            if (WritingFixtures()) qvtest::WriteBytes(kFixtures + name, bytes);
            EXPECT_TRUE(bytes == qvtest::ReadBytes(kFixtures + name)) << name;
        }
        // What was saved loads again.
        Info again;
        EXPECT_TRUE(again.LoadByUser(this->kUser));
        EXPECT_EQ(fronttest::RecordsOf(again.GetCommMgr()).size(), records.size());
    }
};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
TYPED_TEST_SUITE(SavedBytesTest, Kinds);

TYPED_TEST(SavedBytesTest, EveryFamilySavesThePinnedBytes)
{
    for (PmStoreFamily family : {PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2}) this->Check(family);
}

}  // namespace
}  // namespace enginetest
