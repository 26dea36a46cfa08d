// The system's ANSI code page (Windows-1252) and its conversions to UTF-16 and UTF-8.
#pragma once

#include <cstddef>
#include <string>

// Each ANSI byte becomes one UTF-16 character, as Windows converts Windows-1252
// (the five unassigned bytes map to the control characters of the same value).
std::u16string AnsiToUtf16(const char* text, size_t len);
std::u16string AnsiToUtf16(const std::string& text);
// Characters without a Windows-1252 byte become '?', a surrogate pair one '?'.
std::string Utf16ToAnsi(const char16_t* text, size_t len);
std::string Utf16ToAnsi(const std::u16string& text);
// Where the first character without a Windows-1252 byte starts, and how many UTF-16
// units it takes (2 for a surrogate pair); npos when Utf16ToAnsi would keep every one.
size_t FindNonAnsiChar(const char16_t* text, size_t len, size_t* units = nullptr);
// As Utf16ToAnsi; false when a character had to become '?'.
bool Utf16ToAnsiExact(const std::u16string& text, std::string* out);

std::string Utf16ToUtf8(const std::u16string& text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
// As Utf8ToUtf16; false when text is not well-formed UTF-8.
bool Utf8ToUtf16Exact(const std::string& text, std::u16string* out);

std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// The capital of a letter of Windows-1252 (a to z, the accented letters, s, z, oe and y
// with their marks), as Windows matches file names; any other character as it is.
char16_t AnsiLetterUpper(char16_t c);
