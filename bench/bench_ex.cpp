// Load and save of a 10,000-record 4.1.2+ store of each kind, beside a plain copy of the
// same file, so that the store's cost over the bare file traffic shows in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CxDebugUtil.h"
#include "ExStores.h"
#include "PalmAddrEx.h"
#include "PalmDateEx.h"
#include "PalmMemoEx.h"
#include "PalmTodoEx.h"

namespace {

using exfile::Kind;

const int kRecords = 10000;

std::unique_ptr<PmDBExUtil> NewStore(Kind kind) {
    switch (kind) {
    case Kind::Contacts: return std::make_unique<PmAddrExUtil>();
    case Kind::Memos: return std::make_unique<PmMemoExUtil>();
    case Kind::Calendar: return std::make_unique<PmDateExUtil>();
    case Kind::Tasks: return std::make_unique<PmTodoExUtil>();
    }
    return nullptr;
}

// One folder for the run, with one store file per kind, written once.
const std::string& BenchFile(Kind kind) {
    static std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-ex-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        AppDebugLog.SetLogFolder((std::string(made ? made : "/tmp") + "/").c_str());
        return std::string(made ? made : "/tmp");
    }();
    static std::string paths[4];
    std::string& path = paths[static_cast<int>(kind)];
    if (path.empty()) {
        path = folder + "/store" + std::to_string(static_cast<int>(kind)) + ".dat";
        exfile::WriteStore(path, exfile::SampleStore(kind, path, kRecords));
    }
    return path;
}

void BM_Load(benchmark::State& state) {
    Kind kind = static_cast<Kind>(state.range(0));
    const std::string& path = BenchFile(kind);
    for (auto _ : state) {
        auto store = NewStore(kind);
        if (!store->Load(path.c_str())) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_Save(benchmark::State& state) {
    Kind kind = static_cast<Kind>(state.range(0));
    const std::string& path = BenchFile(kind);
    auto store = NewStore(kind);
    if (!store->Load(path.c_str())) state.SkipWithError("load failed");
    for (auto _ : state)
        if (!store->Save()) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_PlainCopy(benchmark::State& state) {
    Kind kind = static_cast<Kind>(state.range(0));
    const std::string& path = BenchFile(kind);
    std::string copy = path + ".copy";
    for (auto _ : state)
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(copy);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

// 0 contacts, 1 memos, 2 calendar, 3 tasks
BENCHMARK(BM_Load)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
