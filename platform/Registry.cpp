// The registry, read only, from REGEDIT4 export files: one file per root key,
// "HKEY_CURRENT_USER.reg" and "HKEY_LOCAL_MACHINE.reg", in $KORVANE_REGISTRY or
// ${XDG_CONFIG_HOME:-$HOME/.config}/korvane/registry/. A file is read afresh on
// every open, so a change shows at the next open.
#include "Windows.h"
#include "PlatformText.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

using namespace qvplatform;

struct HKEY__ {
    HKEY root;                                  // the predefined key the path starts from
    std::string path;                           // normalised: lower case, '\' between parts
    std::map<std::string, std::string> values;  // lower-case name ("" = default) -> string data
};

namespace {

std::mutex g_keysMutex;
std::set<HKEY> g_openKeys;

const char* RootName(HKEY root) {
    if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    return nullptr;
}

std::string RegistryFolder() {
    if (const char* dir = std::getenv("KORVANE_REGISTRY"); dir && *dir) return dir;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return "";
    }
    return base + "/korvane/registry";
}

// "Software\\Foo\\\\Bar\\" -> "software\\foo\\bar"
std::string NormaliseKeyPath(std::string_view path) {
    std::string out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t sep = path.find('\\', pos);
        if (sep == std::string_view::npos) sep = path.size();
        std::string_view part = Trim(path.substr(pos, sep - pos));
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += LowerAscii(part);
        }
        pos = sep + 1;
    }
    return out;
}

// A quoted .reg string starting at text[pos] == '"'. Only \\ and \" are escapes;
// a backslash before any other character stays as written. Returns the position
// after the closing quote, or npos when the string is not closed.
size_t ParseQuoted(std::string_view text, size_t pos, std::string* out) {
    out->clear();
    for (size_t i = pos + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') return i + 1;
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            *out += text[++i];
            continue;
        }
        *out += c;
    }
    return std::string_view::npos;
}

struct RegFile {
    std::set<std::string> keys;  // every key named in the file, and its parents
    std::map<std::string, std::map<std::string, std::string>> values;
};

RegFile LoadRootFile(HKEY root) {
    RegFile file;
    const char* rootName = RootName(root);
    std::string folder = RegistryFolder();
    std::string text;
    if (!rootName || folder.empty() || !ReadWholeFile(folder + "/" + rootName + ".reg", &text)) return file;

    bool headerSeen = false;
    bool inKey = false;
    std::string current;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line = Trim(std::string_view(text).substr(pos, nl - pos));
        const bool first = pos == 0;
        pos = nl + 1;
        if (first && line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) {
            // Not a registry export without its first line.
            if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00") return file;
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            inKey = false;
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;  // [-key] removes, not ours
            std::string full = NormaliseKeyPath(line.substr(1, line.size() - 2));
            std::string prefix = LowerAscii(rootName);
            if (full != prefix && full.compare(0, prefix.size() + 1, prefix + "\\") != 0) continue;
            current = full.size() > prefix.size() ? full.substr(prefix.size() + 1) : "";
            inKey = true;
            for (size_t sep = 0; (sep = current.find('\\', sep)) != std::string::npos; ++sep)
                file.keys.insert(current.substr(0, sep));
            file.keys.insert(current);
            continue;
        }
        if (!inKey) continue;
        std::string name;
        size_t after;
        if (line.front() == '@') {
            after = 1;
        } else if (line.front() == '"') {
            after = ParseQuoted(line, 0, &name);
            if (after == std::string_view::npos) continue;
        } else {
            continue;  // continuation of a binary value, or junk
        }
        std::string_view rest = Trim(line.substr(after));
        if (rest.empty() || rest.front() != '=') continue;
        rest = Trim(rest.substr(1));
        std::string data;
        // Only string values are kept; dword:, hex: and "-" (removal) are not strings.
        if (rest.empty() || rest.front() != '"' || ParseQuoted(rest, 0, &data) == std::string_view::npos) continue;
        file.values[current][LowerAscii(name)] = data;
    }
    return file;
}

bool IsOpenKey(HKEY key) {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    return g_openKeys.count(key) != 0;
}

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY base = root;
    std::string path;
    if (!RootName(root)) {
        if (!IsOpenKey(root)) return ERROR_INVALID_HANDLE;
        base = root->root;
        path = root->path;
    }
    std::string sub = NormaliseKeyPath(subKey ? subKey : "");
    if (!sub.empty()) path = path.empty() ? sub : path + "\\" + sub;

    RegFile file = LoadRootFile(base);
    if (!path.empty() && !file.keys.count(path)) return ERROR_FILE_NOT_FOUND;
    HKEY key = new HKEY__{base, path, std::move(file.values[path])};
    std::lock_guard<std::mutex> lock(g_keysMutex);
    g_openKeys.insert(key);
    *result = key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::map<std::string, std::string> rootValues;
    const std::map<std::string, std::string>* values;
    std::unique_lock<std::mutex> lock(g_keysMutex, std::defer_lock);
    if (RootName(key)) {
        rootValues = std::move(LoadRootFile(key).values[""]);
        values = &rootValues;
    } else {
        lock.lock();  // held until the value is copied, so a close cannot pull the key away
        if (!g_openKeys.count(key)) return ERROR_INVALID_HANDLE;
        values = &key->values;
    }
    auto it = values->find(LowerAscii(name ? name : ""));
    if (it == values->end()) return ERROR_FILE_NOT_FOUND;
    const std::string& text = it->second;
    const DWORD needed = DWORD(text.size() + 1);
    if (type) *type = REG_SZ;
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, text.c_str(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (RootName(key)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_keysMutex);
    if (!g_openKeys.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
