// A settings file ("korvane.ini"): every section, key and value it lists reads back,
// and writing one value changes that value only.
#include <map>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "Windows.h"

using namespace qvfuzz;

namespace {

// A list of names, each ending in NUL, the list in a second NUL.
std::vector<std::string> Names(const char* section, const std::string& path) {
    // A null key asks for names: section names when section is null, otherwise that section's
    // keys. The count excludes the final NUL, so a count reaching the buffer size means the list
    // was cut.
    std::vector<char> buf(1 << 16);
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buf.data(), DWORD(buf.size()), path.c_str());
    if (n >= buf.size()) Fail("a name list longer than its buffer");
    std::vector<std::string> names;
    // Stops at the count or at an empty name, meaning the second NUL. Example: "a\0bc\0\0" with n
    // = 5 gives "a", then "bc" at 2, then at becomes 5 and the loop ends.
    for (size_t at = 0; at < n && buf[at];) {
        names.emplace_back(buf.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}

std::string Value(const std::string& section, const std::string& key, const std::string& path) {
    char buf[1024];
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", buf, sizeof buf, path.c_str());
    // The count must exclude the NUL, and buf[n] must be that NUL.
    if (n >= sizeof buf || buf[n] != 0) Fail("a value longer than its buffer");
    char small[3];
    // A 3-byte buffer holds at most 2 characters and a NUL, and they must be the first characters
    // of the full value. Example: "abcd" must give "ab" with m = 2.
    DWORD m = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", small, sizeof small, path.c_str());
    if (m > 2 || small[m] != 0 || std::string(buf, m) != std::string(small, m)) Fail("a value is not cut to a small buffer");
    return std::string(buf, n);
}

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Maps each listed (section, key) pair to its value; a name listed twice collapses into one map
// entry.
Values AllValues(const std::string& path) {
    Values values;
    for (const std::string& section : Names(nullptr, path))
        for (const std::string& key : Names(section.c_str(), path)) values[{section, key}] = Value(section, key, path);
    return values;
}

// Compares without case, so the written key is skipped whatever case the file uses for it.
bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WorkFile("korvane.ini");
    if (!WriteFile(path, data, size)) Fail("cannot write %s", path.c_str());
    const Values before = AllValues(path);

    // Write the first value listed (or a new one) and read everything again.
    std::string section = "PD-QV", key = "LogLevel";
    // Takes the smallest pair in map order; an empty file keeps the default pair, which the write
    // then creates.
    if (!before.empty()) std::tie(section, key) = before.begin()->first;
    // Names holding CR or LF are not written, and the input is dropped.
    if (section.find_first_of("\r\n") != std::string::npos || key.find_first_of("\r\n") != std::string::npos) return 0;
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), "7", path.c_str())) return 0;
    if (Value(section, key, path) != "7") Fail("a written value does not read back");
    const Values after = AllValues(path);
    // Every other pair read before the write must still be there with the same value; find matches
    // the exact case.
    for (const auto& [name, value] : before) {
        if (Same(name.first, section) && Same(name.second, key)) continue;
        auto it = after.find(name);
        if (it == after.end()) Fail("writing one value lost another key");
        if (it->second != value) Fail("writing one value changed another");
    }
    return 0;
}
