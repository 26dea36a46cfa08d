// The entry points of Palm Desktop's four libraries, in the order the binders resolve
// them. Each list takes a macro X(name) applied to every name; the user library's list
// also takes C(name) for the five functions the programs call, so the stand-in
// libraries can implement those and stub the rest from the same list.
#pragma once

// Equals the number of entries in QV_CONDMGR_NAMES, from CmGetLibVersion to
// FmEnableSystemConduitByPath. Code that sizes a table by this count goes out of step with the
// list if a name is added without raising it.
#define QV_CONDMGR_NAMES_COUNT 90
// Expands X once per name, in list order. The includer defines X, for example as a table entry or
// a pointer field, before invoking the list, then undefines it.
#define QV_CONDMGR_NAMES(X) \
    X(CmGetLibVersion) \
    X(CmConvertCreatorIDToString) \
    X(CmConvertStringToCreatorID) \
    X(CmGetConduitCount) \
    X(CmGetCreatorIDList) \
    X(CmGetConduitCreatorID) \
    X(CmGetConduitByCreator) \
    X(CmGetConduitByIndex) \
    X(CmGetDiscoveryInfoByIndex) \
    X(CmGetSystemConduitCount) \
    X(CmGetSystemCreatorIDList) \
    X(CmGetSystemConduitCreatorID) \
    X(CmGetSystemConduitByCreator) \
    X(CmGetSystemConduitByIndex) \
    X(CmGetSystemDiscoveryInfoByIndex) \
    X(CmInstallConduit) \
    X(CmInstallCreator) \
    X(CmInstallConduitByStruct) \
    X(CmInstallSystemCreator) \
    X(CmInstallSystemConduitByStruct) \
    X(CmRemoveConduitByIndex) \
    X(CmRemoveConduitByCreatorID) \
    X(CmRemoveSystemConduitByIndex) \
    X(CmRemoveSystemConduitByCreatorID) \
    X(CmSetCreatorPriority) \
    X(CmGetCreatorPriority) \
    X(CmSetCreatorName) \
    X(CmGetCreatorName) \
    X(CmSetCreatorDirectory) \
    X(CmGetCreatorDirectory) \
    X(CmSetCreatorRemote) \
    X(CmGetCreatorRemote) \
    X(CmSetCreatorUser) \
    X(CmGetCreatorUser) \
    X(CmSetCreatorTitle) \
    X(CmGetCreatorTitle) \
    X(CmSetCreatorInfo) \
    X(CmGetCreatorInfo) \
    X(CmSetCreatorFile) \
    X(CmGetCreatorFile) \
    X(CmSetSystemCreatorPriority) \
    X(CmGetSystemCreatorPriority) \
    X(CmSetSystemCreatorName) \
    X(CmGetSystemCreatorName) \
    X(CmSetSystemCreatorDirectory) \
    X(CmGetSystemCreatorDirectory) \
    X(CmSetSystemCreatorRemote) \
    X(CmGetSystemCreatorRemote) \
    X(CmSetSystemCreatorTitle) \
    X(CmGetSystemCreatorTitle) \
    X(CmSetSystemCreatorFile) \
    X(CmGetSystemCreatorFile) \
    X(CmGetCreatorType) \
    X(CmSetCreatorIntegrate) \
    X(CmGetCreatorIntegrate) \
    X(CmSetCreatorModule) \
    X(CmGetCreatorModule) \
    X(CmSetCreatorArgument) \
    X(CmGetCreatorArgument) \
    X(CmSetComPort) \
    X(CmGetComPort) \
    X(CmSetBackupConduit) \
    X(CmGetBackupConduit) \
    X(CmSetNotifierDll) \
    X(CmGetNotifierDll) \
    X(CmSetPCIdentifier) \
    X(CmGetPCIdentifier) \
    X(CmGetCorePath) \
    X(CmSetCorePath) \
    X(CmGetHotSyncExecPath) \
    X(CmSetHotSyncExecPath) \
    X(CmSetCreatorValueDword) \
    X(CmGetCreatorValueDword) \
    X(CmSetCreatorValueString) \
    X(CmGetCreatorValueString) \
    X(CmRestoreHotSyncSettings) \
    X(FmGetCurrentUserConduitFolder) \
    X(FmGetCurrentUserDisabledConduitFolder) \
    X(FmGetSystemConduitFolder) \
    X(FmGetSystemDisabledConduitFolder) \
    X(FmGetCurrentUserConduitCount) \
    X(FmGetCurrentUserConduitByIndex) \
    X(FmDisableCurrentUserConduitByIndex) \
    X(FmDisableCurrentUserConduitByPath) \
    X(FmEnableCurrentUserConduitByPath) \
    X(FmGetSystemConduitCount) \
    X(FmGetSystemConduitByIndex) \
    X(FmDisableSystemConduitByIndex) \
    X(FmDisableSystemConduitByPath) \
    X(FmEnableSystemConduitByPath)

// Counts every entry of the user list, both the X and the C ones: 32 plus 5 makes 37.
#define QV_USERDATA_NAMES_COUNT 37
// The C entries sit at their own positions among the X entries, so a table built from the list
// keeps the same order and indexes whichever macros are passed. Passing one macro for both treats
// every name alike.
#define QV_USERDATA_NAMES(X, C) \
    X(UmGetLibVersion) \
    C(UmGetUserCount) \
    C(UmGetUserID) \
    C(UmGetUserName) \
    C(UmGetUserDirectory) \
    X(UmGetUserPassword) \
    X(UmIsUserInstalled) \
    X(UmIsUserProfile) \
    X(UmSetUserName) \
    X(UmSetUserDirectory) \
    X(UmSetUserInstall) \
    X(UmSetUserPermSyncPreferences) \
    X(UmSetUserTempSyncPreferences) \
    X(UmGetUserPermSyncPreferences) \
    X(UmGetUserTempSyncPreferences) \
    X(UmRemoveUserTempSyncPreferences) \
    X(UmDeleteUserPermSyncPreferences) \
    X(UmDeleteUserTempSyncPreferences) \
    X(UmAddUser) \
    X(UmDeleteUser) \
    C(UmGetRootDirectory) \
    X(UmIsInstallMaskSet) \
    X(UmClearInstallMask) \
    X(UmSetInstallMask) \
    X(UmGetString) \
    X(UmSetString) \
    X(UmGetInteger) \
    X(UmSetInteger) \
    X(UmDeleteKey) \
    X(UmGetIDFromPath) \
    X(UmGetIDFromName) \
    X(UmSlotGetExpMgrVersion) \
    X(UmSlotGetSlotCount) \
    X(UmSlotGetInfo) \
    X(UmSlotGetMediaType) \
    X(UmSlotGetDisplayName) \
    X(UmSlotGetInstallDirectory)

// Equals the eleven entries of QV_HSAPI_NAMES and must change along with the list.
#define QV_HSAPI_NAMES_COUNT 11
// Expands X once per name, in list order, like the other lists here.
#define QV_HSAPI_NAMES(X) \
    X(HsGetApiVersion) \
    X(HsGetSyncStatus) \
    X(HsCheckApiStatus) \
    X(HsDisplayCustomDlg) \
    X(HsDisplayLog) \
    X(HsDisplayFileLink) \
    X(HsResetComm) \
    X(HsSetCommStatus) \
    X(HsGetCommStatus) \
    X(HsSetAppStatus) \
    X(HsRefreshConduitInfo)

// Equals the thirty-three entries of QV_INSTAIDE_NAMES, from PlmGetLibVesion to
// PlmMoveInstallFileToHandheld.
#define QV_INSTAIDE_NAMES_COUNT 33
// Entries with the Plm and Plt prefixes are mixed in one list. Each name is expanded as written,
// so its text is exactly what a binder looks up.
#define QV_INSTAIDE_NAMES(X) \
    X(PlmGetLibVesion) \
    X(PltGetUserCount) \
    X(PltGetUser) \
    X(PltInstallFile) \
    X(PltGetFileCount) \
    X(PltGetFileName) \
    X(PltGetFileInfo) \
    X(PltRemoveInstallFile) \
    X(PltGetPath) \
    X(PltSetPath) \
    X(PltGetInstallFileFilter) \
    X(PltGetFileTypesCount) \
    X(PltGetFileTypeExtension) \
    X(PltGetInstallConduitCount) \
    X(PltGetInstallConduitInfo) \
    X(PltIsInstallMaskSet) \
    X(PltResetInstallMask) \
    X(PltGetInstallCreatorInfo) \
    X(PltSetInstallRegistry) \
    X(PltGetRegistryPath) \
    X(PltGetUserDirectory) \
    X(PltIsUserProfile) \
    X(PlmGetUserNameFromID) \
    X(PlmGetUserIDFromName) \
    X(PltInstallFileToDest) \
    X(PltGetInstallFileFilterForUser) \
    X(PlmSlotGetFileCount) \
    X(PlmSlotGetFileInfo) \
    X(PlmSlotInstallFile) \
    X(PlmSlotRemoveInstallFile) \
    X(PlmSlotMoveInstallFile) \
    X(PlmMoveInstallFileToSlot) \
    X(PlmMoveInstallFileToHandheld)
