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
