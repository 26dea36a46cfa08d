// Private-profile (".ini") files with the semantics of Windows: names compared
// without case, values trimmed and unquoted on read, every line the call does
// not touch kept byte for byte, written lines ending in CR LF.
#include "Windows.h"
#include "PlatformText.h"

#include <mutex>
#include <vector>

#include <unistd.h>

using namespace qvplatform;

namespace {

std::mutex g_profileMutex;

struct IniLine {
    enum Kind { Other, Section, Pair };
    std::string raw;   // the line as stored, its line end included
    Kind kind = Other;
    std::string name;  // section or key name, trimmed
    std::string value; // trimmed value of a pair
};

std::vector<IniLine> ParseIni(const std::string& text) {
    std::vector<IniLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        IniLine line;
        line.raw = text.substr(pos, end - pos);
        std::string_view content(line.raw);
        if (pos == 0 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
        content = Trim(content);
        // Text from a stray NUL on is not part of any name or value.
        if (size_t nul = content.find('\0'); nul != std::string_view::npos) content = Trim(content.substr(0, nul));
        if (!content.empty() && content.front() == '[' && content.find(']') != std::string_view::npos) {
            line.kind = IniLine::Section;
            line.name = Trim(content.substr(1, content.rfind(']') - 1));
        } else if (size_t eq = content.find('='); eq != std::string_view::npos) {
            line.kind = IniLine::Pair;
            line.name = Trim(content.substr(0, eq));
            line.value = Trim(content.substr(eq + 1));
        }
        lines.push_back(std::move(line));
        pos = end;
    }
    return lines;
}

// Ranges [first, last) of the lines of each occurrence of a section, header excluded.
struct SectionRange {
    size_t header, first, last;
};

std::vector<SectionRange> FindSection(const std::vector<IniLine>& lines, std::string_view section) {
    std::vector<SectionRange> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != IniLine::Section || !EqualsNoCase(lines[i].name, section)) continue;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].kind != IniLine::Section) ++j;
        found.push_back({i, i + 1, j});
    }
    return found;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Names followed by a NUL each, the list closed by a second NUL; when it does not
// fit, the last name is cut and the result is size - 2.
DWORD CopyNameList(const std::vector<std::string>& names, char* buf, DWORD size) {
    std::string list;
    for (const std::string& n : names) {
        list += n;
        list += '\0';
    }
    if (size == 1) {
        buf[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::copy(list.begin(), list.end(), buf);
        buf[list.size()] = '\0';
        if (list.empty()) buf[1] = '\0';
        return DWORD(list.size());
    }
    std::copy(list.begin(), list.begin() + (size - 2), buf);
    buf[size - 2] = '\0';
    buf[size - 1] = '\0';
    return size - 2;
}

void AddUnique(std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (EqualsNoCase(n, name)) return;
    names.push_back(name);
}

bool HasLineBreak(const char* s) {
    for (; s && *s; ++s)
        if (*s == '\r' || *s == '\n') return true;
    return false;
}

void EnsureLineEnd(IniLine& line) {
    if (line.raw.empty() || line.raw.back() != '\n') line.raw += "\r\n";
}

std::string Join(const std::vector<IniLine>& lines) {
    std::string text;
    for (const IniLine& l : lines) text += l.raw;
    return text;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf,
                               DWORD size, const char* path) {
    if (!buf || size == 0) return 0;
    std::lock_guard<std::mutex> lock(g_profileMutex);
    std::string text;
    std::vector<IniLine> lines;
    if (path && ReadWholeFile(path, &text)) lines = ParseIni(text);

    if (!section) {
        std::vector<std::string> names;
        for (const IniLine& l : lines)
            if (l.kind == IniLine::Section) AddUnique(names, l.name);
        return CopyNameList(names, buf, size);
    }
    std::string_view sec = Trim(section);
    std::vector<SectionRange> ranges = FindSection(lines, sec);
    if (!key) {
        std::vector<std::string> names;
        for (const SectionRange& r : ranges)
            for (size_t i = r.first; i < r.last; ++i)
                if (lines[i].kind == IniLine::Pair) AddUnique(names, lines[i].name);
        return CopyNameList(names, buf, size);
    }
    std::string_view k = Trim(key);
    for (const SectionRange& r : ranges)
        for (size_t i = r.first; i < r.last; ++i)
            if (lines[i].kind == IniLine::Pair && EqualsNoCase(lines[i].name, k))
                return CopyTruncated(Unquote(lines[i].value), buf, size);
    return CopyTruncated(TrimRight(def ? def : ""), buf, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path) {
    if (!section || !path || !*path) return FALSE;
    // A line break would split the entry and plant lines of its own in the file;
    // a key starting with '[' would read back as a section.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return FALSE;
    std::string_view sec = Trim(section);
    std::string_view k = key ? Trim(key) : std::string_view();
    if (key && (k.find('=') != std::string_view::npos || (!k.empty() && k.front() == '['))) return FALSE;

    std::lock_guard<std::mutex> lock(g_profileMutex);
    std::string text;
    const bool exists = ReadWholeFile(path, &text);
    // A file that is there but cannot be read must not be replaced by one entry.
    if (!exists && access(path, F_OK) == 0) return FALSE;
    std::vector<IniLine> lines = ParseIni(text);
    std::vector<SectionRange> ranges = FindSection(lines, sec);

    if (!key || !value) {
        // Deleting: a section with all its lines, or every line of one key.
        std::vector<bool> drop(lines.size(), false);
        for (const SectionRange& r : ranges) {
            if (!key) drop[r.header] = true;
            for (size_t i = r.first; i < r.last; ++i)
                if (!key || (lines[i].kind == IniLine::Pair && EqualsNoCase(lines[i].name, k))) drop[i] = true;
        }
        std::vector<IniLine> kept;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!drop[i]) kept.push_back(std::move(lines[i]));
        if (kept.size() == lines.size()) return TRUE;  // nothing to delete, file left alone
        return ReplaceFileContent(path, Join(kept)) ? TRUE : FALSE;
    }

    bool done = false;
    for (const SectionRange& r : ranges) {
        for (size_t i = r.first; i < r.last && !done; ++i) {
            if (lines[i].kind == IniLine::Pair && EqualsNoCase(lines[i].name, k)) {
                lines[i].raw = lines[i].name + "=" + value + "\r\n";
                done = true;
            }
        }
        if (done) break;
    }
    if (!done && !ranges.empty()) {
        // New key at the end of the section, before the blank lines that part it
        // from the next one.
        size_t at = ranges[0].last;
        while (at > ranges[0].first && Trim(lines[at - 1].raw).empty()) --at;
        EnsureLineEnd(lines[at - 1]);
        IniLine added;
        added.raw = std::string(k) + "=" + value + "\r\n";
        lines.insert(lines.begin() + long(at), added);
        done = true;
    }
    if (!done) {
        if (!lines.empty()) EnsureLineEnd(lines.back());
        IniLine header, pair;
        header.raw = "[" + std::string(sec) + "]\r\n";
        pair.raw = std::string(k) + "=" + value + "\r\n";
        lines.push_back(header);
        lines.push_back(pair);
    }
    std::string updated = Join(lines);
    if (exists && updated == text) return TRUE;
    return ReplaceFileContent(path, updated) ? TRUE : FALSE;
}
