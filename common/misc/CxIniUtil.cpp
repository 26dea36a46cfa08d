/*
 * Keeps one settings file path and passes it to the Windows private-profile calls; AppSettings is
 * the global instance. Numbers are stored as decimal text and booleans as 1 or 0, and both are
 * read back through ReadString.
 */
#include "CxIniUtil.h"

#include <cstdio>

#include "Windows.h"
#include "WinUtil.h"

CxIniUtil AppSettings("", "korvane.ini");

CxIniUtil::CxIniUtil(const char* folder, const char* fileName)
{
    if (fileName == nullptr)
        fileName = "";
    char moduleFolder[MAX_PATH] = "";
    if (folder == nullptr || *folder == '\0') {
        // If the executable's folder cannot be read, moduleFolder stays empty and the path is the
        // bare file name.
        GetModuleFolder(nullptr, moduleFolder);
        folder = moduleFolder;
    }
    std::snprintf(m_szPath, sizeof m_szPath, "%s%s", folder, fileName);
}

CxIniUtil::~CxIniUtil()
{
}

void CxIniUtil::SetFilePath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return;
    std::snprintf(m_szPath, sizeof m_szPath, "%s", path);
}

int CxIniUtil::ReadString(const char* section, const char* key, char* buf, int size,
                          const char* def)
{
    if (key == nullptr || *key == '\0' || buf == nullptr || size <= 0)
        return 0;
    return static_cast<int>(GetPrivateProfileStringA(section, key, def, buf,
                                                     static_cast<DWORD>(size), m_szPath));
}

int CxIniUtil::ReadInt(const char* section, const char* key, int def)
{
    char buf[32] = "";
    // A missing or empty value copies nothing and gives def. A text without digits, such as "abc",
    // gives 0, not def.
    if (ReadString(section, key, buf, sizeof buf, "") == 0)
        return def;
    return static_cast<int>(StringToInt(buf));
}

bool CxIniUtil::ReadBool(const char* section, const char* key, bool def)
{
    // Any nonzero number is true; "yes" parses to 0 and so reads as false.
    return ReadInt(section, key, def ? 1 : 0) != 0;
}

int CxIniUtil::WriteString(const char* section, const char* key, const char* value)
{
    if (key == nullptr || *key == '\0')
        return 0;
    return WritePrivateProfileStringA(section, key, value ? value : "", m_szPath);
}

int CxIniUtil::WriteInt(const char* section, const char* key, int value)
{
    // 16 bytes hold the longest 32-bit int, "-2147483648", with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteString(section, key, text);
}

int CxIniUtil::WriteBool(const char* section, const char* key, bool value)
{
    return WriteInt(section, key, value ? 1 : 0);
}
