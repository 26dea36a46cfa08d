#pragma once

#include "Windows.h"

// Folder of the module's file with a trailing '/'; a null module means the executable.
// out must hold MAX_PATH characters. False when out is null or the module's file name
// cannot be read (out is then empty).
bool GetModuleFolder(HMODULE module, char* out);

// File version from the version resource of a program file. All four are 0 on failure.
bool GetFileVersion(const char* path, int* major, int* minor, int* build, int* revision);

// "MM-DD-YYYY hh:mm:ss" of an OLE automation date into out (20 bytes); false and out
// untouched when the date cannot be converted.
bool OleDateToText(double date, char* out);

// Opens a document, folder, web page or mail link through the shell; the shell's own
// failure is not reported.
bool ShellOpen(const char* target);

// The first 1024 bytes as lower-case hex pairs separated by blanks, in a static buffer
// valid until the next call.
const char* BytesToHex(const void* data, unsigned len);

// Decimal text to number: leading blanks, optional sign, digits; 0 when there are none.
// The result keeps to the 32-bit range, as the settings and stores hold it.
long StringToInt(const char* text);
