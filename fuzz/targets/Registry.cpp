// A registry export file. Input: a first line "key<TAB>value" naming what to ask for
// below HKEY_CURRENT_USER (empty: Palm Desktop's core key and its folder value), then
// the file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Windows.h"

using namespace qvfuzz;

namespace {

// The first call passes no buffer and only gets the size. The second reads into exactly that size.
// The third passes one byte less and must get ERROR_MORE_DATA with the full size reported back.
void Query(HKEY key, const std::string& name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    // Also keeps buf[size - 1] inside the buffer.
    if (size == 0) Fail("a value was found with no room for its terminator");
    std::vector<BYTE> buf(size);
    DWORD got = size;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, buf.data(), &got) != ERROR_SUCCESS || got != size)
        Fail("a value does not fit the size given for it");
    if (buf[size - 1] != 0) Fail("a value is not terminated");
    // A size of 1, an empty string with only its terminator, has no smaller buffer left to try.
    if (size > 1) {
        DWORD small = size - 1;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, buf.data(), &small) != ERROR_MORE_DATA || small != size)
            Fail("a value was copied into a buffer too small for it");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // static, so the variable is set once per process, pointing the registry at the scratch folder
    // where the export file is written.
    static const bool env = setenv("KORVANE_REGISTRY", WorkDir().c_str(), 1) == 0;
    if (!env) Fail("cannot point the registry at the scratch folder");
    // Without a newline the whole input is the first line and the export file is empty, since rest
    // equals size.
    const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    const size_t firstLen = nl ? size_t(nl - data) : size;
    std::string first(reinterpret_cast<const char*>(data), firstLen);
    const size_t rest = nl ? firstLen + 1 : size;
    std::string keyPath = "Software\\U.S. Robotics\\Pilot Desktop\\Core", valueName = "DesktopPath";
    // An empty first line keeps the defaults; a line without a tab gives an empty value name.
    if (!first.empty()) {
        size_t tab = first.find('\t');
        keyPath = first.substr(0, tab);
        valueName = tab == std::string::npos ? "" : first.substr(tab + 1);
    }
    // The calls see the names up to a zero byte.
    keyPath.erase(std::min(keyPath.find('\0'), keyPath.size()));
    valueName.erase(std::min(valueName.find('\0'), valueName.size()));
    // Example: "A\tB\nXYZ" gives key "A", value "B", firstLen 3 and rest 4, so the file holds
    // "XYZ".
    if (!WriteFile(WorkFile("HKEY_CURRENT_USER.reg"), data + rest, size - rest)) Fail("cannot write the file");

    // The value name is also asked for directly under the root.
    Query(HKEY_CURRENT_USER, valueName);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    if (!key) Fail("a key was opened without a handle");
    Query(key, valueName);
    // The same key again, one part at a time from its parent.
    size_t sep = keyPath.rfind('\\');
    // A path with no backslash has no parent to open it from.
    if (sep != std::string::npos) {
        HKEY parent = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.substr(0, sep).c_str(), 0, KEY_READ, &parent) != ERROR_SUCCESS)
            Fail("a key opened, but not its parent");
        HKEY child = nullptr;
        if (RegOpenKeyExA(parent, keyPath.substr(sep + 1).c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS)
            Fail("a key opened from its root, but not from its parent");
        Query(child, valueName);
        RegCloseKey(child);
        RegCloseKey(parent);
    }
    if (RegCloseKey(key) != ERROR_SUCCESS) Fail("an open key did not close");
    return 0;
}
