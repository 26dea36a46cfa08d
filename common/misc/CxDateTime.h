#pragma once

#include <ctime>

#include "Windows.h"

// One local date and time held both as a system time and as an OLE automation date,
// kept in step; written as month/day/year and a 24-hour clock.
class CxDateTime {
public:
    CxDateTime();                         // now
    explicit CxDateTime(const double& oleDate);
    virtual ~CxDateTime();

    SYSTEMTIME* GetSysTime() { return &m_SysTime; }
    double GetOleDate() const { return m_dtOleDate; }
    // True when the last conversion between the two forms succeeded.
    bool IsValid() const { return m_bValid; }

    CxDateTime& SetOleDate(double oleDate);
    CxDateTime& SetTimeT(const time_t* t);
    CxDateTime& SetSysTime(const SYSTEMTIME* st);
    // 0: OLE date to system time; 1: system time to OLE date.
    void SyncTime(int direction);

    // The length does not limit what is written: the caller gives room for the whole text,
    // 11 bytes for the date, 9 for the time, 20 for both.
    void FormatDate(char* szBuf, int len);
    void FormatTime(char* szBuf, int len);
    void FormatDateTime(char* buf, int len);

private:
    double m_dtOleDate;
    SYSTEMTIME m_SysTime;
    bool m_bValid;
};

// Local time of an OLE automation date as a time_t. The stores keep time_t in 32 bits,
// as the Windows runtime did: a moment before 1970 or past 19 January 2038, or a date
// that cannot be converted, gives -1 (and false).
bool OleDateToTimeT(double date, time_t* out);
