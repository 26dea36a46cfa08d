#pragma once

#include <cstdint>
#include "CxList.h"

// One Palm Desktop user as the user library reports it.
struct PalmUserInfo {
    int32_t nUserID;
    char szName[64];
    char szFolder[256];
};

extern CxList* PalmUserList;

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

// Wrappers of the called user-library functions; -100 when the library is not bound.
int16_t UmGetUserCount();
int32_t UmGetUserID(int16_t index, int32_t* userID);
int32_t UmGetUserName(int32_t userID, char* buf, int16_t* len);
int32_t UmGetUserDirectory(int32_t userID, char* buf, int16_t* len);
int32_t UmGetRootDirectory(char* buf, int16_t* len);
