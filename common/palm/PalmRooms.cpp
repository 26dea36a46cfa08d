#include "PalmRooms.h"

#include <algorithm>
#include <cstring>

#include "CommRecord.h"
#include "PalmCommEx2.h"
#include "PalmDatLayout.h"

namespace {

PmRooms Sorted(PmRooms rooms)
{
    std::sort(rooms.begin(), rooms.end(), [](const PmRoom& a, const PmRoom& b) { return a.nOffset < b.nOffset; });
    PmRooms out;
    for (const PmRoom& r : rooms) {
        if (r.nSize == 0) continue;
        if (!out.empty() && r.nOffset < out.back().nOffset + out.back().nSize) continue;
        out.push_back(r);
    }
    return out;
}

size_t Used(const char* room, size_t size)
{
    return std::min(PmTextLength(room, size) + 1, size);
}

// Copies src into dst room by room; used(i) tells how many bytes of room i to move, and
// copyFields(dst, src, n) moves the fields between rooms.
template <class UsedBytes, class FieldCopy>
void CopyRooms(const PmRooms& rooms, const void* src, void* dst, size_t size, UsedBytes used, FieldCopy copyFields)
{
    const char* from = static_cast<const char*>(src);
    char* to = static_cast<char*>(dst);
    size_t at = 0;
    for (const PmRoom& r : rooms) {
        if (r.nOffset + static_cast<size_t>(r.nSize) > size) break;
        copyFields(to + at, from + at, r.nOffset - at);
        std::memcpy(to + r.nOffset, from + r.nOffset, used(r));
        at = r.nOffset + r.nSize;
    }
    copyFields(to + at, from + at, size - at);
}

}  // namespace

PmRooms PmRoomsOfLayout(const PmRecordLayout& layout)
{
    PmRooms rooms;
    for (int pos = 0; pos < layout.nFieldCount; ++pos)
        if (layout.pFields[pos].kind == PmFieldKind::Text)
            rooms.push_back({layout.pFields[pos].nOffset, layout.pFields[pos].nSize});
    return Sorted(std::move(rooms));
}

PmRooms PmRoomsOfSchema(const PmEx2Schema& schema)
{
    PmRooms rooms;
    for (int i = 0; i < schema.count; ++i)
        if (schema.columns[i].kind == PM_EX2_TEXT)
            rooms.push_back({schema.columns[i].offset, schema.columns[i].size});
    return Sorted(std::move(rooms));
}

void PmCopyUsed(const PmRooms& rooms, const void* src, void* dst, size_t size)
{
    // dst is zero: its terminators and zero fields are there already, and a page of the
    // record that holds nothing is left untouched (no memory, no fault, nothing to give
    // back when the record is freed).
    const char* from = static_cast<const char*>(src);
    CopyRooms(rooms, src, dst, size, [&](const PmRoom& r) { return PmTextLength(from + r.nOffset, r.nSize); },
              CommCopyNonZero);
}

void PmSyncUsed(const PmRooms& rooms, const void* src, void* dst, size_t size)
{
    const char* from = static_cast<const char*>(src);
    char* to = static_cast<char*>(dst);
    CopyRooms(rooms, src, dst, size, [&](const PmRoom& r) {
        // What src uses is copied; where the text in dst was longer, its rest is cleared,
        // which is what src holds there.
        const size_t used = Used(from + r.nOffset, r.nSize);
        char* rest = to + r.nOffset + used;
        std::memset(rest, 0, PmTextLength(rest, r.nSize - used));
        return used;
    }, [](void* to, const void* from, size_t n) { std::memcpy(to, from, n); });
}
