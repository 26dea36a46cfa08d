/*
 * Defines the column schema of the Contacts database and the PmAddrEx2Util store that reads it.
 * kColumns pairs each column name with a PmAddrEx2Record member by offset and size, kNames lists
 * the names, and kKeys picks three columns. AddrEx2::kSchema bundles these, and Ex2SchemaOf
 * returns it for the record type. Loading finds the user's Address.mdb, opens it as PM_DB_ADDR,
 * turns each row into a record, and then fills the phone fields chosen by label and the category
 * name. Updates go through UpdateRecord, while Save only withdraws the log.
 */
#include "PalmAddrEx2.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "CxDebugUtil.h"
#include "PalmEnv.h"

namespace {

using R = PmAddrEx2Record;

// offsetof and sizeof are taken on R, so a member renamed or resized in PmAddrEx2Record is picked
// up here at compile time. cmp and chg fill the two flag slots, and the last two slots stay 0.
#define COL(name, kind, field, cmp, chg) \
    { name, kind, static_cast<uint32_t>(offsetof(R, field)), static_cast<uint32_t>(sizeof(R::field)), cmp, chg, 0, 0 }
#define INT(name, field) COL(name, PM_EX2_INT, field, true, true)
#define TXT(name, field) COL(name, PM_EX2_TEXT, field, true, true)
// A column with no member: kind PM_EX2_NONE, size 0 and both flags false. Its name keeps its place
// in table order while nothing is stored in the record.
#define NOFIELD(name) { name, PM_EX2_NONE, 0, 0, false, false, 0, 0 }

// The array has exactly kColumnCount slots: more entries fail to compile, and fewer would leave
// zeroed columns at the end. The flags vary by column: Placement and Avatar have cmp false, the
// three Addr Labels have chg false, and the Yomi columns have both false.
constexpr PmEx2Column kColumns[AddrEx2::kColumnCount] = {
    INT("Record ID", nRecordID), INT("Status", nStatus), COL("Placement", PM_EX2_INT, nPlacement, false, true),
    COL("Private", PM_EX2_FLAG, bPrivate, true, true), COL("Category", PM_EX2_NUMTEXT, nCategory, true, true),
    TXT("Note", szNote),
    TXT("Prefix", szPrefix), TXT("First Name", szFirstName), TXT("Middle Name", szMiddleName),
    TXT("Last Name", szLastName), TXT("Suffix", szSuffix), TXT("NickName", szNickName),
    INT("Anniversary", nAnniversary), INT("Birthday", nBirthday), TXT("Profession", szProfession),
    TXT("Company", szCompany), TXT("Job Title", szJobTitle), TXT("Assistant Name", szAssistantName),
    TXT("Assistant Phone", szAssistantPhone),
    TXT("Work Street", szWorkStreet), TXT("Work City", szWorkCity), TXT("Work State", szWorkState),
    TXT("Work Zip", szWorkZip), TXT("Work Country", szWorkCountry),
    TXT("Home Street", szHomeStreet), TXT("Home City", szHomeCity), TXT("Home State", szHomeState),
    TXT("Home Zip", szHomeZip), TXT("Home Country", szHomeCountry),
    TXT("Other Street", szOtherStreet), TXT("Other City", szOtherCity), TXT("Other State", szOtherState),
    TXT("Other Zip", szOtherZip), TXT("Other Country", szOtherCountry),
    TXT("Work Phone", szPhone[0]), TXT("Work Fax", szPhone[1]), TXT("Work Mobile", szPhone[2]),
    TXT("Home Phone", szPhone[3]), TXT("Home Fax", szPhone[4]), TXT("Home Mobile", szPhone[5]),
    TXT("Other Phone", szPhone[6]),
    NOFIELD("Other Fax"), NOFIELD("Other Mobile"), NOFIELD("Work E-mail"), NOFIELD("E-mail 1"),
    NOFIELD("E-mail 2"), NOFIELD("E-mail 3"), NOFIELD("Pager"),
    TXT("Custom 1", szCustom[0]), TXT("Custom 2", szCustom[1]), TXT("Custom 3", szCustom[2]),
    TXT("Custom 4", szCustom[3]),
    INT("Primary Contact", nPrimaryContact), INT("Phone Label1", nPhoneLabel[0]), INT("Phone Label2", nPhoneLabel[1]),
    INT("Phone Label3", nPhoneLabel[2]), INT("Phone Label4", nPhoneLabel[3]), INT("Phone Label5", nPhoneLabel[4]),
    INT("Phone Label6", nPhoneLabel[5]), INT("Phone Label7", nPhoneLabel[6]),
    COL("First Yomi", PM_EX2_TEXT, szFirstYomi, false, false), COL("Last Yomi", PM_EX2_TEXT, szLastYomi, false, false),
    COL("Company Yomi", PM_EX2_TEXT, szCompanyYomi, false, false), TXT("Chat1", szChat1), TXT("Chat2", szChat2),
    INT("Chat1 LabelID", nChat1LabelID), INT("Chat2 LabelID", nChat2LabelID), TXT("Website", szWebsite),
    TXT("Custom 5", szCustomEx[0]), TXT("Custom 6", szCustomEx[1]), TXT("Custom 7", szCustomEx[2]),
    TXT("Custom 8", szCustomEx[3]), TXT("Custom 9", szCustomEx[4]), TXT("Custom 10", szCustomEx[5]),
    TXT("Custom 11", szCustomEx[6]), TXT("Custom 12", szCustomEx[7]), TXT("Custom 13", szCustomEx[8]),
    TXT("Custom 14", szCustomEx[9]),
    COL("Birthday AlarmSet", PM_EX2_FLAG, bBirthdayAlarmSet, true, true), INT("Birthday AlarmAdv", nBirthdayAlarmAdv),
    COL("Avatar", PM_EX2_INT, nAvatar, false, true), COL("Addr Label1", PM_EX2_INT, nAddrLabel[0], true, false),
    COL("Addr Label2", PM_EX2_INT, nAddrLabel[1], true, false), COL("Addr Label3", PM_EX2_INT, nAddrLabel[2], true, false),
    COL("Anniversary AlarmSet", PM_EX2_FLAG, bAnniversaryAlarmSet, true, true),
    INT("Anniversary AlarmAdv", nAnniversaryAlarmAdv),
    TXT("English Name", szEnglishName), TXT("Picture URL", szPictureURL), TXT("Picture Filename", szPictureFilename),
    TXT("Picture MIME type", szPictureMIMEType), TXT("Picture Sync counter", szPictureSyncCounter),
    TXT("Ringtone URL", szRingtoneURL), TXT("Ringtone Filename", szRingtoneFilename),
    TXT("Ringtone MIME type", szRingtoneMIMEType), TXT("Ringtone Sync counter", szRingtoneSyncCounter),
};

#undef COL
#undef INT
#undef TXT
#undef NOFIELD

// Built at compile time from kColumns, so the name list follows the column order.
constexpr PmEx2ColumnNames<AddrEx2::kColumnCount> kNames(kColumns);

}  // namespace

// These are indexes into kColumns, so moving a column there shifts them and they must be changed
// with it. kSchema passes the count 3 separately.
constexpr int kKeys[] = {0, 7, 9};  // Record ID, First Name, Last Name

const PmEx2Schema AddrEx2::kSchema = {kColumns, AddrEx2::kColumnCount, kNames.list, kKeys, 3};

// The specialization lets code templated on the record type find this schema without naming
// AddrEx2.
template <>
const PmEx2Schema& Ex2SchemaOf<PmAddrEx2Record>() {
    return AddrEx2::kSchema;
}

bool GetEx2DatabasePath(int32_t userID, const char* folder, const char* file, char* out, int size) {
    bool tooLong = false;
    // The folder gets a trailing slash, so "address" and "Address.mdb" ask PmUserStorePath for
    // address/Address.mdb under the user's store. A size of 0 or less is refused before the call.
    // tooLong is filled but not told apart, so both failures give the same log line.
    if (size <= 0 || !PmUserStorePath(userID, (std::string(folder) + "/").c_str(), file, out,
                                      static_cast<size_t>(size), &tooLong)) {
        CX_LOG(0, "Failed to get user database path by user ID.");
        return false;
    }
    return true;
}

bool PmAddrEx2Util::LoadByUser(int32_t userID) {
    CX_LOG(2, "Start loading Palm Desktop Contacts by user ID: %d", userID);
    char path[260];
    if (!GetEx2DatabasePath(userID, "address", "Address.mdb", path, sizeof path)) return false;
    CX_LOG(2, "Get user file successfully, try loading file:%s", path);
    return Load(path);
}

bool PmAddrEx2Util::Load(const char* path) {
    // A null or empty path returns false with no log line.
    if (!path || !*path) return false;
    CX_LOG(2, "Loading Palm Desktop Contacts:%s", path);
    if (!Open(PM_DB_ADDR, path)) {
        CX_LOG(0, "Open Palm Desktop Contacts database failed: %s", path);
        return false;
    }
    bool ok = LoadRows();
    if (ok)
        CX_LOG(2, "Palm Desktop Contacts records information is loaded successfully.");
    else
        CX_LOG(0, "Failed to load Palm Desktop Contacts records information.");
    return ok;
}

// Nothing is written here: the method withdraws the log and always reports success.
bool PmAddrEx2Util::Save() {
    WithdrawLog();
    return true;
}

bool PmAddrEx2Util::LoadRows() {
    // The lambda fills each record from its row and then completes it. The bool from
    // CompleteRecord is not checked, so a record stays loaded even when completing it fails.
    return LoadRowsWith([&](PmAddrEx2Record* record, const VARIANT* row, int count) {
        RowToRecord(record, row, count);
        CompleteRecord(record);
    });
}

bool PmAddrEx2Util::CompleteRecord(PmAddrEx2Record* record) {
    // && stops at the first false, so the category name is filled only after the phones succeed.
    return FillPhonesByLabel(record) && FillCategoryName(record);
}

bool PmAddrEx2Util::FillPhonesByLabel(PmAddrEx2Record* record) {
    if (!record) return false;
    struct Target {
        char* text;
        size_t size;
    };
    const Target byLabel[8] = {
        {record->szBusinessPhone, sizeof record->szBusinessPhone}, {record->szHomePhone, sizeof record->szHomePhone},
        {record->szFaxNumber, sizeof record->szFaxNumber},         {record->szOtherPhone, sizeof record->szOtherPhone},
        {record->szEmail, sizeof record->szEmail},                 {record->szMainPhone, sizeof record->szMainPhone},
        {record->szPagerNumber, sizeof record->szPagerNumber},     {record->szMobilePhone, sizeof record->szMobilePhone},
    };
    // Each of the seven phone slots is copied into the field its label picks, with labels 0 to 7
    // in byLabel's order; a label outside that range skips the slot. Example: nPhoneLabel[2] = 7
    // puts szPhone[2] into szMobilePhone. When two slots share a label the later one wins, and a
    // field that no label picks keeps what it held.
    for (int slot = 0; slot < 7; ++slot) {
        int label = record->nPhoneLabel[slot];
        if (label < 0 || label > 7) continue;
        // %.*s reads at most the slot's width, so even an unterminated slot is bounded, and
        // snprintf cuts the copy to fit the target.
        std::snprintf(byLabel[label].text, byLabel[label].size, "%.*s", static_cast<int>(sizeof record->szPhone[slot]),
                      record->szPhone[slot]);
    }
    return true;
}

bool PmAddrEx2Util::UpdateRecord(const PmAddrEx2Record* record, const PmAddrEx2Record* loaded) {
    // An invalid record, or one with no loaded copy, returns false before anything is written.
    if (!IsValidRecord(record)) return false;
    // Found for the caller's record: the data manager's own record is its own loaded copy.
    const bool handed = loaded != nullptr;
    if (!FindLoadedCopy(record, &loaded)) return false;
    // Contacts neither map a category name nor prepare the record: nothing writes through
    // it, so the caller's record is used as it is, with no copy of the whole record.
    return UpdateRecordAs(const_cast<PmAddrEx2Record*>(record), loaded, handed, false,
                          [](void*, const void*) { return true; });
}
