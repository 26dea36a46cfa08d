// The recurrence text of a 6.x calendar entry or task. Input: a flag byte (bit 0: the
// calendar's grammar with yearly rules), the entry's start time (4 bytes, little
// endian), then the text as its column holds it.
#include <algorithm>
#include <cstring>

#include "FuzzSupport.h"
#include "PalmDateEx2.h"

using namespace qvfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const bool calendar = data[0] & 1;
    const int32_t start = static_cast<int32_t>(uint32_t(data[1]) | uint32_t(data[2]) << 8 |
                                               uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24);
    char stored[256] = {};
    std::memcpy(stored, data + 5, std::min<size_t>(size - 5, sizeof stored - 1));

    PmRepeatInfo rule{};
    Ex2Repeat::Parse(stored, calendar, start, &rule);
    Ex2Repeat::IsCovered(stored, calendar, start);
    char built[256];
    Ex2Repeat::Build(rule, calendar, start, built, sizeof built);
    if (strnlen(built, sizeof built) == sizeof built) Fail("the built text has no terminator");

    // A rule the user did not change goes back as the text it was read from.
    char chosen[256];
    std::memcpy(chosen, stored, sizeof chosen);
    Ex2Repeat::ChooseText(chosen, sizeof chosen, rule, stored, calendar, start);
    if (std::strcmp(chosen, stored) != 0) Fail("an unchanged rule is stored as another text");
    return 0;
}
