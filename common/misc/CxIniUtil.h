#pragma once

// One private-profile settings file, read and written by section and key.
class CxIniUtil {
public:
    // The path is folder followed directly by file name (a folder ends with '/'); with
    // no folder the file lies beside the executable.
    CxIniUtil(const char* folder, const char* fileName);
    virtual ~CxIniUtil();

    // Replaces the path when the argument is not empty (at most 259 characters kept).
    void SetFilePath(const char* path);
    const char* GetFilePath() const { return m_szPath; }

    int ReadString(const char* section, const char* key, char* buf, int size, const char* def);
    int ReadInt(const char* section, const char* key, int def);
    bool ReadBool(const char* section, const char* key, bool def);
    int WriteString(const char* section, const char* key, const char* value);
    int WriteInt(const char* section, const char* key, int value);
    int WriteBool(const char* section, const char* key, bool value);

private:
    char m_szPath[260];
};

// Each program's settings, "korvane.ini" beside the executable until pointed elsewhere.
extern CxIniUtil AppSettings;
