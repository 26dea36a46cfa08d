// Modules and libraries: "X.dll" of the programs is the shared object "X.so" in
// the same folder, loaded with dlopen. A handle stays valid until its last
// FreeLibrary, as on Windows, and knows the path it was loaded from.
#include "Windows.h"
#include "PlatformText.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

using namespace qvplatform;

namespace {

struct Module {
    void* handle;
    std::string path;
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
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    std::string loadedFrom = file;
    link_map* map = nullptr;
    if (file.find('/') == std::string::npos && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        *map->l_name)
        loadedFrom = map->l_name;  // found through the search path
    Module* m = new Module{handle, loadedFrom, 1};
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
    g_modulesByPath.erase(m->path);
    const bool closed = dlclose(m->handle) == 0;
    delete m;
    return closed ? TRUE : FALSE;
}
