// Small text and file helpers shared by the platform units and the stores (not part of
// the Windows interface).
#pragma once

#include <string>
#include <string_view>

#include "Windows.h"

namespace qvplatform {

// ASCII letters compared without regard to case, as Windows compares the names
// of profile sections, keys, registry keys and file names here.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

inline std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Writes all len bytes at the file's offset, retrying short writes; false (errno set) on
// failure.
bool WriteAll(int fd, const void* data, size_t len);

// The whole content of a regular file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out);

// Replaces the file at path with content so that readers see either the old or
// the new content, never a mix: a temporary file beside it, then a rename. An
// existing file keeps its permissions, and one that cannot be opened for writing is
// left alone (false); a symbolic link is followed.
bool ReplaceFileContent(const std::string& path, const std::string& content);

// Copies at most size - 1 bytes of text into buf and terminates it (size > 0).
// Returns the bytes copied.
DWORD CopyTruncated(std::string_view text, char* buf, DWORD size);

}  // namespace qvplatform
