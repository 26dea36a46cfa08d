/*
 * Gives calendar-entry fields display text by id. GetFieldInfo searches the fixed table, and
 * GetFieldText switches on the id to format the matching CommDateRecord member. It turns
 * SYSTEMTIME values into text through CxDateTime and flags into Yes or No. Once its pointers and
 * len are valid it returns true for every id, with no check of len against catalogue sizes.
 */
#include "CommDate.h"

// nType holds a size here; nothing reads it for calendar entries.
const std::array<CommFieldInfo, 14> CommDateMgr::FieldInfoTable = {{
    {1, "Description", 256, 0},
    {2, "Start Time", 32, 0},
    {3, "End Time", 32, 0},
    {4, "Start Date Time", 32, 0},
    {5, "End Date Time", 32, 0},
    {6, "Date", 32, 0},
    {7, "Note", 4096, 0},
    {8, "Private", 8, 0},
    {9, "Location", 256, 0},
    {10, "Importance", 8, 0},
    {11, "Category", 32, 0},
    {12, "Alarm", 8, 0},
    {13, "All Day Event", 8, 0},
    {14, "Repeat", 256, 0},
}};

bool CommDateMgr::GetFieldInfo(int id, CommFieldInfo* info)
{
    return CommFindFieldInfo(FieldInfoTable, id, info);
}

namespace {

// One helper serves time, date and date-time fields: the SYSTEMTIME is loaded into a CxDateTime
// and written with whichever format member is passed.
void PutTimeText(char* buf, unsigned len, const SYSTEMTIME& time,
                 void (CxDateTime::*format)(char*, int))
{
    CxDateTime value;
    value.SetSysTime(&time);
    CommPutDateText(buf, len, value, format);
}

}  // namespace

bool CommDateMgr::GetFieldText(const CommDateRecord* record, const CommFieldInfo* info, char* buf,
                               unsigned len)
{
    if (record == nullptr || info == nullptr || buf == nullptr || len == 0)
        return false;
    // Clearing first means ids with no case (10, Importance, and any unknown id) give the empty
    // text.
    buf[0] = '\0';
    buf[len - 1] = '\0';
    switch (info->nID) {
    case 1:
        CommPutText(buf, len, record->szDescription);
        break;
    case 2:
        PutTimeText(buf, len, record->stStartTime, &CxDateTime::FormatTime);
        break;
    case 3:
        PutTimeText(buf, len, record->stEndTime, &CxDateTime::FormatTime);
        break;
    case 4:
        // Ids 2, 4 and 6 all read stStartTime and differ only in format; 3 and 5 do the same with
        // stEndTime.
        PutTimeText(buf, len, record->stStartTime, &CxDateTime::FormatDateTime);
        break;
    case 5:
        PutTimeText(buf, len, record->stEndTime, &CxDateTime::FormatDateTime);
        break;
    case 6:
        PutTimeText(buf, len, record->stStartTime, &CxDateTime::FormatDate);
        break;
    case 7:
        CommPutText(buf, len, record->szNote);
        break;
    case 8:
        CommPutYesNo(buf, len, record->nPrivate != 0);
        break;
    case 9:
        CommPutText(buf, len, record->szLocation);
        break;
    case 11:
        CommPutText(buf, len, record->szCategory);
        break;
    case 12:
        CommPutYesNo(buf, len, record->nAlarm != 0);
        break;
    case 13:
        CommPutYesNo(buf, len, record->nAllDay != 0);
        break;
    case 14:
        // A fixed label, whatever the record's Repeat holds.
        CommPutText(buf, len, "Repeat Info");
        break;
    default:
        break;
    }
    return true;
}
