#pragma once

#include <cstddef>

#include "Windows.h"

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
    // Whether a line of the level is written: level 0 always, the others while the log is
    // on and its level reaches theirs. Texts made only for the log are made when it holds.
    bool Writes(int level) const { return level == 0 || (m_bEnabled && level <= m_nLevel); }
    const char* GetLogFolder() const { return m_szFolder; }
    const char* GetLogFileName() const { return m_szFileName; }
    // The file the lines go to: the folder followed directly by the file name.
    void GetLogPath(char* out, size_t size) const;

    void Log(int level, const char* sourceFile, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void WriteLogLine(int level, const char* sourceFile, int line, const char* text);

    // One log line without its line end, cut to size: "[date time][source(line)][thread]
    // [marker] - text". Bytes below 0x20 but tab, and 0x7F, are written as \xNN: texts
    // copied from a file keep the log a text that cannot drive a terminal. Returns the
    // length written.
    static size_t FormatLogLine(char* buf, size_t size, const SYSTEMTIME& when,
                                const char* sourceFile, int line, DWORD threadId, int level,
                                const char* text);

    // Formatting buffer of one message; longer texts are cut.
    static constexpr size_t kTextSize = 40960;
    // Line buffer: the prefix and a text of kTextSize in which every byte may take 4.
    static constexpr size_t kLineSize = 512 + 4 * kTextSize;
    // The log restarts once it is larger than this.
    static constexpr long kMaxLogSize = 10485760;

private:
    char m_szFileName[260];
    char m_szFolder[260];
    int m_nLevel;
    bool m_bEnabled;
};

extern CxDebugUtil AppDebugLog;

// Every logging call names its level, its own source file and line.
#define CX_LOG(level, ...) AppDebugLog.Log((level), __FILE__, __LINE__, __VA_ARGS__)
