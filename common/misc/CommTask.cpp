/*
 * Describes the task fields and turns a task record's fields into display text. GetFieldInfo looks
 * an id up in FieldInfoTable. GetFieldText switches on the id in the entry it is given, not on the
 * table. Plain texts go through CommPutText, flags through CommPutYesNo, the priority through
 * PriorityName and the due date through PutDueDateText.
 */
#include "CommTask.h"

#include <cstdio>
#include <ctime>

// nType holds a size here; nothing reads it for tasks.
const std::array<CommFieldInfo, 8> CommTaskMgr::FieldInfoTable = {{
    {0, "Subject", 256, 0},
    {1, "Note", 8192, 0},
    {7, "Category", 256, 0},
    {2, "Priority", 4, 0},
    {3, "Completed", 4, 0},
    {4, "DueDate", 4, 0},
    {6, "Private", 4, 0},
    {5, "Alarm", 4, 0},
}};

bool CommTaskMgr::GetFieldInfo(int id, CommFieldInfo* info)
{
    // The table is not in id order (7 sits third), so an entry is found by its id, never by its
    // position.
    return CommFindFieldInfo(FieldInfoTable, id, info);
}

namespace {

// A due date is shown as a date whenever it is one, 2031 included, which the general date
// text leaves empty; a value that holds no date reads "N/A".
void PutDueDateText(char* buf, unsigned len, int32_t dueDate)
{
    struct tm local;
    time_t t = dueDate;
    // A value localtime_r cannot convert reads "N/A" like a stored "no date".
    if (CommIsNoDate(dueDate) || localtime_r(&t, &local) == nullptr) {
        CommPutText(buf, len, "N/A");
        return;
    }
    // snprintf stops at len - 1 characters; for example, len 6 gives "12/31".
    std::snprintf(buf, len, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
}

const char* PriorityName(int32_t priority)
{
    switch (priority) {
    case 1:
        return "High";
    case 2:
        return "Low";
    // Every value other than 1 and 2 reads "Normal", 0 and out-of-range values alike.
    default:
        return "Normal";
    }
}

}  // namespace

bool CommTaskMgr::GetFieldText(const CommTaskRecord* record, const CommFieldInfo* info, char* buf,
                               unsigned len)
{
    if (record == nullptr || info == nullptr || buf == nullptr || len == 0)
        return false;
    // The empty start is what an unknown id (the default case) leaves behind.
    buf[0] = '\0';
    buf[len - 1] = '\0';
    switch (info->nID) {
    case 0:
        CommPutText(buf, len, record->szSubject);
        break;
    case 1:
        CommPutText(buf, len, record->szNote);
        break;
    case 2:
        std::snprintf(buf, len, "%s", PriorityName(record->nPriority));
        break;
    case 3:
        CommPutYesNo(buf, len, record->bCompleted != 0);
        break;
    case 4:
        PutDueDateText(buf, len, record->nDueDate);
        break;
    case 5:
        CommPutYesNo(buf, len, record->bAlarm != 0);
        break;
    case 6:
        CommPutYesNo(buf, len, record->bPrivate != 0);
        break;
    case 7:
        CommPutText(buf, len, record->szCategory);
        break;
    default:
        break;
    }
    // True for any id once the arguments pass, unknown ids included.
    return true;
}
