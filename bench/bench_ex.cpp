// Load and save of a 10,000-record 4.1.2+ store of each kind, beside a plain copy of the
// same file, so that the store's cost over the bare file traffic shows in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CxDebugUtil.h"
#include "ExStoreKinds.h"

namespace {

using exfile::Kind;

const int kRecords = 10000;

// One folder for the run, removed at its end, with one store file per kind, written once.
struct BenchFolder {
    BenchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-ex-XXXXXX").string();
        path = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
        AppDebugLog.SetLogFolder((path + "/").c_str());
    }
    ~BenchFolder() {
        std::error_code ec;
        if (path != "/tmp") std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const std::string& BenchFile(Kind kind) {
    static BenchFolder bench;
    const std::string& folder = bench.path;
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
    // One load before the timed ones: the first load of a process also pays for the
    // system mapping memory it never had, whoever asks for it.
    if (!exfile::NewExStore(kind)->Load(path.c_str())) return state.SkipWithError("load failed");
    for (auto _ : state) {
        auto store = exfile::NewExStore(kind);
        if (!store->Load(path.c_str())) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_Save(benchmark::State& state) {
    Kind kind = static_cast<Kind>(state.range(0));
    const std::string& path = BenchFile(kind);
    auto store = exfile::NewExStore(kind);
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
