// Where the wizard's forms meet the data library's front classes and the update engine:
// the complete types of the working data.
#pragma once

#include "PalmAddrInfo.h"
#include "PalmDateInfo.h"
#include "PalmMemoInfo.h"
#include "PalmTodoInfo.h"
#include "ProcRun.h"
#include "Qvcommon.h"
