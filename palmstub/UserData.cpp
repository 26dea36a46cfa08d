// Stand-in for Palm Desktop's user library. It answers the five user calls from the
// file "users.ini" in its own folder, which is also the root folder of the users'
// folders:
//
//   [Users]
//   Count=2          ; a negative count is passed on as the library's error
//   [User0]          ; one section per index, 0 to Count-1
//   ID=1001
//   Name=Alice
//   Folder=AliceA    ; folder name below the root folder
//
// Text calls take the buffer size in *len; on success they copy the text with its
// terminator, set *len to the bytes written (terminator included) and return 1. When
// the text does not fit they return 0, leave an empty text and set *len to the size
// needed. A missing file, user or entry is a failure (0); a missing or unreadable
// count is -1. The file is read afresh on every call, so tests may change it.
#include <dlfcn.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "PalmDllNames.h"
#include "PalmStub.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Folder of this library, with a trailing '/'; empty when it cannot be found.
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return "";
    char* full = realpath(info.dli_fname, nullptr);
    std::string path = full ? full : info.dli_fname;
    free(full);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// "section/key" (both lower case) -> value.
using IniValues = std::map<std::string, std::string>;

bool ReadUsersIni(IniValues* values) {
    std::string folder = OwnFolder();
    if (folder.empty()) return false;
    std::ifstream in(folder + "users.ini", std::ios::binary);
    if (!in) return false;
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t end = line.find(']');
            section = end == std::string::npos ? "" : Lower(Trim(line.substr(1, end - 1)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty()) continue;
        std::string key = section + "/" + Lower(Trim(line.substr(0, eq)));
        values->emplace(key, Trim(line.substr(eq + 1)));  // the first of a repeated key holds
    }
    return true;
}

const std::string* Find(const IniValues& values, const std::string& section, const char* key) {
    auto it = values.find(Lower(section) + "/" + key);
    return it == values.end() ? nullptr : &it->second;
}

bool ParseInt(const std::string* text, long min, long max, long* out) {
    if (!text || text->empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
}

bool UserCount(const IniValues& values, long* count) {
    return ParseInt(Find(values, "Users", "count"), SHRT_MIN, SHRT_MAX, count);
}

// Section of the user with this ID, or empty.
std::string FindUser(const IniValues& values, int32_t userID) {
    long count = 0;
    if (!UserCount(values, &count)) return "";
    for (long i = 0; i < count; ++i) {
        std::string section = "User" + std::to_string(i);
        long id = 0;
        if (ParseInt(Find(values, section, "id"), INT32_MIN, INT32_MAX, &id) && id == userID)
            return section;
    }
    return "";
}

int32_t CopyOut(const std::string& text, char* buf, int16_t* len) {
    if (!buf || !len) return 0;
    size_t needed = text.size() + 1;
    if (*len <= 0 || needed > static_cast<size_t>(*len)) {
        if (*len > 0) buf[0] = '\0';
        *len = static_cast<int16_t>(needed > SHRT_MAX ? SHRT_MAX : needed);
        return 0;
    }
    memcpy(buf, text.c_str(), needed);
    *len = static_cast<int16_t>(needed);
    return 1;
}

int32_t UserText(int32_t userID, const char* key, char* buf, int16_t* len) {
    IniValues values;
    if (!ReadUsersIni(&values)) return 0;
    std::string section = FindUser(values, userID);
    const std::string* text = section.empty() ? nullptr : Find(values, section, key);
    return text ? CopyOut(*text, buf, len) : 0;
}

}  // namespace

QV_EXPORT int16_t UmGetUserCount() {
    IniValues values;
    long count = 0;
    if (!ReadUsersIni(&values) || !UserCount(values, &count)) return -1;
    return static_cast<int16_t>(count);
}

QV_EXPORT int32_t UmGetUserID(int16_t index, int32_t* userID) {
    IniValues values;
    long count = 0, id = 0;
    if (!userID || !ReadUsersIni(&values) || !UserCount(values, &count)) return 0;
    if (index < 0 || index >= count) return 0;
    if (!ParseInt(Find(values, "User" + std::to_string(index), "id"), INT32_MIN, INT32_MAX, &id))
        return 0;
    *userID = static_cast<int32_t>(id);
    return 1;
}

QV_EXPORT int32_t UmGetUserName(int32_t userID, char* buf, int16_t* len) {
    return UserText(userID, "name", buf, len);
}

QV_EXPORT int32_t UmGetUserDirectory(int32_t userID, char* buf, int16_t* len) {
    return UserText(userID, "folder", buf, len);
}

QV_EXPORT int32_t UmGetRootDirectory(char* buf, int16_t* len) {
    std::string folder = OwnFolder();
    return folder.empty() ? 0 : CopyOut(folder, buf, len);
}

QV_USERDATA_NAMES(QV_PALM_STUB, QV_PALM_CALLED)
