// The contacts utility: the contact field tables of the three storage families, their
// locators and choice lists.
#pragma once

#include "PalmAddrInfo.h"
#include "Qvpdutil.h"

struct QVAddrKind {
    using Info = PmAddrInfo;
    using Item = PmAddrInfoItem;
    static const QVFamilyFields kFamilies[3];
    static const PmEx2Schema& Ex2Schema();
    static const char* const kKindName;
};

class CxQVPDAddrUtil : public CxQVPDUtilOf<QVAddrKind> {
public:
    // Fills the choice lists of the loaded family's table (phone labels, address types,
    // messenger types). False without a front class or a loaded store.
    bool InitFieldTables();
};
