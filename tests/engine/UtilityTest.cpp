// The per-kind utilities on loaded and unloaded stores: table lookups, choice lists per
// working data, sample stores with blobs and repeat rules surviving a run, the run's
// progress and kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "EngineFixture.h"

namespace {

using namespace enginetest;

// Fixture for the address kind: each test chooses a family, writes a one-record sample store for
// it and loads that store through a PmAddrInfo held by the caller.
class AddrUtilTest : public EngineTest<AddrKind> {
protected:
    // The front class picks its family when it is made: the environment comes first.
    void Load(PmStoreFamily family, std::unique_ptr<PmAddrInfo>& info) {
        MakeEnv(family);
        // The store holds a single record with ID 101, which the 6.x test below looks up by that
        // ID.
        WriteStore(family, SampleRecords(family, {101}));
        info = std::make_unique<PmAddrInfo>();
        // Log() is streamed into the message only when loading fails, so a failed load shows what
        // the front class recorded.
        ASSERT_TRUE(info->LoadByUser(kUser)) << Log();
    }
};

// The expected choice list of one field: its table ID, every value in order, and only the first
// and last labels, so the labels between them are not pinned.
struct ChoiceExpectation {
    int id;
    std::vector<int32_t> values;
    const char* first;
    const char* last;
};

// The eight phone-label values 0 to 7, shared by every phone choice field of all three families
// below.
const std::vector<int32_t> kPhoneValues = {0, 1, 2, 3, 4, 5, 6, 7};

// Checks each expected field by ID for count, every value, and first and last label. An ASSERT
// failing here returns from this helper only, not from the calling test.
void ExpectChoices(CxQVPDAddrUtil& util, const std::vector<ChoiceExpectation>& expected) {
    for (const ChoiceExpectation& x : expected) {
        const FieldDesc* e = util.FindField(x.id);
        ASSERT_NE(e, nullptr) << x.id;
        ASSERT_EQ(e->nChoiceCount, static_cast<int>(x.values.size())) << e->szName;
        for (size_t i = 0; i < x.values.size(); ++i) EXPECT_EQ(e->nChoiceValues[i], x.values[i]) << e->szName;
        EXPECT_STREQ(e->szChoiceLabels[0], x.first);
        EXPECT_STREQ(e->szChoiceLabels[x.values.size() - 1], x.last);
    }
    // Sweeps the whole table, so a choice field missing from the expected list still fails if it
    // was left with an empty list.
    for (int i = 0; i < util.GetFieldCount(); ++i) {
        const FieldDesc* e = util.GetFieldAt(i);
        if (e->nType == QV_FIELD_CHOICE) {
            EXPECT_GT(e->nChoiceCount, 0) << "every choice entry gets a list";
        }
    }
}

TEST_F(AddrUtilTest, ExChoiceListsBelongToTheirWorkingData) {
    std::unique_ptr<PmAddrInfo> info;
    Load(PM_FAMILY_EX, info);
    CxQVPDAddrUtil first;
    CxQVPDAddrUtil second;
    first.SetInfo(info.get());
    second.SetInfo(info.get());
    ASSERT_TRUE(first.InitFieldTables());
    // ExpectChoices runs after the second fill, so a refill must give the same lists rather than
    // doubling or dropping entries.
    ASSERT_TRUE(first.InitFieldTables()) << "a second fill gives the same tables";
    ExpectChoices(first, {{17, kPhoneValues, "Business Phone", "Mobile Phone"},
                          {32, kPhoneValues, "Business Phone", "Mobile Phone"},
                          {48, {0, 1, 2}, "Business Address", "Other Address"},
                          {62, {1, 2, 3, 4, 5}, "AIM", "General"}});
    // second shares the loaded info but never filled its tables, so its ID 17 must still have no
    // list: the lists belong to each util object.
    EXPECT_EQ(second.FindField(17)->nChoiceCount, 0) << "another working data's tables are untouched";
    // The kind's static table must also keep a zero count, so the filled table of first is not
    // that static table.
    EXPECT_EQ(QVAddrKind::kFamilies[1].pTable[5].nChoiceCount, 0) << "the static tables are untouched";

    // Lookups of the loaded family.
    EXPECT_EQ(first.GetFieldCount(), 56);
    // Both -1 and 56, which equals the count, lie outside the table and give null instead of
    // reading past it.
    EXPECT_EQ(first.GetFieldAt(-1), nullptr);
    EXPECT_EQ(first.GetFieldAt(56), nullptr);
    EXPECT_STREQ(first.GetFieldAt(0)->szName, "Private");
    // Neither ID 5 nor ID 3 appears in the Ex table, so both lookups give null.
    EXPECT_EQ(first.FindField(5), nullptr) << "the category is not offered";
    EXPECT_EQ(first.FindField(3), nullptr);
}

TEST_F(AddrUtilTest, ClassicChoiceListsAreThePhoneLabels) {
    std::unique_ptr<PmAddrInfo> info;
    Load(PM_FAMILY_CLASSIC, info);
    CxQVPDAddrUtil util;
    util.SetInfo(info.get());
    ASSERT_TRUE(util.InitFieldTables());
    // The classic table has 25 entries, and its phone choice fields are IDs 7 and 15.
    EXPECT_EQ(util.GetFieldCount(), 25);
    ExpectChoices(util, {{7, kPhoneValues, "Business Phone", "Mobile Phone"},
                         {15, kPhoneValues, "Business Phone", "Mobile Phone"}});
}

TEST_F(AddrUtilTest, Ex2ChoiceListsArePhoneLabelsAndMessengers) {
    std::unique_ptr<PmAddrInfo> info;
    Load(PM_FAMILY_EX2, info);
    CxQVPDAddrUtil util;
    util.SetInfo(info.get());
    ASSERT_TRUE(util.InitFieldTables());
    // The 6.x table has 63 entries. Its messenger field 66 uses the values 1 to 5, like field 62
    // in the Ex table.
    EXPECT_EQ(util.GetFieldCount(), 63);
    ExpectChoices(util, {{53, kPhoneValues, "Business Phone", "Mobile Phone"},
                         {66, {1, 2, 3, 4, 5}, "AIM", "General"}});
    // The locator follows the front class's family: an item of another family is refused.
    auto* item = RecordsByID(*info)[101]->pInfoItem;
    EXPECT_NE(util.GetTextField(item, 9), nullptr);
    // The bool locator must give exactly the address of Raw.Ex2.bPrivate, which pins that field's
    // offset in the 6.x record.
    EXPECT_EQ(static_cast<void*>(util.GetBoolField(item, 3)), static_cast<void*>(&item->Raw.Ex2.bPrivate));
    // Relabelling the same item as Ex makes the 6.x util refuse it, even though its bytes are
    // unchanged.
    item->nFamily = PM_FAMILY_EX;
    EXPECT_EQ(util.GetTextField(item, 9), nullptr);
    // Puts the family back, so the item is left in the state it was loaded in.
    item->nFamily = PM_FAMILY_EX2;
}

// With no store written, LoadByUser fails. A util over that info offers no table, and
// InitFieldTables returns false instead of filling one.
TEST_F(AddrUtilTest, UnloadedStoreOffersNoField) {
    MakeEnv(PM_FAMILY_EX);  // no store written
    PmAddrInfo info;
    EXPECT_FALSE(info.LoadByUser(kUser));
    CxQVPDAddrUtil util;
    util.SetInfo(&info);
    EXPECT_EQ(util.GetFieldCount(), 0);
    EXPECT_EQ(util.GetFieldTable(), nullptr);
    EXPECT_EQ(util.FindField(14), nullptr);
    EXPECT_FALSE(util.InitFieldTables());
}

// The sample stores carry blobs of every form, repeat rules, deleted and hidden records
// and categories: a yes/no change on every listed record changes that field and the
// status, and nothing else.
template <class K>
class SampleStoreTest : public EngineTest<K> {
protected:
    // Writes every sample store of the family into the first user data folder, then uses the
    // table's first yes/no field as the only change made to every record.
    void Run(PmStoreFamily family) {
        this->MakeEnv(family);
        std::string error;
        const std::string& folder = this->env.userDataFolders.at(0);
        if (family == PM_FAMILY_CLASSIC)
            ASSERT_TRUE(qvtools::WriteSampleClassicStores(folder, &error)) << error;
        else if (family == PM_FAMILY_EX)
            ASSERT_TRUE(exfile::WriteSampleExStores(folder, &error)) << error;
        else
            ASSERT_TRUE(qvtools::CreateEx2UserDatabases(folder, &error)) << error;
        typename K::Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser));
        typename K::Util util;
        util.SetInfo(&info);
        // The loop condition stops at the first bool field, because !flag turns false as soon as
        // flag is set.
        const FieldDesc* flag = nullptr;
        for (int i = 0; i < util.GetFieldCount() && !flag; ++i)
            if (util.GetFieldAt(i)->nType == QV_FIELD_BOOL) flag = util.GetFieldAt(i);
        ASSERT_NE(flag, nullptr);
        DefList defs;
        FieldUpdateDef yes = MakeDef(flag->nID);
        yes.bValue = 1;
        defs.Add(yes);

        CxList chosen;
        // Takes a byte snapshot of each record's whole Raw union, by record ID, before the run, so
        // a comparison after reloading shows any field the run touched.
        std::map<int, std::vector<unsigned char>> before;
        for (auto& [id, rec] : this->RecordsByID(info)) {
            chosen.Add(rec);
            before[id].assign(RawBytes(rec->pInfoItem), RawBytes(rec->pInfoItem) + sizeof rec->pInfoItem->Raw);
        }
        // More than one record is needed, so that a change leaking from one record into another
        // can show up.
        ASSERT_GT(chosen.GetCount(), 1u);
        QVRunResult result = RunChosen(K::kFlag, util, chosen, defs.list);
        EXPECT_EQ(result.nUpdated, chosen.GetCount());
        EXPECT_TRUE(result.bSaved);

        typename K::Info again;
        ASSERT_TRUE(again.LoadByUser(this->kUser));
        // The comparison uses a fresh info loaded from disk, so it checks what was saved rather
        // than what is held in memory.
        auto reloaded = this->RecordsByID(again);
        ASSERT_EQ(reloaded.size(), before.size());
        // A new util over the reloaded info locates the flag in the reloaded records.
        typename K::Util reread;
        reread.SetInfo(&again);
        for (auto& [id, rec] : reloaded) {
            SCOPED_TRACE("record " + std::to_string(id));
            // The field IDs whose bytes differ between the snapshot and the reloaded record. The
            // flag itself is meant to change, so it is dropped at once.
            std::set<int> diff = DifferingFields<K>(family, before[id].data(), RawBytes(rec->pInfoItem));
            diff.erase(flag->nID);
            // A 6.x store writes a category stored by its name as that category's ID.
            using Rec3 = std::remove_reference_t<decltype(rec->pInfoItem->Raw.Ex2)>;
            // The snapshot is read as a 6.x record only after the family test on the next line has
            // passed, so for other families these bytes are never read through this type.
            const auto* was = reinterpret_cast<const Rec3*>(before[id].data());
            // Field 4 is excused only when the category name reads the same after the save. A
            // category whose name changed still fails.
            if (family == PM_FAMILY_EX2 && std::strcmp(was->szCategory, rec->pInfoItem->Raw.Ex2.szCategory) == 0)
                diff.erase(4);
            // The status field is expected to change, and its bit is checked on its own below.
            diff.erase(StatusPosition(family));
            EXPECT_TRUE(diff.empty()) << "first other field changed: " << (diff.empty() ? -1 : *diff.begin());
            // Only bit 0x2 of the status is required to be set after the run; the other bits are
            // not checked.
            EXPECT_EQ(StatusOf(rec->pInfoItem) & 0x2, 0x2);
            // The stored value for true depends on the field's width: a one-byte field must hold
            // 1, and a wider field must hold -1, with all 32 bits set.
            void* field = reread.GetBoolField(rec->pInfoItem, flag->nID);
            if (flag->nSize == 1)
                EXPECT_EQ(*static_cast<uint8_t*>(field), 1);
            else
                EXPECT_EQ(*static_cast<int32_t*>(field), -1);
        }
    }
};

using Kinds = ::testing::Types<AddrKind, DateKind, TaskKind, NoteKind>;
TYPED_TEST_SUITE(SampleStoreTest, Kinds);
TYPED_TEST(SampleStoreTest, ClassicSampleSurvivesARun) { this->Run(PM_FAMILY_CLASSIC); }
TYPED_TEST(SampleStoreTest, ExSampleSurvivesARun) { this->Run(PM_FAMILY_EX); }
TYPED_TEST(SampleStoreTest, Ex2SampleSurvivesARun) { this->Run(PM_FAMILY_EX2); }

// Set starts from nothing and is held to the table's size less one, also where the raw
// field is wider; the raw field holds nothing of the old text after it. Append keeps the
// old text whole within the raw field.
template <class K>
class TextLimitTest : public EngineTest<K> {
protected:
    // For every text field of the family's table, fills the raw field to the brim with 'o' and
    // then applies a Set and an Append of 255 'v' characters.
    void Run(PmStoreFamily family) {
        this->MakeEnv(family);
        this->WriteStore(family, this->SampleRecords(family, {101}));
        typename K::Info info;
        ASSERT_TRUE(info.LoadByUser(this->kUser)) << this->Log();
        typename K::Util util;
        util.SetInfo(&info);
        auto* item = this->RecordsByID(info).at(101)->pInfoItem;
        const QVFamilyFields& f = this->Fields(family);
        const std::string value(255, 'v');
        for (int i = 0; i < f.nCount; ++i) {
            const FieldDesc& entry = f.pTable[i];
            if (entry.nType != QV_FIELD_TEXT) continue;
            SCOPED_TRACE(entry.szName);
            // The raw width comes from the family's locator list and can be larger than the
            // table's nSize. If several entries share the ID, the last one wins.
            uint32_t width = 0;
            for (int l = 0; l < f.nLocCount; ++l)
                if (f.pLocs[l].nID == entry.nID) width = f.pLocs[l].nWidth;
            char* field = util.GetTextField(item, entry.nID);
            ASSERT_NE(field, nullptr);
            // width - 1 characters of 'o'; the memcpy of width bytes below also copies the
            // terminator from c_str, which leaves the raw field completely full.
            const std::string old(width - 1, 'o');
            std::memcpy(field, old.c_str(), width);
            FieldUpdateDef set = MakeDef(entry.nID);
            set.nOperation = QV_OP_SET;
            std::memcpy(set.szValue, value.c_str(), value.size() + 1);
            ASSERT_TRUE(util.ApplyDefinition(item, &set));
            // Set keeps at most nSize - 1 characters. For example, an nSize of 32 leaves 31 'v'.
            // When nSize is above 256, min chooses all 255 characters.
            EXPECT_EQ(std::string(field), value.substr(0, std::min<size_t>(value.size(), entry.nSize - 1)));
            // Every byte from the new terminator to the end of the raw width must be zero, so no
            // 'o' from the old text remains.
            EXPECT_EQ(std::string(field + std::strlen(field), field + width), std::string(width - std::strlen(field), '\0'));

            // The field is refilled, and the same 255 characters are appended. The field has no
            // free byte, so nothing is added and the old text is not shortened to make room.
            std::memcpy(field, old.c_str(), width);
            FieldUpdateDef append = set;
            append.nOperation = QV_OP_APPEND;
            ASSERT_TRUE(util.ApplyDefinition(item, &append));
            EXPECT_EQ(std::string(field), old) << "a full raw field keeps its text";
        }
    }
};

TYPED_TEST_SUITE(TextLimitTest, Kinds);
TYPED_TEST(TextLimitTest, Classic) { this->Run(PM_FAMILY_CLASSIC); }
TYPED_TEST(TextLimitTest, Ex) { this->Run(PM_FAMILY_EX); }
TYPED_TEST(TextLimitTest, Ex2) { this->Run(PM_FAMILY_EX2); }

// The values fit (i + 1) * 100 / n with integer division: 100/3 = 33, 200/3 = 66 and 300/3 = 100,
// so the last record of any count reaches 100.
TEST(RunProgress, AdvancesOncePerRecord) {
    EXPECT_EQ(ProgressPosition(0, 3), 33);
    EXPECT_EQ(ProgressPosition(1, 3), 66);
    EXPECT_EQ(ProgressPosition(2, 3), 100);
    EXPECT_EQ(ProgressPosition(0, 1), 100);
    EXPECT_EQ(ProgressPosition(6, 7), 100);
}

// The only chosen record is a null pointer, so a run that touched any record with app flag 3 would
// fail. Here it must count none as updated and not try to save.
TEST(RunKinds, AnotherKindCallsNothingAndSavesNothing) {
    CxList chosen;
    chosen.Add(nullptr);
    DefList defs;
    defs.Add(MakeDef(3));
    QVRunData data;
    data.nAppFlag = 3;
    data.pChosenRecords = &chosen;
    data.pUpdateDefs = &defs.list;
    QVRunResult result = RunUpdate(data);
    EXPECT_EQ(result.nUpdated, 0u);
    EXPECT_FALSE(result.bSaveTried);
}

// A zero-filled record has no info item. Both that record and a null record make UpdateNoteRecord
// return false. The record is calloc'd, so it is released with free.
TEST(RunKinds, RecordWithoutItemIsSkipped) {
    CommNoteRecord* record = static_cast<CommNoteRecord*>(std::calloc(1, sizeof(CommNoteRecord)));
    CxQVPDNoteUtil util;
    DefList defs;
    defs.Add(MakeDef(3));
    EXPECT_FALSE(UpdateNoteRecord(&util, &defs.list, record));
    EXPECT_FALSE(UpdateNoteRecord(&util, &defs.list, nullptr));
    std::free(record);
}

}  // namespace
