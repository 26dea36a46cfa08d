#include "PalmEnv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>

#include "PalmComm.h"
#include "PalmDllNames.h"
#include "WinUtil.h"
#include "Windows.h"

CxList* PalmUserList = nullptr;

namespace {

const char* const kUserCoreKey = "Software\\U.S. Robotics\\Pilot Desktop\\Core";
const char* const kMachineCoreKey = "Software\\PalmSource\\Desktop\\Core";
const int32_t kNotBound = -100;

#define QV_NAME_TEXT(name) #name,
#define QV_NAME_INDEX(name) k##name,
const char* const kCondMgrNames[] = {QV_CONDMGR_NAMES(QV_NAME_TEXT)};
const char* const kUserDataNames[] = {QV_USERDATA_NAMES(QV_NAME_TEXT, QV_NAME_TEXT)};
const char* const kHsApiNames[] = {QV_HSAPI_NAMES(QV_NAME_TEXT)};
const char* const kInstAideNames[] = {QV_INSTAIDE_NAMES(QV_NAME_TEXT)};
enum UserDataEntry { QV_USERDATA_NAMES(QV_NAME_INDEX, QV_NAME_INDEX) };
static_assert(std::size(kCondMgrNames) == QV_CONDMGR_NAMES_COUNT);
static_assert(std::size(kUserDataNames) == QV_USERDATA_NAMES_COUNT);
static_assert(std::size(kHsApiNames) == QV_HSAPI_NAMES_COUNT);
static_assert(std::size(kInstAideNames) == QV_INSTAIDE_NAMES_COUNT);

void* gCondMgrProcs[QV_CONDMGR_NAMES_COUNT];
void* gUserDataProcs[QV_USERDATA_NAMES_COUNT];
void* gHsApiProcs[QV_HSAPI_NAMES_COUNT];
void* gInstAideProcs[QV_INSTAIDE_NAMES_COUNT];

PalmDllBinding gCondMgr = {"condmgr.dll", kCondMgrNames, QV_CONDMGR_NAMES_COUNT, nullptr, gCondMgrProcs};
PalmDllBinding gUserData = {"UserData.dll", kUserDataNames, QV_USERDATA_NAMES_COUNT, nullptr, gUserDataProcs};
PalmDllBinding gHsApi = {"HSAPI.DLL", kHsApiNames, QV_HSAPI_NAMES_COUNT, nullptr, gHsApiProcs};
PalmDllBinding gInstAide = {"instaide.dll", kInstAideNames, QV_INSTAIDE_NAMES_COUNT, nullptr, gInstAideProcs};

// folder/name; a folder that already ends with '/' gets no second one.
std::string JoinPath(const char* folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

// A file below the Palm Desktop folder. The folder may have come from Windows with
// other letter case than its name in the registry, so a path that does not exist as
// written is matched ignoring case. (The library loader does the same for libraries.)
std::string PalmFilePath(const char* folder, const char* name) {
    std::string path = JoinPath(folder, name);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) path = ResolvePathCase(path);
    return path;
}

// Reads one string value; a value of another type counts as missing, as its bytes are no text.
LONG QueryString(HKEY key, const char* name, char* buf, DWORD* len) {
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), len);
    if (rc == ERROR_SUCCESS && type != REG_SZ) return ERROR_FILE_NOT_FOUND;
    return rc;
}

// Palm Desktop's folder from its opened core key: DesktopPath as stored, else the folder
// of HotSyncPath (offered as many bytes as DesktopPath needed, at most MAX_PATH).
int FolderFromCoreKey(HKEY key, char* buf, unsigned size) {
    DWORD len = size;
    LONG rc = QueryString(key, "DesktopPath", buf, &len);
    // An empty DesktopPath names no folder; take it as missing.
    if (rc == ERROR_SUCCESS && buf[0]) return 0;
    DWORD offer = rc == ERROR_MORE_DATA ? len : size;
    buf[0] = '\0';

    char sync[MAX_PATH] = "";
    DWORD syncLen = std::min<DWORD>(offer, sizeof sync);
    if (QueryString(key, "HotSyncPath", sync, &syncLen) != ERROR_SUCCESS) return -101;
    sync[sizeof sync - 1] = '\0';
    if (syncLen > size) return -102;
    std::string drive, dir, name, ext;
    SplitPath(sync, &drive, &dir, &name, &ext);
    // A bare program name has no folder to give.
    if (dir.empty()) return -101;
    snprintf(buf, size, "%s%s", drive.c_str(), dir.c_str());
    return 0;
}

bool BindLibrary(PalmDllBinding& lib) {
    if (lib.module) FreeLibrary(lib.module);
    lib.module = nullptr;
    std::fill(lib.procs, lib.procs + lib.count, nullptr);

    char folder[MAX_PATH];
    if (GetPalmDesktopFolder(folder, sizeof folder) != 0) return false;
    HMODULE module = LoadLibraryA(JoinPath(folder, lib.fileName).c_str());
    if (!module) return false;
    lib.module = module;
    for (unsigned i = 0; i < lib.count; ++i) lib.procs[i] = GetProcAddress(module, lib.names[i]);
    return true;
}

template <typename Fn>
Fn UserDataProc(UserDataEntry entry) {
    return reinterpret_cast<Fn>(gUserDataProcs[entry]);
}

bool UserCallFailed(int32_t result) { return result == 0 || result == kNotBound; }

// A user's folder name must name one folder below the root, nothing else.
bool IsPlainFolderName(const char* name) {
    return name[0] && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/');
}

}  // namespace

const PalmDllBinding* GetPalmDllBinding(unsigned flag) {
    switch (flag) {
        case kPalmCondMgr: return &gCondMgr;
        case kPalmUserData: return &gUserData;
        case kPalmHsApi: return &gHsApi;
        case kPalmInstAide: return &gInstAide;
        default: return nullptr;
    }
}

int GetPalmDesktopFolder(char* buf, unsigned size) {
    if (!buf || size == 0) return -100;
    buf[0] = '\0';

    char exeFolder[MAX_PATH] = "";
    if (GetModuleFolder(nullptr, exeFolder)) {
        std::string settings = std::string(exeFolder) + "korvane.ini";
        if (GetPrivateProfileStringA("Path", "PDPath", "", buf, size, settings.c_str()) > 0 && buf[0])
            return 0;
        buf[0] = '\0';
    }

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserCoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMachineCoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -101;
    int result = FolderFromCoreKey(key, buf, size);
    RegCloseKey(key);
    return result;
}

bool LoadCondMgrDll() { return BindLibrary(gCondMgr); }
bool LoadUserDataDll() { return BindLibrary(gUserData); }
bool LoadHsApiDll() { return BindLibrary(gHsApi); }
bool LoadInstAideDll() { return BindLibrary(gInstAide); }

bool LoadPalmDlls(unsigned flags) {
    static bool (*const binders[])() = {LoadCondMgrDll, LoadUserDataDll, LoadHsApiDll, LoadInstAideDll};
    for (unsigned i = 0; i < std::size(binders); ++i) {
        if ((flags & (1u << i)) && !binders[i]()) return false;
    }
    return true;
}

unsigned GetPalmDesktopVersion() {
    char folder[MAX_PATH];
    if (GetPalmDesktopFolder(folder, sizeof folder) != 0) return 0xFFFFFFFFu;
    int major = 0, minor = 0, build = 0, revision = 0;
    if (!GetFileVersion(PalmFilePath(folder, "palm.exe").c_str(), &major, &minor, &build, &revision))
        return 0xFFFFFFFFu;
    return static_cast<unsigned>(major) * 10000u + static_cast<unsigned>(minor) * 100u +
           static_cast<unsigned>(build);
}

void FreePalmUserList() {
    if (!PalmUserList) return;
    PalmUserList->RemoveAll(true);
    delete PalmUserList;
    PalmUserList = nullptr;
}

void BuildPalmUserList() {
    FreePalmUserList();
    PalmUserList = new (std::nothrow) CxList();
    if (!PalmUserList) return;

    int16_t count = UmGetUserCount();
    for (int16_t index = 0; index < count; ++index) {
        PalmUserInfo* user = static_cast<PalmUserInfo*>(calloc(1, sizeof(PalmUserInfo)));
        if (!user) break;
        // A user whose ID cannot be read cannot be chosen safely: any ID we kept would be
        // another user's or none.
        if (UserCallFailed(UmGetUserID(index, &user->nUserID))) {
            free(user);
            continue;
        }
        int16_t len = sizeof user->szName;
        if (UserCallFailed(UmGetUserName(user->nUserID, user->szName, &len))) user->szName[0] = '\0';
        len = sizeof user->szFolder;
        if (UserCallFailed(UmGetUserDirectory(user->nUserID, user->szFolder, &len)))
            user->szFolder[0] = '\0';
        user->szName[sizeof user->szName - 1] = '\0';
        user->szFolder[sizeof user->szFolder - 1] = '\0';
        if (!PalmUserList->Add(user)) free(user);
    }
    if (count < 0)
        MessageBoxA(nullptr, "Can not find any Palm users in your desktop environment.", "Error",
                    MB_OK | MB_ICONERROR);
}

bool GetUserDataFolder(int userID, char* out, int16_t size) {
    if (!out) return false;
    // Each call gets its whole buffer: the root call may shrink its length to what it
    // wrote, which must not cut the user's folder name.
    char root[MAX_PATH] = "";
    int16_t len = sizeof root;
    if (UserCallFailed(UmGetRootDirectory(root, &len))) return false;
    char folder[MAX_PATH] = "";
    len = sizeof folder;
    if (UserCallFailed(UmGetUserDirectory(userID, folder, &len))) return false;
    root[sizeof root - 1] = '\0';
    folder[sizeof folder - 1] = '\0';
    if (!IsPlainFolderName(folder) || size <= 0) return false;
    int n = snprintf(out, static_cast<size_t>(size), "%s%s/", root, folder);
    if (n < 0 || n >= size) {
        out[0] = '\0';  // a cut path would name another folder
        return false;
    }
    return true;
}

int16_t UmGetUserCount() {
    auto fn = UserDataProc<int16_t (*)()>(kUmGetUserCount);
    return fn ? fn() : static_cast<int16_t>(kNotBound);
}

int32_t UmGetUserID(int16_t index, int32_t* userID) {
    auto fn = UserDataProc<int32_t (*)(int16_t, int32_t*)>(kUmGetUserID);
    return fn ? fn(index, userID) : kNotBound;
}

int32_t UmGetUserName(int32_t userID, char* buf, int16_t* len) {
    auto fn = UserDataProc<int32_t (*)(int32_t, char*, int16_t*)>(kUmGetUserName);
    return fn ? fn(userID, buf, len) : kNotBound;
}

int32_t UmGetUserDirectory(int32_t userID, char* buf, int16_t* len) {
    auto fn = UserDataProc<int32_t (*)(int32_t, char*, int16_t*)>(kUmGetUserDirectory);
    return fn ? fn(userID, buf, len) : kNotBound;
}

int32_t UmGetRootDirectory(char* buf, int16_t* len) {
    auto fn = UserDataProc<int32_t (*)(char*, int16_t*)>(kUmGetRootDirectory);
    return fn ? fn(buf, len) : kNotBound;
}

bool PmUserStorePath(int userID, const char* sub, const char* file, char* out, size_t cap,
                     bool* tooLong) {
    *tooLong = false;
    out[0] = '\0';
    char folder[260] = {};
    if (!GetUserDataFolder(userID, folder, sizeof folder)) return false;
    if (!PmBuildPath(out, cap, folder, sub, file)) {
        *tooLong = true;
        return false;
    }
    // A user folder copied from Windows may name the folders and the file in another
    // letter case, or in UTF-8 where Palm Desktop's own files give Windows-1252, which
    // takes more bytes: the path as found must fit too.
    const std::string found = ResolvePathCase(out);
    if (found.size() >= cap) {
        out[0] = '\0';
        *tooLong = true;
        return false;
    }
    std::memcpy(out, found.c_str(), found.size() + 1);
    return true;
}
