#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PmRepeat.h"

class PmDBUtil;

// What a repeat field carries beyond PmRepeatInfo, kept beside its record so that a
// save writes it back: the exception dates in their order and, for a kind outside 1
// to 6, the class record it was read with.
struct PmRepeatExtra {
    std::vector<int32_t> exceptions;
    uint16_t nClassTag = 0;   // kinds outside 0 to 6 only
    std::string className;    // kinds outside 0 to 6 only, when a class record was read

    bool Empty() const { return exceptions.empty() && nClassTag == 0 && className.empty(); }
};

// The class name written for a repeat kind; null outside 1 to 6.
const char* PmRepeatClassName(int kind);

// Reads one repeat field (tag 8 included) at the current position into info; the
// exception dates and unknown class records go to extra when it is given.
bool PmLoadRepeat(PmDBUtil* db, PmRepeatInfo* info, PmRepeatExtra* extra);
// Writes one repeat field from info and, when given, extra.
bool PmSaveRepeat(PmDBUtil* db, const PmRepeatInfo* info, const PmRepeatExtra* extra);
