#include "CommRecord.h"

#include <ctime>

bool CommFindFieldInfo(const CommFieldInfo* table, size_t count, int id, CommFieldInfo* out)
{
    if (table == nullptr || out == nullptr)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (table[i].nID == id) {
            *out = table[i];
            return true;
        }
    }
    return false;
}

void CommCopyNonZero(void* dst, const void* src, size_t size)
{
    // Stretches of 256 bytes: a common record's text fields are mostly empty room.
    constexpr size_t kStretch = 256;
    const auto* from = static_cast<const unsigned char*>(src);
    auto* to = static_cast<unsigned char*>(dst);
    for (size_t at = 0; at < size; at += kStretch) {
        const size_t n = size - at < kStretch ? size - at : kStretch;
        const unsigned char* p = from + at;
        uint64_t any = 0;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            any |= w;
        }
        for (; i < n; ++i)
            any |= p[i];
        if (any != 0)
            std::memcpy(to + at, p, n);
    }
}

void CommCopyText(char* dst, size_t dstSize, const char* src)
{
    if (dst == nullptr || dstSize == 0)
        return;
    size_t n = src ? strnlen(src, dstSize - 1) : 0;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

void CommPutText(char* buf, unsigned len, const char* field, size_t fieldSize)
{
    if (buf == nullptr || len == 0)
        return;
    size_t n = field ? strnlen(field, fieldSize) : 0;
    if (n > len - 1)
        n = len - 1;
    std::memcpy(buf, field ? field : "", n);
    buf[n] = '\0';
}

void CommPutYesNo(char* buf, unsigned len, bool yes)
{
    CommPutText(buf, len, yes ? "Yes" : "No", 4);
}

void CommPutDateText(char* buf, unsigned len, CxDateTime& value,
                     void (CxDateTime::*format)(char*, int))
{
    // The date texts ignore their length argument; this holds the longest of them.
    char text[32];
    (value.*format)(text, sizeof text);
    CommPutText(buf, len, text, sizeof text);
}

namespace {

// 31 December 2031 23:59:59 as a UTC clock reading; a zone at offset z writes its "no date"
// value as this minus z.
constexpr int64_t kNoDateUtc = 1956527999;
constexpr int64_t kZoneStep = 15 * 60;
constexpr int64_t kEastmostZone = 14 * 3600;
constexpr int64_t kWestmostZone = -12 * 3600;

int64_t LocalNoDate()
{
    struct tm t = {};
    t.tm_year = 2031 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    t.tm_isdst = -1;
    time_t v = mktime(&t);
    return v == static_cast<time_t>(-1) ? kNoDateUtc : static_cast<int64_t>(v);
}

thread_local int s_noDateScopes = 0;
thread_local int64_t s_noDate = 0;

}  // namespace

CommNoDateScope::CommNoDateScope()
{
    if (s_noDateScopes++ == 0)
        s_noDate = LocalNoDate();
}

CommNoDateScope::~CommNoDateScope()
{
    --s_noDateScopes;
}

bool CommIsNoDate(int32_t t)
{
    if (t == 0 || t == -1)
        return true;
    if (t >= (s_noDateScopes != 0 ? s_noDate : LocalNoDate()))
        return true;
    // A file written in another zone carries that zone's "no date" value, which may fall a
    // few hours before the end of 2031 here.
    int64_t offset = kNoDateUtc - t;
    return offset >= kWestmostZone && offset <= kEastmostZone && offset % kZoneStep == 0;
}
