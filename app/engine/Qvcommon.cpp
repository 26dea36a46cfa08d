#include "Qvcommon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "CxDateTime.h"

namespace {

// Puts text into the first n bytes of buf in place of the old text of oldLen characters,
// zero-filling what it leaves of the old text, and ends buf at n. The room behind the old
// text holds nothing and is left untouched (a memo's room is 64 KB).
void PutCut(char* buf, size_t n, const std::string& text, size_t oldLen) {
    size_t len = text.size() < n ? text.size() : n;
    std::memcpy(buf, text.data(), len);
    size_t end = oldLen < n ? oldLen : n;
    std::memset(buf + len, 0, (end > len ? end - len : 0) + 1);
    buf[n] = '\0';
}

// Work allowed to one replacement, in characters moved, compared at a seam or put back as
// a replacement. Replacing a one-character find text by 256 characters everywhere in a
// 65535-byte field costs about 3.4e7, longer find texts less; a replacement beyond this
// bound keeps forming new occurrences without end.
constexpr unsigned long long kMaxReplaceWork = 1ull << 26;

// Every occurrence of find replaced, searching again from the front after each
// replacement, until none is left. The text is walked once: what lies behind the walk
// holds no occurrence, so the next occurrence is the first one to end ahead of it (one
// reaching back across the seam first, as it ends sooner), and a replacement goes back
// in front of the rest, where it is walked again together with what precedes it. Stops
// with the text as it then stands once the work passes the bound.
bool ReplaceAll(std::string& text, const std::string& find, const std::string& value) {
    if (find.empty() || value.find(find) != std::string::npos) return false;
    const size_t f = find.size();
    std::string done;  // walked: no occurrence in it
    done.reserve(text.size());
    std::string rest = text;  // to walk: rest from pos on
    size_t pos = 0;
    std::string seam;
    bool changed = false;
    unsigned long long work = 0;
    while (work <= kMaxReplaceWork) {
        size_t end = std::string::npos;  // where in rest the next occurrence ends
        const size_t back = std::min(f - 1, done.size());
        if (back > 0) {
            seam.assign(done, done.size() - back, back);
            seam.append(rest, pos, f - 1);
            size_t at = seam.find(find);
            if (at != std::string::npos) end = pos + at + f - back;
            work += seam.size();
        }
        if (end == std::string::npos) {
            size_t at = rest.find(find, pos);
            if (at == std::string::npos) break;
            end = at + f;
        }
        done.append(rest, pos, end - pos);
        work += end - pos;
        pos = end;
        done.resize(done.size() - f);
        if (pos < value.size()) {
            // Room in front for as many characters again as are left, so that putting
            // replacements back costs their own length only.
            const size_t room = rest.size() - pos + value.size();
            rest = std::string(room, '\0') + rest.substr(pos);
            pos = room;
        }
        pos -= value.size();
        rest.replace(pos, value.size(), value);
        work += value.size();
        changed = true;
    }
    done.append(rest, pos, std::string::npos);
    text.swap(done);
    return changed;
}

}  // namespace

const char* GetFieldTypeName(int type) {
    static char name[16];
    const char* text = "";
    switch (type) {
    case QV_FIELD_TEXT: text = "String"; break;
    case QV_FIELD_DATE: text = "Date"; break;
    case QV_FIELD_DATETIME: text = "Date & Time"; break;
    case QV_FIELD_BOOL: text = "Boolean"; break;
    case QV_FIELD_INTEGER: text = "Integer"; break;
    case QV_FIELD_CHOICE: text = "Enumeration"; break;
    default: break;
    }
    std::snprintf(name, sizeof name, "%s", text);
    return name;
}

bool FormatDefinitionSummary(const FieldUpdateDef* def, const FieldDesc* entry, char* buf, size_t size) {
    if (!def || !entry || !buf || size == 0) return false;
    // Texts of a definition may have lost their terminator; they are read within their room.
    std::string value(def->szValue, strnlen(def->szValue, sizeof def->szValue));
    std::string find(def->szFind, strnlen(def->szFind, sizeof def->szFind));
    switch (entry->nType) {
    case QV_FIELD_TEXT:
        switch (def->nOperation) {
        case QV_OP_APPEND: std::snprintf(buf, size, "Append \"%s\" to the field.", value.c_str()); break;
        case QV_OP_INSERT:
            std::snprintf(buf, size, "Insert \"%s\" at position %d", value.c_str(), def->nPosition);
            break;
        case QV_OP_REPLACE:
            std::snprintf(buf, size, "Replace \"%s\" with \"%s\"", find.c_str(), value.c_str());
            break;
        default: std::snprintf(buf, size, "Set value to \"%s\"", value.c_str()); break;
        }
        break;
    case QV_FIELD_BOOL:
        std::snprintf(buf, size, "Set value to \"%s\"", def->bValue ? "True(Yes)" : "False(No)");
        break;
    case QV_FIELD_INTEGER: std::snprintf(buf, size, "Set value to \"%d\"", def->nValue); break;
    case QV_FIELD_CHOICE: {
        const char* label = "<Not Specified>";
        int count = entry->nChoiceCount < QV_MAX_CHOICES ? entry->nChoiceCount : QV_MAX_CHOICES;
        for (int i = 0; i < count; ++i) {
            if (entry->nChoiceValues[i] == def->nValue) {
                label = entry->szChoiceLabels[i];
                break;
            }
        }
        std::snprintf(buf, size, "Set value to \"%.*s\"", 31, label);
        break;
    }
    case QV_FIELD_DATE:
    case QV_FIELD_DATETIME: {
        CxDateTime when(def->dtValue);
        char text[32] = {};
        if (entry->nType == QV_FIELD_DATE)
            when.FormatDate(text, sizeof text);
        else
            when.FormatDateTime(text, sizeof text);
        std::snprintf(buf, size, "Set value to \"%s\"", text);
        break;
    }
    default: std::snprintf(buf, size, "%s", "<Unknown>"); break;
    }
    return true;
}

bool CxQVCommonUtil::UpdateString(char* buf, unsigned size, const FieldUpdateDef* def) {
    if (!buf || !def) return false;
    if (size == 0) return true;  // no room: nothing can be written
    const size_t n = size - 1;
    std::string text(buf, strnlen(buf, n));
    const size_t oldLen = text.size();
    std::string value(def->szValue, strnlen(def->szValue, sizeof def->szValue));
    switch (def->nOperation) {
    case QV_OP_SET: PutCut(buf, n, value, oldLen); break;
    case QV_OP_APPEND: {
        // The text already there always fits, so an append that overflows cuts only what
        // it adds.
        std::string w = text + value;
        size_t len = w.size() < n ? w.size() : n;
        std::memcpy(buf, w.data(), len);
        buf[len] = '\0';
        break;
    }
    case QV_OP_INSERT:
        if (def->nPosition >= 0 && static_cast<size_t>(def->nPosition) < text.size()) {
            text.insert(static_cast<size_t>(def->nPosition), value);
            PutCut(buf, n, text, oldLen);
        }
        break;
    case QV_OP_REPLACE: {
        std::string find(def->szFind, strnlen(def->szFind, sizeof def->szFind));
        if (ReplaceAll(text, find, value)) PutCut(buf, n, text, oldLen);
        break;
    }
    default: break;
    }
    return true;
}

bool CxQVCommonUtil::SetTimeTValue(int32_t* dst, const FieldUpdateDef* def) {
    if (!dst || !def) return false;
    if (def->bDateSet == 1) *dst = def->nValue;
    return true;
}

bool CxQVCommonUtil::SetOleDateValue(double* dst, const FieldUpdateDef* def) {
    if (!dst || !def) return false;
    if (def->bDateSet == 1) std::memcpy(dst, &def->dtValue, sizeof(double));
    return true;
}

bool CxQVCommonUtil::SetIntValue(int32_t* dst, const FieldUpdateDef* def) {
    if (!dst || !def) return false;
    *dst = def->nValue;
    return true;
}

bool CxQVCommonUtil::SetByteValue(uint8_t* dst, const FieldUpdateDef* def) {
    if (!dst || !def) return false;
    *dst = def->bValue;
    return true;
}
