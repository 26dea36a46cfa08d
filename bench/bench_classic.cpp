// Load and save of a 10,000-record classic store of each kind, apart and together, beside
// a plain copy of the same file, so that the store's cost can be read against the file
// system's; and the save as a file system without the exchange, or without links too,
// makes it go. The stores are made in TMPDIR: set it to a folder of a real such file
// system (FAT through FUSE) to measure the save there.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "ClassicStores.h"
#include "CxDebugUtil.h"
#include "PalmAddr.h"
#include "PalmDate.h"
#include "PalmFileCheck.h"
#include "PalmMemo.h"
#include "PalmTodo.h"

namespace {

namespace fs = std::filesystem;
using qvtools::ClassicKind;

constexpr int kRecords = 10000;

// One folder for the whole run, with one store file per kind.
class BenchFolder {
public:
    BenchFolder() {
        std::string tmpl = (fs::temp_directory_path() / "qvbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        m_path = tmpl;
        // Failure lines would go to the working folder otherwise.
        AppDebugLog.SetLogFolder((m_path + "/").c_str());
        AppDebugLog.EnableLog(false);
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string Store(ClassicKind kind) {
        std::string path = m_path + "/" + qvtools::ClassicStoreFile(kind);
        if (!fs::exists(path) &&
            !qvtools::WriteClassicStore(path, qvtools::GeneratedClassicStore(kind, kRecords, path)))
            std::abort();
        return path;
    }
    std::string Copy() const { return m_path + "/copy.dat"; }

private:
    std::string m_path;
};

BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

template <typename Util>
void BM_LoadSave(benchmark::State& state, ClassicKind kind) {
    std::string path = Folder().Store(kind);
    for (auto _ : state) {
        auto util = std::make_unique<Util>();
        if (!util->Load(path.c_str()) || !util->Save()) {
            state.SkipWithError("load or save failed");
            break;
        }
        benchmark::DoNotOptimize(util->GetDataMgr()->GetCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
}

// The kind's store behind the classic stores' common base.
std::unique_ptr<PmClassicUtil> NewUtil(ClassicKind kind) {
    switch (kind) {
    case ClassicKind::Addr: return std::make_unique<PmAddrUtil>();
    case ClassicKind::Date: return std::make_unique<PmDateUtil>();
    case ClassicKind::Memo: return std::make_unique<PmMemoUtil>();
    case ClassicKind::Todo: return std::make_unique<PmTodoUtil>();
    }
    return nullptr;
}

// The load alone, and the save alone of one loaded store over and over ("Update More").
void BM_Load(benchmark::State& state, ClassicKind kind) {
    std::string path = Folder().Store(kind);
    for (auto _ : state) {
        auto util = NewUtil(kind);
        if (!util->Load(path.c_str())) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
}

void BM_Save(benchmark::State& state, ClassicKind kind) {
    std::string path = Folder().Store(kind);
    auto util = NewUtil(kind);
    if (!util->Load(path.c_str())) state.SkipWithError("load failed");
    for (auto _ : state) {
        if (!util->Save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
}

// The save of a file system without the exchange of two names (many FUSE file systems),
// as the save meets it: every exchange is refused, and the file the rename replaces is
// kept under a second name first; without links either, room for its copy is taken, and
// where the file system cannot allocate either (FAT through FUSE), it is written.
class NoExchange : public PmFileCheckSeam {
public:
    explicit NoExchange(bool links, bool allocation = true) : m_links(links), m_allocation(allocation) {}
    int Rename(const char* from, const char* to, unsigned flags) override {
        if (flags & RENAME_EXCHANGE) return errno = EINVAL, -1;
        return PmFileCheckSeam::Rename(from, to, flags);
    }
    int Link(const char* from, const char* to) override {
        return m_links ? PmFileCheckSeam::Link(from, to) : (errno = EPERM, -1);
    }
    int Allocate(int fd, uint64_t size) override {
        return m_allocation ? PmFileCheckSeam::Allocate(fd, size) : (errno = EOPNOTSUPP, -1);
    }

private:
    bool m_links;
    bool m_allocation;
};

void BM_SaveWithoutExchange(benchmark::State& state, ClassicKind kind) {
    NoExchange seam(true);
    BM_Save(state, kind);
}

void BM_SaveWithoutExchangeOrLinks(benchmark::State& state, ClassicKind kind) {
    NoExchange seam(false);
    BM_Save(state, kind);
}

void BM_SaveWithoutExchangeLinksOrAllocation(benchmark::State& state, ClassicKind kind) {
    NoExchange seam(false, false);
    BM_Save(state, kind);
}

void BM_PlainCopy(benchmark::State& state, ClassicKind kind) {
    std::string path = Folder().Store(kind);
    for (auto _ : state) {
        fs::copy_file(path, Folder().Copy(), fs::copy_options::overwrite_existing);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
}

void BM_LoadSaveContacts(benchmark::State& s, ClassicKind k) { BM_LoadSave<PmAddrUtil>(s, k); }
void BM_LoadSaveCalendar(benchmark::State& s, ClassicKind k) { BM_LoadSave<PmDateUtil>(s, k); }
void BM_LoadSaveMemos(benchmark::State& s, ClassicKind k) { BM_LoadSave<PmMemoUtil>(s, k); }
void BM_LoadSaveTasks(benchmark::State& s, ClassicKind k) { BM_LoadSave<PmTodoUtil>(s, k); }

BENCHMARK_CAPTURE(BM_Load, contacts, ClassicKind::Addr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, contacts, ClassicKind::Addr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveWithoutExchange, contacts, ClassicKind::Addr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveWithoutExchangeOrLinks, contacts, ClassicKind::Addr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveWithoutExchangeLinksOrAllocation, contacts, ClassicKind::Addr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, calendar, ClassicKind::Date)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, calendar, ClassicKind::Date)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, memos, ClassicKind::Memo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, memos, ClassicKind::Memo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, tasks, ClassicKind::Todo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, tasks, ClassicKind::Todo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSaveContacts, contacts, ClassicKind::Addr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainCopy, contacts, ClassicKind::Addr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSaveCalendar, calendar, ClassicKind::Date)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainCopy, calendar, ClassicKind::Date)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSaveMemos, memos, ClassicKind::Memo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainCopy, memos, ClassicKind::Memo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSaveTasks, tasks, ClassicKind::Todo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainCopy, tasks, ClassicKind::Todo)->Unit(benchmark::kMillisecond);

}  // namespace
