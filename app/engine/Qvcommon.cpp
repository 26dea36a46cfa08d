#include "Qvcommon.h"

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

// Every occurrence of find replaced, searching again from the front after each
// replacement. Stops once the text could no longer fit n characters; a replacement never
// forms an occurrence left of where it was made less the find text's length, so the
// search resumes there with the same result as from the front.
bool ReplaceAll(std::string& text, const std::string& find, const std::string& value, size_t n) {
    if (find.empty() || value.find(find) != std::string::npos) return false;
    bool changed = false;
    size_t from = 0;
    // Replacements that keep the length cannot make the text longer; the cap is a bound
    // in the field's size only, far above what such chains need.
    const unsigned long long cap = static_cast<unsigned long long>(n + 1) * (n + 1);
    for (unsigned long long pass = 0; pass < cap && text.size() <= n; ++pass) {
        size_t at = text.find(find, from);
        if (at == std::string::npos) break;
        text.replace(at, find.size(), value);
        changed = true;
        from = at + 1 > find.size() ? at + 1 - find.size() : 0;
    }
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
        if (ReplaceAll(text, find, value, n)) PutCut(buf, n, text, oldLen);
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
