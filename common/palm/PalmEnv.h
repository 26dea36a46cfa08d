#pragma once

#include <cstddef>
#include <cstdint>
#include "CxList.h"

// One Palm Desktop user as the user library reports it.
struct PalmUserInfo {
    int32_t nUserID;
    char szName[64];
    char szFolder[256];
};

// PalmUserInfo blocks in the user library's order; null until BuildPalmUserList runs.
extern CxList* PalmUserList;

// Flags of LoadPalmDlls, one per library, in binding order.
enum : unsigned {
    kPalmCondMgr = 1,
    kPalmUserData = 2,
    kPalmHsApi = 4,
    kPalmInstAide = 8,
};

// The binding of one library: its file name and name list and, while it is bound, its
// module handle and one entry point per name (null where the library lacks the name).
struct PalmDllBinding {
    const char* fileName;
    const char* const* names;
    unsigned count;
    void* module;
    void** procs;
};
// Null for anything but one of the four flags.
const PalmDllBinding* GetPalmDllBinding(unsigned flag);

int GetPalmDesktopFolder(char* buf, unsigned size);
bool LoadPalmDlls(unsigned flags);
bool LoadCondMgrDll();
bool LoadUserDataDll();
bool LoadHsApiDll();
bool LoadInstAideDll();
unsigned GetPalmDesktopVersion();
void BuildPalmUserList();
void FreePalmUserList();
bool GetUserDataFolder(int userID, char* out, int16_t size);
// The user's data folder with the kind's folder (ending with '/') and file appended, as
// found on disk by ResolvePathCase, into out (cap bytes); false when the folder is
// unknown (*tooLong false) or the path, as given or as found, does not fit (*tooLong
// true). Every store finds its file through it.
bool PmUserStorePath(int userID, const char* sub, const char* file, char* out, size_t cap,
                     bool* tooLong);

// Wrappers of the called user-library functions; -100 when the library is not bound.
int16_t UmGetUserCount();
int32_t UmGetUserID(int16_t index, int32_t* userID);
int32_t UmGetUserName(int32_t userID, char* buf, int16_t* len);
int32_t UmGetUserDirectory(int32_t userID, char* buf, int16_t* len);
int32_t UmGetRootDirectory(char* buf, int16_t* len);
