/*
 * Free helper functions over the Windows API for paths, version resources, dates, the shell and
 * number text. They keep no state between calls except BytesToHex, whose result lives in one
 * static buffer that each call overwrites.
 */
#include "WinUtil.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool GetModuleFolder(HMODULE module, char* out)
{
    if (out == nullptr)
        return false;
    out[0] = '\0';
    char fileName[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(module, fileName, MAX_PATH);
    // A result equal to MAX_PATH means the name was cut, and a cut name would give a wrong folder.
    if (n == 0 || n >= MAX_PATH)
        return false;
    std::string drive, dir, name, ext;
    SplitPath(fileName, &drive, &dir, &name, &ext);
    // The folder is the drive part followed by the directory part of the file name.
    std::snprintf(out, MAX_PATH, "%s%s", drive.c_str(), dir.c_str());
    return true;
}

bool GetFileVersion(const char* path, int* major, int* minor, int* build, int* revision)
{
    // Null outputs are pointed at scratch slots so every later write can go through the four
    // pointers unchecked.
    int dummy[4];
    if (major == nullptr) major = &dummy[0];
    if (minor == nullptr) minor = &dummy[1];
    if (build == nullptr) build = &dummy[2];
    if (revision == nullptr) revision = &dummy[3];
    *major = *minor = *build = *revision = 0;
    if (path == nullptr || *path == '\0')
        return false;

    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return false;
    // A plain heap block: a size read from the file must not throw when it cannot be had.
    void* block = std::malloc(size);
    if (block == nullptr)
        return false;
    bool found = false;
    void* value = nullptr;
    UINT valueLen = 0;
    if (GetFileVersionInfoA(path, handle, size, block) &&
        VerQueryValueA(block, "\\", &value, &valueLen) && value != nullptr &&
        valueLen >= sizeof(VS_FIXEDFILEINFO)) {
        // Each 32-bit half holds two 16-bit parts: a dwFileVersionMS of 0x00020005 gives major 2
        // and minor 5. dwFileVersionLS splits the same way into build and revision.
        const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(value);
        *major = static_cast<int>(info->dwFileVersionMS >> 16);
        *minor = static_cast<int>(info->dwFileVersionMS & 0xFFFF);
        *build = static_cast<int>(info->dwFileVersionLS >> 16);
        *revision = static_cast<int>(info->dwFileVersionLS & 0xFFFF);
        found = true;
    }
    std::free(block);
    return found;
}

bool OleDateToText(double date, char* out)
{
    if (out == nullptr)
        return false;
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(date, &st))
        return false;
    // A converted date has at most four year digits: 19 characters and the terminator.
    char text[64];
    int n = std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", st.wMonth, st.wDay,
                          st.wYear, st.wHour, st.wMinute, st.wSecond);
    // Rejecting more than 19 characters keeps the copy within the 20 bytes out must hold.
    if (n < 0 || n > 19)
        return false;
    std::memcpy(out, text, static_cast<size_t>(n) + 1);
    return true;
}

bool ShellOpen(const char* target)
{
    if (target == nullptr || *target == '\0')
        return false;
    ShellExecuteA(nullptr, "open", target, "", "", SW_SHOW);
    return true;
}

const char* BytesToHex(const void* data, unsigned len)
{
    // 1024 bytes as two digits each, 1023 blanks, the terminator.
    static char s_szHex[3072];
    s_szHex[0] = '\0';
    if (data == nullptr || len == 0)
        return s_szHex;

    static const char digits[] = "0123456789abcdef";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Only the first 1024 bytes are shown. Bytes 0x0A 0x1B 0x2C give "0a 1b 2c", 8 characters.
    unsigned count = len < 1024 ? len : 1024;
    char* p = s_szHex;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0)
            *p++ = ' ';
        *p++ = digits[bytes[i] >> 4];
        *p++ = digits[bytes[i] & 0x0F];
    }
    *p = '\0';
    return s_szHex;
}

long StringToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // Parsing stops at the first non-digit: "12abc" gives 12 and "abc" gives 0.
    long value = std::strtol(text, nullptr, 10);
    // Windows' long is 32 bits: out-of-range texts saturate there, not at 64 bits.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return value;
}
