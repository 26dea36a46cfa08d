/*
 * Describes the contacts file of the extended layout for PmExStoreOf and adds the custom-label
 * header for it. kFields ties each PmAddrExRecord member to one of 73 schema positions, kTypes
 * gives one type code per position, and kInfo bundles both with the file's folder, name, version
 * tag and the NewRecords factory. The base reaches LoadCustomLabels and SaveCustomLabels through
 * LoadKindHeader and SaveKindHeader. The header holds nine labels, each followed by a 32-bit
 * value, then 42 reserved bytes that are kept as read.
 */
#include "PalmAddrEx.h"

#include <cstring>

#include "WinUtil.h"

namespace {

#define R PmAddrExRecord
// Entries follow schema positions, not member order: szFirstName (13) comes before szLastName (14)
// here, although the struct declares them the other way round.
const PmFieldLayout kFields[] = {
    PM_EX_HEAD_FIELDS(R),  // 0 to 10
    PM_FIELD_TEXT(R, szField11),
    PM_FIELD_TEXT(R, szField12),                 PM_FIELD_TEXT(R, szFirstName),
    PM_FIELD_TEXT(R, szLastName),                PM_FIELD_TEXT(R, szTitle),
    PM_FIELD_TEXT(R, szCompany),                 PM_FIELD_INT(R, nPrimaryPhone, PM_TAG_INT),
    PM_FIELD_TEXT(R, szNote),                    PM_FIELD_TEXT(R, szPhone[0]),
    PM_FIELD_TEXT(R, szPhone[1]),                PM_FIELD_TEXT(R, szPhone[2]),
    PM_FIELD_TEXT(R, szPhone[3]),                PM_FIELD_TEXT(R, szPhone[4]),
    PM_FIELD_TEXT(R, szPhone[5]),                PM_FIELD_TEXT(R, szPhone[6]),
    PM_FIELD_INT(R, nPhoneLabel[0], PM_TAG_INT), PM_FIELD_INT(R, nPhoneLabel[1], PM_TAG_INT),
    PM_FIELD_INT(R, nPhoneLabel[2], PM_TAG_INT), PM_FIELD_INT(R, nPhoneLabel[3], PM_TAG_INT),
    PM_FIELD_INT(R, nPhoneLabel[4], PM_TAG_INT), PM_FIELD_INT(R, nPhoneLabel[5], PM_TAG_INT),
    PM_FIELD_INT(R, nPhoneLabel[6], PM_TAG_INT), PM_FIELD_TEXT(R, szCustom[0]),
    PM_FIELD_TEXT(R, szCustom[1]),               PM_FIELD_TEXT(R, szCustom[2]),
    PM_FIELD_TEXT(R, szCustom[3]),               PM_FIELD_TEXT(R, szCustom[4]),
    PM_FIELD_TEXT(R, szCustom[5]),               PM_FIELD_TEXT(R, szCustom[6]),
    PM_FIELD_TEXT(R, szCustom[7]),               PM_FIELD_TEXT(R, szCustom[8]),
    PM_FIELD_INT(R, nAddress1Type, PM_TAG_INT),  PM_FIELD_TEXT(R, szAddress1),
    PM_FIELD_TEXT(R, szCity1),                   PM_FIELD_TEXT(R, szState1),
    PM_FIELD_TEXT(R, szZipCode1),                PM_FIELD_TEXT(R, szCountry1),
    PM_FIELD_INT(R, nAddress2Type, PM_TAG_INT),  PM_FIELD_TEXT(R, szAddress2),
    PM_FIELD_TEXT(R, szCity2),                   PM_FIELD_TEXT(R, szState2),
    PM_FIELD_TEXT(R, szZipCode2),                PM_FIELD_TEXT(R, szCountry2),
    PM_FIELD_INT(R, nAddress3Type, PM_TAG_INT),  PM_FIELD_TEXT(R, szAddress3),
    PM_FIELD_TEXT(R, szCity3),                   PM_FIELD_TEXT(R, szState3),
    PM_FIELD_TEXT(R, szZipCode3),                PM_FIELD_TEXT(R, szCountry3),
    PM_FIELD_TEXT(R, szIM1),                     PM_FIELD_TEXT(R, szIM2),
    PM_FIELD_INT(R, nIM1Type, PM_TAG_INT),       PM_FIELD_INT(R, nIM2Type, PM_TAG_INT),
    PM_FIELD_TEXT(R, szHomePage),                PM_FIELD_EIGHT(R, dBirthday),
    PM_FIELD_INT(R, nBirthdayRemind, PM_TAG_BOOL), PM_FIELD_INT(R, nBirthdayRemindDays, PM_TAG_INT),
    PM_FIELD_INT(R, nField68, PM_TAG_INT),       PM_FIELD_TEXT(R, szField69),
    PM_FIELD_TEXT(R, szField70),                 PM_FIELD_TEXT(R, szField71),
    PM_FIELD_TEXT(R, szField72),
};
const int kFieldCount = sizeof kFields / sizeof kFields[0];
// Adding or dropping an entry fails to compile until this count changes. This keeps the table in
// step with the 73 codes of kTypes.
static_assert(sizeof kFields / sizeof kFields[0] == 73, "one entry per contacts schema position");

// 5 is the position of nCategoryID. szCategoryText has no entry, so it is given only by offset and
// size. The null pointer inside sizeof is never evaluated.
const PmRecordLayout kLayout = {kFields, kFieldCount, sizeof(R), 5, offsetof(R, szCategoryText),
                                sizeof(((R*)nullptr)->szCategoryText), nullptr};
#undef R

// The codes follow the positions in kFields: 64 to 67 fall on the four blobs at 7 to 10, 68 falls
// on dBirthday (the one PM_FIELD_EIGHT entry), and 6 falls on positions 6 and 66.
const uint16_t kTypes[73] = {
    1, 1, 1, 1, 1, 1, 6, 64, 65, 66, 67, 5, 5, 5, 5, 5, 5, 1, 5, 5, 5, 5, 5, 5, 5, 5, 1, 1, 1,
    1, 1, 1, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1, 5, 5, 5, 5, 5, 1, 5, 5, 5, 5, 5, 1, 5, 5, 5, 5, 5,
    5, 5, 1, 1, 5, 68, 6, 1, 1, 5, 5, 5, 5
};

PmDatRecList* NewRecords() { return new PmAddrExDataMgr; }

const PmExKindInfo kInfo = {
    __FILE__, "Contacts", "address/", "address.dat", 0x41420200, 11, 74, kTypes, &kLayout,
    true,  // "Reserved 1 Field: %s"
    true,  // "Failed to read category file name."
    true,  // success line of Load
    "Can not load Palm Desktop %s: %s",
    nullptr,
    NewRecords,
};

}  // namespace

PmAddrExDataMgr::PmAddrExDataMgr() : PmRecListOf(&kLayout) {}

// Both wrappers bind kLayout, so callers need not pass the layout for copying a record or freeing
// its blobs.
bool CopyRecord(const PmAddrExRecord* src, PmAddrExRecord* dst) { return PmCopyRecord(kLayout, src, dst); }

void FreeRecordBlobs(PmAddrExRecord* rec) { PmFreeRecordBlobs(kLayout, rec); }

PmAddrExUtil::PmAddrExUtil() : PmExStoreOf(&kInfo) {
    std::memset(m_reserved3, 0, sizeof m_reserved3);
    std::memset(m_szCustomLabels, 0, sizeof m_szCustomLabels);
}

void PmAddrExUtil::Init() {
    PmDBExUtil::Init();
    // Clears the labels and reserved bytes as the constructor does, so a store reused after Init
    // keeps nothing from the last file.
    std::memset(m_reserved3, 0, sizeof m_reserved3);
    std::memset(m_szCustomLabels, 0, sizeof m_szCustomLabels);
}

const char* PmAddrExUtil::GetCustomLabel(int index) const {
    return index >= 0 && index < 9 ? m_szCustomLabels[index] : "";
}

bool PmAddrExUtil::LoadCustomLabels() {
    std::memset(m_szCustomLabels, 0, sizeof m_szCustomLabels);
    for (int i = 0; i < 9; ++i) {
        unsigned capacity = 32;
        int32_t dropped = 0;
        // Each label is read with capacity 32 into a 33-byte row, followed by a 32-bit value that
        // is read and dropped. A failure returns false with no log, and the labels after it stay
        // empty.
        if (!ReadString(m_szCustomLabels[i], &capacity) || !ReadInt32(&dropped)) return false;
    }
    // The reserved bytes are read into a local and copied only after a full read, so a failed read
    // leaves m_reserved3 as it was.
    uint8_t field[42] = {};
    if (!ReadRaw(field, sizeof field)) {
        PM_EX_LOG(0, "Failed to read reserved 3 field. Content=%s, Size=%d", BytesToHex(field, sizeof field),
                  static_cast<int>(sizeof field));
        return false;
    }
    std::memcpy(m_reserved3, field, sizeof field);
    PM_EX_LOG(2, "Load custom label information successfully.");
    return true;
}

bool PmAddrExUtil::SaveCustomLabels() {
    PM_EX_LOG(2, "Start saving Palm Desktop Contacts custom labels.");
    for (int i = 0; i < 9; ++i)
        if (!WriteString(m_szCustomLabels[i]) || !WriteInt32(0)) return false;
    // The reserved bytes go back exactly as loaded, or as zeros after Init.
    if (!WriteRaw(m_reserved3, sizeof m_reserved3)) return false;
    PM_EX_LOG(2, "Palm Desktop Contacts custom labels are saved successfully.");
    return true;
}
