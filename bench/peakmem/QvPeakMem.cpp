// Peak resident memory of loading n records through the front class, per kind and
// family, at 1,000, 10,000 and 100,000 records. Every store is written by a child process
// of its own and every load is measured in a freshly started process of its own (this
// program run again), which reads its peak resident size (ru_maxrss) after the load; the
// first line is that of a process that loads nothing.
//
//   qvpeakmem [--kind contacts|calendar|tasks|memos] [--family 1|2|3] [--counts 1000,10000]
//             [--budget-mb 8000]
//
// A measurement whose size, projected from the previous count, would pass the budget is
// skipped and reported as such, so that the machine is never driven out of memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "../BenchData.h"
#include "CxDebugUtil.h"

extern char** environ;

using namespace qvbench;

namespace {

long PeakKb() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Child: loads the store found through the registry folder and prints "records peak_kb".
int Measure(const char* registry, int kind, const char* logFolder) {
    AppDebugLog.SetLogFolder(logFolder);
    if (*registry) {
        setenv("KORVANE_REGISTRY", registry, 1);
        if (!LoadUserDataDll()) return 3;
    }
    int n = 0;
    {
        TdmMain* dm = new TdmMain;
        dmMain = dm;
        if (*registry) n = FrontLoad(static_cast<BenchKind>(kind));
        std::printf("%d %ld\n", n, PeakKb());
        std::fflush(stdout);
        dmMain = nullptr;
        delete dm;
    }
    return n < 0 ? 2 : 0;
}

// Runs this program again in measuring mode; false when it failed.
bool RunMeasure(const std::string& self, const std::string& registry, BenchKind kind, const std::string& log,
                int* records, long* peakKb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string k = std::to_string(static_cast<int>(kind));
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>("--measure"),
                               const_cast<char*>(registry.c_str()), k.data(), const_cast<char*>(log.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    std::string out;
    char buf[256];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream in(out);
    *records = -1;
    *peakKb = 0;
    in >> *records >> *peakKb;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && *records >= 0;
}

// Writes the store in a child process, so that this process stays small.
bool WriteInChild(const std::string& folder, PmStoreFamily family, BenchKind kind, int n, std::string* registry) {
    std::string regFile = folder + ".registry";
    pid_t pid = fork();
    if (pid == 0) {
        std::string reg, store;
        bool ok = WriteBenchStore(folder, family, kind, n, &reg, &store);
        FILE* f = std::fopen(regFile.c_str(), "w");
        if (f) {
            std::fputs(reg.c_str(), f);
            std::fclose(f);
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    char line[4096] = {};
    FILE* f = std::fopen(regFile.c_str(), "r");
    if (!f) return false;
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    *registry = line;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--measure") == 0) return Measure(argv[2], std::atoi(argv[3]), argv[4]);

    std::vector<BenchKind> kinds(std::begin(kKinds), std::end(kKinds));
    std::vector<PmStoreFamily> families(std::begin(kFamilies), std::end(kFamilies));
    std::vector<int> counts = {1000, 10000, 100000};
    long budgetMb = 8000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i], value = argv[i + 1];
        if (opt == "--kind") {
            kinds.clear();
            for (BenchKind k : kKinds)
                if (value == KindName(k)) kinds.push_back(k);
        } else if (opt == "--family") {
            families = {static_cast<PmStoreFamily>(std::atoi(value.c_str()))};
        } else if (opt == "--counts") {
            counts.clear();
            std::istringstream in(value);
            std::string part;
            while (std::getline(in, part, ',')) counts.push_back(std::atoi(part.c_str()));
        } else if (opt == "--budget-mb") {
            budgetMb = std::atol(value.c_str());
        }
    }
    char selfPath[4096] = {};
    ssize_t len = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (len <= 0) return 1;
    const std::string self(selfPath, static_cast<size_t>(len));
    const std::string root = (std::filesystem::temp_directory_path() / ("qvpeakmem-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(root);
    const std::string log = root + "/";

    int records = 0;
    long base = 0;
    if (!RunMeasure(self, "", BenchKind::Addr, log, &records, &base)) std::printf("empty process: failed\n");
    std::printf("%-8s %-9s %8s %10s %10s %12s\n", "family", "kind", "records", "peak MB", "over MB", "KB/record");
    std::printf("%-8s %-9s %8d %10.1f\n", "-", "-", 0, base / 1024.0);
    std::fflush(stdout);
    for (PmStoreFamily family : families) {
        for (BenchKind kind : kinds) {
            long lastPeak = 0;
            int lastCount = 0;
            for (int n : counts) {
                if (lastCount > 0 && (lastPeak - base) / 1024.0 * n / lastCount > budgetMb) {
                    std::printf("%-8s %-9s %8d   skipped: about %.0f MB projected\n", FamilyName(family),
                                KindName(kind), n, (lastPeak - base) / 1024.0 * n / lastCount);
                    std::fflush(stdout);
                    continue;
                }
                std::string folder = root + "/" + std::to_string(family) + "-" + KindName(kind) + "-" + std::to_string(n);
                std::string registry;
                if (!WriteInChild(folder, family, kind, n, &registry)) {
                    std::printf("%-8s %-9s %8d   store not written\n", FamilyName(family), KindName(kind), n);
                    continue;
                }
                long peak = 0;
                bool ok = RunMeasure(self, registry, kind, log, &records, &peak);
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
                if (!ok) {
                    std::printf("%-8s %-9s %8d   load failed (%d records, peak %.1f MB)\n", FamilyName(family),
                                KindName(kind), n, records, peak / 1024.0);
                    std::fflush(stdout);
                    continue;
                }
                std::printf("%-8s %-9s %8d %10.1f %10.1f %12.1f\n", FamilyName(family), KindName(kind), records,
                            peak / 1024.0, (peak - base) / 1024.0, records > 0 ? double(peak - base) / records : 0.0);
                std::fflush(stdout);
                lastPeak = peak;
                lastCount = n;
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
