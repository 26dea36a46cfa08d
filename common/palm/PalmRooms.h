// The text fields ("rooms") of a raw record type, and copies of raw records that move only
// the bytes a record uses: a text's room behind its terminator holds nothing anyone reads,
// and a memo's 64 KB room mostly holds nothing at all. Records made with CxAllocRoom keep
// their rooms zero behind the terminator, so leaving those bytes out changes no byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct PmRecordLayout;
struct PmEx2Schema;

// strnlen, without the call for the empty text most fields of a record hold.
inline size_t PmTextLength(const char* text, size_t max)
{
    return max == 0 || text[0] == '\0' ? 0 : strnlen(text, max);
}

struct PmRoom {
    uint32_t nOffset;
    uint32_t nSize;
};

// Sorted by offset, without overlaps.
using PmRooms = std::vector<PmRoom>;

PmRooms PmRoomsOfLayout(const PmRecordLayout& layout);
PmRooms PmRoomsOfSchema(const PmEx2Schema& schema);

// Copies the size bytes of src into dst, which is zero, writing only what is not zero:
// each room's text without its terminator, and the fields between rooms where they hold
// something.
void PmCopyUsed(const PmRooms& rooms, const void* src, void* dst, size_t size);

// Makes dst equal to src when neither holds anything behind a room's terminator,
// touching in each room only the bytes that either of the two uses.
void PmSyncUsed(const PmRooms& rooms, const void* src, void* dst, size_t size);
