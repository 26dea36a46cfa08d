// The memo utility: the memo field tables of the three storage families and their locators.
#pragma once

#include "PalmMemoInfo.h"
#include "Qvpdutil.h"

struct QVNoteKind {
    using Info = PmMemoInfo;
    using Item = PmMemoInfoItem;
    static const QVFamilyFields kFamilies[3];
    static const PmEx2Schema& Ex2Schema();
    static const char* const kKindName;
};

class CxQVPDNoteUtil : public CxQVPDUtilOf<QVNoteKind> {};
