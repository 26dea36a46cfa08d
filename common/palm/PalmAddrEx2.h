// The Palm Desktop 6.x contacts store: the records of "Address.mdb", table "Main".
#pragma once

#include <cstdint>

#include "PalmCommEx2.h"

// One row of "Main" as a fixed-size block (no pointers). Texts in the ANSI code page.
struct PmAddrEx2Record {
    int32_t nRecordID;
    int32_t nStatus;
    int32_t nPlacement;
    uint8_t bPrivate;
    int32_t nCategory;
    char szCategory[32];
    char szNote[2048];
    char szPrefix[32];
    char szFirstName[64];
    char szMiddleName[64];
    char szLastName[64];
    char szSuffix[32];
    char szNickName[64];
    int32_t nAnniversary;
    int32_t nBirthday;
    char szProfession[128];
    char szCompany[128];
    char szJobTitle[128];
    char szAssistantName[64];
    char szAssistantPhone[64];
    char szWorkStreet[256];
    char szWorkCity[32];
    char szWorkState[32];
    char szWorkZip[32];
    char szWorkCountry[32];
    char szHomeStreet[256];
    char szHomeCity[32];
    char szHomeState[32];
    char szHomeZip[32];
    char szHomeCountry[32];
    char szOtherStreet[256];
    char szOtherCity[32];
    char szOtherState[32];
    char szOtherZip[32];
    char szOtherCountry[32];
    // One text per phone label value 0-7, filled at load.
    char szBusinessPhone[32];
    char szHomePhone[32];
    char szFaxNumber[32];
    char szOtherPhone[32];
    char szEmail[128];
    char szMainPhone[32];
    char szPagerNumber[32];
    char szMobilePhone[32];
    char szCustom[4][256];     // Custom 1-4
    char szCustomEx[10][256];  // Custom 5-14
    char szPhone[7][128];      // phone slots 1-7
    int32_t nPhoneLabel[7];
    int32_t nPrimaryContact;
    char szFirstYomi[64];
    char szLastYomi[64];
    char szCompanyYomi[64];
    char szChat1[128];
    char szChat2[128];
    int32_t nChat1LabelID;
    int32_t nChat2LabelID;
    char szWebsite[256];
    uint8_t bBirthdayAlarmSet;
    int32_t nBirthdayAlarmAdv;
    int32_t nAvatar;
    int32_t nAddrLabel[3];
    uint8_t bAnniversaryAlarmSet;
    int32_t nAnniversaryAlarmAdv;
    char szEnglishName[128];
    char szPictureURL[256];
    char szPictureFilename[256];
    char szPictureMIMEType[32];
    char szPictureSyncCounter[32];
    char szRingtoneURL[256];
    char szRingtoneFilename[256];
    char szRingtoneMIMEType[32];
    char szRingtoneSyncCounter[32];
};

class PmAddrEx2DataMgr : public PmEx2DataMgr<PmAddrEx2Record> {};

template <>
const PmEx2Schema& Ex2SchemaOf<PmAddrEx2Record>();

// GetColumnName, GetAllColumns, FieldToVariant, VariantToField, RecordsEqual and
// GetChangedColumns of the contacts' 95 columns.
struct AddrEx2 : PmEx2RecordKind<PmAddrEx2Record> {
    static constexpr int kColumnCount = 95;
    static const PmEx2Schema kSchema;
};

class PmAddrEx2Util : public PmEx2StoreUtil<PmAddrEx2Record, PmAddrEx2DataMgr, 4096> {
public:
    bool LoadByUser(int32_t userID);
    bool Load(const char* path);
    bool Save();
    // Writes the record's changed columns into the row it was loaded from: the row
    // with its Record ID, told apart from others with that ID by the loaded values of
    // First Name and Last Name. loaded is the record as it was loaded (null: the data
    // manager's record with its Record ID). A record loaded from a row is never
    // inserted; one that was not is inserted when no row has its Record ID. False
    // when nothing reached the file or the row cannot be identified.
    bool UpdateRecord(const PmAddrEx2Record* record, const PmAddrEx2Record* loaded = nullptr);

    bool LoadRows();
    bool CompleteRecord(PmAddrEx2Record* record);
    bool FillPhonesByLabel(PmAddrEx2Record* record);
    bool IsValidRecord(const PmAddrEx2Record* record) { return record != nullptr; }
};

// The data folder of the user joined with the kind's folder and file; false (with
// the log line) when the user has no folder.
bool GetEx2DatabasePath(int32_t userID, const char* folder, const char* file, char* out, int size);
