/*
 * Converts text between Windows-1252 bytes, UTF-16 and UTF-8. A 32-entry table covers bytes 0x80
 * to 0x9F, and ByteToChar and CharToByte give the one-character mapping in each direction. ToAnsi
 * and FromUtf8 do the lossy loops and report whether anything was replaced. The public functions
 * wrap those loops: the Exact variants clear their output and return the flag, while the others
 * drop it. AnsiToUtf8 and Utf8ToAnsi always pass through UTF-16.
 */
#include "CodePage.h"

#include <cstdint>

namespace {

// Windows-1252 bytes 0x80-0x9F; the rest equal their Unicode code point.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t ByteToChar(unsigned char b) {
    // Every byte outside 0x80 to 0x9F maps to the character of the same value.
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

bool CharToByte(char16_t c, unsigned char* out) {
    // Characters below 0x80 and from 0xA0 to 0xFF map straight back; anything else needs a linear
    // search of the 32 table entries, and no match means no byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *out = static_cast<unsigned char>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) {
            *out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

// High surrogates are D800 to DBFF and low surrogates DC00 to DFFF.
bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Example: U+00E9 takes two bytes, 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, uint32_t cp) {
    // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits give D83D and its low ten bits
    // give DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// Appends the Windows-1252 bytes of text to out; false when a character had to become '?'.
bool ToAnsi(const char16_t* text, size_t len, std::string* out) {
    // Null text appends nothing and counts as exact.
    if (!text) return true;
    bool exact = true;
    out->reserve(out->size() + len);
    for (size_t i = 0; i < len; ++i) {
        unsigned char b;
        // A valid surrogate pair becomes a single '?' and the low half is skipped; a lone
        // surrogate fails CharToByte and becomes '?' on its own.
        if (IsHigh(text[i]) && i + 1 < len && IsLow(text[i + 1])) {
            *out += '?';
            exact = false;
            ++i;
        } else if (CharToByte(text[i], &b)) {
            *out += static_cast<char>(b);
        } else {
            *out += '?';
            exact = false;
        }
    }
    return exact;
}

// Appends the characters of UTF-8 text to out, each invalid sequence as U+FFFD; false
// when there was one.
bool FromUtf8(const std::string& text, std::u16string* out) {
    bool wellFormed = true;
    out->reserve(out->size() + text.size());
    size_t i = 0, n = text.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t extra;
        // The lead byte sets how many continuation bytes follow; a stray continuation byte or a
        // lead of 0xF8 or above is invalid at once.
        if (b < 0x80) { cp = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else { *out += u'\xFFFD'; wellFormed = false; ++i; continue; }
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            // Fails when the sequence is cut off at the end of the text or when a following byte
            // is not of the form 10xxxxxx.
            if (i + k >= n || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
        // surrogates. Only the lead byte is consumed, so the bytes after it are read again as new
        // sequences.
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            *out += u'\xFFFD';
            wellFormed = false;
            ++i;
            continue;
        }
        AppendUtf16(*out, cp);
        i += extra + 1;
    }
    return wellFormed;
}

}  // namespace

std::u16string AnsiToUtf16(const char* text, size_t len) {
    std::u16string out;
    if (!text) return out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i) out += ByteToChar(static_cast<unsigned char>(text[i]));
    return out;
}

std::u16string AnsiToUtf16(const std::string& text) { return AnsiToUtf16(text.data(), text.size()); }

std::string Utf16ToAnsi(const char16_t* text, size_t len) {
    std::string out;
    ToAnsi(text, len, &out);
    return out;
}

std::string Utf16ToAnsi(const std::u16string& text) { return Utf16ToAnsi(text.data(), text.size()); }

size_t FindNonAnsiChar(const char16_t* text, size_t len, size_t* units) {
    for (size_t i = 0; text && i < len; ++i) {
        unsigned char b;
        if (CharToByte(text[i], &b)) continue;
        // Two units for a surrogate pair, one for anything else, a lone surrogate included.
        if (units) *units = IsHigh(text[i]) && i + 1 < len && IsLow(text[i + 1]) ? 2 : 1;
        return i;
    }
    // npos and zero units when every character converts, and also for null text.
    if (units) *units = 0;
    return std::u16string::npos;
}

bool Utf16ToAnsiExact(const std::u16string& text, std::string* out) {
    // Unlike ToAnsi, which appends, out is cleared first.
    out->clear();
    return ToAnsi(text.data(), text.size(), out);
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHigh(text[i]) || IsLow(text[i])) {
            // A surrogate without its partner is written as U+FFFD.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    FromUtf8(text, &out);
    return out;
}

bool Utf8ToUtf16Exact(const std::string& text, std::u16string* out) {
    out->clear();
    return FromUtf8(text, out);
}

std::string AnsiToUtf8(const std::string& text) { return Utf16ToUtf8(AnsiToUtf16(text)); }
// Lossy at both steps: invalid UTF-8 becomes U+FFFD, and then that and any other character without
// a byte becomes '?'.
std::string Utf8ToAnsi(const std::string& text) { return Utf16ToAnsi(Utf8ToUtf16(text)); }

char16_t AnsiLetterUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    // Letters from 0xE0 to 0xFE shift down by 0x20, so 0xE9 becomes 0xC9; 0xDF is below this range
    // and is returned unchanged.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);  // not the division sign
    switch (c) {
        // These capitals lie outside the shifted range, so they are paired one by one.
        case 0xFF: return 0x178;    // y with diaeresis
        case 0x161: return 0x160;   // s with caron
        case 0x153: return 0x152;   // oe
        case 0x17E: return 0x17D;   // z with caron
        default: return c;
    }
}
