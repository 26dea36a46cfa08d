#include "PalmRepeat.h"

#include "PalmComm.h"

namespace {

constexpr uint16_t kClassNew = 0xFFFF;
constexpr uint16_t kClassNone = 0;
// The short form (a reference to a class already named) used for kinds that have no
// class of their own and no class record to write back.
constexpr uint16_t kClassShort = 0x8001;
constexpr uint16_t kClassSchema = 1;

const char* const kClassNames[] = {
    "CDayName", "CWeekly", "CDayOfMonth", "CDateOfMonth", "CDateOfYear", "CDayOfYear",
};

bool KnownKind(int kind) { return kind >= 0 && kind <= 6; }

}  // namespace

const char* PmRepeatClassName(int kind) {
    return kind >= 1 && kind <= 6 ? kClassNames[kind - 1] : nullptr;
}

bool PmLoadRepeat(PmDBUtil* db, PmRepeatInfo* info, PmRepeatExtra* extra) {
    if (!db || !info) return false;
    int32_t tag = 0;
    if (!db->ReadInt32(&tag) || tag != PM_TAG_REPEAT) return false;
    uint16_t count = 0;
    if (!db->ReadUInt16(&count)) return false;
    std::vector<int32_t> exceptions(count);
    for (uint16_t i = 0; i < count; ++i)
        if (!db->ReadInt32(&exceptions[i])) return false;
    uint16_t classTag = 0;
    if (!db->ReadUInt16(&classTag)) return false;
    std::string className;
    if (classTag == kClassNew) {
        uint16_t schema = 0, len = 0;
        if (!db->ReadUInt16(&schema) || schema != kClassSchema) return false;
        if (!db->ReadUInt16(&len)) return false;
        // The name is kept as bytes, never as a C string, so all 256 bytes of the buffer
        // hold it; a longer name is no class this system knows and fails the field.
        char name[256] = {};
        if (len > sizeof name || !db->ReadRaw(name, len)) return false;
        className.assign(name, len);
    }
    if (extra) {
        *extra = PmRepeatExtra();
        extra->exceptions = std::move(exceptions);
    }
    if (classTag == kClassNone) return true;
    if (!db->ReadInt32(&info->nRepeatKind) || !db->ReadInt32(&info->nInterval) ||
        !db->ReadInt32(&info->nEndDate) || !db->ReadInt32(&info->nReserved))
        return false;
    switch (info->nRepeatKind) {
    case 1: return db->ReadInt32(&info->nDayIndex);
    case 2: return db->ReadInt32(&info->nDayIndex) && db->ReadByte(&info->byDaysMask);
    case 3: return db->ReadInt32(&info->nDayIndex) && db->ReadInt32(&info->nWeekIndex);
    case 4: return db->ReadInt32(&info->nDayNumber);
    case 5: return db->ReadInt32(&info->nDayNumber) && db->ReadInt32(&info->nMonthIndex);
    default: break;
    }
    if (extra && !KnownKind(info->nRepeatKind)) {
        extra->nClassTag = classTag;
        extra->className = std::move(className);
    }
    return true;
}

bool PmSaveRepeat(PmDBUtil* db, const PmRepeatInfo* info, const PmRepeatExtra* extra) {
    if (!db || !info) return false;
    size_t count = extra ? extra->exceptions.size() : 0;
    if (count > 0xFFFF) return false;
    if (!db->WriteInt32(PM_TAG_REPEAT) || !db->WriteUInt16(static_cast<uint16_t>(count)))
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!db->WriteInt32(extra->exceptions[i])) return false;
    int kind = info->nRepeatKind;
    if (kind == 0) return db->WriteUInt16(kClassNone);

    // A kept name goes back with the length it was read with: zero bytes are part of it.
    const char* known = PmRepeatClassName(kind);
    std::string name = known ? known : "";
    uint16_t classTag = kClassNew;
    if (!known && extra && !extra->className.empty()) {
        name = extra->className;
    } else if (!known) {
        // No class for this kind: the short form reads back the same values.
        classTag = extra && extra->nClassTag != kClassNone && extra->nClassTag != kClassNew
                       ? extra->nClassTag
                       : kClassShort;
    }
    if (!db->WriteUInt16(classTag)) return false;
    if (classTag == kClassNew) {
        if (name.size() > 0xFFFF) return false;
        if (!db->WriteUInt16(kClassSchema) || !db->WriteUInt16(static_cast<uint16_t>(name.size())) ||
            !db->WriteRaw(name.data(), static_cast<int>(name.size())))
            return false;
    }
    if (!db->WriteInt32(info->nRepeatKind) || !db->WriteInt32(info->nInterval) ||
        !db->WriteInt32(info->nEndDate) || !db->WriteInt32(info->nReserved))
        return false;
    switch (kind) {
    case 1: return db->WriteInt32(info->nDayIndex);
    case 2: return db->WriteInt32(info->nDayIndex) && db->WriteByte(info->byDaysMask);
    case 3: return db->WriteInt32(info->nDayIndex) && db->WriteInt32(info->nWeekIndex);
    case 4: return db->WriteInt32(info->nDayNumber);
    case 5: return db->WriteInt32(info->nDayNumber) && db->WriteInt32(info->nMonthIndex);
    default: return true;
    }
}
