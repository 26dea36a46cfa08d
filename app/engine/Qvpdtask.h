// The task utility: the task field tables of the three storage families and their locators.
#pragma once

#include "PalmTodoInfo.h"
#include "Qvpdutil.h"

struct QVTaskKind {
    using Info = PmTodoInfo;
    using Item = PmTodoInfoItem;
    static const QVFamilyFields kFamilies[3];
    static const PmEx2Schema& Ex2Schema();
    static const char* const kKindName;
};

class CxQVPDTaskUtil : public CxQVPDUtilOf<QVTaskKind> {};
