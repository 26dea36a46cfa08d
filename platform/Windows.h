// Stand-ins for the few Windows interfaces the programs call. Nothing outside
// platform/ knows it is not running on Windows; everything here keeps the
// calling conventions and results the callers expect from Windows.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>

typedef int BOOL;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef unsigned int UINT;
typedef long LONG;
typedef void* HMODULE;
typedef void* HWND;
typedef void* HINSTANCE;
typedef void* FARPROC;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#ifndef WINAPI
#define WINAPI
#endif

// ---- Time -------------------------------------------------------------
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* st);
DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);

// OLE automation dates: days since 1899-12-30, fraction is the time of day.
// Same valid range (years 100 to 9999) and rounding to the second as Windows.
BOOL VariantTimeToSystemTime(double vtime, SYSTEMTIME* st);
BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, double* vtime);

// ---- Private-profile (".ini") files --------------------------------------
// Windows' rules: names without case, values trimmed and one pair of quotes removed,
// the default (its trailing blanks removed) for a missing file, section or key; the
// result is the characters copied, cut to size - 1. A null section or key lists the
// section or key names instead, each ending in NUL, the list in a second NUL.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                               char* buf, DWORD size, const char* path);
// Creates the file on first write and keeps every other line byte for byte; a null
// value deletes the key, a null key the section. Refuses line breaks in any name or
// value (they would plant lines of their own) and a file that exists but cannot be read.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path);

// ---- Registry (read only, from REGEDIT4 files) ---------------------------
typedef struct HKEY__* HKEY;
#define HKEY_CURRENT_USER  ((HKEY)(uintptr_t)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)
#define KEY_READ 0x20019
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define REG_SZ 1
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, DWORD access, HKEY* result);
// Reads a string value; *size is the buffer size on entry and the bytes needed
// (terminator included) on return. ERROR_MORE_DATA when the buffer is too small.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegCloseKey(HKEY key);

// ---- File version resources (PE files) -----------------------------------
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle);
BOOL GetFileVersionInfoA(const char* path, DWORD handle, DWORD len, void* data);
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* len);

// ---- Modules and dynamic libraries --------------------------------------
// Null module: the executable (/proc/self/exe).
DWORD GetModuleFileNameA(HMODULE module, char* buf, DWORD size);
// "X.dll" is loaded as "X.so" from the same folder; when that folder (which must exist)
// has none, the stand-in "X.so" installed with the program is loaded instead and told
// the folder it answers for (StandIn.h).
HMODULE LoadLibraryA(const char* path);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// ---- Files and folders -----------------------------------------------------
#define CSIDL_COMMON_APPDATA 0x0023
#define S_OK 0L
#define E_FAIL ((LONG)0x80004005L)
// CSIDL_COMMON_APPDATA only: ${XDG_DATA_HOME:-$HOME/.local/share}, made when missing.
LONG SHGetFolderPathA(HWND owner, int csidl, void* token, DWORD flags, char* path);
// False when the folder exists already, as on Windows.
BOOL CreateDirectoryA(const char* path, void* security);
// The copy is written beside the destination and then put in its place, so a failed
// copy leaves the destination as it was.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
// Splits "dir/name.ext" into drive (always empty here), directory (ending with '/'),
// name and extension, like the C runtime's _splitpath.
void SplitPath(const char* path, std::string* drive, std::string* dir, std::string* name,
               std::string* ext);
// A folder copied from Windows keeps Windows' letter case: when the path does not
// exist exactly, each component is matched ignoring case. A component is also matched
// by its Windows-1252 text (the code page in which Palm Desktop's files name folders)
// against entries named in UTF-8, the letters of Windows-1252 in either case. Of several
// entries the one that matches most closely wins: its bytes ignoring ASCII case, then
// its text exactly, then its text ignoring case; among equals the first in byte order.
// Returns the path as found on disk, which may be longer than the path given; from the
// first component that has no match on, the rest is kept as given (so a file about to
// be created lands in the folder that exists).
std::string ResolvePathCase(const std::string& path);

// ---- Shell and processes ----------------------------------------------------
#define SW_SHOW 5
// "open" (or no verb) of a document, folder, web page or mail link: xdg-open with the
// target as its one argument, no shell; params are not passed on. Returns a value > 32
// when xdg-open was started, as Windows does on success; <= 32 on failure.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* params,
                        const char* dir, int show);
// Starts the executable at the full path with no arguments (posix_spawn); the child is
// reaped when it ends. False when it cannot be started.
BOOL StartProcess(const char* path, int* pid);

// Tests replace what the shell and process starts do: while a hook is set it receives
// the target (the program path) instead, and its result is the call's success.
// An empty function removes the hook.
void SetShellExecuteHook(std::function<bool(const std::string& target)> hook);
void SetStartProcessHook(std::function<bool(const std::string& path)> hook);

// ---- Message boxes ----------------------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNO 0x00000004L
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
// Shown by the handler the GUI installs; tests install one that answers at once.
// Without a handler the message is written to stderr and IDOK returned.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
using MessageBoxHandler = std::function<int(const char* text, const char* caption, UINT type)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
