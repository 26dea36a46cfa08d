// Modules and libraries: "X.dll" of the programs is the shared object "X.so" in
// the same folder, loaded with dlopen. A folder without one (a Palm Desktop folder
// copied from Windows holds only Windows libraries) gets the stand-in "X.so" installed
// with the program, told which folder it answers for. A handle stays valid until its
// last FreeLibrary, as on Windows, and knows the path it was loaded from.
#include "Windows.h"
#include "PlatformText.h"
#include "StandIn.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

using namespace qvplatform;

namespace {

struct Module {
    void* handle;
    std::string key;   // the file asked for, under which the module is stored
    std::string path;  // the file actually loaded
    int references;
};

std::mutex g_modulesMutex;
std::map<std::string, Module*> g_modulesByPath;

Module* FindModule(HMODULE h) {
    for (auto& [path, m] : g_modulesByPath)
        if (m == h) return m;
    return nullptr;
}

// The file that "name" stands for: ".dll" (any case) becomes ".so", and a folder
// copied from Windows is matched without regard to case.
std::string LibraryFile(const std::string& name) {
    std::string file = name;
    if (file.size() > 4 && EqualsNoCase(std::string_view(file).substr(file.size() - 4), ".dll"))
        file.replace(file.size() - 4, 4, ".so");
    if (file.find('/') == std::string::npos) return file;  // left to the loader's search path
    file = ResolvePathCase(file);
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    return ec ? file : absolute.lexically_normal().string();
}

// Folders that hold the stand-in libraries installed with the program: beside the
// executable, then the build's own stand-in folder.
std::vector<std::string> StandInFolders() {
    std::vector<std::string> folders;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(exe.parent_path().string());
#ifdef QV_STANDIN_DIR
    folders.push_back(QV_STANDIN_DIR);
#endif
    return folders;
}

// The stand-in for file, a library path whose folder exists but holds no such library;
// empty when there is none. Never a Windows library: only the ".so" name is looked for.
std::string StandInFor(const std::string& file) {
    std::filesystem::path wanted(file);
    std::error_code ec;
    if (!wanted.has_parent_path() || !std::filesystem::is_directory(wanted.parent_path(), ec)) return "";
    for (const std::string& folder : StandInFolders()) {
        if (std::filesystem::equivalent(folder, wanted.parent_path(), ec)) continue;
        std::string candidate = ResolvePathCase(folder + "/" + wanted.filename().string());
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return "";
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, char* buf, DWORD size) {
    if (!buf || size == 0) return 0;
    std::string path;
    if (!module) {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return 0;
        path.assign(exe, size_t(n));
    } else {
        std::lock_guard<std::mutex> lock(g_modulesMutex);
        Module* m = FindModule(module);
        if (!m) return 0;
        path = m->path;
    }
    // Windows cuts a path that does not fit and returns the buffer size.
    DWORD copied = CopyTruncated(path, buf, size);
    return path.size() >= size ? size : copied;
}

HMODULE LoadLibraryA(const char* path) {
    if (!path || !*path) return nullptr;
    const std::string file = LibraryFile(path);
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    auto it = g_modulesByPath.find(file);
    if (it != g_modulesByPath.end()) {
        ++it->second->references;
        return it->second;
    }
    std::string loadedFrom = file;
    bool standIn = false;
    std::error_code ec;
    if (file.find('/') != std::string::npos && !std::filesystem::exists(file, ec)) {
        std::string installed = StandInFor(file);
        standIn = !installed.empty();
        if (standIn) loadedFrom = installed;
    }
    void* handle = dlopen(loadedFrom.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    link_map* map = nullptr;
    if (file.find('/') == std::string::npos && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        *map->l_name)
        loadedFrom = map->l_name;  // found through the search path
    if (standIn) {
        if (auto answerFor = reinterpret_cast<QvStandInFolderFn>(dlsym(handle, QV_STANDIN_FOLDER_ENTRY)))
            answerFor(std::filesystem::path(file).parent_path().c_str());
    }
    Module* m = new Module{handle, file, loadedFrom, 1};
    g_modulesByPath[file] = m;
    return m;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    Module* m = FindModule(module);
    return m ? dlsym(m->handle, name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    Module* m = FindModule(module);
    if (!m) return FALSE;
    if (--m->references > 0) return TRUE;
    g_modulesByPath.erase(m->key);
    const bool closed = dlclose(m->handle) == 0;
    delete m;
    return closed ? TRUE : FALSE;
}
