// Stores of n records of every kind and family for the benchmarks and the memory tool:
// a sample Palm Desktop whose version selects the family, the store written for its first
// user, and the kind's front class and store utility of that family.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ClassicStores.h"
#include "CxDebugUtil.h"
#include "DmMain.h"
#include "Ex2Databases.h"
#include "ExStores.h"
#include "PalmAddrInfo.h"
#include "PalmDateInfo.h"
#include "PalmEnv.h"
#include "PalmMemoInfo.h"
#include "PalmTodoInfo.h"
#include "SampleEnv.h"

namespace qvbench {

// A folder of the run's own below the temp folder, removed when the run ends; the
// stores' log lines stay with the run's files.
struct BenchFolder {
    std::filesystem::path path;
    explicit BenchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("qvbench-" + name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path);
        AppDebugLog.SetLogFolder((path.string() + "/").c_str());
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};

constexpr int32_t kUser = 1001;  // the first sample user

enum class BenchKind { Addr, Date, Todo, Memo };
constexpr BenchKind kKinds[] = {BenchKind::Addr, BenchKind::Date, BenchKind::Todo, BenchKind::Memo};
constexpr PmStoreFamily kFamilies[] = {PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2};

inline const char* KindName(BenchKind kind) {
    switch (kind) {
    case BenchKind::Addr: return "contacts";
    case BenchKind::Date: return "calendar";
    case BenchKind::Todo: return "tasks";
    default: return "memos";
    }
}

inline const char* FamilyName(PmStoreFamily family) {
    switch (family) {
    case PM_FAMILY_CLASSIC: return "classic";
    case PM_FAMILY_EX: return "4.1.2+";
    default: return "6.x";
    }
}

inline qvtools::ClassicKind ClassicOf(BenchKind k) {
    const qvtools::ClassicKind m[] = {qvtools::ClassicKind::Addr, qvtools::ClassicKind::Date,
                                      qvtools::ClassicKind::Todo, qvtools::ClassicKind::Memo};
    return m[static_cast<int>(k)];
}
inline exfile::Kind ExOf(BenchKind k) {
    const exfile::Kind m[] = {exfile::Kind::Contacts, exfile::Kind::Calendar, exfile::Kind::Tasks,
                              exfile::Kind::Memos};
    return m[static_cast<int>(k)];
}
inline qvtools::Ex2Kind Ex2Of(BenchKind k) {
    const qvtools::Ex2Kind m[] = {qvtools::Ex2Kind::Addr, qvtools::Ex2Kind::Date, qvtools::Ex2Kind::Todo,
                                  qvtools::Ex2Kind::Memo};
    return m[static_cast<int>(k)];
}

// Writes below folder a sample Palm Desktop for the family and the kind's store of n
// records; *registry: the folder for KORVANE_REGISTRY, *store: the store's path.
inline bool WriteBenchStore(const std::string& folder, PmStoreFamily family, BenchKind kind, int n,
                            std::string* registry, std::string* store) {
    qvtools::SampleEnvOptions options;
    const int versions[3][4] = {{4, 1, 1, 0}, {4, 1, 2, 0}, {6, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) options.version[i] = versions[family - 1][i];
    qvtools::SampleEnv env;
    if (!qvtools::SampleEnv::Create(folder, options, &env)) return false;
    *registry = env.registryFolder;
    const std::string user = env.userDataFolders.at(0);
    if (family == PM_FAMILY_CLASSIC) {
        std::string sub = qvtools::ClassicStoreFolder(ClassicOf(kind));
        std::filesystem::create_directories(user + sub);
        *store = user + sub + (sub.back() == '/' ? "" : "/") + qvtools::ClassicStoreFile(ClassicOf(kind));
        return qvtools::WriteClassicStore(*store, qvtools::GeneratedClassicStore(ClassicOf(kind), n, *store));
    }
    if (family == PM_FAMILY_EX) {
        std::string sub = qvtools::ClassicStoreFolder(ClassicOf(kind));
        std::filesystem::create_directories(user + sub);
        *store = user + sub + (sub.back() == '/' ? "" : "/") + qvtools::ClassicStoreFile(ClassicOf(kind));
        return exfile::WriteStore(*store, exfile::SampleStore(ExOf(kind), *store, n));
    }
    qvtools::Ex2DatabaseSpec spec = qvtools::SampleEx2Spec(Ex2Of(kind));
    const std::vector<qvtools::Ex2Row> samples = spec.rows;
    spec.rows.clear();
    for (int i = 0; i < n; ++i) {
        qvtools::Ex2Row row = samples[static_cast<size_t>(i) % samples.size()];
        for (auto& [name, value] : row) {
            if (name == "Record ID") value = int64_t{i + 1};
            if (name == "Status") value = int64_t{0};
        }
        spec.rows.push_back(row);
    }
    std::filesystem::create_directories(user + qvtools::Ex2FolderName(Ex2Of(kind)));
    *store = user + qvtools::Ex2FolderName(Ex2Of(kind)) + "/" + qvtools::Ex2FileName(Ex2Of(kind));
    return qvtools::CreateEx2Database(*store, Ex2Of(kind), spec);
}

// Loads the kind's store of the family through its front class; the number of common
// records, -1 when the load failed.
template <class Info>
int FrontLoadCount(Info& info) {
    if (!info.LoadByUser(kUser)) return -1;
    int n = 0;
    for (auto* r = info.GetCommMgr()->GetFirst(); r; r = info.GetCommMgr()->GetNext()) ++n;
    return n;
}

inline int FrontLoad(BenchKind kind) {
    switch (kind) {
    case BenchKind::Addr: { PmAddrInfo i; return FrontLoadCount(i); }
    case BenchKind::Date: { PmDateInfo i; return FrontLoadCount(i); }
    case BenchKind::Todo: { PmTodoInfo i; return FrontLoadCount(i); }
    default: { PmMemoInfo i; return FrontLoadCount(i); }
    }
}

// The store's own load of the file, without the front class.
template <class U1, class U2, class U3>
bool StoreLoadOf(PmStoreFamily family, const std::string& path) {
    switch (family) {
    case PM_FAMILY_CLASSIC: { U1 u; return u.Load(path.c_str()); }
    case PM_FAMILY_EX: { U2 u; return u.Load(path.c_str()); }
    default: { U3 u; return u.Load(path.c_str()); }
    }
}

inline bool StoreLoad(BenchKind kind, PmStoreFamily family, const std::string& path) {
    switch (kind) {
    case BenchKind::Addr: return StoreLoadOf<PmAddrUtil, PmAddrExUtil, PmAddrEx2Util>(family, path);
    case BenchKind::Date: return StoreLoadOf<PmDateUtil, PmDateExUtil, PmDateEx2Util>(family, path);
    case BenchKind::Todo: return StoreLoadOf<PmTodoUtil, PmTodoExUtil, PmTodoEx2Util>(family, path);
    default: return StoreLoadOf<PmMemoUtil, PmMemoExUtil, PmMemoEx2Util>(family, path);
    }
}

}  // namespace qvbench
