// The calendar utility: the calendar field tables of the three storage families and their locators.
#pragma once

#include "PalmDateInfo.h"
#include "Qvpdutil.h"

struct QVDateKind {
    using Info = PmDateInfo;
    using Item = PmDateInfoItem;
    static const QVFamilyFields kFamilies[3];
    static const PmEx2Schema& Ex2Schema();
    static const char* const kKindName;
};

class CxQVPDDateUtil : public CxQVPDUtilOf<QVDateKind> {};
