/*
 * Loads and saves the classic address book file for PmAddrUtil, on top of the shared classic-file
 * code in PmClassicUtilOf. kAddrFields ties each PmAddrRecord member to its schema position, and
 * kAddrLayout and kAddrKind hand that table to the base together with the file's folder and name;
 * AddrDefaults supplies the starting schema. Load and SaveAs go through the base's LoadFile and
 * SaveFile, and the overridden step methods here turn the result codes of the shared Pm readers
 * and writers into log lines and a bool. m_strLabelsStored keeps the whole custom-label text while
 * m_szTableText shows only its first four lines, so a save can write back the labels the table
 * text leaves out.
 */
#include "PalmAddr.h"

#include <cstring>

#include "CxAssert.h"
#include "CxDebugUtil.h"

namespace {

using R = PmAddrRecord;

// Entries run in file order, positions 0 to 29, not in member order. The struct groups the phone
// IDs together, while here each phone ID sits just before its number, so nPhone1ID is at 7 and
// szPhone1 at 8.
const PmFieldLayout kAddrFields[] = {
    PM_FIELD_INT(R, nRecordID, PM_TAG_INT),    PM_FIELD_INT(R, nStatus, PM_TAG_INT),
    PM_FIELD_INT(R, nPlacement, PM_TAG_INT),   PM_FIELD_TEXT(R, szLastName),
    PM_FIELD_TEXT(R, szFirstName),             PM_FIELD_TEXT(R, szTitle),
    PM_FIELD_TEXT(R, szCompany),               PM_FIELD_INT(R, nPhone1ID, PM_TAG_INT),
    PM_FIELD_TEXT(R, szPhone1),                PM_FIELD_INT(R, nPhone2ID, PM_TAG_INT),
    PM_FIELD_TEXT(R, szPhone2),                PM_FIELD_INT(R, nPhone3ID, PM_TAG_INT),
    PM_FIELD_TEXT(R, szPhone3),                PM_FIELD_INT(R, nPhone4ID, PM_TAG_INT),
    PM_FIELD_TEXT(R, szPhone4),                PM_FIELD_INT(R, nPhone5ID, PM_TAG_INT),
    PM_FIELD_TEXT(R, szPhone5),                PM_FIELD_TEXT(R, szAddress),
    PM_FIELD_TEXT(R, szCity),                  PM_FIELD_TEXT(R, szState),
    PM_FIELD_TEXT(R, szZipCode),               PM_FIELD_TEXT(R, szCountry),
    PM_FIELD_TEXT(R, szNote),                  PM_FIELD_INT(R, nPrivate, PM_TAG_BOOL),
    PM_FIELD_INT(R, nCategoryID, PM_TAG_INT),  PM_FIELD_TEXT(R, szCustom1),
    PM_FIELD_TEXT(R, szCustom2),               PM_FIELD_TEXT(R, szCustom3),
    PM_FIELD_TEXT(R, szCustom4),               PM_FIELD_INT(R, nExtraInteger, PM_TAG_INT),
};

// 30 is the entry count of kAddrFields, and 24 is the position of nCategoryID in it.
// szCategoryName is given only by offset and size, since it has no entry in the field table.
const PmRecordLayout kAddrLayout = {
    kAddrFields, 30, sizeof(R), 24, offsetof(R, szCategoryName), sizeof(R::szCategoryName), nullptr,
};

const PmClassicKind kAddrKind = {PmAddrUtil::VERSION_TAG, 65535, "address/", "address.dat", &kAddrLayout};

PmDatSchema AddrDefaults() {
    PmDatSchema s;
    // The 30 type codes follow kAddrFields entry by entry: 1 on each PM_TAG_INT field, 5 on each
    // text, and 6 at position 23 on nPrivate, the one PM_TAG_BOOL field. The values 0, 1 and 2
    // equal the positions of nRecordID, nStatus and nPlacement.
    s.Set(74, 0, 1, 2, {1, 1, 1, 5, 5, 5, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 5, 5, 5, 5, 5, 5, 6, 1, 5, 5, 5, 5, 1});
    return s;
}

// The part of the custom-label text the table text shows: up to and including the
// fourth line feed, at most cap - 1 characters.
size_t ShownLabels(const std::string& stored, size_t cap, bool* fourth) {
    // For the stored text "a\nb\nc\nd\ne" and a large cap, the feeds fall at 1, 3, 5 and 7, so n
    // stops at 8 with *fourth set and the table text gets "a\nb\nc\nd\n". With fewer than four
    // feeds, n runs to the end of the text and *fourth stays false.
    size_t n = 0;
    int feeds = 0;
    *fourth = false;
    // cap - 1 keeps one byte of a cap-byte buffer free. LoadCustomLabels zeroes that buffer before
    // copying n bytes in, so the copied text always ends in a zero.
    while (n < stored.size() && n < cap - 1) {
        // n is advanced before the test, so the fourth feed itself counts in the result.
        if (stored[n++] == '\n' && ++feeds == 4) {
            *fourth = true;
            break;
        }
    }
    return n;
}

// SaveCategories hands this to PmWriteCategories. It only logs the empty slots and the unfiled
// category that the writer skips.
class AddrCatLog : public PmCatObserver {
public:
    void OnEmptySlot(int) override { CX_LOG(2, "Category not found by index, skip this one."); }
    void OnUnfiledSkipped() override { CX_LOG(2, "Skip the \"unfiled\" category."); }
};

}  // namespace

PmAddrDataMgr::PmAddrDataMgr() : PmRecListOf<PmAddrRecord>(&kAddrLayout) {}

PmAddrUtil::PmAddrUtil() : PmClassicUtilOf(kAddrKind, AddrDefaults()) {}

PmAddrUtil::~PmAddrUtil() = default;

// A path that is too long returns false with no log line of its own, while a missing folder is
// logged with the user ID.
bool PmAddrUtil::LoadByUser(int userID) {
    char path[260];
    switch (UserStorePath(userID, path, sizeof path)) {
    case PathResult::NoFolder:
        CX_LOG(0, "Failed to get Palm Desktop data path by user, User ID=%d", userID);
        return false;
    case PathResult::TooLong: return false;
    case PathResult::Ok: break;
    }
    CX_LOG(2, "Loading Palm Desktop address book file by user: User(%d) - File(%s)", userID, path);
    return Load(path);
}

bool PmAddrUtil::Load(const char* path) {
    // The path is kept before LoadFile runs, so LogLoadFailure can name it if the open fails. A
    // null path is logged as empty but is still handed to LoadFile as null.
    m_strLoading = path ? path : "";
    CX_LOG(2, "Loading Palm Desktop Address Book:%s", m_strLoading.c_str());
    if (!LoadFile(path)) {
        CX_LOG(0, "Can not load Palm Desktop Contacts: %s", m_strLoading.c_str());
        return false;
    }
    CX_LOG(2, "Palm Desktop address book was loaded successfully.");
    return true;
}

// Each load step gets one line. Only Open shows the path, taken from m_strLoading.
void PmAddrUtil::LogLoadFailure(PmClassicStep step) {
    switch (step) {
    case PmClassicStep::Open:
        CX_LOG(0, "Failed to open Palm Desktop address book file: %s", m_strLoading.c_str());
        break;
    case PmClassicStep::Version: CX_LOG(0, "Failed to check Palm Desktop address book file version."); break;
    case PmClassicStep::Categories: CX_LOG(0, "Failed to load category information."); break;
    case PmClassicStep::Schema: CX_LOG(0, "Failed to load database schema information."); break;
    case PmClassicStep::Records: CX_LOG(0, "Failed to load Palm Desktop address book records."); break;
    default: break;  // the header logs its own failures
    }
}

bool PmAddrUtil::CheckVersion() { return PmClassicUtil::CheckVersion(); }

// The name is read first and the custom labels after it, in that order. A failure at either one
// ends the header with its own log line.
bool PmAddrUtil::LoadHeader() {
    // The stored name is only logged: saves go to the file that was loaded.
    char name[261];
    unsigned cap = 260;
    if (!ReadString(name, &cap)) {
        CX_LOG(0, "Failed to read Palm Desktop address book database file name.");
        return false;
    }
    CX_LOG(2, "Read Palm Desktop address book database file name: %s", name);
    PmCopyText(m_szStoredName, sizeof m_szStoredName, name);
    if (!LoadCustomLabels()) {
        CX_LOG(0, "Failed to load custom labels information.");
        return false;
    }
    return true;
}

bool PmAddrUtil::LoadCustomLabels() {
    CX_LOG(2, "Start loading Palm Desktop address book custom label information.");
    uint8_t first = 0;
    if (!ReadByte(&first)) {
        CX_LOG(0, "Failed to read the length of custom labels.");
        return false;
    }
    // The length is one byte, unless that byte is 0xFF, in which case a 16-bit length follows. A
    // first byte of 0x10 reads 16 characters, while 0xFF followed by 0x0120 reads 288, so the
    // label text can reach 65535 characters.
    uint32_t len = first;
    if (first == 0xFF) {
        uint16_t wide = 0;
        if (!ReadUInt16(&wide)) {
            CX_LOG(0, "Incorrect custom label length reading.");
            return false;
        }
        len = wide;
    }
    // The table text is zeroed before anything is read. A failed read therefore leaves it empty,
    // and the zeros after the copied part end it as a string.
    std::memset(m_szTableText, 0, sizeof m_szTableText);
    m_strLabelsStored.assign(len, '\0');
    // A zero length reads no bytes and leaves both texts empty. On a failed read the stored text
    // is cleared, so both texts agree as empty and a later SaveTableText writes nothing back.
    if (len > 0 && !ReadRaw(m_strLabelsStored.data(), static_cast<int>(len))) {
        m_strLabelsStored.clear();
        CX_LOG(0, "Custom label content reading error.");
        return false;
    }
    bool fourth = false;
    size_t shown = ShownLabels(m_strLabelsStored, sizeof m_szTableText, &fourth);
    std::memcpy(m_szTableText, m_strLabelsStored.data(), shown);
    // Only the log notes that the text went past its fourth line. Everything after that line stays
    // in m_strLabelsStored for SaveTableText.
    if (fourth) CX_LOG(2, "For Palm Desktop ealier than v4.1.2, the max custom label is 4. Break now.");
    return true;
}

bool PmAddrUtil::SaveTableText() {
    bool fourth = false;
    // The cut is taken again from the stored text, so the comparison below uses the same part the
    // load copied into the table text.
    size_t shown = ShownLabels(m_strLabelsStored, sizeof m_szTableText, &fourth);
    // strnlen stops at sizeof - 1, so the table text is measured within its buffer. If the stored
    // text has a zero inside its shown part, len comes out shorter than shown and the save falls
    // through to WriteString.
    size_t len = strnlen(m_szTableText, sizeof m_szTableText - 1);
    // The labels beyond what the table text shows go back unless the text was changed.
    if (len == shown && std::memcmp(m_szTableText, m_strLabelsStored.data(), len) == 0)
        return WriteStringBytes(m_strLabelsStored.data(), m_strLabelsStored.size());
    // Example: a stored text of six lines loads four into the table text. If the table text is
    // unchanged, all six go back; once it is edited, only the edited table text is written.
    return WriteString(m_szTableText);
}

bool PmAddrUtil::LoadCategories() {
    CX_LOG(2, "Start reading Palm Desktop address book category information.");
    // PmReadCategories returns the item it stopped on, or None when every category was read. Each
    // other item gets its own log line here and then false.
    switch (PmReadCategories(this, &m_pCatMgr, false, nullptr)) {
    case PmCatItem::None:
        CX_LOG(2, "Palm Desktop address book category information was loaded successfully.");
        return true;
    case PmCatItem::NextID: CX_LOG(0, "Failed to read the next feed ID of the categories."); break;
    case PmCatItem::Count: CX_LOG(0, "Failed to read categories count."); break;
    case PmCatItem::Index: CX_LOG(0, "Failed to read category index."); break;
    case PmCatItem::ID: CX_LOG(0, "Failed to read category ID."); break;
    case PmCatItem::Dirty: CX_LOG(0, "Failed to read category dirty field."); break;
    case PmCatItem::Name: CX_LOG(0, "Failed to read the name of the category."); break;
    case PmCatItem::FileName: CX_LOG(0, "Failed to read category file name."); break;
    case PmCatItem::Add: CX_LOG(0, "Failed to add category information."); break;
    default: break;
    }
    return false;
}

bool PmAddrUtil::LoadSchema() {
    CX_LOG(2, "Start loading Palm Desktop address book database schema information.");
    int index = -1;
    // index receives the position of the field whose type failed to read, for the FieldType line.
    switch (PmReadSchema(this, &m_Schema, kAddrLayout.nFieldCount, &index)) {
    case PmSchemaItem::None:
        CX_LOG(2, "Palm Desktop address book database schema information is loaded successfully.");
        return true;
    case PmSchemaItem::ResourceID: CX_LOG(0, "Failed to read schema resource ID."); break;
    case PmSchemaItem::FieldsPerRow: CX_LOG(0, "Failed to read fields per row."); break;
    case PmSchemaItem::RecordIDPos: CX_LOG(0, "Failed to read resource ID field position."); break;
    case PmSchemaItem::StatusPos: CX_LOG(0, "Failed to read status field position."); break;
    case PmSchemaItem::PlacementPos: CX_LOG(0, "Failed to read placement field position."); break;
    case PmSchemaItem::FieldCount: CX_LOG(0, "Failed to read field count."); break;
    case PmSchemaItem::FieldType: CX_LOG(0, "Failed to read field type information. Field index=%d", index); break;
    case PmSchemaItem::Unsupported: break;  // logged where it was found
    }
    return false;
}

bool PmAddrUtil::LoadRecords() {
    // The list is emptied first, so loading again replaces the records instead of adding to them.
    m_pDataMgr->RemoveAll();
    CX_LOG(2, "Start loading Palm Desktop address book records.");
    int32_t total = 0;
    uint32_t records = 0;
    // PmReadTotalFields reads the field total and, with m_Schema, gives the record count logged
    // next. Any failure other than TotalFailed returns false with no line here.
    switch (PmReadTotalFields(this, m_Schema, &total, &records)) {
    case PmRecordsResult::Ok: break;
    case PmRecordsResult::TotalFailed: CX_LOG(0, "Failed to read field count information."); return false;
    default: return false;
    }
    CX_LOG(2, "Based on calculation, there are %d records in total.", static_cast<int>(records));
    int failedPos = 0;
    // Rows are read using the fields per row of the schema just loaded, into the same list whose
    // count is logged on success.
    if (PmReadRecordRows(this, kAddrLayout, FieldsPerRow(), records, m_pDataMgr, &failedPos) !=
        PmRecordsResult::Ok)
        return false;
    CX_LOG(2, "Palm Desktop address book database is loaded successfully. %d record(s) are loaded in total.",
           m_pDataMgr->GetCount());
    return true;
}

bool PmAddrUtil::SaveAs(const char* path) {
    // A null or empty path is refused before anything is logged or written.
    if (!path || !*path) return false;
    CX_LOG(2, "Save Palm Desktop address book database as file: %s", path);
    if (!SaveFile(path)) return false;
    CX_LOG(2, "Palm Desktop address book database saved successfully.");
    return true;
}

void PmAddrUtil::LogSaveFailure(PmClassicStep step) {
    switch (step) {
    case PmClassicStep::Open: CX_LOG(0, "Failed to open Palm Desktop address book database file."); break;
    case PmClassicStep::Version: CX_LOG(0, "Failed to write database version information."); break;
    case PmClassicStep::Name: CX_LOG(0, "Failed to write database file name."); break;
    case PmClassicStep::Header: CX_LOG(0, "Failed to write custom labels."); break;
    case PmClassicStep::Categories: CX_LOG(0, "Failed to save categories information."); break;
    case PmClassicStep::Schema: CX_LOG(0, "Failed to save database schema information."); break;
    case PmClassicStep::Records: CX_LOG(0, "Failed to save address book records information."); break;
    case PmClassicStep::Commit:
    case PmClassicStep::Identify: break;  // logged where it failed
    }
}

bool PmAddrUtil::SaveCategories() {
    CX_LOG(2, "Start saving Palm Desktop address book category information.");
    AddrCatLog log;
    const PmCategory* failed = nullptr;
    // failed points at the category the writer stopped on. When there is none, the Name and
    // FileName lines print an empty name.
    PmCatItem item = PmWriteCategories(this, m_pCatMgr, &log, &failed);
    const char* name = failed ? failed->GetName() : "";
    switch (item) {
    case PmCatItem::None:
        CX_LOG(2, "Palm Desktop address book category information is saved successfully.");
        return true;
    case PmCatItem::Index: CX_LOG(0, "Failed to write category index."); break;
    case PmCatItem::ID: CX_LOG(0, "Failed to write category ID."); break;
    case PmCatItem::Dirty: CX_LOG(0, "Failed to write category dirty field."); break;
    case PmCatItem::Name: CX_LOG(0, "Failed to write category name (%s)", name); break;
    case PmCatItem::FileName: CX_LOG(0, "Failed to write category file name (%s)", name); break;
    default: break;
    }
    return false;
}

bool PmAddrUtil::SaveSchema() {
    CX_LOG(2, "Start saving Palm Desktop address book database schema.");
    int index = -1;
    // index receives the position of the field whose type failed to write.
    switch (PmWriteSchema(this, &m_Schema, &index)) {
    case PmSchemaItem::None:
        CX_LOG(2, "Palm Desktop address book database schema is saved successfully.");
        return true;
    case PmSchemaItem::ResourceID: CX_LOG(2, "Failed to write resource ID."); break;
    case PmSchemaItem::FieldsPerRow: CX_LOG(0, "Failed to write fields per row."); break;
    case PmSchemaItem::RecordIDPos: CX_LOG(0, "Failed to write resource ID field position."); break;
    case PmSchemaItem::StatusPos: CX_LOG(0, "Failed to write status field position."); break;
    case PmSchemaItem::PlacementPos: CX_LOG(0, "Failed to write placement field position."); break;
    case PmSchemaItem::FieldCount: CX_LOG(0, "Failed to write field count."); break;
    case PmSchemaItem::FieldType: CX_LOG(0, "Failed to write field type. Field index=%d", index); break;
    case PmSchemaItem::Unsupported: break;
    }
    return false;
}

bool PmAddrUtil::SaveRecords() {
    // Without a data manager there is nothing to write, so false comes back before any log line.
    if (!m_pDataMgr) return false;
    CX_LOG(2, "Start saving Palm Desktop address book records.");
    CX_LOG(2, "There are %d address book in total", m_pDataMgr->HeldCount());
    int failedPos = 0;
    // failedPos receives the position of the field that failed, which the default line reports.
    switch (PmWriteRecordRows(this, FieldsPerRow(), m_pDataMgr, &failedPos)) {
    case PmRecordsResult::Ok:
        CX_LOG(2, "Palm Desktop address book records are saved successfully.");
        return true;
    case PmRecordsResult::TotalFailed: CX_LOG(0, "Failed to write total fields count."); break;
    default:
        CX_LOG(0, "Failed to save record field (%d).", failedPos);
        CX_LOG(0, "Failed to save address book record.");
        break;
    }
    return false;
}

// Writes one record through SaveRecordAt and logs the position of the field that failed. A null
// record is refused.
bool PmAddrUtil::SaveRecord(const PmAddrRecord* record) {
    if (!record) return false;
    int failedPos = 0;
    if (!SaveRecordAt(record, &failedPos)) {
        CX_LOG(0, "Failed to save record field (%d).", failedPos);
        return false;
    }
    return true;
}
