// The 6.x contacts store's run of N record updates beside the protocol it follows for
// each record, written directly against SQLite's C API with prepared statements: BEGIN
// IMMEDIATE, an UPDATE of the one row whose WHERE compares the loaded values
// ([column] IS ?), COMMIT. Both run on identical databases in write-ahead-log mode.
// The store is called as the wizard calls it: the record with the changed bit set and a
// new Company, handed with its loaded copy. Each record is written once, so the copy is
// not brought in step afterwards (the wizard's own work, not the store's).
//
// Timings vary from run to run; instruction counts do not. Under callgrind this program
// marks each part, and the ratio is read from one run (TMPDIR=/dev/shm keeps the files in
// memory, which changes the timings only):
//   TMPDIR=/dev/shm valgrind --tool=callgrind --callgrind-out-file=cg.out.%p bench/bench_ex2_guarded
//   grep -H -e '^desc: Trigger' -e '^totals:' cg.out.*
// The dump triggered by "store run" holds the store's instructions, the one triggered by
// "guarded protocol in C" those of the same protocol in C.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QV_PART_START() CALLGRIND_ZERO_STATS
#define QV_PART_END(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define QV_PART_START()
#define QV_PART_END(name)
#endif

#include "BenchData.h"
#include "DmMain.h"
#include "Ex2Databases.h"
#include "PalmAddrEx2.h"

using qvtools::Ex2Kind;

namespace {

const qvbench::BenchFolder& Folder() {
    static qvbench::BenchFolder dir("guarded");
    return dir;
}

constexpr char kNewCompany[] = "Renamed Ltd.";

// A fresh contacts database of n rows in write-ahead-log mode; the same for both parts.
std::string MakeDatabase(int n, const std::string& name) {
    qvtools::Ex2DatabaseSpec spec = qvtools::SampleEx2Spec(Ex2Kind::Addr);
    spec.rows.clear();
    for (int i = 1; i <= n; ++i)
        spec.rows.push_back({{"Record ID", int64_t{i}}, {"Status", int64_t{0}}, {"Placement", int64_t{i}},
                             {"Private", false}, {"Category", std::to_string(i % 3)},
                             {"Note", "Note of record " + std::to_string(i)},
                             {"First Name", "First" + std::to_string(i)}, {"Last Name", "Last" + std::to_string(i)},
                             {"Company", std::string("Company Ltd.")}, {"Work Phone", std::string("555-0100")}});
    const std::string path = (Folder().path / name).string();
    if (!qvtools::CreateEx2Database(path, Ex2Kind::Addr, spec) || !qvtools::SetEx2JournalMode(path, "WAL"))
        return std::string();
    return path;
}

// Whether every one of the n rows holds what the run writes, read by a connection of its own.
bool AllWritten(const std::string& path, int n) {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "SELECT count(*) FROM Main WHERE Status = 2 AND Company = ?", -1, &count,
                                 nullptr) == SQLITE_OK &&
              sqlite3_bind_text(count, 1, kNewCompany, -1, SQLITE_STATIC) == SQLITE_OK &&
              sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == n;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return ok;
}

// The store's run over the records, each with its loaded copy; the number that failed.
__attribute__((noinline)) int StoreRun(PmAddrEx2Util& util, std::vector<PmAddrEx2Record>& records,
                                       const std::vector<const PmAddrEx2Record*>& loaded) {
    int failed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        PmAddrEx2Record& r = records[i];
        r.nStatus |= 0x2;
        std::strcpy(r.szCompany, kNewCompany);
        if (!util.UpdateRecord(&r, loaded[i])) ++failed;
    }
    return failed;
}

void BM_StoreRun(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = MakeDatabase(n, "store.mdb");
        if (path.empty()) return state.SkipWithError("database not written");
        dmMain = new TdmMain;
        {
            PmAddrEx2Util util;
            if (!util.Load(path.c_str()) || util.GetDataMgr()->GetCount() != n) {
                state.SkipWithError("load failed");
            } else {
                std::vector<PmAddrEx2Record> records;
                std::vector<const PmAddrEx2Record*> loaded;
                for (auto* r = util.GetDataMgr()->GetFirst(); r; r = util.GetDataMgr()->GetNext()) {
                    records.push_back(*r);
                    loaded.push_back(r);
                }
                state.ResumeTiming();
                QV_PART_START();
                const int failed = StoreRun(util, records, loaded);
                QV_PART_END("store run");
                state.PauseTiming();
                if (failed || !AllWritten(path, n)) state.SkipWithError("an update failed");
            }
        }
        delete dmMain;
        dmMain = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// One row's values as loaded: what the guarded UPDATE compares.
struct LoadedRow {
    int64_t recordID;
    int64_t status;
    std::string company;
};

// The protocol in C over the rows; the number of rows not written.
__attribute__((noinline)) int GuardedRunInC(sqlite3* db, const std::vector<LoadedRow>& rows) {
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v3(db, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &begin, nullptr);
    sqlite3_prepare_v3(db,
                       "UPDATE Main SET [Status]=?, [Company]=? WHERE [Record ID] = ? AND [Status] IS ? AND "
                       "[Company] IS ?",
                       -1, SQLITE_PREPARE_PERSISTENT, &update, nullptr);
    sqlite3_prepare_v3(db, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit, nullptr);
    int failed = 0;
    for (const LoadedRow& row : rows) {
        bool ok = sqlite3_step(begin) == SQLITE_DONE;
        sqlite3_reset(begin);
        if (ok) {
            sqlite3_bind_int64(update, 1, row.status | 0x2);
            sqlite3_bind_text(update, 2, kNewCompany, -1, SQLITE_STATIC);
            sqlite3_bind_int64(update, 3, row.recordID);
            sqlite3_bind_int64(update, 4, row.status);
            sqlite3_bind_text(update, 5, row.company.data(), static_cast<int>(row.company.size()), SQLITE_STATIC);
            ok = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1;
            sqlite3_reset(update);
            sqlite3_clear_bindings(update);
            if (ok) {
                ok = sqlite3_step(commit) == SQLITE_DONE;
                sqlite3_reset(commit);
            } else {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        if (!ok) ++failed;
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(update);
    sqlite3_finalize(commit);
    return failed;
}

void BM_GuardedProtocolInC(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = MakeDatabase(n, "c.mdb");
        if (path.empty()) return state.SkipWithError("database not written");
        sqlite3* db = nullptr;
        std::vector<LoadedRow> rows;
        bool ready = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
                         SQLITE_OK &&
                     sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* select = nullptr;
        if (ready &&
            sqlite3_prepare_v2(db, "SELECT [Record ID], [Status], [Company] FROM Main", -1, &select, nullptr) ==
                SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                const auto* company = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
                rows.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                                company ? company : ""});
            }
        }
        sqlite3_finalize(select);
        if (static_cast<int>(rows.size()) != n) {
            state.SkipWithError("rows not read");
        } else {
            state.ResumeTiming();
            QV_PART_START();
            const int failed = GuardedRunInC(db, rows);
            QV_PART_END("guarded protocol in C");
            state.PauseTiming();
            if (failed || !AllWritten(path, n)) state.SkipWithError("an update failed");
        }
        sqlite3_close_v2(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_StoreRun)->ArgName("records")->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuardedProtocolInC)->ArgName("records")->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
