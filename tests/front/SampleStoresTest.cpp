// The sample stores of every kind and family, loaded through the four front classes:
// every live record, and only those, becomes a common record, in store order.
#include <algorithm>

#include "FrontFixture.h"
#include "PalmAddrInfo.h"
#include "PalmDateInfo.h"
#include "PalmMemoInfo.h"
#include "PalmTodoInfo.h"

namespace fronttest {
namespace {

// The record IDs a kind's common records should carry, in store order.
struct ExpectedIDs {
    // The four lists line up with the four Info classes, and each is compared whole with what
    // LoadIDs returns, so both the IDs and their order must match.
    std::vector<int32_t> addr, date, memo, todo;
};

// The one liveness rule for all three families' sample data: a record whose status
// PmIsDeletedStatus flags is left out of the expected IDs.
bool Live(int32_t status) { return !PmIsDeletedStatus(status); }

// The first cell named column that holds an int64_t wins; a missing column or a cell of another
// type gives 0.
int64_t RowInt(const qvtools::Ex2Row& row, const std::string& column)
{
    for (const auto& [name, value] : row) {
        if (name == column && std::holds_alternative<int64_t>(value)) return std::get<int64_t>(value);
    }
    return 0;
}

// Each test calls MakeEnv before WriteSamples, because WriteSamples reads env.userDataFolders.
class SampleStoresTest : public FrontTest, public ::testing::WithParamInterface<PmStoreFamily> {
protected:
    // Writes the family's sample stores and builds the expected IDs from the same sample
    // generators, so no ID is written into the test by hand. In the classic and Ex records, field
    // 0 is taken as the ID and a status field as the liveness.
    ExpectedIDs WriteSamples(PmStoreFamily family)
    {
        ExpectedIDs ids;
        // at(0) throws when MakeEnv made no user data folder, so the test fails instead of writing
        // the stores somewhere else.
        const std::string folder = env.userDataFolders.at(0);
        switch (family) {
        case PM_FAMILY_CLASSIC: {
            using qvtools::ClassicKind;
            // All classic stores are written in one call; each kind's sample is then built again
            // with an empty path, only to read its records.
            EXPECT_TRUE(qvtools::WriteSampleClassicStores(folder));
            const std::pair<ClassicKind, std::vector<int32_t>*> kinds[] = {
                {ClassicKind::Addr, &ids.addr}, {ClassicKind::Date, &ids.date},
                {ClassicKind::Memo, &ids.memo}, {ClassicKind::Todo, &ids.todo}};
            for (const auto& [kind, out] : kinds) {
                for (const qvtools::ClassicRecord& r : qvtools::SampleClassicStore(kind, "").records) {
                    // A date record is expected only when fields 3 and 4 both differ from -1; a
                    // date with either at -1 is left out even when it is live. Other kinds skip
                    // this check.
                    bool timed = kind != ClassicKind::Date || (r.at(3).value != -1 && r.at(4).value != -1);
                    if (Live(r.at(1).value) && timed) out->push_back(r.at(0).value);
                }
            }
            break;
        }
        // Each Ex kind has its own file at ExPath(kind): the sample is generated for that path,
        // written there, and its records give the IDs (field 2 as status).
        case PM_FAMILY_EX: {
            using exfile::Kind;
            const std::pair<Kind, std::vector<int32_t>*> kinds[] = {
                {Kind::Contacts, &ids.addr}, {Kind::Calendar, &ids.date}, {Kind::Memos, &ids.memo},
                {Kind::Tasks, &ids.todo}};
            for (const auto& [kind, out] : kinds) {
                std::string path = ExPath(kind);
                exfile::Store store = exfile::SampleStore(kind, path);
                EXPECT_TRUE(exfile::WriteStore(path, store));
                for (const exfile::Record& r : store.records) {
                    if (Live(r.fields.at(2).value)) out->push_back(r.fields.at(0).value);
                }
            }
            break;
        }
        // Any family other than classic and Ex, PM_FAMILY_EX2 among them, creates the user
        // databases once and reads the expected IDs from the spec rows by column name.
        default: {
            using qvtools::Ex2Kind;
            EXPECT_TRUE(qvtools::CreateEx2UserDatabases(folder));
            const std::pair<Ex2Kind, std::vector<int32_t>*> kinds[] = {
                {Ex2Kind::Addr, &ids.addr}, {Ex2Kind::Date, &ids.date}, {Ex2Kind::Memo, &ids.memo},
                {Ex2Kind::Todo, &ids.todo}};
            for (const auto& [kind, out] : kinds) {
                for (const qvtools::Ex2Row& row : qvtools::SampleEx2Spec(kind).rows) {
                    if (Live(static_cast<int32_t>(RowInt(row, "Status"))))
                        out->push_back(static_cast<int32_t>(RowInt(row, "Record ID")));
                }
            }
            break;
        }
        }
        return ids;
    }
};

// Loads info for the user and checks its family. It counts the items through
// GetFirstItem/GetNextItem and collects one ID per common record, so a mismatch between the two
// counts fails the test.
template <class Info>
std::vector<int32_t> LoadIDs(Info& info, int32_t user, PmStoreFamily family)
{
    EXPECT_TRUE(info.LoadByUser(user));
    EXPECT_EQ(info.GetFamily(), family);
    std::vector<int32_t> ids;
    size_t items = 0;
    // Only counts; the items themselves are not checked here.
    for (auto* item = info.GetFirstItem(); item != nullptr; item = info.GetNextItem()) ++items;
    for (auto* record : RecordsOf(info.GetCommMgr())) {
        EXPECT_NE(record->pInfoItem, nullptr);
        // The requires-expression decides at compile time, per record type, whether the ID comes
        // from a field or from the raw copy.
        if constexpr (requires { record->nRecordID; }) {
            ids.push_back(record->nRecordID);
        } else {
            // Contacts carry no record ID; the raw copy does, first in every family.
            int32_t id = 0;
            // Copies the first sizeof(int32_t) bytes of Raw, in host byte order, whatever Raw's
            // declared type.
            std::memcpy(&id, &record->pInfoItem->Raw, sizeof id);
            ids.push_back(id);
        }
    }
    EXPECT_EQ(items, ids.size());
    return ids;
}

TEST_P(SampleStoresTest, EveryKindLoadsItsLiveRecords)
{
    const PmStoreFamily family = GetParam();
    MakeEnv(family);
    ExpectedIDs expected = WriteSamples(family);
    // Without this, a family with no live contacts would pass the comparison by loading nothing.
    ASSERT_FALSE(expected.addr.empty());

    PmAddrInfo addr;
    PmDateInfo date;
    PmMemoInfo memo;
    PmTodoInfo todo;
    // Each kind is loaded through its own Info object, so the order of these loads does not feed
    // into the results.
    EXPECT_EQ(LoadIDs(addr, kUser, family), expected.addr);
    EXPECT_EQ(LoadIDs(date, kUser, family), expected.date);
    EXPECT_EQ(LoadIDs(memo, kUser, family), expected.memo);
    EXPECT_EQ(LoadIDs(todo, kUser, family), expected.todo);
}

// Any text holding an '@' counts as an address.
bool IsAddress(const std::string& text) { return text.find('@') != std::string::npos; }

// The e-mail address each live sample contact holds, in store order ("" for none).
std::vector<std::string> SampleAddresses(PmStoreFamily family, const std::string& exPath)
{
    std::vector<std::string> out;
    // Keeps the last address-like text of a record, or "" when there is none. Each live record
    // pushes exactly one entry, so out lines up index by index with the loaded contacts.
    auto add = [&](const std::vector<std::string>& texts) {
        std::string address;
        for (const std::string& t : texts)
            if (IsAddress(t)) address = t;
        out.push_back(address);
    };
    if (family == PM_FAMILY_CLASSIC) {
        for (const qvtools::ClassicRecord& r : qvtools::SampleClassicStore(qvtools::ClassicKind::Addr, "").records) {
            if (!Live(r.at(1).value)) continue;
            std::vector<std::string> texts;
            for (const qvtools::ClassicField& f : r) texts.push_back(f.text);
            add(texts);
        }
    } else if (family == PM_FAMILY_EX) {
        for (const exfile::Record& r : exfile::SampleStore(exfile::Kind::Contacts, exPath).records) {
            if (!Live(r.fields.at(2).value)) continue;
            std::vector<std::string> texts;
            for (const exfile::Field& f : r.fields) texts.push_back(f.text);
            add(texts);
        }
    } else {
        for (const qvtools::Ex2Row& row : qvtools::SampleEx2Spec(qvtools::Ex2Kind::Addr).rows) {
            if (!Live(static_cast<int32_t>(RowInt(row, "Status")))) continue;
            std::vector<std::string> texts;
            // Only string cells are looked at; integer cells such as "Status" and "Record ID" are
            // skipped.
            for (const auto& [name, value] : row)
                if (std::holds_alternative<std::string>(value)) texts.push_back(std::get<std::string>(value));
            add(texts);
        }
    }
    return out;
}

// A contact's e-mail address sits in a phone slot labelled e-mail, so the list's Email
// column and the viewer show it there, and no phone or fax box does.
TEST_P(SampleStoresTest, ContactsShowTheirEmailAddressInEmail)
{
    const PmStoreFamily family = GetParam();
    MakeEnv(family);
    WriteSamples(family);
    // The path must be the one WriteSamples used for contacts, so SampleStore yields the same
    // records that were written.
    const std::vector<std::string> addresses = SampleAddresses(family, ExPath(exfile::Kind::Contacts));
    // The 4.1.2+ sample's phone slots hold made-up texts under labels no box stands for.
    if (family != PM_FAMILY_EX) {
        // Classic and Ex2 samples must hold at least one address, so that the email check below
        // checks something.
        EXPECT_NE(std::count_if(addresses.begin(), addresses.end(), IsAddress), 0);
    }

    PmAddrInfo addr;
    ASSERT_TRUE(addr.LoadByUser(kUser));
    const auto records = RecordsOf(addr.GetCommMgr());
    // One expected address per live contact; a size mismatch stops the test before indexing.
    ASSERT_EQ(records.size(), addresses.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const CommAddrRecord* r = records[i];
        // Names the contact in any failure inside this iteration.
        SCOPED_TRACE(std::string(r->szFirstName) + " " + r->szLastName);
        EXPECT_EQ(std::string(r->szEmail), addresses[i]);
        for (const char* phone : {r->szWorkPhone, r->szHomePhone, r->szWorkFax, r->szOtherPhone, r->szPrimaryPhone,
                                  r->szPager, r->szMobilePhone})
            EXPECT_FALSE(IsAddress(phone)) << phone;
    }
}

// Runs every test above once per family; FamilyParamName gives each run its name.
INSTANTIATE_TEST_SUITE_P(Families, SampleStoresTest,
                         ::testing::Values(PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2), FamilyParamName);

}  // namespace
}  // namespace fronttest
