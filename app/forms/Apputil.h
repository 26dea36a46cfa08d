// The programs' settings unit: the wizard's settings in memory, the per-program data
// folder and the product's home page. GetAppDataFolder and OpenHomePage take the
// program's folder name and page, so the launcher links this unit without the forms.
#pragma once

#include <cstdint>

#include "CxIniUtil.h"

// The wizard's settings, section "PD-QV" of its "korvane.ini".
struct TAppOptions {
    int32_t UserID;
    int32_t AppFlag;  // record kind: 1 contacts, 2 calendar, 4 tasks, 8 memos
    bool EnableDebug;
    int32_t LogLevel;
};
extern TAppOptions AppOptions;

// Record kinds as AppFlag holds them.
enum : int32_t {
    kAppContacts = 1,
    kAppCalendar = 2,
    kAppTasks = 4,
    kAppMemos = 8,
};

// The kind as the result page names it ("Palm Desktop Contacts", ...); "Unknown" for
// any other value.
const char* KindName(int32_t appFlag);

// The wizard's folder below "korvane" and its home page.
extern const char* const kWizardFolderName;  // "PD-QV"
extern const char* const kWizardHomePage;
// Where problem reports go.
extern const char* const kSupportMail;

void LoadAppSettings();
void SaveAppSettings();

// "<common application data>/korvane/<folderName>/" into out, creating both levels when
// missing. False for a null out or folder name, when the folders cannot be made, or when
// the path with its terminator does not fit size characters (out is then left as it was).
bool GetAppDataFolder(const char* folderName, char* out, unsigned size);
inline bool GetAppDataFolder(char* out, unsigned size)
{
    return GetAppDataFolder(kWizardFolderName, out, size);
}

// Points AppSettings at "korvane.ini" in the data folder. A path that the settings file
// would have to cut names another file, so the settings then stay where they were (false).
bool UseDataFolderSettings(const char* folder);

// Opens the page through the shell; the shell's answer is not looked at.
void OpenHomePage(const char* url);
inline void OpenHomePage()
{
    OpenHomePage(kWizardHomePage);
}
