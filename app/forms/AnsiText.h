// Record texts and names are held in the system's ANSI code page (Windows-1252); the
// windows show and take them as Qt strings. File paths stay in the local encoding.
#pragma once

#include <QString>
#include <string>

#include "CodePage.h"

inline QString AnsiToQString(const char* text)
{
    return QString::fromStdU16String(AnsiToUtf16(std::string(text ? text : "")));
}

inline std::string QStringToAnsi(const QString& text)
{
    return Utf16ToAnsi(text.toStdU16String());
}

// The first character of the text that the code page has no byte for (both halves of a
// surrogate pair), or an empty string when QStringToAnsi would keep every character.
inline QString FirstNonAnsiChar(const QString& text)
{
    size_t units = 0;
    const size_t at = FindNonAnsiChar(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<size_t>(text.size()), &units);
    if (at == std::u16string::npos)
        return QString();
    return text.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(units));
}
