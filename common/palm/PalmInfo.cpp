/*
 * Holds the shared helpers the front classes use: picking a storage family from a Palm Desktop
 * version, copying raw texts into common records through field maps, reading a 1- or 4-byte raw
 * value, and turning a stored time into local date and time.
 */
#include "PalmInfo.h"

#include <ctime>

#include "CommRecord.h"

PmStoreFamily PmChooseStoreFamily(unsigned version, bool needs350)
{
    // For example, 40101 (4.1.1) is below 40102 but at least 30500, so it gives classic; 30400
    // with needs350 gives none; an unreadable version, all bits set, passes the first test and
    // gives EX2.
    if (version >= 60000u)
        return PM_FAMILY_EX2;
    if (version >= 40102u)
        return PM_FAMILY_EX;
    if (version >= 30500u || !needs350)
        return PM_FAMILY_CLASSIC;
    return PM_FAMILY_NONE;
}

void PmCopyRawText(char* dst, size_t dstSize, const char* src, size_t srcSize)
{
    // Limiting the room to the raw field's size plus its terminator keeps the copy inside
    // the raw field even when a text fills it to the last byte.
    if (dstSize > srcSize + 1)
        dstSize = srcSize + 1;
    CommCopyText(dst, dstSize, src);
}

void PmCopyTexts(const PmTextMap* map, size_t count, const void* raw, void* comm)
{
    if (map == nullptr || raw == nullptr || comm == nullptr)
        return;
    const auto* from = static_cast<const char*>(raw);
    auto* to = static_cast<char*>(comm);
    for (size_t i = 0; i < count; ++i)
        PmCopyRawText(to + map[i].nCommOffset, map[i].nCommSize, from + map[i].nRawOffset,
                      map[i].nRawSize);
}

int32_t PmReadValue(const void* raw, PmValueRef ref)
{
    if (raw == nullptr)
        return 0;
    const auto* at = static_cast<const char*>(raw) + ref.nOffset;
    switch (ref.nWidth) {
    case 1:
        // Read as unsigned, so a flag byte 0xFF gives 255, not -1.
        return static_cast<uint8_t>(*at);
    case 4: {
        int32_t v;
        // memcpy reads the value whatever the offset's alignment.
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    default:
        return 0;
    }
}

bool PmLocalSystemTime(int32_t t, SYSTEMTIME* out)
{
    if (out == nullptr)
        return false;
    // Zeroed first so every false return leaves the all-zero value.
    std::memset(out, 0, sizeof *out);
    if (t < 0)
        return false;
    time_t value = static_cast<time_t>(t);
    struct tm parts;
    if (localtime_r(&value, &parts) == nullptr)
        return false;
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec);
    return true;
}
