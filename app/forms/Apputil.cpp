/*
 * Holds the wizard's settings in the global AppOptions and moves them to and from section kSection
 * of AppSettings. It also finds or makes the per-program data folder and can point AppSettings at
 * the ini file inside it. A caller that wants the data folder's values calls UseDataFolderSettings
 * before LoadAppSettings, as the main window's start does. SaveAppSettings writes to whichever
 * file AppSettings names at that moment.
 */
#include "Apputil.h"

#include <filesystem>
#include <cstring>
#include <string>

#include "CxDebugUtil.h"
#include "WinUtil.h"
#include "Windows.h"

TAppOptions AppOptions;

const char* const kWizardFolderName = "PD-QV";
const char* const kWizardHomePage =
    "http://www.korvane.com/palm-desktop-qvantor/index.htm?ref=app";
const char* const kSupportMail = "support@korvane.com";

namespace {

const char* const kSection = "PD-QV";
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// Only the four single-bit kinds count, so a combination such as 3 is treated as unknown.
bool IsKnownKind(int32_t kind)
{
    return kind == kAppContacts || kind == kAppCalendar || kind == kAppTasks ||
           kind == kAppMemos;
}

// The folder exists afterwards, whether it did before or was made now.
bool EnsureFolder(const std::string& path)
{
    // CreateDirectoryA also fails when the folder is already there, so a failure is checked again
    // by asking whether a directory stands at the path. The error code keeps is_directory from
    // throwing.
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

void LoadAppSettings()
{
    std::memset(&AppOptions, 0, sizeof AppOptions);
    AppOptions.UserID = AppSettings.ReadInt(kSection, "UserID", 0);
    AppOptions.AppFlag = AppSettings.ReadInt(kSection, "AppFlag", 1);
    AppOptions.EnableDebug = AppSettings.ReadBool(kSection, "EnableDebug", false);
    AppOptions.LogLevel = AppSettings.ReadInt(kSection, "LogLevel", 3);
    // The kind page would show contacts for any other value while every later step went
    // by the stored one; take it as contacts from the start.
    if (!IsKnownKind(AppOptions.AppFlag)) {
        CX_LOG(1, "Unknown AppFlag %d in the settings, taken as contacts", AppOptions.AppFlag);
        AppOptions.AppFlag = kAppContacts;
    }
}

void SaveAppSettings()
{
    AppSettings.WriteInt(kSection, "UserID", AppOptions.UserID);
    AppSettings.WriteInt(kSection, "AppFlag", AppOptions.AppFlag);
    AppSettings.WriteBool(kSection, "EnableDebug", AppOptions.EnableDebug);
    AppSettings.WriteInt(kSection, "LogLevel", AppOptions.LogLevel);
}

bool GetAppDataFolder(const char* folderName, char* out, unsigned size)
{
    if (out == nullptr || folderName == nullptr || *folderName == '\0')
        return false;
    char base[MAX_PATH] = "";
    // With CSIDL_FLAG_CREATE the shell makes the common application data folder when it is
    // missing. Any answer but S_OK leaves out untouched.
    if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base) !=
        S_OK)
        return false;
    std::string path = std::string(base) + "/korvane/";
    if (!EnsureFolder(path))
        return false;
    path += folderName;
    path += "/";
    if (!EnsureFolder(path))
        return false;
    // The size is checked only after both folders were made, so a buffer that is too small still
    // leaves the folders on disk. For example, a path of 20 characters needs a size of at least 21
    // for its terminator.
    if (path.size() + 1 > size)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

void OpenHomePage(const char* url)
{
    ShellOpen(url);
}

bool UseDataFolderSettings(const char* folder)
{
    if (!folder || !*folder) return false;
    // The file name is appended directly, so folder must end in a separator, as GetAppDataFolder's
    // result does.
    std::string path = std::string(folder) + "korvane.ini";
    // MAX_PATH counts the terminator, so the joined path may be at most MAX_PATH - 1 characters.
    if (path.size() >= MAX_PATH) return false;
    AppSettings.SetFilePath(path.c_str());
    return true;
}

const char* KindName(int32_t appFlag)
{
    switch (appFlag) {
    case kAppContacts:
        return "Palm Desktop Contacts";
    case kAppCalendar:
        return "Palm Desktop Calendar";
    case kAppTasks:
        return "Palm Desktop Tasks";
    case kAppMemos:
        return "Palm Desktop Memos";
    default:
        return "Unknown";
    }
}
