#pragma once

#include <cstdint>
#include <string>

#include "PalmClassic.h"

// A contact of the classic "address.dat"; the field id is the schema position noted.
struct PmAddrRecord {
    int32_t nRecordID;        // 0
    int32_t nStatus;          // 1: 0x04 or 0x80 deleted, 0x02 changed
    int32_t nPlacement;       // 2
    char szLastName[32];      // 3
    char szFirstName[32];     // 4
    char szTitle[32];         // 5
    char szCompany[256];      // 6
    int32_t nPhone1ID;        // 7
    int32_t nPhone2ID;        // 9
    int32_t nPhone3ID;        // 11
    int32_t nPhone4ID;        // 13
    int32_t nPhone5ID;        // 15
    char szPhone1[32];        // 8
    char szPhone2[32];        // 10
    char szPhone3[32];        // 12
    char szPhone4[32];        // 14
    char szPhone5[32];        // 16
    char szAddress[256];      // 17
    char szCity[32];          // 18
    char szState[32];         // 19
    char szZipCode[32];       // 20
    char szCountry[32];       // 21
    char szNote[2048];        // 22
    int32_t nPrivate;         // 23
    int32_t nCategoryID;      // 24
    char szCustom1[64];       // 25
    char szCustom2[64];       // 26
    char szCustom3[64];       // 27
    char szCustom4[64];       // 28
    int32_t nExtraInteger;    // 29
    char szCategoryName[16];  // not in the file: the name of the record's category
};

class PmAddrDataMgr : public PmRecListOf<PmAddrRecord> {
public:
    PmAddrDataMgr();
};

class PmAddrUtil : public PmClassicUtilOf<PmAddrDataMgr> {
public:
    enum : int32_t { VERSION_TAG = 0x41420100 };

    PmAddrUtil();
    ~PmAddrUtil() override;

    bool LoadByUser(int userID) override;
    bool Load(const char* path) override;

    bool SaveAs(const char* path) override;
    bool CheckVersion() override;
    virtual bool LoadCustomLabels();
    bool LoadCategories() override;
    bool LoadSchema() override;
    bool LoadRecords() override;
    bool SaveCategories() override;
    bool SaveSchema() override;
    bool SaveRecords() override;
    virtual bool SaveRecord(const PmAddrRecord* record);


protected:
    bool LoadHeader() override;
    bool SaveTableText() override;
    void LogLoadFailure(PmClassicStep step) override;
    void LogSaveFailure(PmClassicStep step) override;

private:
    std::string m_strLoading;  // the path being loaded, for the log
    // The custom-label text as stored: the table text shows its first four lines, a
    // save writes it back whole unless the table text was changed.
    std::string m_strLabelsStored;
};
