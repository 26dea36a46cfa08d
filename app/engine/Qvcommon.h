// What the update engine's parts share: the field-change definition, the field-table
// entry, the type names, the summary text of a definition, and the base of the four
// per-kind utilities with the text update and the value setters.
#pragma once

#include <cstddef>
#include <cstdint>

// Field types of the field tables.
enum : int32_t {
    QV_FIELD_TEXT = 1,
    QV_FIELD_DATE = 2,
    QV_FIELD_DATETIME = 3,
    QV_FIELD_BOOL = 4,
    QV_FIELD_INTEGER = 5,
    QV_FIELD_CHOICE = 6,
};

// Text operations of a definition.
enum : int32_t {
    QV_OP_SET = 1,
    QV_OP_APPEND = 2,
    QV_OP_INSERT = 3,
    QV_OP_REPLACE = 4,
};

enum { QV_MAX_CHOICES = 10 };

// One entry of a field table.
struct FieldDesc {
    int32_t nID;    // position of the field in its family's schema
    int32_t nType;  // QV_FIELD_*
    char szName[32];
    char szDesc[256];
    int32_t nSize;
    int32_t nChoiceCount;
    int32_t nChoiceValues[QV_MAX_CHOICES];
    char szChoiceLabels[QV_MAX_CHOICES][32];
};

// One field-change definition; a plain block (lists free it with free()).
struct FieldUpdateDef {
    int32_t nFieldID;  // -1 while no field is chosen
    int32_t nOperation;
    char szFind[256];
    char szValue[256];
    int32_t nPosition;
    int32_t bDateSet;
    double dtValue;   // OLE automation date
    uint8_t bValue;
    int32_t nValue;   // integer, choice value, or the date's local time_t
};

// The type's name ("String", ...); "" for an unknown type. One static buffer that the
// next call overwrites.
const char* GetFieldTypeName(int type);

// The "Update Details" text of a definition on the entry (at most size - 1 characters,
// always terminated); false for a null argument or no room.
bool FormatDefinitionSummary(const FieldUpdateDef* def, const FieldDesc* entry, char* buf, size_t size);

// Base of the four per-kind utilities: the operations that write one value.
class CxQVCommonUtil {
public:
    // The definition's text operation on the text in buf, which has size bytes of room
    // (terminator included). Nothing is written beyond those size bytes, and a text that
    // does not change stays as it is, bytes after its terminator included.
    bool UpdateString(char* buf, unsigned size, const FieldUpdateDef* def);
    // The definition's time_t, when it carries a date.
    bool SetTimeTValue(int32_t* dst, const FieldUpdateDef* def);
    // The definition's OLE automation date (8 bytes), when it carries a date.
    bool SetOleDateValue(double* dst, const FieldUpdateDef* def);
    bool SetIntValue(int32_t* dst, const FieldUpdateDef* def);
    bool SetByteValue(uint8_t* dst, const FieldUpdateDef* def);
};
