#pragma once

#include <cstdint>

#include "CxList.h"
#include "PalmComm.h"
#include "PalmDatLayout.h"
#include "PalmDatEx.h"

// One contact of a 4.1.2+ "address.dat": one member per schema position (the field id),
// then the category name. Texts hold at most their width - 1 characters.
struct PmAddrExRecord {
    int32_t nRecordID;        // 0
    int32_t nField1;          // 1
    int32_t nRecordStatus;    // 2: 0x4 or 0x80 deleted, 0x2 changed
    int32_t nField3;          // 3
    int32_t nPlacement;       // 4
    int32_t nCategoryID;      // 5
    int32_t nPrivate;         // 6
    PmBlob blobs[4];          // 7 to 10
    char szField11[32];       // 11
    char szField12[32];       // 12
    char szLastName[32];      // 14
    char szFirstName[32];     // 13
    char szTitle[32];         // 15
    char szCompany[256];      // 16
    int32_t nPrimaryPhone;    // 17
    char szNote[2048];        // 18
    char szPhone[7][32];      // 19 to 25
    int32_t nPhoneLabel[7];   // 26 to 32
    char szCustom[9][256];    // 33 to 41
    int32_t nAddress1Type;    // 42
    char szAddress1[256];     // 43
    char szCity1[32];         // 44
    char szState1[32];        // 45
    char szZipCode1[32];      // 46
    char szCountry1[32];      // 47
    int32_t nAddress2Type;    // 48
    char szAddress2[256];     // 49
    char szCity2[32];         // 50
    char szState2[32];        // 51
    char szZipCode2[32];      // 52
    char szCountry2[32];      // 53
    int32_t nAddress3Type;    // 54
    char szAddress3[256];     // 55
    char szCity3[32];         // 56
    char szState3[32];        // 57
    char szZipCode3[32];      // 58
    char szCountry3[32];      // 59
    char szIM1[32];           // 60
    char szIM2[32];           // 61
    int32_t nIM1Type;         // 62
    int32_t nIM2Type;         // 63
    char szHomePage[256];     // 64
    double dBirthday;         // 65, the 8 bytes as read
    int32_t nBirthdayRemind;  // 66
    int32_t nBirthdayRemindDays;  // 67
    int32_t nField68;         // 68
    char szField69[32];       // 69
    char szField70[32];       // 70
    char szField71[32];       // 71
    char szField72[32];       // 72
    char szCategoryText[20];  // not on file
};

// The contacts of one "address.dat" in file order, deleted ones included.
// The records of one file in file order, deleted ones included.
class PmAddrExDataMgr : public PmRecListOf<PmAddrExRecord> {
public:
    PmAddrExDataMgr();
};

bool CopyRecord(const PmAddrExRecord* src, PmAddrExRecord* dst);
void FreeRecordBlobs(PmAddrExRecord* rec);

// Reads a user's 4.1.2+ "address.dat" into memory and writes it back.
class PmAddrExUtil : public PmExStoreOf<PmAddrExRecord, PmAddrExDataMgr> {
public:
    PmAddrExUtil();

    // Custom label 0 to 8 (at most 32 characters); empty outside.
    const char* GetCustomLabel(int index) const;

    void Init() override;
    virtual bool LoadCustomLabels();
    virtual bool SaveCustomLabels();

protected:
    bool LoadKindHeader() override { return LoadCustomLabels(); }
    bool SaveKindHeader() override { return SaveCustomLabels(); }

private:
    uint8_t m_reserved3[42];
    char m_szCustomLabels[9][33];
};
