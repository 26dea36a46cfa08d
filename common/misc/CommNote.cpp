/*
 * Gives memo fields display text by id from a fixed 11-entry table whose ids start at 0.
 * GetFieldText prints the colour as hex, flags as Yes or No, copies the texts and converts the OLE
 * dates with OleDateToText.
 */
#include "CommNote.h"

#include <cstdio>

#include "WinUtil.h"

// nType holds a size here; nothing reads it for memos.
const std::array<CommFieldInfo, 11> CommNoteMgr::FieldInfoTable = {{
    {0, "Color", 4, 0},
    {1, "Private", 4, 0},
    {2, "Subject", 256, 0},
    {3, "Note", 20480, 0},
    {4, "Category", 256, 0},
    {5, "Creation Time", 8, 0},
    {6, "Last Modification Time", 8, 0},
    {7, "Source", 4, 0},
    {8, "Status", 4, 0},
    {9, "ID(Integer)", 4, 0},
    {10, "ID(String)", 32, 0},
}};

bool CommNoteMgr::GetFieldInfo(int id, CommFieldInfo* info)
{
    return CommFindFieldInfo(FieldInfoTable, id, info);
}

namespace {

void PutOleDateText(char* buf, unsigned len, double date)
{
    // A failed conversion writes nothing, so buf keeps the empty text set by the caller.
    char text[32];
    if (OleDateToText(date, text))
        CommPutText(buf, len, text, sizeof text);
}

}  // namespace

bool CommNoteMgr::GetFieldText(const CommNoteRecord* record, const CommFieldInfo* info, char* buf,
                               unsigned len)
{
    if (record == nullptr || info == nullptr || buf == nullptr || len == 0)
        return false;
    buf[0] = '\0';
    buf[len - 1] = '\0';
    switch (info->nID) {
    case 0:
        // For example, 0xFF8800 prints "#ff8800". snprintf cuts the text to fit len.
        std::snprintf(buf, len, "#%06x", static_cast<unsigned>(record->nColor));
        break;
    case 1:
        CommPutYesNo(buf, len, record->nPrivate != 0);
        break;
    case 2:
        CommPutText(buf, len, record->szSubject);
        break;
    case 3:
        CommPutText(buf, len, record->szNote);
        break;
    case 4:
        CommPutText(buf, len, record->szCategory);
        break;
    case 5:
        PutOleDateText(buf, len, record->dtCreationTime);
        break;
    case 6:
        PutOleDateText(buf, len, record->dtLastModTime);
        break;
    // Ids 7 to 10 have catalogue entries but no case, so they give the empty text and still return
    // true.
    default:
        break;
    }
    return true;
}
