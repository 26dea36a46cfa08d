// The update engine on 10,000 contacts of each storage family: loading through the front
// class (with the free of what was loaded), the free alone, and a run of four definitions
// (set, append, replace, yes/no) over every loaded record, save included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchData.h"
#include "ClassicStores.h"
#include "CxDebugUtil.h"
#include "DmMain.h"
#include "Ex2Databases.h"
#include "ExStores.h"
#include "PalmEnv.h"
#include "ProcRun.h"
#include "SampleEnv.h"
#include <unistd.h>

namespace {

constexpr int kRecords = 10000;
constexpr int32_t kUser = 1001;  // the first sample user

const qvbench::BenchFolder& Folder() {
    static qvbench::BenchFolder dir("engine");
    return dir;
}

struct Sample {
    std::string registry;
    std::string store;
    bool ok = false;
};

bool WriteSample(PmStoreFamily family, Sample* sample);

// A sample Palm Desktop whose version selects the family, with the contacts store of
// kRecords records for the first user; written once per run and family (a library in
// use is never rewritten), its user library bound on every call.
bool MakeSample(PmStoreFamily family, std::string* storePath) {
    static Sample samples[3];
    Sample& sample = samples[family - 1];
    if (sample.registry.empty()) sample.ok = WriteSample(family, &sample);
    *storePath = sample.store;
    setenv("KORVANE_REGISTRY", sample.registry.c_str(), 1);
    return sample.ok && LoadUserDataDll();
}

bool WriteSample(PmStoreFamily family, Sample* sample) {
    std::string* storePath = &sample->store;
    const std::string name = std::to_string(static_cast<int>(family));
    qvtools::SampleEnvOptions options;
    const int versions[3][4] = {{4, 1, 1, 0}, {4, 1, 2, 0}, {6, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) options.version[i] = versions[family - 1][i];
    qvtools::SampleEnv env;
    sample->registry = (Folder().path / name / "registry").string();
    if (!qvtools::SampleEnv::Create((Folder().path / name).string(), options, &env)) return false;
    sample->registry = env.registryFolder;
    const std::string user = env.userDataFolders.at(0);
    if (family == PM_FAMILY_CLASSIC) {
        std::filesystem::create_directories(user + "address");
        *storePath = user + "address/address.dat";
        return qvtools::WriteClassicStore(*storePath,
                                          qvtools::GeneratedClassicStore(qvtools::ClassicKind::Addr, kRecords, *storePath));
    }
    if (family == PM_FAMILY_EX) {
        std::filesystem::create_directories(user + "address");
        *storePath = user + "address/address.dat";
        return exfile::WriteStore(*storePath, exfile::SampleStore(exfile::Kind::Contacts, *storePath, kRecords));
    }
    qvtools::Ex2DatabaseSpec spec = qvtools::SampleEx2Spec(qvtools::Ex2Kind::Addr);
    spec.rows.clear();
    for (int i = 1; i <= kRecords; ++i)
        spec.rows.push_back({{"Record ID", int64_t{i}}, {"Status", int64_t{0}}, {"Category", std::to_string(i % 3)},
                             {"Note", "Note of record " + std::to_string(i)}, {"First Name", "First" + std::to_string(i)},
                             {"Last Name", "Last" + std::to_string(i)}, {"Company", std::string("Company Ltd.")}});
    *storePath = user + qvtools::Ex2FolderName(qvtools::Ex2Kind::Addr) + "/" + qvtools::Ex2FileName(qvtools::Ex2Kind::Addr);
    return qvtools::CreateEx2Database(*storePath, qvtools::Ex2Kind::Addr, spec);
}

void AddDef(CxList& defs, CxQVPDAddrUtil& util, const char* name, int op, const char* value, const char* find = "") {
    for (int i = 0; i < util.GetFieldCount(); ++i) {
        const FieldDesc* e = util.GetFieldAt(i);
        if (std::strcmp(e->szName, name) != 0) continue;
        auto* def = static_cast<FieldUpdateDef*>(std::calloc(1, sizeof(FieldUpdateDef)));
        def->nFieldID = e->nID;
        def->nOperation = op;
        std::snprintf(def->szValue, sizeof def->szValue, "%s", value);
        std::snprintf(def->szFind, sizeof def->szFind, "%s", find);
        def->bValue = 1;
        defs.Add(def);
        return;
    }
}

void Load(benchmark::State& state, PmStoreFamily family) {
    std::string path;
    if (!MakeSample(family, &path)) return state.SkipWithError("sample not written");
    dmMain = new TdmMain;
    for (auto _ : state) {
        PmAddrInfo info;
        if (!info.LoadByUser(kUser)) state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    delete dmMain;
    dmMain = nullptr;
}

// The free of the loaded contacts alone (the front class's destructor, run by the wizard
// each time the user step is left); the load before it is not timed.
void Free(benchmark::State& state, PmStoreFamily family) {
    std::string path;
    if (!MakeSample(family, &path)) return state.SkipWithError("sample not written");
    dmMain = new TdmMain;
    for (auto _ : state) {
        state.PauseTiming();
        auto info = std::make_unique<PmAddrInfo>();
        if (!info->LoadByUser(kUser)) state.SkipWithError("load failed");
        state.ResumeTiming();
        info.reset();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    delete dmMain;
    dmMain = nullptr;
}

// journal: for a 6.x store, the journal mode its file is in ("" for the other families).
void Run(benchmark::State& state, PmStoreFamily family, const char* journal = "") {
    std::string path;
    if (!MakeSample(family, &path)) return state.SkipWithError("sample not written");
    dmMain = new TdmMain;
    for (auto _ : state) {
        state.PauseTiming();
        if (*journal && !qvtools::SetEx2JournalMode(path, journal)) state.SkipWithError("journal mode not set");
        // The run alone is timed: what was loaded for it is freed as the block ends, while
        // the timing is paused (BM_Free* times that).
        {
            auto info = std::make_unique<PmAddrInfo>();
            info->LoadByUser(kUser);
            CxQVPDAddrUtil util;
            util.SetInfo(info.get());
            util.InitFieldTables();
            CxList defs;
            AddDef(defs, util, "Company", QV_OP_SET, "Renamed Ltd.");
            AddDef(defs, util, "Note", QV_OP_APPEND, " (checked)");
            AddDef(defs, util, "First Name", QV_OP_REPLACE, "one", "1");
            AddDef(defs, util, "Private", 0, "");
            CxList chosen;
            for (CommAddrRecord* r = info->GetCommMgr()->GetFirst(); r; r = info->GetCommMgr()->GetNext()) chosen.Add(r);
            QVRunData data;
            data.nAppFlag = QV_KIND_ADDR;
            data.pChosenRecords = &chosen;
            data.pUpdateDefs = &defs;
            data.pAddrUtil = &util;
            state.ResumeTiming();

            QVRunResult result = RunUpdate(data);

            state.PauseTiming();
            if (defs.GetCount() != 4 || result.nUpdated == 0 || !result.bSaved) state.SkipWithError("run failed");
            state.counters["updated"] = result.nUpdated;
            state.counters["failed"] = result.nFailed;
            defs.RemoveAll(true);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    delete dmMain;
    dmMain = nullptr;
}

void BM_LoadClassic(benchmark::State& s) { Load(s, PM_FAMILY_CLASSIC); }
void BM_RunClassic(benchmark::State& s) { Run(s, PM_FAMILY_CLASSIC); }
void BM_LoadEx(benchmark::State& s) { Load(s, PM_FAMILY_EX); }
void BM_RunEx(benchmark::State& s) { Run(s, PM_FAMILY_EX); }
void BM_LoadEx2(benchmark::State& s) { Load(s, PM_FAMILY_EX2); }
void BM_FreeClassic(benchmark::State& s) { Free(s, PM_FAMILY_CLASSIC); }
void BM_FreeEx(benchmark::State& s) { Free(s, PM_FAMILY_EX); }
void BM_FreeEx2(benchmark::State& s) { Free(s, PM_FAMILY_EX2); }
// Argument: 0 = a database in rollback-journal mode, 1 = one in write-ahead-log mode.
void BM_RunEx2(benchmark::State& s) { Run(s, PM_FAMILY_EX2, s.range(0) == 1 ? "WAL" : "DELETE"); }

}  // namespace

BENCHMARK(BM_LoadClassic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunClassic)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunEx)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeClassic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeEx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeEx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunEx2)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
