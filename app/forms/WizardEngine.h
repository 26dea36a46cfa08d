// Where the wizard's forms meet the data library's front classes and the update engine:
// the complete types of the working data and the few calls the pages make on them.
#pragma once

#include "PalmAddrInfo.h"
#include "PalmDateInfo.h"
#include "PalmMemoInfo.h"
#include "PalmTodoInfo.h"
#include "QvEngine.h"

// One chosen common record of the kind through the engine's per-record step; true when
// the record was changed and handed to its store.
bool UpdateChosenRecord(int kind, void* record);
// Saves the store of the kind through its front class.
bool SaveChosenKind(int kind);
// The "Update Details" text of a definition of the field, at most size - 1 characters.
void FormatDefinitionSummary(const FieldDesc* field, const FieldUpdateDef* def, char* buf, unsigned size);
