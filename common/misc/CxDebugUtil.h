#pragma once

// The debug log "appdebug.log": one dated line per message, opened, appended to and
// closed for every line.
class CxDebugUtil {
public:
    CxDebugUtil();
    virtual ~CxDebugUtil();

    void SetLogFolder(const char* folder);
    void SetLogLevel(int level);
    void EnableLog(bool on);
    int GetLogLevel() const { return m_nLevel; }
    bool IsEnabled() const { return m_bEnabled; }
    const char* GetLogFolder() const { return m_szFolder; }
    const char* GetLogFileName() const { return m_szFileName; }

    void Log(int level, const char* sourceFile, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void WriteLogLine(int level, const char* sourceFile, int line, const char* text);

private:
    char m_szFileName[260];
    char m_szFolder[260];
    int m_nLevel;
    bool m_bEnabled;
};

extern CxDebugUtil AppDebugLog;

// Every logging call names its level, its own source file and line.
#define CX_LOG(level, ...) AppDebugLog.Log((level), __FILE__, __LINE__, __VA_ARGS__)
