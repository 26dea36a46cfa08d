// Stand-in for Palm Desktop's user library. It answers for one Palm Desktop folder: the
// folder the program's loader names when it binds this library in place of one the
// folder lacks (QvStandInFolder), otherwise the folder this library lies in. That folder
// is also the root folder of the users' folders.
//
// The users are those of the folder's own "users.dat" (UsersDat.h). When there is none,
// or one that cannot be followed, each folder right below the Palm Desktop folder that
// holds a store of any family (names matched ignoring case, as on Windows) is a user,
// named by its folder in the program's code page, with an ID made from the folder's name
// on disk, so it is the same on every run.
//
// Text calls take the buffer size in *len; on success they copy the text with its
// terminator, set *len to the bytes written (terminator included) and return 1. When
// the text does not fit they return 0, leave an empty text and set *len to the size
// needed. An unknown user is a failure (0); a count when no folder is known is -1. The
// folder is read afresh on every call, so tests may change it.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CodePage.h"
#include "PalmDllNames.h"
#include "PalmStub.h"
#include "StandIn.h"
#include "UsersDat.h"
#include "Windows.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using palmstub::PalmUser;

std::string g_answerFor;  // set by the loader; empty: this library's own folder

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

// The Palm Desktop folder, with a trailing '/'; empty when it cannot be found.
std::string PalmFolder() {
    if (g_answerFor.empty()) return OwnFolder();
    return g_answerFor.back() == '/' ? g_answerFor : g_answerFor + "/";
}

bool IsFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadFile(const std::string& path, std::string* data) {
    if (!IsFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    *data = text.str();
    return static_cast<bool>(in);
}

// The stores of every family, each below its kind's folder.
const char* const kStoreFiles[] = {
    "address/address.dat", "datebook/datebook.dat", "todo/todo.dat",         "memopad/memopad.dat",
    "address/Address.mdb", "datebook/DateBook.mdb", "todo/Todolist.mdb",    "MemoPad/MemoPad.mdb",
};

bool HoldsStore(const std::string& folder) {
    return std::any_of(std::begin(kStoreFiles), std::end(kStoreFiles),
                       [&](const char* file) { return IsFile(ResolvePathCase(folder + file)); });
}

// An ID for a user found by its folder: the same for the same name on every run, above
// the values Palm Desktop keeps for profiles (below 256) and never negative.
int32_t FolderUserID(const std::string& folder) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : folder) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<int32_t>(256 + hash % (static_cast<uint32_t>(INT32_MAX) - 255));
}

// The user of a folder found on disk, whose name is UTF-8 there while the program holds
// names in its code page (Windows-1252). The name is the folder's text in the code page,
// a character it lacks as '?'. The folder is that text too where the path lookup leads
// from it back to this very folder; otherwise (a character the code page lacks, or
// another folder that the text names first) it is the name on disk, which the lookup
// finds as it is, so the user's stores are always this folder's. A name that is not
// UTF-8 is taken as it is, for both.
PalmUser UserOfFolder(int32_t id, const std::string& palm, const std::string& onDisk) {
    std::u16string text;
    if (!Utf8ToUtf16Exact(onDisk, &text)) return {id, onDisk, onDisk};
    std::string ansi;
    const bool exact = Utf16ToAnsiExact(text, &ansi);
    if (!exact || ansi == onDisk) return {id, ansi, onDisk};
    const std::string found = ResolvePathCase(palm + ansi);
    const bool leadsBack = found.size() >= onDisk.size() + 1 &&
                           found.compare(found.size() - onDisk.size() - 1, std::string::npos, "/" + onDisk) == 0;
    return {id, ansi, leadsBack ? ansi : onDisk};
}

std::vector<PalmUser> ScanUserFolders(const std::string& palm) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(palm.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            struct stat st{};
            // Only real folders: a link could lead outside the Palm Desktop folder.
            if (!palmstub::IsUsableUserFolder(name) || lstat((palm + name).c_str(), &st) != 0 ||
                !S_ISDIR(st.st_mode) || !HoldsStore(palm + name + "/"))
                continue;
            names.push_back(name);
            if (names.size() == SHRT_MAX) break;  // as many as a count can report
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());  // one order, and so one ID per name, every run
    std::vector<PalmUser> users;
    std::set<int32_t> taken;
    for (const std::string& name : names) {
        int32_t id = FolderUserID(name);
        while (!taken.insert(id).second) id = id == INT32_MAX ? 256 : id + 1;
        users.push_back(UserOfFolder(id, palm, name));
    }
    return users;
}

// The users of the Palm Desktop folder; false when no folder is known.
bool Users(std::vector<PalmUser>* users) {
    std::string palm = PalmFolder();
    if (palm.empty()) return false;
    std::string data;
    if (ReadFile(ResolvePathCase(palm + "users.dat"), &data) && palmstub::ParseUsersDat(data, users) &&
        users->size() <= SHRT_MAX)
        return true;
    *users = ScanUserFolders(palm);
    return true;
}

const PalmUser* FindUser(const std::vector<PalmUser>& users, int32_t userID) {
    for (const PalmUser& user : users)
        if (user.id == userID) return &user;
    return nullptr;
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

int32_t UserText(int32_t userID, std::string PalmUser::*field, char* buf, int16_t* len) {
    std::vector<PalmUser> users;
    const PalmUser* user = Users(&users) ? FindUser(users, userID) : nullptr;
    return user ? CopyOut(user->*field, buf, len) : 0;
}

}  // namespace

QV_EXPORT void QvStandInFolder(const char* folder) { g_answerFor = folder ? folder : ""; }
static_assert(sizeof(QV_STANDIN_FOLDER_ENTRY) == sizeof("QvStandInFolder"));

QV_EXPORT int16_t UmGetUserCount() {
    std::vector<PalmUser> users;
    if (!Users(&users)) return -1;
    return static_cast<int16_t>(users.size());
}

QV_EXPORT int32_t UmGetUserID(int16_t index, int32_t* userID) {
    std::vector<PalmUser> users;
    if (!userID || !Users(&users) || index < 0 || static_cast<size_t>(index) >= users.size()) return 0;
    *userID = users[static_cast<size_t>(index)].id;
    return 1;
}

QV_EXPORT int32_t UmGetUserName(int32_t userID, char* buf, int16_t* len) {
    return UserText(userID, &PalmUser::name, buf, len);
}

QV_EXPORT int32_t UmGetUserDirectory(int32_t userID, char* buf, int16_t* len) {
    return UserText(userID, &PalmUser::folder, buf, len);
}

QV_EXPORT int32_t UmGetRootDirectory(char* buf, int16_t* len) {
    std::string folder = PalmFolder();
    return folder.empty() ? 0 : CopyOut(folder, buf, len);
}

QV_USERDATA_NAMES(QV_PALM_STUB, QV_PALM_CALLED)
