/*
 * Writes the program's debug log through the global instance AppDebugLog. Log drops a message
 * unless Writes lets its level through, formats it into a kTextSize buffer and hands it to
 * WriteLogLine. WriteLogLine stamps local time and thread id, builds the line with FormatLogLine,
 * then opens folder plus file name, writes and closes it for every line. Before the write, a file
 * over kMaxLogSize is copied to its path plus ".old.log" and truncated. Folder, level and switch
 * change only what later lines do.
 */
#include "CxDebugUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CxFile.h"

CxDebugUtil AppDebugLog;

namespace {
constexpr size_t kSourceNameMax = 255;

bool NeedsEscape(unsigned char c)
{
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// Copies text into out (size bytes, terminator included) with every byte NeedsEscape
// names written as \xNN; a cut falls between whole bytes or escapes. Returns the length.
size_t CopyEscaped(char* out, size_t size, const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (NeedsEscape(*p)) {
            // An escape needs four bytes plus the terminator. With size 5 and n 0 it fits (4 < 5)
            // and the terminator lands at out[4]. A byte that does not fit ends the copy, so no
            // escape is ever split.
            if (n + 4 >= size)
                break;
            out[n++] = '\\';
            out[n++] = 'x';
            out[n++] = kHex[*p >> 4];
            out[n++] = kHex[*p & 15];
        } else {
            if (n + 1 >= size)
                break;
            out[n++] = static_cast<char>(*p);
        }
    }
    // The result is terminated in every case, which needs size of at least 1; both callers pass
    // that.
    out[n] = '\0';
    return n;
}
}  // namespace

CxDebugUtil::CxDebugUtil() : m_nLevel(0), m_bEnabled(false)
{
    std::snprintf(m_szFileName, sizeof m_szFileName, "%s", "appdebug.log");
    std::snprintf(m_szFolder, sizeof m_szFolder, "%s", "./");
}

CxDebugUtil::~CxDebugUtil()
{
}

void CxDebugUtil::SetLogFolder(const char* folder)
{
    if (folder == nullptr)
        return;
    std::snprintf(m_szFolder, sizeof m_szFolder, "%s", folder);
}

void CxDebugUtil::SetLogLevel(int level)
{
    // The level is clamped to 0..3: 7 becomes 3 and -2 becomes 0.
    m_nLevel = level < 0 ? 0 : (level > 3 ? 3 : level);
}

void CxDebugUtil::EnableLog(bool on)
{
    m_bEnabled = on;
}

void CxDebugUtil::Log(int level, const char* sourceFile, int line, const char* format, ...)
{
    if (!Writes(level))
        return;
    char text[kTextSize];
    text[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    WriteLogLine(level, sourceFile, line, text);
}

size_t CxDebugUtil::FormatLogLine(char* buf, size_t size, const SYSTEMTIME& when,
                                  const char* sourceFile, int line, DWORD threadId, int level,
                                  const char* text)
{
    if (buf == nullptr || size == 0)
        return 0;
    // Only the part after the last '/' or '\\' is shown: "src/io\\a.cpp" gives "a.cpp".
    const char* source = "<null>";
    if (sourceFile != nullptr) {
        source = sourceFile;
        for (const char* p = sourceFile; *p; ++p)
            if (*p == '/' || *p == '\\')
                source = p + 1;
    }
    char sourceName[kSourceNameMax + 1];
    // The name is cut to 255 characters so the escaped copy, at most four bytes per character,
    // always fits shownName whole.
    std::snprintf(sourceName, sizeof sourceName, "%s", source);
    char shownName[4 * kSourceNameMax + 1];
    CopyEscaped(shownName, sizeof shownName, sourceName);

    int n = std::snprintf(buf, size, "[%04d/%02d/%02d %02d:%02d:%02d][%-20s(%-4d)][%05x][%s] - ",
                          when.wYear, when.wMonth, when.wDay, when.wHour, when.wMinute,
                          when.wSecond, shownName, line, static_cast<unsigned>(threadId),
                          level == 0 ? "!!!" : "   ");
    // snprintf returns the length it wanted. When the prefix alone fills the buffer, buf holds its
    // first size-1 characters and no text.
    if (n < 0)
        return 0;
    size_t prefix = static_cast<size_t>(n);
    if (prefix >= size)
        return size - 1;
    return prefix + CopyEscaped(buf + prefix, size - prefix, text ? text : "");
}

void CxDebugUtil::GetLogPath(char* out, size_t size) const
{
    if (out != nullptr && size > 0)
        std::snprintf(out, size, "%s%s", m_szFolder, m_szFileName);
}

void CxDebugUtil::WriteLogLine(int level, const char* sourceFile, int line, const char* text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char lineText[kLineSize];
    FormatLogLine(lineText, sizeof lineText, now, sourceFile, line, GetCurrentThreadId(), level,
                  text);

    char path[sizeof m_szFolder + sizeof m_szFileName];
    GetLogPath(path, sizeof path);

    CxFile file;
    bool opened;
    // A missing file measures -1 and is appended to, which creates it. CopyFileA with FALSE
    // overwrites an earlier copy.
    if (GetFileLength(path) > kMaxLogSize) {
        // Keep the previous content once, then start afresh.
        char oldPath[sizeof path + 16];
        std::snprintf(oldPath, sizeof oldPath, "%s.old.log", path);
        CopyFileA(path, oldPath, FALSE);
        opened = file.Open(path, "wb");
    } else {
        opened = file.Open(path, "ab");
    }
    if (opened) {
        file.WriteLine(lineText);
        file.Close();
    }
}
