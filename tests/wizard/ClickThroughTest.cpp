// The whole wizard as a user goes through it, for every record kind on stores of every
// family: pick the kind and the user, add one definition of each field type the kind's
// table offers, leave one record unchecked, run, read the result page, and find the
// stores on disk changed exactly as asked.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <map>
#include <set>
#include <sstream>

#include "CxList.h"
#include "Finish.h"
#include "FormTestUtil.h"
#include "Mode.h"
#include "OneField.h"
#include "Proc.h"
#include "RecordList.h"
#include "Source.h"
#include "UpdateField.h"
#include "WizardEngine.h"

using namespace qvform;

namespace {

// The user ID whose stores Read loads and compares.
constexpr int32_t kFirstUser = 1001;

// Every field of the table, as text, per record ID.
using Snapshot = std::map<int, std::vector<std::string>>;

// The text form of one field, so snapshots compare as strings; a date field is read as an int32
// timestamp when that accessor finds one, else as an OLE date double.
template <class Util>
std::string ReadField(Util& util, typename Util::Item* item, const FieldDesc& f)
{
    std::ostringstream out;
    switch (f.nType) {
    case QV_FIELD_TEXT:
        if (const char* p = util.GetTextField(item, f.nID))
            return p;
        break;
    case QV_FIELD_DATE:
    case QV_FIELD_DATETIME:
        if (const int32_t* p = util.GetDateField(item, f.nID))
            return std::to_string(*p);
        if (const double* d = util.GetOleDateField(item, f.nID)) {
            out << *d;
            return out.str();
        }
        break;
    case QV_FIELD_BOOL:
        // A one-byte flag is read as uint8_t, any other size as int32_t.
        if (const void* p = util.GetBoolField(item, f.nID))
            return f.nSize == 1 ? std::to_string(*static_cast<const uint8_t*>(p))
                                : std::to_string(*static_cast<const int32_t*>(p));
        break;
    case QV_FIELD_INTEGER:
        if (const int32_t* p = util.GetIntField(item, f.nID))
            return std::to_string(*p);
        break;
    case QV_FIELD_CHOICE:
        if (const int32_t* p = util.GetChoiceField(item, f.nID))
            return std::to_string(*p);
        break;
    default:
        break;
    }
    // Returned when no accessor finds the field, so a missing field still compares equal between
    // two snapshots.
    return "<no field>";
}

// Loads the kind's store of the first user and reads every table field of every record;
// with defs, each record as the definitions would leave it (unchanged when one fails).
template <class Info, class Util>
Snapshot Read(const std::vector<FieldUpdateDef>* defs = nullptr)
{
    // The user library of this environment tells where the user's stores are.
    EXPECT_TRUE(LoadUserDataDll());
    // A TdmMain is made only when none exists yet, and the global is cleared again before
    // returning so the local module does not stay referenced.
    std::unique_ptr<TdmMain> module;
    if (dmMain == nullptr)
        dmMain = (module = std::make_unique<TdmMain>()).get();
    Snapshot snap;
    {
        // Info, util and the records live only in this block, so the loaded store is released
        // before the snapshot is returned.
        Info info;
        EXPECT_TRUE(info.LoadByUser(kFirstUser));
        Util util;
        util.SetInfo(&info);
        util.InitFieldTables();
        for (auto* item = info.GetFirstItem(); item != nullptr; item = info.GetNextItem()) {
            // A byte copy of the record is taken before any definition is applied.
            std::vector<char> before(sizeof *item);
            std::memcpy(before.data(), static_cast<const void*>(item), sizeof *item);
            bool whole = true;
            for (size_t d = 0; defs != nullptr && d < defs->size(); ++d)
                whole = util.ApplyDefinition(item, &(*defs)[d]) && whole;
            // One failed definition restores the whole record as it was, matching a run that
            // leaves such a record untouched.
            if (!whole)
                std::memcpy(static_cast<void*>(item), before.data(), sizeof *item);
            // Keyed by record ID, so the snapshots before the run, after it and as expected line
            // up record by record.
            std::vector<std::string>& values = snap[Util::RecordIDOf(item)];
            for (int i = 0; i < util.GetFieldCount(); ++i)
                values.push_back(ReadField(util, item, *util.GetFieldAt(i)));
        }
    }
    if (module)
        dmMain = nullptr;
    return snap;
}

// What the click-through needs per record kind: the mode radio button as a member pointer, the
// store reader, the list on the record step, and how to get a record ID from a chosen record.
struct KindCase {
    const char* name;
    QRadioButton* TfmMode::*button;
    Snapshot (*read)(const std::vector<FieldUpdateDef>*);
    QTreeWidget* (*list)(TfmMain*);
    int (*recordIDOf)(void* commRecord);
};

// A chosen record reaches its store record through pInfoItem, which is where its ID is read.
template <class Util, class Comm>
int RecordIDOfComm(void* record)
{
    return Util::RecordIDOf(static_cast<Comm*>(record)->pInfoItem);
}

const KindCase kKinds[] = {
    {"Contacts", &TfmMode::rbtnAddr, &Read<PmAddrInfo, CxQVPDAddrUtil>,
     [](TfmMain* w) { return w->fmAddrData->lvAddrData; }, &RecordIDOfComm<CxQVPDAddrUtil, CommAddrRecord>},
    {"Calendar", &TfmMode::rbtnDate, &Read<PmDateInfo, CxQVPDDateUtil>,
     [](TfmMain* w) { return w->fmDateData->lvDateData; }, &RecordIDOfComm<CxQVPDDateUtil, CommDateRecord>},
    {"Tasks", &TfmMode::rbtnTask, &Read<PmTodoInfo, CxQVPDTaskUtil>,
     [](TfmMain* w) { return w->fmTaskData->lvTaskData; }, &RecordIDOfComm<CxQVPDTaskUtil, CommTaskRecord>},
    {"Memos", &TfmMode::rbtnNote, &Read<PmMemoInfo, CxQVPDNoteUtil>,
     [](TfmMain* w) { return w->fmNoteData->lvNoteData; }, &RecordIDOfComm<CxQVPDNoteUtil, CommNoteRecord>},
};

// Fills the dialog with a value for the field, by its type.
void FillValue(TfmOneField* d, const FieldDesc& f)
{
    switch (f.nType) {
    case QV_FIELD_TEXT:
        d->edtSetValue->setText(QStringLiteral("Wizard ") + QString::fromLatin1(f.szName));
        break;
    case QV_FIELD_DATE:
        d->pDate->setDate(QDate(2024, 3, 5));
        break;
    case QV_FIELD_DATETIME:
        d->pDate->setDate(QDate(2024, 3, 5));
        d->pTime->setTime(QTime(13, 45, 30));
        break;
    case QV_FIELD_BOOL:
        d->cbBoolValue->setCurrentIndex(0);
        break;
    case QV_FIELD_INTEGER:
        d->edtIntValue->setValue(7);
        break;
    case QV_FIELD_CHOICE:
        // Takes the second choice when there is more than one, else the only one.
        d->cbEnumValue->setCurrentIndex(d->cbEnumValue->count() > 1 ? 1 : 0);
        break;
    default:
        break;
    }
}

class ClickThrough : public ::testing::TestWithParam<std::tuple<Family, int>> {};

TEST_P(ClickThrough, ChangesTheChosenRecordsInTheStore)
{
    const Family family = std::get<0>(GetParam());
    const KindCase& kind = kKinds[std::get<1>(GetParam())];
    WizardEnv env(OptionsFor(family));
    env.WriteStores(family);
    Recorder rec;
    // Read on the files as written before any wizard runs; the backup copy below keeps these files
    // for computing the expected values.
    const Snapshot before = kind.read(nullptr);
    ASSERT_GE(before.size(), 2u);
    const std::string userFolder = env.sample.userDataFolders.at(0);
    qvtest::TempDir backup;
    std::filesystem::copy(userFolder, backup.path(), std::filesystem::copy_options::recursive);

    std::vector<FieldUpdateDef> defs;
    std::set<int> chosenIDs;
    std::string resultText;
    TRunOutcome outcome;
    {
        Wizard wiz;
        TfmMain* w = wiz.window;
        // The kind's radio button on the first step, then Next to the user step, where the first
        // user of the sample data is preselected.
        Click(w->fmMode->*kind.button);
        wiz.Next();
        EXPECT_EQ(w->fmSource->cbUser->currentText().toStdString(), "Alice Palmer");
        wiz.Next();
        // Step index 2 is the field-definition page.
        ASSERT_EQ(w->CurrentStep(), 2);

        // One definition of each type the table offers, chosen by name in the dialog.
        std::set<int> types;
        for (int i = 0; i < w->FieldCount(); ++i) {
            const FieldDesc field = *w->FieldAt(i);
            // Only the first field of each type gets a definition, giving one definition per type.
            if (!types.insert(field.nType).second)
                continue;
            // The handler fills the field dialog that the Add click below opens modally.
            OnNextModal<TfmOneField>([&](TfmOneField* d) {
                d->cbName->setCurrentIndex(d->cbName->findText(QString::fromLatin1(field.szName)));
                FillValue(d, field);
                Click(d->btnOK);
            });
            Click(w->fmUpdateField->btnAdd);
        }
        ASSERT_EQ(UpdateDefs->GetCount(), types.size());
        ASSERT_EQ(w->fmUpdateField->lvFields->topLevelItemCount(), static_cast<int>(types.size()));
        // The definitions are copied out before the wizard closes, for computing the expected
        // result later.
        for (void* p = UpdateDefs->GetFirst(); p != nullptr; p = UpdateDefs->GetNext())
            defs.push_back(*static_cast<FieldUpdateDef*>(p));
        wiz.Next();
        ASSERT_EQ(w->CurrentStep(), 3);

        QTreeWidget* list = kind.list(w);
        ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(before.size()));
        // The second row is unchecked, so every record but that one is chosen.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        Screenshot(w, std::string("step3-") + kind.name);
        wiz.Next();
        ASSERT_EQ(w->CurrentStep(), 4);
        // Both buttons are disabled while step 4 runs; the test then waits for the result page at
        // step 5.
        EXPECT_FALSE(w->btnPrev->isEnabled());
        EXPECT_FALSE(w->btnNext->isEnabled());
        for (void* p = ChosenRecords->GetFirst(); p != nullptr; p = ChosenRecords->GetNext())
            chosenIDs.insert(kind.recordIDOf(p));
        EXPECT_EQ(chosenIDs.size(), before.size() - 1);
        ASSERT_TRUE(WaitFor([&] { return w->CurrentStep() == 5; }));
        outcome = w->fmProc->Outcome();
        resultText = ResultText(w->fmFinish->lblResult);
        const size_t chosen = before.size() - 1;
        // One chosen record gives "1 record in total", any other count "N records in total".
        EXPECT_EQ(w->fmFinish->lblRec->text().toStdString(),
                  std::to_string(chosen) + (chosen == 1 ? " record in total" : " records in total"));
    }

    // The chosen records hold what the definitions make of them (or are whole as they
    // were, where a definition could not apply); the unchecked one is untouched.
    const Snapshot after = kind.read(nullptr);
    ASSERT_EQ(after.size(), before.size());
    // What the definitions make of the records as they were before the run.
    std::filesystem::remove_all(userFolder);
    // The stores are put back as they were before the run, so Read with the definitions starts
    // from the same records the run did.
    std::filesystem::copy(backup.path(), userFolder, std::filesystem::copy_options::recursive);
    const Snapshot expected = kind.read(&defs);
    int changed = 0;
    for (const auto& [id, values] : before) {
        SCOPED_TRACE("record " + std::to_string(id));
        ASSERT_TRUE(after.count(id));
        if (chosenIDs.count(id)) {
            EXPECT_EQ(after.at(id), expected.at(id));
            // Counts chosen records whose values actually changed; at least one must have changed.
            changed += after.at(id) != values;
        } else {
            EXPECT_EQ(after.at(id), values);
        }
    }
    EXPECT_GE(changed, 1);
    EXPECT_TRUE(outcome.bRan);
    EXPECT_EQ(outcome.result.nChosen, before.size() - 1);
    EXPECT_GE(outcome.result.nUpdated, 1u);
    // The success text is expected exactly when every chosen record was updated and the store was
    // saved.
    bool allDone = outcome.result.nUpdated == outcome.result.nChosen && outcome.result.bSaved;
    EXPECT_EQ(resultText == "Records updating successfully.", allDone) << resultText;
    EXPECT_TRUE(rec.messages.empty());
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Family, int>>& info)
{
    // The family's name followed by the kind's name, such as the family name then "Contacts".
    return std::string(FamilyName(std::get<0>(info.param))) + kKinds[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndFamily, ClickThrough,
                         ::testing::Combine(::testing::Values(Family::Classic, Family::Ex, Family::Ex2),
                                            ::testing::Range(0, 4)),
                         CaseName);

}  // namespace
