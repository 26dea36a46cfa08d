#pragma once

#include "CommRecord.h"

struct PmAddrInfoItem;

// One contact, whatever storage family it came from. Texts are NUL-terminated in the
// system's code page; dates are OLE automation dates.
struct CommAddrRecord {
    char szFirstName[32];
    char szLastName[32];
    char szMiddleName[32];
    char szPrefix[32];
    char szSuffix[32];
    char szNickName[32];
    char szDisplayName[32];
    int32_t nGender;
    char szWorkStreet[256];
    char szWorkCity[32];
    char szWorkState[32];
    char szWorkPostal[16];
    char szWorkCountry[32];
    char szHomeStreet[256];
    char szHomeCity[32];
    char szHomeState[32];
    char szHomePostal[16];
    char szHomeCountry[32];
    char szOtherStreet[256];
    char szOtherCity[32];
    char szOtherState[32];
    char szOtherPostal[16];
    char szOtherCountry[32];
    char szHomePhone[24];
    char szWorkPhone[24];
    char szMobilePhone[24];
    char szPrimaryPhone[24];
    char szOtherPhone[24];
    char szCallbackPhone[24];
    char szRadioPhone[24];
    char szCarPhone[24];
    char szWorkPhone2[24];
    char szHomePhone2[24];
    char szWorkFax[24];
    char szHomeFax[24];
    char szPager[24];
    char szEmail[64];
    char szEmail2[64];
    char szEmail3[64];
    char szWorkHomePage[256];
    char szPersonalHomePage[256];
    char szFtpSite[256];
    char szNote[8192];
    char szCustom[9][64];  // Custom 1 to Custom 9
    char szCompany[64];
    char szTitle[32];
    char szDepartment[32];
    char szIM1[32];
    char szIM2[32];
    char szManagerName[32];
    char szAssistantName[32];
    char szAssistantPhone[24];
    char szSpouseName[32];
    char szChildrenNames[32];
    char szProfession[64];
    char szHobby[64];
    char szAccount[32];
    double dtBirthday;
    double dtAnniversary;
    char szKeyword[64];
    char szLanguage[64];
    char szLocation[64];
    char szMhsCommonName[32];
    char szCustomerID[32];
    char szGovernmentID[32];
    char szOrganizationID[32];
    char szCategory[256];
    double dtCreationTime;
    double dtLastModTime;
    int32_t nSourceType;
    int32_t nStatus;
    char szID[64];
    int32_t nPrivate;
    char szCustomLabel[9][64];  // Custom Label 1 to Custom Label 9
    PmAddrInfoItem* pInfoItem;
    int32_t nInfoItemSize;
};

class CommAddrMgr : public CommRecordMgr<CommAddrRecord> {
public:
    static const std::array<CommFieldInfo, 90> FieldInfoTable;

    static bool GetFieldInfo(int id, CommFieldInfo* info);
    // The field's display text. False for a field without text, and when the buffer is
    // not larger than the field's catalogue size.
    static bool GetFieldText(const CommAddrRecord* record, const CommFieldInfo* info, char* buf,
                             unsigned len);
};
