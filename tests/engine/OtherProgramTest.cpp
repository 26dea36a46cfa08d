// What another program writes into a store between the load and the update run is kept:
// a ".dat" store rewritten since its load is not saved over, and a 6.x row that another
// program changed in a column the run writes is left whole and counted as failed. The
// wizard's own earlier run on the same working data is no such change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include "../x6/Ex2Fixture.h"
#include "CxDateTime.h"
#include "EngineFixture.h"
#include "PalmFileCheck.h"

namespace {

using namespace enginetest;

const char kKeptLine[] = " was changed by another program since it was loaded; it is left as that program wrote it";

template <class K>
class OtherProgramTest : public EngineTest<K> {
protected:
    using Info = typename K::Info;
    using Util = typename K::Util;
    using Item = typename K::Traits::Item;

    std::string StorePath(PmStoreFamily family) {
        switch (family) {
        case PM_FAMILY_CLASSIC: return this->ClassicPath(K::kClassic);
        case PM_FAMILY_EX: return this->ExPath(K::kEx);
        default: return this->Ex2Path(K::kEx2);
        }
    }

    // The n-th field of the table of one of the types that the item locates (-1: none).
    static int FieldOfType(Util& util, Item* item, std::initializer_list<int> types, int n = 0) {
        for (int i = 0; i < util.GetFieldCount(); ++i) {
            const FieldDesc* e = util.GetFieldAt(i);
            if (std::find(types.begin(), types.end(), e->nType) == types.end()) continue;
            const bool located = e->nType == QV_FIELD_TEXT   ? util.GetTextField(item, e->nID) != nullptr
                                 : e->nType == QV_FIELD_BOOL ? util.GetBoolField(item, e->nID) != nullptr
                                                             : util.GetDateField(item, e->nID) != nullptr;
            if (located && n-- == 0) return e->nID;
        }
        return -1;
    }

    // A store of the family with records 101 to 103.
    void WriteSample(PmStoreFamily family) {
        this->MakeEnv(family);
        this->WriteStore(family, this->SampleRecords(family, {101, 102, 103}));
    }

    // Loads the sample (the front class is made after the environment, whose version it
    // reads); the first text field that the table offers (-1: none).
    int LoadSample(Info& info, Util& util) {
        util.SetInfo(&info);
        EXPECT_TRUE(info.LoadByUser(this->kUser));
        auto records = this->RecordsByID(info);
        return records.count(101) ? FieldOfType(util, records.at(101)->pInfoItem, {QV_FIELD_TEXT}) : -1;
    }

    static FieldUpdateDef AppendDef(int field, const char* text) {
        FieldUpdateDef def = MakeDef(field);
        def.nOperation = QV_OP_APPEND;
        std::strcpy(def.szValue, text);
        return def;
    }

    // The definition of a field of the type for the first or second run: each run changes
    // the field again (text appended, yes/no flipped, another date).
    static FieldUpdateDef RunDef(int field, int type, int run) {
        FieldUpdateDef def = AppendDef(field, run == 1 ? "+A" : "+B");
        def.bValue = run == 1 ? 1 : 0;
        if (type == QV_FIELD_DATE || type == QV_FIELD_DATETIME) {
            def.bDateSet = 1;
            def.dtValue = run == 1 ? 47000.25 : 47001.5;
            time_t t = 0;
            EXPECT_TRUE(OleDateToTimeT(def.dtValue, &t));
            def.nValue = static_cast<int32_t>(t);
        }
        return def;
    }

    // The files in the store's folder whose names start with the store's own (the store,
    // its new file while saving, a copy put aside).
    static int FilesNamedFrom(const std::string& path) {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
            files += entry.path().string().rfind(path, 0) == 0 ? 1 : 0;
        return files;
    }

    // Writes the 6.x sample; the first field of the type that its record 101 locates (-1:
    // the kind has none).
    int Ex2SampleField(int type) {
        WriteSample(PM_FAMILY_EX2);
        Info probe;
        Util util;
        EXPECT_GE(LoadSample(probe, util), 0);
        auto records = this->RecordsByID(probe);
        return records.count(101) ? FieldOfType(util, records.at(101)->pInfoItem, {type}) : -1;
    }

    QVRunResult Run(Util& util, Info& info, std::initializer_list<int> ids, const FieldUpdateDef& def) {
        DefList defs;
        defs.Add(def);
        auto records = this->RecordsByID(info);
        CxList chosen;
        for (int id : ids) chosen.Add(records.at(id));
        return RunChosen(K::kFlag, util, chosen, defs.list);
    }

};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
TYPED_TEST_SUITE(OtherProgramTest, Kinds);

// How another program writes a ".dat" store after the wizard loaded it.
enum class Rewrite {
    NewFile,         // a new file in the store's place, with one record more
    InPlace,         // the same file written again, with one record more
    SameSizeAndTime  // one byte changed in the same file, its size and time kept
};

TYPED_TEST(OtherProgramTest, DatStoreRewrittenSinceTheLoadIsKept) {
    const struct {
        PmStoreFamily family;
        Rewrite how;
        const char* what;
    } cases[] = {
        {PM_FAMILY_CLASSIC, Rewrite::NewFile, "classic, new file"},
        {PM_FAMILY_CLASSIC, Rewrite::InPlace, "classic, rewritten"},
        {PM_FAMILY_CLASSIC, Rewrite::SameSizeAndTime, "classic, one byte"},
        {PM_FAMILY_EX, Rewrite::NewFile, "4.1.2+, new file"},
        {PM_FAMILY_EX, Rewrite::InPlace, "4.1.2+, rewritten"},
        {PM_FAMILY_EX, Rewrite::SameSizeAndTime, "4.1.2+, one byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->WriteSample(c.family);
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int field = this->LoadSample(info, util);
        ASSERT_GE(field, 0);
        const std::string path = this->StorePath(c.family);

        switch (c.how) {
        case Rewrite::NewFile:
            std::filesystem::rename(path, path + ".old");
            this->WriteStore(c.family, this->SampleRecords(c.family, {101, 102, 103, 104}));
            break;
        case Rewrite::InPlace:
            this->WriteStore(c.family, this->SampleRecords(c.family, {101, 102, 103, 104}));
            break;
        case Rewrite::SameSizeAndTime: {
            struct stat before;
            ASSERT_EQ(stat(path.c_str(), &before), 0);
            std::vector<unsigned char> bytes = qvtest::ReadBytes(path);
            const std::string text = SampleText(102, field);
            auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
            ASSERT_NE(at, bytes.end());
            at[static_cast<std::ptrdiff_t>(text.size()) - 1] = 'c';
            int fd = open(path.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(futimens(fd, times), 0);
            close(fd);
            break;
        }
        }
        const std::vector<unsigned char> theirs = qvtest::ReadBytes(path);

        QVRunResult result = this->Run(util, info, {101}, this->AppendDef(field, "+A"));
        EXPECT_EQ(result.nUpdated, 1u);
        EXPECT_TRUE(result.bSaveTried);
        EXPECT_FALSE(result.bSaved);
        EXPECT_TRUE(result.bStoreAsItWas) << "a refused save wrote nothing";
        EXPECT_EQ(qvtest::ReadBytes(path), theirs);
        EXPECT_NE(this->Log().find(path + kKeptLine), std::string::npos) << this->Log();
        // The store's new file is gone with the save.
        EXPECT_EQ(this->FilesNamedFrom(path), c.how == Rewrite::NewFile ? 2 : 1);
    }
}

// Another program's file that a ".dat" save kept beside the store reaches the run's
// result: its write once a rename had put the new file in place (no exchange on the file
// system), or its earlier file when it saved again while that file was put back.
TYPED_TEST(OtherProgramTest, DatFileKeptForAnotherProgramIsInTheResult) {
    // Stands in for the file system and the other program.
    struct Seam : PmFileCheckSeam {
        int Rename(const char* from, const char* to, unsigned flags) override {
            if ((flags & RENAME_EXCHANGE) && noExchange) return errno = EINVAL, -1;
            if ((flags & RENAME_EXCHANGE) && exchanges++ == 1 && beforePutBack) beforePutBack();
            return PmFileCheckSeam::Rename(from, to, flags);
        }
        void BeforeExchange() override {
            if (beforeExchange) beforeExchange();
        }
        void AfterPlaced() override {
            if (afterPlaced) afterPlaced();
        }
        bool noExchange = false;
        int exchanges = 0;
        std::function<void()> beforeExchange, afterPlaced, beforePutBack;
    };
    const struct {
        PmStoreFamily family;
        bool savedAgain;  // else: written in place once the new file is in place, no exchange
        const char* what;
    } cases[] = {
        {PM_FAMILY_CLASSIC, false, "classic, written after the rename"},
        {PM_FAMILY_CLASSIC, true, "classic, saved again during the put-back"},
        {PM_FAMILY_EX, false, "4.1.2+, written after the rename"},
        {PM_FAMILY_EX, true, "4.1.2+, saved again during the put-back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->WriteSample(c.family);
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int field = this->LoadSample(info, util);
        ASSERT_GE(field, 0);
        const std::string path = this->StorePath(c.family);
        std::vector<unsigned char> theirs = qvtest::ReadBytes(path), newest;
        Seam seam;
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (c.savedAgain) {
            theirs.push_back('x');
            seam.beforeExchange = [&] {
                qvtest::WriteBytes(path + ".theirs", theirs);
                std::filesystem::rename(path + ".theirs", path);
            };
            newest = theirs;
            newest.push_back('y');
            seam.beforePutBack = [&] {
                qvtest::WriteBytes(path + ".newest", newest);
                std::filesystem::rename(path + ".newest", path);
            };
        } else {
            seam.noExchange = true;
            theirs[theirs.size() / 2] ^= 0x5A;
            seam.afterPlaced = [&] { ASSERT_EQ(pwrite(fd, theirs.data(), theirs.size(), 0), ssize_t(theirs.size())); };
        }
        QVRunResult result = this->Run(util, info, {101}, this->AppendDef(field, "+A"));
        close(fd);
        EXPECT_EQ(result.bSaved, !c.savedAgain) << this->Log();
        EXPECT_EQ(result.bStoreAsItWas, c.savedAgain);
        ASSERT_NE(result.strKeptFile, "");
        EXPECT_EQ(qvtest::ReadBytes(result.strKeptFile), theirs);
        if (c.savedAgain) {
            EXPECT_EQ(qvtest::ReadBytes(path), newest);
        } else {
            EXPECT_EQ(this->Reloaded(field).at(101), SampleText(101, field) + "+A");
        }
        EXPECT_NE(this->Log().find("kept as " + result.strKeptFile), std::string::npos) << this->Log();
        std::filesystem::remove(result.strKeptFile);
    }
}

// A ".dat" save that fails before its new file is in place: the run says the store was
// left as it was, and its file is byte for byte the loaded one, with no new file beside it.
TYPED_TEST(OtherProgramTest, DatSaveFailingBeforeItsFileIsInPlaceLeavesTheStoreAsItWas) {
    // Another store's hold of the file, or a new file that cannot be written in full.
    enum class Cause { HeldLocked, NewFileTooLarge };
    const struct {
        PmStoreFamily family;
        Cause cause;
        const char* line;  // the level-0 line of the cause, after the path
        const char* what;
    } cases[] = {
        {PM_FAMILY_CLASSIC, Cause::HeldLocked, " to save it: another program or store holds it locked.",
         "classic, held locked"},
        {PM_FAMILY_CLASSIC, Cause::NewFileTooLarge, ": File too large.", "classic, the new file cut short"},
        {PM_FAMILY_EX, Cause::HeldLocked, " to save it: another program or store holds it locked.",
         "4.1.2+, held locked"},
        {PM_FAMILY_EX, Cause::NewFileTooLarge, ": File too large.", "4.1.2+, the new file cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Twenty records: a file some times larger than the log's lines of the run.
        this->MakeEnv(c.family);
        this->WriteStore(c.family, this->SampleRecords(c.family, {101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                                                                  111, 112, 113, 114, 115, 116, 117, 118, 119, 120}));
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int field = this->LoadSample(info, util);
        ASSERT_GE(field, 0);
        const std::string path = this->StorePath(c.family);
        const std::vector<unsigned char> loaded = qvtest::ReadBytes(path);
        // Level-0 lines only, from an empty log: it stays below the file size limit.
        qvtest::WriteText(this->dir.file("appdebug.log"), "");
        AppDebugLog.SetLogLevel(0);

        QVRunResult result;
        if (c.cause == Cause::HeldLocked) {
            PmDBUtil holder;
            ASSERT_TRUE(holder.Open(path.c_str(), PM_OPEN_READ));
            result = this->Run(util, info, {101, 102}, this->AppendDef(field, "+A"));
        } else {
            // The loaded file's size: the new one, longer by the appended texts, is cut
            // short when it is written at the commit, and the log stays below it.
            struct rlimit old {};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
            struct rlimit small = old;
            small.rlim_cur = loaded.size();
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            result = this->Run(util, info, {101, 102}, this->AppendDef(field, "+A"));
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
        EXPECT_EQ(result.nUpdated, 2u);
        EXPECT_TRUE(result.bSaveTried);
        EXPECT_FALSE(result.bSaved);
        EXPECT_TRUE(result.bStoreAsItWas);
        // The open names the path as given, the commit the file it resolves to.
        const std::string named =
            c.cause == Cause::HeldLocked ? path : std::filesystem::canonical(path).string();
        EXPECT_NE(this->Log().find(named + c.line), std::string::npos) << this->Log();
        EXPECT_EQ(qvtest::ReadBytes(path), loaded);
        EXPECT_EQ(this->FilesNamedFrom(path), 1) << "no new file is left beside the store";

        // Once the cause is gone, the same working data saves, and the result says so.
        result = this->Run(util, info, {101, 102}, this->AppendDef(field, "+B"));
        EXPECT_TRUE(result.bSaved) << this->Log();
        EXPECT_FALSE(result.bStoreAsItWas);
        EXPECT_EQ(this->Reloaded(field).at(101), SampleText(101, field) + "+A+B");
    }
}

// "Update More": a second run on the same working data saves over what the first saved.
TYPED_TEST(OtherProgramTest, SecondRunOnTheSameWorkingDataSaves) {
    for (PmStoreFamily family : {PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2}) {
        SCOPED_TRACE("family " + std::to_string(family));
        this->WriteSample(family);
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int field = this->LoadSample(info, util);
        ASSERT_GE(field, 0);

        QVRunResult first = this->Run(util, info, {101}, this->AppendDef(field, "+1"));
        EXPECT_EQ(first.nFailed, 0u);
        EXPECT_TRUE(first.bSaved);
        QVRunResult second = this->Run(util, info, {101, 102}, this->AppendDef(field, "+2"));
        EXPECT_EQ(second.nUpdated, 2u);
        EXPECT_EQ(second.nFailed, 0u);
        EXPECT_TRUE(second.bSaved);

        std::map<int, std::string> texts = this->Reloaded(field);
        EXPECT_EQ(texts.at(101), SampleText(101, field) + "+1+2");
        EXPECT_EQ(texts.at(102), SampleText(102, field) + "+2");
        EXPECT_EQ(texts.at(103), SampleText(103, field));
        EXPECT_EQ(this->Log().find(kKeptLine), std::string::npos);
    }
}

// Another program changes record 102 in the column a definition writes, record 101 in a
// column the run does not write, and adds a row; record 103 holds NULL in the written
// column. Only record 102 is refused, and it stays as the other program left it.
TYPED_TEST(OtherProgramTest, Ex2RowChangedInAWrittenColumnIsKept) {
    const struct {
        int type;
        const char* theirs;  // the other program's value of record 102
        const char* what;
    } cases[] = {
        {QV_FIELD_TEXT, "'theirs'", "text"},
        {QV_FIELD_BOOL, "1", "yes/no"},
        {QV_FIELD_DATE, "'12345'", "date"},
        {QV_FIELD_DATETIME, "12345", "date and time"},
    };
    const PmEx2Schema& schema = TypeParam::Traits::Ex2Schema();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->WriteSample(PM_FAMILY_EX2);
        int field = -1, otherText = -1;
        {
            typename TestFixture::Info probe;
            typename TestFixture::Util util;
            ASSERT_GE(this->LoadSample(probe, util), 0);
            auto* item = this->RecordsByID(probe).at(101)->pInfoItem;
            field = this->FieldOfType(util, item, {c.type});
            otherText = this->FieldOfType(util, item, {QV_FIELD_TEXT}, c.type == QV_FIELD_TEXT ? 1 : 0);
        }
        const std::string path = this->Ex2Path(TypeParam::kEx2);
        x6test::Db db(path);
        if (field < 0) continue;  // the kind has no such field
        const std::string column = std::string("[") + schema.names[field] + "]";
        // A column the run leaves alone: another text, else the placement.
        const std::string other = otherText >= 0 ? std::string("[") + schema.names[otherText] + "]" : "[Placement]";
        ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = NULL WHERE [Record ID] = 103"));

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(info.LoadByUser(this->kUser));

        ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = " + c.theirs + " WHERE [Record ID] = 102"));
        ASSERT_TRUE(db.Exec("UPDATE Main SET " + other + " = 'their note' WHERE [Record ID] = 101"));
        ASSERT_TRUE(db.Exec("INSERT INTO Main ([Record ID], [Status]) VALUES (104, 0)"));
        auto lines = [&]() {
            std::vector<std::string> out;
            std::istringstream in(db.Rows("Main"));
            for (std::string line; std::getline(in, line);) out.push_back(line);
            return out;
        };
        const std::vector<std::string> before = lines();
        ASSERT_EQ(before.size(), 4u);
        const std::string theirs102 = db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = 102");

        auto definition = [&](int run) { return this->RunDef(field, c.type, run); };
        QVRunResult result = this->Run(util, info, {101, 102, 103}, definition(1));
        EXPECT_EQ(result.nChosen, 3u);
        EXPECT_EQ(result.nUpdated, 2u);
        EXPECT_EQ(result.nFailed, 1u);
        EXPECT_EQ(result.nChangedElsewhere, 1u);
        EXPECT_NE(this->Log().find(std::string("Record 102") + kKeptLine), std::string::npos) << this->Log();

        const std::vector<std::string> after = lines();
        ASSERT_EQ(after.size(), 4u);
        EXPECT_NE(after[0], before[0]);
        EXPECT_EQ(after[1], before[1]) << "record 102 is as the other program left it";
        EXPECT_NE(after[2], before[2]);
        EXPECT_EQ(after[3], before[3]) << "the added row is kept";
        EXPECT_EQ(db.Text("SELECT " + other + " FROM Main WHERE [Record ID] = 101"), "their note");

        // The same working data again: the run's own writes are no conflict; the other
        // program's still is, also where the record now leaves that column as it is
        // (the yes/no value is set back to what record 102 was loaded with).
        QVRunResult second = this->Run(util, info, {101, 102, 103}, definition(2));
        EXPECT_EQ(second.nUpdated, 2u);
        EXPECT_EQ(second.nFailed, 1u);
        EXPECT_EQ(db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = 102"), theirs102);
        if (c.type == QV_FIELD_TEXT) {
            EXPECT_EQ(db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = 101"),
                      SampleText(101, field) + "+A+B");
            EXPECT_EQ(db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = 103"), "+A+B");
        }
    }
}

// A record refused as another program's change, last of the run or before one the run
// leaves alone, ends with nothing of this program open on the database: no read
// transaction, whose lock or snapshot would hold off the other program's next write.
TYPED_TEST(OtherProgramTest, Ex2RefusedRecordLeavesNoReadingOpen) {
    const int field = this->Ex2SampleField(QV_FIELD_TEXT);
    ASSERT_GE(field, 0);
    const PmEx2Schema& schema = TypeParam::Traits::Ex2Schema();
    const std::string column = std::string("[") + schema.names[field] + "]";
    for (const bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "write-ahead log" : "rollback journal");
        this->WriteSample(PM_FAMILY_EX2);
        const std::string path = this->Ex2Path(TypeParam::kEx2);
        x6test::Db db(path);
        if (wal) {
            ASSERT_TRUE(db.Exec("PRAGMA journal_mode=WAL"));
        }
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = 'theirs' WHERE [Record ID] = 103"));

        const QVRunResult result = this->Run(util, info, {101, 103}, this->RunDef(field, QV_FIELD_TEXT, 1));
        EXPECT_EQ(result.nUpdated, 1u);
        EXPECT_EQ(result.nFailed, 1u);
        TADOConnection* conn = info.GetEx2Util()->GetAccessor()->GetConnection();
        ASSERT_TRUE(conn->Connected());
        EXPECT_EQ(sqlite3_txn_state(conn->Handle(), "main"), SQLITE_TXN_NONE);
        // The other program writes at once, without waiting for this one.
        EXPECT_TRUE(db.Exec("UPDATE Main SET " + column + " = 'theirs again' WHERE [Record ID] = 103"));
        EXPECT_EQ(db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = 103"), "theirs again");
    }
}

}  // namespace

namespace {

// A column whose value, since before the load, the load cannot hold exactly (it reads as
// 0 or is cut) is compared with that value as the row held it when the run writes it.
// Left alone, it is no change of another program's: each run updates the row, and so
// does the next run on the same working data. Changed by another program since the
// load, the row is refused and stays as that program left it.
TYPED_TEST(OtherProgramTest, Ex2ValuesTheLoadCouldNotHoldAreComparedAsLoaded) {
    const struct {
        int type;            // of the field the runs write
        const char* stored;  // in records 101 and 102 before the load
        const char* theirs;  // in record 101 after the load; null: left alone
        const char* what;
    } cases[] = {
        {QV_FIELD_BOOL, "2.5", nullptr, "a floating value in the yes/no column"},
        {QV_FIELD_BOOL, "X'01'", nullptr, "bytes in the yes/no column"},
        {QV_FIELD_DATE, "'3000000000'", nullptr, "a date past 2038 in the date column"},
        {QV_FIELD_DATETIME, "8589934592", nullptr, "a 33-bit number in the date and time column"},
        {QV_FIELD_BOOL, "2.5", "3.5", "a floating value in the yes/no column, changed"},
        {QV_FIELD_BOOL, "X'01'", "X'02'", "bytes in the yes/no column, changed"},
        {QV_FIELD_BOOL, "X'01'", "NULL", "bytes in the yes/no column, set to NULL"},
        {QV_FIELD_DATE, "'3000000000'", "'3000000001'", "a date past 2038 in the date column, changed"},
        {QV_FIELD_DATETIME, "8589934592", "8589934593", "a 33-bit number in the date and time column, changed"},
    };
    const PmEx2Schema& schema = TypeParam::Traits::Ex2Schema();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int field = this->Ex2SampleField(c.type);
        if (field < 0) continue;  // the kind has no such field
        const std::string column = std::string("[") + schema.names[field] + "]";
        x6test::Db db(this->Ex2Path(TypeParam::kEx2));
        ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = " + c.stored + " WHERE [Record ID] IN (101, 102)"));
        auto value = [&](int id) {
            return db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = " + std::to_string(id));
        };
        auto firstRow = [&]() {
            const std::string rows = db.Rows("Main");
            return rows.substr(0, rows.find('\n'));
        };

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        if (c.theirs) {
            ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = " + c.theirs + " WHERE [Record ID] = 101"));
        }
        const std::string theirs101 = firstRow();
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const std::string before102 = value(102);
            QVRunResult result = this->Run(util, info, {101, 102}, this->RunDef(field, c.type, run));
            EXPECT_EQ(result.nUpdated, c.theirs ? 1u : 2u);
            EXPECT_EQ(result.nFailed, c.theirs ? 1u : 0u);
            EXPECT_NE(value(102), before102);
        }
        if (c.theirs) {
            EXPECT_EQ(firstRow(), theirs101) << "record 101 is as the other program left it";
            EXPECT_NE(this->Log().find(std::string("Record 101") + kKeptLine), std::string::npos) << this->Log();
        } else {
            EXPECT_EQ(this->Log().find(kKeptLine), std::string::npos) << this->Log();
            if (c.type == QV_FIELD_BOOL) {
                EXPECT_EQ(value(101), "0");
            }
        }
    }
}

// A Status the load cannot hold exactly (a floating value, an integer past 32 bits,
// bytes) is never written over, whether another program deleted the row since the load
// (Status 128) or nobody touched it: the row is refused with its own line, counted
// failed, and stays byte for byte; the next record is written.
TYPED_TEST(OtherProgramTest, Ex2StatusTheLoadCouldNotHoldIsNeverWritten) {
    const char* const stored[] = {"0.5", "4294967296", "2.5", "8589934594", "X'02'"};
    const char* const theirs[] = {nullptr, "128"};
    const std::string line =
        "[!!!] - Record 101: the stored Status is not held whole by the record; the record is left unchanged.";
    for (const char* status : stored) {
        for (const char* after : theirs) {
            SCOPED_TRACE(std::string(status) + (after ? ", then " + std::string(after) : ", untouched"));
            this->WriteSample(PM_FAMILY_EX2);
            x6test::Db db(this->Ex2Path(TypeParam::kEx2));
            ASSERT_TRUE(db.Exec("UPDATE Main SET [Status] = " + std::string(status) + " WHERE [Record ID] = 101"));
            typename TestFixture::Info info;
            typename TestFixture::Util util;
            const int field = this->LoadSample(info, util);
            ASSERT_GE(field, 0);
            if (after) {
                ASSERT_TRUE(db.Exec("UPDATE Main SET [Status] = " + std::string(after) + " WHERE [Record ID] = 101"));
            }
            const std::string before = db.Rows("Main");
            const std::string row101 = before.substr(0, before.find('\n'));

            for (const char* text : {"+A", "+B"}) {
                SCOPED_TRACE(text);
                QVRunResult result = this->Run(util, info, {101, 102}, this->AppendDef(field, text));
                EXPECT_EQ(result.nUpdated, 1u);
                EXPECT_EQ(result.nFailed, 1u);
                const std::string rows = db.Rows("Main");
                EXPECT_EQ(rows.substr(0, rows.find('\n')), row101);
            }
            EXPECT_EQ(db.Text("SELECT [Status] FROM Main WHERE [Record ID] = 102"), "2");
            EXPECT_EQ(this->Reloaded(field).at(102), SampleText(102, field) + "+A+B");
            const std::string log = this->Log();
            const size_t first = log.find(line);
            ASSERT_NE(first, std::string::npos) << log;
            EXPECT_NE(log.find(line, first + 1), std::string::npos) << "refused again in the second run";
            EXPECT_EQ(log.find(kKeptLine), std::string::npos) << "no other program's change is claimed";
        }
    }
}

// Another program clears the changed mark of a row the run edits (as a sync does): the
// row is refused like any other changed since the load, so the edit never lands
// unmarked; it stays refused in a later run on the same working data.
TYPED_TEST(OtherProgramTest, Ex2StatusClearedSinceTheLoadIsKept) {
    this->WriteSample(PM_FAMILY_EX2);
    const std::string path = this->Ex2Path(TypeParam::kEx2);
    x6test::Db db(path);
    ASSERT_TRUE(db.Exec("UPDATE Main SET [Status] = 2"));
    typename TestFixture::Info info;
    typename TestFixture::Util util;
    const int field = this->LoadSample(info, util);
    ASSERT_GE(field, 0);
    ASSERT_TRUE(db.Exec("UPDATE Main SET [Status] = 0 WHERE [Record ID] = 101"));

    for (const char* text : {"+A", "+B"}) {
        SCOPED_TRACE(text);
        QVRunResult result = this->Run(util, info, {101, 102}, this->AppendDef(field, text));
        EXPECT_EQ(result.nUpdated, 1u);
        EXPECT_EQ(result.nFailed, 1u);
    }
    EXPECT_EQ(db.Text("SELECT [Status] FROM Main WHERE [Record ID] = 101"), "0");
    EXPECT_EQ(db.Text("SELECT [Status] FROM Main WHERE [Record ID] = 102"), "2");
    const std::map<int, std::string> texts = this->Reloaded(field);
    EXPECT_EQ(texts.at(101), SampleText(101, field));
    EXPECT_EQ(texts.at(102), SampleText(102, field) + "+A+B");
    const std::string log = this->Log();
    const std::string line = std::string("Record 101") + kKeptLine;
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << "refused again in the second run";
}

}  // namespace

namespace {

// The statements a connection starts, as SQLite was handed them.
class RunStatements {
public:
    explicit RunStatements(sqlite3* db) : m_db(db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Note, this); }
    ~RunStatements() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    RunStatements(const RunStatements&) = delete;
    RunStatements& operator=(const RunStatements&) = delete;

    // Those that hold a value written into their text: every value is bound as a
    // parameter, so a quote shows a text made for the log was run.
    std::vector<std::string> WithValues() const {
        std::vector<std::string> out;
        for (const std::string& s : m_sql)
            if (s.find('\'') != std::string::npos) out.push_back(s);
        return out;
    }
    size_t Count() const { return m_sql.size(); }

private:
    static int Note(unsigned, void* self, void* stmt, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        static_cast<RunStatements*>(self)->m_sql.push_back(sql ? sql : "");
        return 0;
    }
    sqlite3* m_db;
    std::vector<std::string> m_sql;
};

template <class K>
TADOConnection* Ex2Connection() {
    switch (K::kEx2) {
    case qvtools::Ex2Kind::Addr: return dmMain->connAddr;
    case qvtools::Ex2Kind::Date: return dmMain->connDate;
    case qvtools::Ex2Kind::Todo: return dmMain->connTodo;
    default: return dmMain->connMemo;
    }
}

// Another program changes, after the load, a column the run compares (Status, or a
// column the run writes) to a value that reads as the loaded one when taken as a
// number, a yes/no value or an empty text: a fraction, a text or bytes that begin with
// the number, another non-zero flag, an empty text for a NULL and back. The row is
// refused and stays as that program left it; the other record is written.
TYPED_TEST(OtherProgramTest, Ex2ComparedColumnsAreComparedAsStored) {
    enum class Column { Status, Date, Flag, Text };
    const struct {
        Column column;
        const char* loaded;  // in records 101 and 102 before the load
        const char* theirs;  // in record 101 after the load
        const char* what;
    } cases[] = {
        {Column::Status, "0", "0.5", "Status 0, then 0.5"},
        {Column::Status, "0", "'0 deleted'", "Status 0, then a text"},
        {Column::Status, "0", "X'30'", "Status 0, then bytes"},
        {Column::Status, "2", "2.7", "Status 2, then 2.7"},
        {Column::Date, "5", "5.7", "a date column 5, then 5.7"},
        {Column::Date, "NULL", "0", "a date column NULL, then 0"},
        {Column::Flag, "1", "2", "a set yes/no column, then 2"},
        {Column::Text, "NULL", "''", "a text column NULL, then empty"},
        {Column::Text, "''", "NULL", "a text column empty, then NULL"},
    };
    const PmEx2Schema& schema = TypeParam::Traits::Ex2Schema();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->WriteSample(PM_FAMILY_EX2);
        int field = -1, type = QV_FIELD_TEXT, text = -1;
        {
            typename TestFixture::Info probe;
            typename TestFixture::Util util;
            text = this->LoadSample(probe, util);
            auto* item = this->RecordsByID(probe).at(101)->pInfoItem;
            switch (c.column) {
            case Column::Status: field = text; break;
            case Column::Date:
                field = this->FieldOfType(util, item, {QV_FIELD_DATE, QV_FIELD_DATETIME});
                if (field >= 0) type = util.FindField(field)->nType;
                break;
            case Column::Flag:
                field = this->FieldOfType(util, item, {QV_FIELD_BOOL});
                type = QV_FIELD_BOOL;
                break;
            case Column::Text: field = text; break;
            }
        }
        if (field < 0) continue;  // the kind has no such field
        const std::string column =
            c.column == Column::Status ? std::string("[Status]") : std::string("[") + schema.names[field] + "]";
        x6test::Db db(this->Ex2Path(TypeParam::kEx2));
        ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = " + c.loaded + " WHERE [Record ID] IN (101, 102)"));

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = " + c.theirs + " WHERE [Record ID] = 101"));
        const std::string before = db.Rows("Main");
        const std::string before102 = db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = 102");

        // The run writes the field: text appended, a date set, a set flag cleared.
        const FieldUpdateDef def = c.column == Column::Status || c.column == Column::Text
                                       ? this->AppendDef(field, "+A")
                                       : this->RunDef(field, type, c.column == Column::Flag ? 2 : 1);
        QVRunResult result = this->Run(util, info, {101, 102}, def);
        EXPECT_EQ(result.nUpdated, 1u);
        EXPECT_EQ(result.nFailed, 1u);
        const std::string after = db.Rows("Main");
        EXPECT_EQ(after.substr(0, after.find('\n')), before.substr(0, before.find('\n')))
            << "record 101 is as the other program left it";
        EXPECT_NE(after, before) << "record 102 is written";
        EXPECT_NE(this->Log().find(std::string("Record 101") + kKeptLine), std::string::npos) << this->Log();
        if (c.column == Column::Status) {
            EXPECT_EQ(db.Text("SELECT [Status] FROM Main WHERE [Record ID] = 102"), "2");
        } else {
            EXPECT_NE(db.Text("SELECT " + column + " FROM Main WHERE [Record ID] = 102"), before102);
        }
    }
}

// Values the record cannot hold whole, untouched since the load: a text with a NUL in
// it, a text whose bytes are not UTF-8, an empty text in Status. A run that would write
// them refuses the record with the line that says so, not as changed by another
// program; no statement runs with a value written into its text, and the other record
// is written.
TYPED_TEST(OtherProgramTest, Ex2ValuesTheRecordCannotHoldAreRefusedAsSuch) {
    const struct {
        bool status;         // in Status, else in the text field the run appends to
        const char* stored;  // in record 101 before the load
        const char* what;
    } cases[] = {
        {false, "'ab' || char(0) || 'cd'", "a text holding a NUL"},
        {false, "CAST(X'61A962' AS TEXT)", "a text that is not UTF-8"},
        {true, "''", "an empty text in Status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->WriteSample(PM_FAMILY_EX2);
        int field = -1;
        {
            typename TestFixture::Info probe;
            typename TestFixture::Util util;
            field = this->LoadSample(probe, util);
        }
        ASSERT_GE(field, 0);
        const PmEx2Schema& schema = TypeParam::Traits::Ex2Schema();
        const std::string column = c.status ? std::string("[Status]") : std::string("[") + schema.names[field] + "]";
        x6test::Db db(this->Ex2Path(TypeParam::kEx2));
        ASSERT_TRUE(db.Exec("UPDATE Main SET " + column + " = " + c.stored + " WHERE [Record ID] = 101"));
        qvtest::WriteText(this->dir.file("appdebug.log"), "");

        typename TestFixture::Info info;
        typename TestFixture::Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        const std::string before = db.Rows("Main");
        QVRunResult result;
        {
            RunStatements run(Ex2Connection<TypeParam>()->Handle());
            result = this->Run(util, info, {101, 102}, this->AppendDef(field, "+A"));
            EXPECT_GT(run.Count(), 0u);
            EXPECT_EQ(run.WithValues(), std::vector<std::string>{});
        }
        EXPECT_EQ(result.nUpdated, 1u);
        EXPECT_EQ(result.nFailed, 1u);
        EXPECT_EQ(result.nNotHeld, 1u) << "a Status or text the record cannot hold is told as such";
        const std::string after = db.Rows("Main");
        EXPECT_EQ(after.substr(0, after.find('\n')), before.substr(0, before.find('\n')));
        EXPECT_EQ(this->Reloaded(field).at(102), SampleText(102, field) + "+A");
        const std::string log = this->Log();
        const std::string line =
            c.status ? std::string("Record 101: the stored Status is not held whole by the record")
                     : " record 101: the stored text of field " + std::to_string(field) + " is not held whole";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(kKeptLine), std::string::npos) << log;
        EXPECT_EQ(log.find("Database Query Error"), std::string::npos) << log;
    }
}


// A row whose Record ID is not the number it loads as cannot be found again: a run that
// changes its text refuses it with the line that names it as stored, and no other cause;
// the run's own line names it as the store does, a text with a NUL or control byte shown
// whole within its quotes.
TYPED_TEST(OtherProgramTest, Ex2UnidentifiedRowIsRefusedByItsStoredRecordID) {
    const struct {
        const char* stored;  // the Record ID of the first row
        int loadedAs;        // the record ID its record loads with
        const char* name;    // how the log lines name it
    } cases[] = {
        {"'101x'", 101, "Record '101x'"},
        {"NULL", 0, "The record of row 1 (without a Record ID)"},
        {"'abc'", 0, "Record 'abc'"},
        {"CAST(X'6100621F' AS TEXT)", 0, "Record 'a\\x00b\\x1F'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        this->WriteSample(PM_FAMILY_EX2);
        x6test::Db db(this->Ex2Path(TypeParam::kEx2));
        ASSERT_TRUE(db.Exec(std::string("UPDATE Main SET [Record ID] = ") + c.stored + " WHERE [Record ID] = 101"));
        qvtest::WriteText(this->dir.file("appdebug.log"), "");
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        auto records = this->RecordsByID(info);
        ASSERT_EQ(records.count(c.loadedAs), 1u);
        const int field = this->FieldOfType(util, records.at(c.loadedAs)->pInfoItem, {QV_FIELD_TEXT});
        ASSERT_GE(field, 0);
        const std::string before = db.Rows("Main");
        QVRunResult result = this->Run(util, info, {c.loadedAs, 102}, this->AppendDef(field, "+A"));
        EXPECT_EQ(result.nUpdated, 1u);
        EXPECT_EQ(result.nFailed, 1u);
        EXPECT_EQ(result.nHeldOff, 0u);
        const std::string after = db.Rows("Main");
        EXPECT_EQ(after.substr(0, after.find('\n')), before.substr(0, before.find('\n')));
        const std::string log = this->Log();
        EXPECT_NE(log.find(std::string("[!!!] - ") + c.name +
                           " is not written: its row in the database cannot be identified"),
                  std::string::npos)
            << log;
        // Named as a user knows the record, with the store's name for its row.
        EXPECT_NE(log.find(std::string("\" (") + c.name + ") was not taken by its store; it is left unchanged."),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("not held whole"), std::string::npos) << log;
        EXPECT_EQ(log.find("Record 0"), std::string::npos) << log;
    }
}

// A 6.x record left unchanged has its cause counted, as the store found it: another
// program deleted its row since the load (a separate process), the disk has no room left
// (a small file system filled up after the load), or the database's folder was made
// read-only after the load (written as an ordinary user, whom that folder refuses). The
// log's level-0 line names the record as a user knows it.
TYPED_TEST(OtherProgramTest, Ex2RecordsLeftUnchangedHaveTheirCause) {
    enum class Fault { RowDeleted, NoRoom, FolderReadOnly };
    const struct {
        Fault fault;
        const char* name;
        unsigned QVRunResult::*count;
        unsigned failed;  // of records 101 and 102
    } cases[] = {
        {Fault::RowDeleted, "row deleted", &QVRunResult::nRowsGone, 1},
        {Fault::NoRoom, "no room", &QVRunResult::nNoRoom, 2},
        {Fault::FolderReadOnly, "folder read-only", &QVRunResult::nFolderNotWritable, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        this->WriteSample(PM_FAMILY_EX2);
        const std::string path = this->Ex2Path(TypeParam::kEx2);
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        bool mounted = false;
        if (c.fault == Fault::NoRoom) {
            // The database on a file system of its own, with room for little more than it.
            const std::string copy = this->dir.file("moved.db");
            std::filesystem::copy_file(path, copy);
            std::filesystem::remove(path);
            const std::string size = "size=" + std::to_string(std::filesystem::file_size(copy) + 64 * 1024);
            mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
            std::filesystem::copy_file(copy, path);
            if (!mounted) {
                std::cout << "[  SKIPPED ] no room: a small file system cannot be mounted here\n";
                continue;
            }
        }
        qvtest::WriteText(this->dir.file("appdebug.log"), "");
        typename TestFixture::Info info;
        typename TestFixture::Util util;
        const int field = this->LoadSample(info, util);
        ASSERT_GE(field, 0);
        switch (c.fault) {
        case Fault::RowDeleted: {
            const pid_t pid = fork();
            if (pid == 0) {
                x6test::Db db(path);
                _exit(db.Exec("DELETE FROM Main WHERE [Record ID] = 102") ? 0 : 1);
            }
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
        case Fault::NoRoom: {
            // Filled to its last block.
            const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            const std::vector<char> block(4096, 'x');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
            break;
        }
        case Fault::FolderReadOnly:
            // The ordinary user reaches the database and writes it, but makes no file beside it.
            for (auto up = folder.parent_path(); up != up.root_path(); up = up.parent_path())
                std::filesystem::permissions(up, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
            std::filesystem::permissions(path, std::filesystem::perms::all);
            std::filesystem::permissions(this->dir.file("appdebug.log"), std::filesystem::perms::all);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
            break;
        }
        QVRunResult result;
        {
            std::optional<qvtest::OrdinaryFileRights> ordinary;
            if (c.fault == Fault::FolderReadOnly) ordinary.emplace();
            if (ordinary && !ordinary->Works()) {
                std::cout << "[  SKIPPED ] folder read-only: an ordinary user's rights cannot be taken here\n";
            } else {
                result = this->Run(util, info, {101, 102}, this->AppendDef(field, "+A"));
                EXPECT_EQ(result.nFailed, c.failed);
                EXPECT_EQ(result.*c.count, c.failed);
                EXPECT_EQ(result.nHeldOff + result.nChangedElsewhere + result.nRowsGone + result.nNoRoom +
                              result.nFolderNotWritable + result.nFileNotWritable + result.nNotHeld,
                          c.failed);
                EXPECT_EQ(result.leftUnchangedNames.size(), c.failed);
                const std::string log = this->Log();
                EXPECT_NE(log.find("\" (Record 102) was not taken by its store; it is left unchanged."), std::string::npos)
                    << log;
            }
        }
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        // Let go of while the connection may still hold the file; its next open is elsewhere.
        if (mounted) {
            EXPECT_EQ(umount2(folder.c_str(), MNT_DETACH), 0);
        }
    }
}

}  // namespace
