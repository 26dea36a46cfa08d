/*
 * Keeps one local moment as both a SYSTEMTIME and an OLE automation date. Each setter writes one
 * form and SyncTime derives the other through the Windows conversion calls, recording in m_bValid
 * whether that worked. The Format methods read the system time alone and clip to fixed text sizes
 * whatever len says. OleDateToTimeT takes an OLE date through local mktime to a time_t limited to
 * the 32-bit range.
 */
#include "CxDateTime.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CxAssert.h"

namespace {
// The whole texts, terminator included; the callers provide at least this much room.
constexpr size_t kDateText = 11;
constexpr size_t kTimeText = 9;
constexpr size_t kDateTimeText = 20;
constexpr int kLastDateYear = 2030;

// Whatever the words of the system time hold, never more than the text's room is written.
void PutText(char* dst, size_t room, const char* text)
{
    // Clips to room - 1 characters so the terminator always fits.
    size_t n = std::strlen(text);
    if (n > room - 1)
        n = room - 1;
    std::memcpy(dst, text, n);
    dst[n] = '\0';
}
}  // namespace

// The current local time, with the OLE date derived from it.
CxDateTime::CxDateTime() : m_dtOleDate(0), m_bValid(false)
{
    GetLocalTime(&m_SysTime);
    SyncTime(1);
}

CxDateTime::CxDateTime(const double& oleDate) : m_dtOleDate(oleDate), m_bValid(false)
{
    // The system time starts zeroed, not uninitialized, before SyncTime(0) fills it.
    std::memset(&m_SysTime, 0, sizeof m_SysTime);
    SyncTime(0);
}

CxDateTime::~CxDateTime()
{
}

CxDateTime& CxDateTime::SetOleDate(double oleDate)
{
    m_dtOleDate = oleDate;
    SyncTime(0);
    return *this;
}

CxDateTime& CxDateTime::SetTimeT(const time_t* t)
{
    struct tm tmLocal;
    // The Windows runtime's localtime refuses times before 1970; a year that the system
    // time's word cannot hold is refused alike, rather than stored wrapped.
    if (t == nullptr || *t < 0 || localtime_r(t, &tmLocal) == nullptr || tmLocal.tm_year + 1900 < 0 ||
        tmLocal.tm_year + 1900 > UINT16_MAX) {
        m_bValid = false;
        return *this;
    }
    // Zeroing first leaves wMilliseconds at 0, which tm does not carry.
    std::memset(&m_SysTime, 0, sizeof m_SysTime);
    m_SysTime.wYear = static_cast<WORD>(tmLocal.tm_year + 1900);
    m_SysTime.wMonth = static_cast<WORD>(tmLocal.tm_mon + 1);
    m_SysTime.wDayOfWeek = static_cast<WORD>(tmLocal.tm_wday);
    m_SysTime.wDay = static_cast<WORD>(tmLocal.tm_mday);
    m_SysTime.wHour = static_cast<WORD>(tmLocal.tm_hour);
    m_SysTime.wMinute = static_cast<WORD>(tmLocal.tm_min);
    m_SysTime.wSecond = static_cast<WORD>(tmLocal.tm_sec);
    SyncTime(1);
    return *this;
}

CxDateTime& CxDateTime::SetSysTime(const SYSTEMTIME* st)
{
    CX_ASSERT(st!=NULL);
    m_SysTime = *st;
    SyncTime(1);
    return *this;
}

void CxDateTime::SyncTime(int direction)
{
    // Valid is set first and cleared only by a failed conversion.
    m_bValid = true;
    if (direction == 0) {
        if (!VariantTimeToSystemTime(m_dtOleDate, &m_SysTime))
            m_bValid = false;
    } else if (direction == 1) {
        if (!SystemTimeToVariantTime(&m_SysTime, &m_dtOleDate))
            m_bValid = false;
    } else {
        m_bValid = false;
        // Any direction but 0 or 1 stops the program here.
        CX_ASSERT(0);
    }
}

void CxDateTime::FormatDate(char* szBuf, int /*len*/)
{
    CX_ASSERT(szBuf!=NULL);
    // Years past 2030 are Palm Desktop's "no date" and show as no text.
    if (m_SysTime.wYear > kLastDateYear) {
        szBuf[0] = '\0';
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", m_SysTime.wMonth, m_SysTime.wDay,
                  m_SysTime.wYear);
    // "12/31/2030" is 10 characters plus the terminator; a five-digit year loses its last digit.
    PutText(szBuf, kDateText, text);
}

void CxDateTime::FormatTime(char* szBuf, int /*len*/)
{
    CX_ASSERT(szBuf!=NULL);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", m_SysTime.wHour, m_SysTime.wMinute,
                  m_SysTime.wSecond);
    PutText(szBuf, kTimeText, text);
}

void CxDateTime::FormatDateTime(char* buf, int len)
{
    CX_ASSERT(buf!=NULL);
    char date[32];
    char time[32];
    // A date past 2030 is empty, so the joined text then starts with a space.
    FormatDate(date, sizeof date);
    FormatTime(time, sizeof time);
    char text[sizeof date + sizeof time];
    std::snprintf(text, sizeof text, "%s %s", date, time);
    // 10 + 1 + 8 characters plus the terminator make 20.
    PutText(buf, kDateTimeText, text);
    (void)len;
}

bool OleDateToTimeT(double date, time_t* out)
{
    if (out == nullptr)
        return false;
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(date, &st)) {
        *out = -1;
        return false;
    }
    struct tm tmLocal;
    std::memset(&tmLocal, 0, sizeof tmLocal);
    tmLocal.tm_sec = st.wSecond;
    tmLocal.tm_min = st.wMinute;
    tmLocal.tm_hour = st.wHour;
    tmLocal.tm_mday = st.wDay;
    // SYSTEMTIME months count from 1, tm months from 0.
    tmLocal.tm_mon = st.wMonth - 1;
    tmLocal.tm_year = st.wYear - 1900;
    tmLocal.tm_isdst = -1;  // the zone rules decide whether daylight saving applies
    time_t value = mktime(&tmLocal);
    // This also catches mktime's -1 error result and every moment before 1970.
    if (value < 0 || value > INT32_MAX) {
        *out = -1;
        return false;
    }
    *out = value;
    return true;
}
