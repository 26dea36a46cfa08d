// Loading 10,000 records of every kind and family, side by side in one run: the store's
// own load of the file, the same file through the kind's front class, and the update
// engine's run of four definitions over every loaded record (without the progress page's
// pause), save included. For the 6.x databases beside the run: as many single-row UPDATEs
// of the same four columns, each committed on its own through the plain SQLite API.
// And the run over a few 6.x memos while another program holds the database's write lock
// from just after the load until past the run, beside the same run on a free database.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "BenchData.h"
#include "CxDebugUtil.h"
#include "HeldLock.h"
#include "ProcRun.h"

namespace {

using namespace qvbench;

constexpr int kRecords = 10000;

struct Sample {
    std::string registry, store, pristine;
    bool ok = false;
    // Puts the store back as it was written, so that every run starts from the same
    // file; false when it could not.
    bool Restore() const {
        std::error_code ec;
        for (const char* tail : {"-wal", "-shm", "-journal"}) std::filesystem::remove(store + tail, ec);
        return std::filesystem::copy_file(pristine, store, std::filesystem::copy_options::overwrite_existing, ec);
    }
};

// The sample of the family and kind with n records, written once per run; its user
// library bound.
const Sample& Bind(PmStoreFamily family, BenchKind kind, int n = kRecords) {
    static BenchFolder folder("front");
    static std::map<std::string, Sample> samples;
    const std::string name = std::to_string(family) + "-" + KindName(kind) + "-" + std::to_string(n);
    Sample& s = samples[name];
    if (s.store.empty()) {
        std::string dir = (folder.path / name).string();
        s.ok = WriteBenchStore(dir, family, kind, n, &s.registry, &s.store);
        s.pristine = dir + "/pristine";
        std::error_code ec;
        if (s.ok) s.ok = std::filesystem::copy_file(s.store, s.pristine, ec);
    }
    setenv("KORVANE_REGISTRY", s.registry.c_str(), 1);
    if (!LoadUserDataDll()) s.ok = false;
    return s;
}

struct DataModule {
    DataModule() { dmMain = new TdmMain; }
    ~DataModule() {
        delete dmMain;
        dmMain = nullptr;
    }
};

void StoreLoadBench(benchmark::State& state, PmStoreFamily family, BenchKind kind) {
    const Sample& s = Bind(family, kind);
    if (!s.ok) return state.SkipWithError("sample not written");
    DataModule dm;
    // Both loads are timed as repeated: the first load of a process also pays for the
    // system mapping memory it never had, whoever asks for it.
    if (!StoreLoad(kind, family, s.store)) return state.SkipWithError("load failed");
    for (auto _ : state)
        if (!StoreLoad(kind, family, s.store)) state.SkipWithError("load failed");
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void FrontLoadBench(benchmark::State& state, PmStoreFamily family, BenchKind kind) {
    const Sample& s = Bind(family, kind);
    if (!s.ok) return state.SkipWithError("sample not written");
    DataModule dm;
    if (FrontLoad(kind) <= 0) return state.SkipWithError("load failed");
    for (auto _ : state)
        if (FrontLoad(kind) <= 0) state.SkipWithError("load failed");
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Four definitions from the kind's table: the first text set, the second appended to, the
// third with a replacement, the first yes/no set; other fields make up a short table.
template <class Util>
void AddFour(Util& util, CxList& defs) {
    int texts = 0;
    bool flag = false;
    for (int i = 0; i < util.GetFieldCount() && defs.GetCount() < 4; ++i) {
        const FieldDesc* e = util.GetFieldAt(i);
        auto* def = static_cast<FieldUpdateDef*>(std::calloc(1, sizeof(FieldUpdateDef)));
        def->nFieldID = e->nID;
        if (e->nType == QV_FIELD_TEXT && texts < 3) {
            const int ops[] = {QV_OP_SET, QV_OP_APPEND, QV_OP_REPLACE};
            def->nOperation = ops[texts++];
            std::snprintf(def->szValue, sizeof def->szValue, "%s", def->nOperation == QV_OP_SET ? "Bench" : "+1");
            std::snprintf(def->szFind, sizeof def->szFind, "%s", "1");
        } else if (e->nType == QV_FIELD_BOOL && !flag) {
            flag = true;
            def->bValue = 1;
        } else {
            std::free(def);
            continue;
        }
        defs.Add(def);
    }
}

// locked: another program holds the database's write lock from just after the load until
// past the run, and every record is to fail.
template <class Info, class Util>
void RunBenchOf(benchmark::State& state, const Sample& s, int n = kRecords, bool locked = false) {
    for (auto _ : state) {
        state.PauseTiming();
        // No connection holds the file while it is put back.
        if (!s.Restore()) {
            state.SkipWithError("store not restored");
            break;
        }
        auto dm = std::make_unique<DataModule>();
        auto info = std::make_unique<Info>();
        if (!info->LoadByUser(kUser)) {
            state.SkipWithError("load failed");
            break;
        }
        Util util;
        util.SetInfo(info.get());
        util.InitFieldTables();
        CxList defs;
        AddFour(util, defs);
        CxList chosen;
        for (auto* r = info->GetCommMgr()->GetFirst(); r; r = info->GetCommMgr()->GetNext()) chosen.Add(r);
        QVRunData data;
        data.pChosenRecords = &chosen;
        data.pUpdateDefs = &defs;
        if constexpr (std::is_same_v<Info, PmAddrInfo>) { data.nAppFlag = QV_KIND_ADDR; data.pAddrUtil = &util; }
        if constexpr (std::is_same_v<Info, PmDateInfo>) { data.nAppFlag = QV_KIND_DATE; data.pDateUtil = &util; }
        if constexpr (std::is_same_v<Info, PmTodoInfo>) { data.nAppFlag = QV_KIND_TASK; data.pTaskUtil = &util; }
        if constexpr (std::is_same_v<Info, PmMemoInfo>) { data.nAppFlag = QV_KIND_NOTE; data.pNoteUtil = &util; }
        qvtools::HeldDatabaseLock lock;
        std::string error;
        if (locked && !lock.Hold(QV_QVHOLDDB, s.store, &error)) {
            defs.RemoveAll(true);
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();

        QVRunResult result = RunUpdate(data);

        state.PauseTiming();
        lock.Release();
        state.counters["failed"] = result.nFailed;
        state.counters["definitions"] = defs.GetCount();
        state.counters["updated"] = result.nUpdated;
        defs.RemoveAll(true);
        info.reset();
        dm.reset();
        if (locked ? result.nFailed != static_cast<unsigned>(n) : result.nUpdated == 0 || !result.bSaved) {
            state.SkipWithError("run failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The names of the four definitions' columns in the kind's 6.x table.
template <class Info, class Util, class Kind>
std::vector<std::string> FourColumns() {
    DataModule dm;
    Info info;
    std::vector<std::string> names;
    if (!info.LoadByUser(kUser)) return names;
    Util util;
    util.SetInfo(&info);
    util.InitFieldTables();
    CxList defs;
    AddFour(util, defs);
    for (uint32_t i = 0; i < defs.GetCount(); ++i)
        names.push_back(PmEx2::ColumnName(Kind::Ex2Schema(), static_cast<const FieldUpdateDef*>(defs.GetAt(i))->nFieldID));
    defs.RemoveAll(true);
    return names;
}

// One UPDATE of the four columns per Record ID, each committed on its own, in the file's
// own journal mode with full syncs, as the program's connection writes.
template <class Info, class Util, class Kind>
void PlainUpdatesOf(benchmark::State& state, const Sample& s) {
    const std::vector<std::string> columns = FourColumns<Info, Util, Kind>();
    if (columns.empty()) return state.SkipWithError("no columns");
    std::string sql = "UPDATE Main SET ";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", [" : "[") + columns[i] + "]=?";
    sql += " WHERE [Record ID]=?";
    const int last = static_cast<int>(columns.size());
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (!s.Restore() || sqlite3_open_v2(s.store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("open failed");
            break;
        }
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        bool failed = false;
        for (int id = 1; id <= kRecords && !failed; ++id) {
            for (int c = 1; c < last; ++c) sqlite3_bind_text(st, c, c == 1 ? "Bench" : "Bench+1", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, last, 1);
            sqlite3_bind_int(st, last + 1, id);
            failed = sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1;
            sqlite3_reset(st);
        }
        if (failed) {
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_finalize(st);
            sqlite3_close(db);
            break;
        }
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void PlainUpdatesBench(benchmark::State& state, BenchKind kind) {
    const Sample& s = Bind(PM_FAMILY_EX2, kind);
    if (!s.ok) return state.SkipWithError("sample not written");
    switch (kind) {
    case BenchKind::Addr: return PlainUpdatesOf<PmAddrInfo, CxQVPDAddrUtil, QVAddrKind>(state, s);
    case BenchKind::Date: return PlainUpdatesOf<PmDateInfo, CxQVPDDateUtil, QVDateKind>(state, s);
    case BenchKind::Todo: return PlainUpdatesOf<PmTodoInfo, CxQVPDTaskUtil, QVTaskKind>(state, s);
    default: return PlainUpdatesOf<PmMemoInfo, CxQVPDNoteUtil, QVNoteKind>(state, s);
    }
}

// Arguments: the number of memos, and 1 when the database is held locked.
void LockedRunBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Sample& s = Bind(PM_FAMILY_EX2, BenchKind::Memo, n);
    if (!s.ok) return state.SkipWithError("sample not written");
    RunBenchOf<PmMemoInfo, CxQVPDNoteUtil>(state, s, n, state.range(1) == 1);
}

void RunBench(benchmark::State& state, PmStoreFamily family, BenchKind kind) {
    const Sample& s = Bind(family, kind);
    if (!s.ok) return state.SkipWithError("sample not written");
    switch (kind) {
    case BenchKind::Addr: return RunBenchOf<PmAddrInfo, CxQVPDAddrUtil>(state, s);
    case BenchKind::Date: return RunBenchOf<PmDateInfo, CxQVPDDateUtil>(state, s);
    case BenchKind::Todo: return RunBenchOf<PmTodoInfo, CxQVPDTaskUtil>(state, s);
    default: return RunBenchOf<PmMemoInfo, CxQVPDNoteUtil>(state, s);
    }
}

const bool kRegistered = [] {
    for (PmStoreFamily family : kFamilies) {
        for (BenchKind kind : kKinds) {
            std::string name = std::string(FamilyName(family)) + "/" + KindName(kind);
            benchmark::RegisterBenchmark(("StoreLoad/" + name).c_str(), StoreLoadBench, family, kind)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("FrontLoad/" + name).c_str(), FrontLoadBench, family, kind)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("EngineRun/" + name).c_str(), RunBench, family, kind)
                ->Iterations(family == PM_FAMILY_EX2 ? 1 : 3)
                ->Unit(benchmark::kMillisecond);
            if (family == PM_FAMILY_EX2)
                benchmark::RegisterBenchmark(("PlainUpdates/" + name).c_str(), PlainUpdatesBench, kind)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("LockedRun/6.x/memos", LockedRunBench)
        ->ArgNames({"records", "locked"})
        ->ArgsProduct({{3, 30}, {0, 1}})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
