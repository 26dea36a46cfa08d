// 6.x stores: loading 10,000 rows of each kind, and 10,000 record updates each
// committed on its own beside the same updates in one transaction, in a database in
// write-ahead-log mode and in one in rollback-journal mode.
// Loading memos beside a Category table of 200,000 rows, with the memos' category IDs
// among them or absent from it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DmMain.h"
#include "Ex2Databases.h"
#include "PalmAddrEx2.h"
#include "PalmDateEx2.h"
#include "PalmMemoEx2.h"
#include "PalmTodoEx2.h"
#include <unistd.h>

using qvtools::Ex2Kind;
using qvtools::Ex2Row;

namespace {

constexpr int kRows = 10000;

// A folder of the run's own below the temp folder, removed when the run ends.
struct BenchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("qvbench-ex2-" + std::to_string(getpid()));
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

const BenchFolder& Folder() {
    static BenchFolder dir;
    return dir;
}

Ex2Row RowOf(Ex2Kind kind, int i) {
    Ex2Row row = {{"Record ID", int64_t{i}}, {"Status", int64_t{0}}, {"Placement", int64_t{i}},
                  {"Private", false}, {"Category", std::to_string(i % 3)}, {"Note", "Note of record " + std::to_string(i)}};
    switch (kind) {
    case Ex2Kind::Addr:
        row.push_back({"First Name", "First" + std::to_string(i)});
        row.push_back({"Last Name", "Last" + std::to_string(i)});
        row.push_back({"Company", std::string("Company Ltd.")});
        row.push_back({"Work Phone", std::string("555-0100")});
        break;
    case Ex2Kind::Date:
        row.push_back({"Start Time", std::to_string(1300000000 + i * 3600)});
        row.push_back({"End Time", std::to_string(1300001800 + i * 3600)});
        row.push_back({"Summary", "Entry " + std::to_string(i)});
        row.push_back({"Repeated Event", std::string(i % 2 ? "W1 MO WE #0" : "")});
        break;
    case Ex2Kind::Todo:
        row.push_back({"Due Date", std::to_string(1300000000 + i * 60)});
        row.push_back({"Description", "Task " + std::to_string(i)});
        row.push_back({"Repeat Info", std::string(i % 2 ? "D1 #0" : "")});
        break;
    case Ex2Kind::Memo: break;
    }
    return row;
}

// A fresh database of the kind with kRows rows; the name keeps benchmarks apart.
std::string MakeDatabase(Ex2Kind kind, const std::string& name) {
    qvtools::Ex2DatabaseSpec spec = qvtools::SampleEx2Spec(kind);
    spec.rows.clear();
    for (int i = 1; i <= kRows; ++i) spec.rows.push_back(RowOf(kind, i));
    std::string path = Folder().file(name);
    qvtools::CreateEx2Database(path, kind, spec);
    return path;
}

template <class Util>
void LoadKind(benchmark::State& state, Ex2Kind kind) {
    std::string path = MakeDatabase(kind, std::string("load-") + qvtools::Ex2FileName(kind));
    dmMain = new TdmMain;
    for (auto _ : state) {
        Util util;
        bool ok = util.Load(path.c_str());
        if (!ok || util.GetDataMgr()->GetCount() != kRows) state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    delete dmMain;
    dmMain = nullptr;
}

void BM_LoadContacts(benchmark::State& s) { LoadKind<PmAddrEx2Util>(s, Ex2Kind::Addr); }
void BM_LoadCalendar(benchmark::State& s) { LoadKind<PmDateEx2Util>(s, Ex2Kind::Date); }
void BM_LoadTasks(benchmark::State& s) { LoadKind<PmTodoEx2Util>(s, Ex2Kind::Todo); }
void BM_LoadMemos(benchmark::State& s) { LoadKind<PmMemoEx2Util>(s, Ex2Kind::Memo); }

constexpr int kManyCategories = 200000;

// Arguments: the number of memos, and 1 when their category IDs are absent from the
// Category table.
void BM_LoadMemosManyCategories(benchmark::State& state) {
    const int memos = static_cast<int>(state.range(0));
    const bool absent = state.range(1) == 1;
    qvtools::Ex2DatabaseSpec spec;
    for (int i = 1; i <= kManyCategories; ++i) spec.categories.push_back({i, "Category " + std::to_string(i)});
    for (int i = 1; i <= memos; ++i) {
        const int id = absent ? kManyCategories + i : 1 + (i * 7919) % kManyCategories;
        spec.rows.push_back({{"Record ID", int64_t{i}}, {"Status", int64_t{0}}, {"Category", std::to_string(id)},
                             {"Note", "Note of record " + std::to_string(i)}});
    }
    std::string path = Folder().file("categories-" + std::to_string(memos) + (absent ? "-absent" : "-present") + ".mdb");
    if (!qvtools::CreateEx2Database(path, Ex2Kind::Memo, spec)) return state.SkipWithError("database not written");
    dmMain = new TdmMain;
    auto load = [&]() {
        PmMemoEx2Util util;
        bool ok = util.Load(path.c_str());
        return ok && util.GetDataMgr()->GetCount() == memos && util.GetCategoryMgr()->Count() == kManyCategories;
    };
    // One load untimed: the first load of a process also pays for the memory the system
    // maps for it, whichever benchmark comes first.
    if (!load()) state.SkipWithError("load failed");
    for (auto _ : state)
        if (!load()) state.SkipWithError("load failed");
    state.SetItemsProcessed(state.iterations() * memos);
    delete dmMain;
    dmMain = nullptr;
}

// Arguments: 0 = each update committed on its own, 1 = all in one transaction;
// journal 0 = a database in write-ahead-log mode, 1 = one in rollback-journal mode.
void BM_UpdateContacts(benchmark::State& state) {
    bool oneTransaction = state.range(0) == 1;
    const char* journal = state.range(1) == 0 ? "WAL" : "DELETE";
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = MakeDatabase(Ex2Kind::Addr, "update.mdb");
        if (!qvtools::SetEx2JournalMode(path, journal)) state.SkipWithError("journal mode not set");
        dmMain = new TdmMain;
        PmAddrEx2Util util;
        util.Load(path.c_str());
        // Each record is handed with its loaded copy, as the wizard hands it.
        std::vector<PmAddrEx2Record> records;
        std::vector<const PmAddrEx2Record*> loaded;
        for (auto* r = util.GetDataMgr()->GetFirst(); r; r = util.GetDataMgr()->GetNext()) {
            records.push_back(*r);
            loaded.push_back(r);
        }
        TADOConnection* conn = util.GetAccessor()->GetConnection();
        state.ResumeTiming();

        if (oneTransaction) conn->BeginTrans();
        int failed = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            PmAddrEx2Record& r = records[i];
            r.nStatus |= 2;
            std::strcpy(r.szCompany, "Renamed Ltd.");
            if (!util.UpdateRecord(&r, loaded[i])) ++failed;
        }
        if (oneTransaction) conn->CommitTrans();

        state.PauseTiming();
        if (failed) state.SkipWithError("an update failed");
        delete dmMain;
        dmMain = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_LoadContacts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCalendar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMemos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMemosManyCategories)
    ->ArgNames({"memos", "absent"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateContacts)
    ->ArgNames({"one_transaction", "rollback_journal"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
