// The update run end to end on stores of every kind and family: load through the front
// class, apply definitions to chosen records, save, load again and compare.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "CxDateTime.h"
#include "EngineFixture.h"

namespace {

using namespace enginetest;

// What one definition should leave in its field.
struct Expectation {
    int id;
    QVLocKind kind;
    std::string text;  // text fields, as computed from the text before
    int32_t value = 0;
    double ole = 0;
};

template <class K>
class RunTest : public EngineTest<K> {
protected:
    using Info = typename K::Info;
    using Util = typename K::Util;
    using Item = typename K::Traits::Item;

    // One definition per field type the table offers; text fields get the four operations
    // in table order. Expectations are computed from the record's own sample text.
    void BuildDefinitions(Util& util, DefList& defs, std::vector<FieldUpdateDef>& plain) {
        // Counts the text definitions made so far, which is also the operation number of the next
        // one; once it reaches 4, any further text fields are skipped.
        int textOps = 0;
        // Holds the non-text field types already given a definition, so only the first field of
        // each type gets one.
        std::set<int> typesDone;
        for (int i = 0; i < util.GetFieldCount(); ++i) {
            const FieldDesc* e = util.GetFieldAt(i);
            FieldUpdateDef def = MakeDef(e->nID);
            if (e->nType == QV_FIELD_TEXT) {
                if (textOps == 4) continue;
                def.nOperation = ++textOps;
                // Each text operation gets its own argument: "Set!" replaces, "+A" is appended,
                // "I" is inserted at position 1 and "Z" takes the place of the "ab" set as the
                // text to find.
                std::strcpy(def.szValue, textOps == 1 ? "Set!" : textOps == 2 ? "+A" : textOps == 3 ? "I" : "Z");
                def.nPosition = 1;
                if (textOps == 4) std::strcpy(def.szFind, "ab");
            } else {
                if (!typesDone.insert(e->nType).second) continue;
                def.bValue = 1;
                // Every non-text definition starts from 3. Choice and date fields overwrite it
                // below, so each one stores a value its field can hold.
                def.nValue = 3;
                if (e->nType == QV_FIELD_CHOICE) {
                    ASSERT_GT(e->nChoiceCount, 0) << e->szName;
                    // The last listed choice value is used, so the assert above keeps this from
                    // indexing with -1.
                    def.nValue = e->nChoiceValues[e->nChoiceCount - 1];
                }
                if (e->nType == QV_FIELD_DATE || e->nType == QV_FIELD_DATETIME) {
                    def.bDateSet = 1;
                    def.dtValue = 47000.25;  // 4 September 2028, 06:00
                    time_t t = 0;
                    ASSERT_TRUE(OleDateToTimeT(def.dtValue, &t));
                    // Date definitions carry the moment twice, as an OLE date in dtValue and as
                    // time_t in nValue, because the field may be stored either way.
                    def.nValue = static_cast<int32_t>(t);
                }
            }
            defs.Add(def);
            // Keeps a plain copy so the definitions can be walked again after the run, when
            // checking each reloaded record.
            plain.push_back(def);
        }
    }

    // Derives the stored result from the record's text before the update: "abc" gives "aIbc" on
    // insert and "abcA" on append. "xyab" with replace gives "xyZ".
    static Expectation Expect(const FieldUpdateDef& def, const FieldDesc& entry, const std::string& before,
                              QVLocKind kind) {
        Expectation x{def.nFieldID, kind, "", def.nValue, def.dtValue};
        switch (def.nOperation) {
        case QV_OP_SET: x.text = def.szValue; break;
        case QV_OP_APPEND: x.text = before + def.szValue; break;
        case QV_OP_INSERT: x.text = before.substr(0, 1) + def.szValue + before.substr(1); break;
        // Assumes the sample text ends in the two found characters and cuts them off before adding
        // the argument.
        case QV_OP_REPLACE: x.text = before.substr(0, before.size() - 2) + def.szValue; break;  // "...ab"
        default: break;
        }
        // Boolean fields come back as 1 in a one-byte flag and as -1 in a 32-bit flag, whatever
        // nValue held.
        if (entry.nType == QV_FIELD_BOOL) x.value = kind == QVLocKind::Flag8 ? 1 : -1;
        return x;
    }

    void CheckField(Util& util, Item* item, const Expectation& x) {
        switch (x.kind) {
        case QVLocKind::Text: EXPECT_STREQ(util.GetTextField(item, x.id), x.text.c_str()) << "id " << x.id; break;
        // Compared with ==, so the OLE date must round-trip exactly.
        case QVLocKind::OleDate: EXPECT_EQ(*util.GetOleDateField(item, x.id), x.ole) << "id " << x.id; break;
        case QVLocKind::Flag8:
            // GetBoolField returns an untyped pointer, so the width read here has to match the
            // kind KindOf found.
            EXPECT_EQ(*static_cast<uint8_t*>(util.GetBoolField(item, x.id)), x.value) << "id " << x.id;
            break;
        case QVLocKind::Flag32:
            EXPECT_EQ(*static_cast<int32_t*>(util.GetBoolField(item, x.id)), x.value) << "id " << x.id;
            break;
        case QVLocKind::TimeT: EXPECT_EQ(*util.GetDateField(item, x.id), x.value) << "id " << x.id; break;
        case QVLocKind::Int: EXPECT_EQ(*util.GetIntField(item, x.id), x.value) << "id " << x.id; break;
        case QVLocKind::Choice: EXPECT_EQ(*util.GetChoiceField(item, x.id), x.value) << "id " << x.id; break;
        }
    }

    // Probes the typed accessors in a fixed order and takes the first that returns a non-null
    // pointer. A field none of them claims is treated as a flag, sized by nSize.
    static QVLocKind KindOf(Util& util, Item* item, const FieldDesc& e) {
        if (util.GetTextField(item, e.nID)) return QVLocKind::Text;
        if (util.GetDateField(item, e.nID)) return QVLocKind::TimeT;
        if (util.GetOleDateField(item, e.nID)) return QVLocKind::OleDate;
        if (util.GetIntField(item, e.nID)) return QVLocKind::Int;
        if (util.GetChoiceField(item, e.nID)) return QVLocKind::Choice;
        return e.nSize == 1 ? QVLocKind::Flag8 : QVLocKind::Flag32;
    }

    void RunEveryType(PmStoreFamily family) {
        this->MakeEnv(family);
        this->WriteStore(family, this->SampleRecords(family, {101, 102, 103}));
        Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        ASSERT_EQ(info.GetFamily(), family);
        Util util;
        util.SetInfo(&info);
        ASSERT_TRUE(util.InitFieldTables());
        DefList defs;
        std::vector<FieldUpdateDef> plain;
        BuildDefinitions(util, defs, plain);

        auto records = this->RecordsByID(info);
        ASSERT_EQ(records.size(), 3u);
        std::map<int, std::vector<unsigned char>> before;
        // Snapshots each record's raw bytes before the run, to compare against the reloaded copy.
        for (auto& [id, rec] : records)
            before[id].assign(RawBytes(rec->pInfoItem), RawBytes(rec->pInfoItem) + sizeof rec->pInfoItem->Raw);

        CxList chosen;
        // Records 101 and 103 are chosen and 102 is left out, so the unchosen record sits between
        // two chosen ones.
        chosen.Add(records[101]);
        chosen.Add(records[103]);
        QVRunData data;
        data.nAppFlag = K::kFlag;
        data.pChosenRecords = &chosen;
        data.pUpdateDefs = &defs.list;
        SetUtil(data, &util);
        std::vector<int> positions;
        QVRunResult result = RunUpdate(data, [&](unsigned, int position) { positions.push_back(position); });
        EXPECT_EQ(result.nChosen, 2u);
        EXPECT_EQ(result.nUpdated, 2u);
        EXPECT_EQ(result.nFailed, 0u);
        EXPECT_TRUE(result.bSaveTried);
        EXPECT_TRUE(result.bSaved);
        // The callback reports one position per chosen record, so two records give 50 then 100.
        EXPECT_EQ(positions, (std::vector<int>{50, 100}));
        EXPECT_EQ(UpdatedCount, 2u);

        // A fresh Info reloads the saved store, so the checks see what was written to disk rather
        // than the objects in memory.
        Info again;
        ASSERT_TRUE(again.LoadByUser(this->kUser));
        Util reread;
        reread.SetInfo(&again);
        auto reloaded = this->RecordsByID(again);
        ASSERT_EQ(reloaded.size(), 3u);
        for (auto& [id, rec] : reloaded) {
            SCOPED_TRACE("record " + std::to_string(id));
            Item* item = rec->pInfoItem;
            // Collects the fields whose bytes differ between the snapshot and the reloaded record.
            std::set<int> diff = DifferingFields<K>(family, before[id].data(), RawBytes(item));
            if (id == 102) {
                EXPECT_TRUE(diff.empty()) << "a record not chosen comes back as it was";
                // The bit tested with 0x2 must stay clear on the unchosen record and be set on the
                // chosen ones below.
                EXPECT_EQ(StatusOf(item) & 0x2, 0);
                continue;
            }
            EXPECT_EQ(StatusOf(item) & 0x2, 0x2);
            // The status field is expected to change along with every defined field.
            std::set<int> wanted = {StatusPosition(family)};
            for (const FieldUpdateDef& def : plain) {
                const FieldDesc* e = reread.FindField(def.nFieldID);
                ASSERT_NE(e, nullptr);
                QVLocKind kind = KindOf(reread, item, *e);
                // The sample text for this record and field is the text before the update, which
                // is what Expect builds from.
                CheckField(reread, item, Expect(def, *e, SampleText(id, def.nFieldID), kind));
                wanted.insert(def.nFieldID);
            }
            EXPECT_EQ(diff, wanted) << "exactly the defined fields and the status changed";
        }
    }
};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
// Each test runs once for each of the four kinds listed above.
TYPED_TEST_SUITE(RunTest, Kinds);

// One sample environment per test: its libraries stay loaded while the test runs.
TYPED_TEST(RunTest, ClassicStoreGetsEveryFieldTypeOnChosenRecordsOnly) { this->RunEveryType(PM_FAMILY_CLASSIC); }
// Same run on the Ex family store.
TYPED_TEST(RunTest, ExStoreGetsEveryFieldTypeOnChosenRecordsOnly) { this->RunEveryType(PM_FAMILY_EX); }
TYPED_TEST(RunTest, Ex2StoreGetsEveryFieldTypeOnChosenRecordsOnly) { this->RunEveryType(PM_FAMILY_EX2); }

}  // namespace
