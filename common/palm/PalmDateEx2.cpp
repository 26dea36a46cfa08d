/*
 * Reads and writes the recurrence text that calendar and task rules are kept in, and describes the
 * calendar table's columns for the shared store code. Parse turns a text such as "W1 MO WE #0"
 * into a PmRepeatInfo, and Build turns a rule back into text. IsCovered accepts a text only when
 * it matches the grammar and a parse, build and second parse give the same rule; ChooseText relies
 * on this to keep a stored text unless the edited rule differs from it. PmDateEx2Util loads each
 * row through the store base, turning the time texts into numbers and parsing the repeat text. On
 * update it refreshes those texts before the base writes the row.
 */
#include "PalmDateEx2.h"

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "CxDebugUtil.h"
#include "PalmAddrEx2.h"
#include "PmTime.h"

// ---- Recurrence text ---------------------------------------------------------------

namespace Ex2Repeat {

namespace {
// Weekday codes indexed from Sunday. Bit d of a weekday mask stands for kDayCodes[d], which is how
// ReadWeekdayMask and Build agree on the order.
const char* const kDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Reads the number after the first blank, so "MD1 15 #0" gives 15. found tells the caller whether
// a blank exists at all, because 0 is also what a missing or non-numeric part yields.
int32_t NumberAfterFirstBlank(const char* text, bool* found) {
    const char* blank = std::strchr(text, ' ');
    *found = blank != nullptr;
    return blank ? ReadRepeatNumber(blank + 1) : 0;
}
}  // namespace

// Copies at most nine characters, stopping at a blank, a '+' or the end, then converts only the
// leading digits. "12+" gives 12 and "x5" gives 0, and nine digits always fit in an int32.
int32_t ReadRepeatNumber(const char* text) {
    if (!text) return 0;
    char digits[10];
    size_t n = 0;
    while (n < 9 && text[n] && text[n] != ' ' && text[n] != '+') {
        digits[n] = text[n];
        ++n;
    }
    digits[n] = '\0';
    int32_t value = 0;
    for (size_t i = 0; i < n && digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + (digits[i] - '0');
    return value;
}

// Sets bit d for each weekday code found with a blank after it. A null text gives an empty mask
// and still succeeds; only a null mask fails.
bool ReadWeekdayMask(const char* text, uint8_t* mask) {
    if (!mask) return false;
    *mask = 0;
    if (!text) return true;
    for (int d = 0; d < 7; ++d) {
        // The trailing blank is part of the match, so a code at the very end of the text, with
        // nothing after it, is not found.
        std::string code = std::string(kDayCodes[d]) + " ";
        if (std::strstr(text, code.c_str())) *mask = static_cast<uint8_t>(*mask | (1u << d));
    }
    return true;
}

// Chooses the kind from the leading letters: D is daily, W weekly, MP monthly by weekday, MD
// monthly by date, and Y yearly only when calendar is true. Any other text, including an empty
// one, sets kind 0 and returns before the end part is read.
bool Parse(const char* text, bool calendar, int32_t startTime, PmRepeatInfo* rule) {
    if (!rule) return false;
    if (!text) text = "";
    bool blank = false;
    if (text[0] == 'D') {
        rule->nRepeatKind = 1;
        rule->nInterval = ReadRepeatNumber(text + 1);
    } else if (text[0] == 'W') {
        rule->nRepeatKind = 2;
        rule->nInterval = ReadRepeatNumber(text + 1);
        ReadWeekdayMask(text, &rule->byDaysMask);
    } else if (text[0] == 'M' && text[1] == 'P') {
        rule->nRepeatKind = 3;
        rule->nInterval = ReadRepeatNumber(text + 2);
        // For "MP1 2+ MO #0" the number after the first blank is 2, stored as week index 1; this
        // undoes Build's +1.
        int32_t week = NumberAfterFirstBlank(text, &blank);
        if (blank) rule->nWeekIndex = week - 1;
        ReadWeekdayMask(text, &rule->byDaysMask);
    } else if (text[0] == 'M' && text[1] == 'D') {
        rule->nRepeatKind = 4;
        rule->nInterval = ReadRepeatNumber(text + 2);
        int32_t day = NumberAfterFirstBlank(text, &blank);
        if (blank) rule->nDayNumber = day;
    } else if (calendar && text[0] == 'Y') {
        rule->nRepeatKind = 5;
        // Skips the second letter of "YM" when there is one, so "YM1 6 #0" gives interval 1.
        rule->nInterval = ReadRepeatNumber(text[1] ? text + 2 : text + 1);
        int32_t month = NumberAfterFirstBlank(text, &blank);
        if (blank) {
            rule->nMonthIndex = month - 1;
            // The day comes from the start time and not from the text, so a yearly text carries
            // only its month.
            rule->nDayNumber = PmTime(startTime).GetDay();
        }
    } else {
        rule->nRepeatKind = 0;
        return true;
    }
    // The end part is the text after the last blank. A text with no blank, such as "D1", keeps the
    // rule's previous end date.
    const char* last = std::strrchr(text, ' ');
    if (!last) return true;
    std::string end = last + 1;
    if (end == "#0") {
        rule->nEndDate = kEx2NoEndDate;
        return true;
    }
    // Everything from the first 'T' is dropped, leaving the eight date digits for sscanf.
    end = end.substr(0, end.find('T'));
    int year = 0, month = 0, day = 0;
    // A part that is not a date (an occurrence count, say) leaves the end date; so does a
    // date that a time value cannot hold, which the rule then does not read whole.
    if (std::sscanf(end.c_str(), "%04d%02d%02d", &year, &month, &day) == 3) {
        PmTime endDay(year, month, day, 0, 0, 0);
        // A time of -1 marks a date the time type cannot hold. Parse then returns false, with the
        // rest of the rule already set.
        if (endDay.GetTime() == -1) return false;
        rule->nEndDate = endDay.GetTime();
    }
    return true;
}

// Writes kinds 1 to 4 always, and kind 5 only for the calendar. Any other kind, or kind 5 for
// tasks, produces an empty text. snprintf cuts the result to size and always terminates it.
void Build(const PmRepeatInfo& rule, bool calendar, int32_t startTime, char* out, size_t size) {
    if (!out || !size) return;
    std::string text;
    auto days = [&]() {
        std::string s;
        for (int d = 0; d < 7; ++d)
            if (rule.byDaysMask & (1u << d)) s += std::string(" ") + kDayCodes[d];
        return s;
    };
    switch (rule.nRepeatKind) {
    case 1: text = "D" + std::to_string(rule.nInterval); break;
    case 2: text = "W" + std::to_string(rule.nInterval) + days(); break;
    // The inverse of Parse: week index 1 is written as "2+", followed by the weekday codes in
    // Sunday-first order.
    case 3: text = "MP" + std::to_string(rule.nInterval) + " " + std::to_string(rule.nWeekIndex + 1) + "+" + days(); break;
    case 4: text = "MD" + std::to_string(rule.nInterval) + " " + std::to_string(rule.nDayNumber); break;
    case 5:
        // The month is taken from the start time, not from nMonthIndex. A rule whose month differs
        // from the start's therefore does not round-trip, which is how IsCovered rejects it.
        if (calendar) text = "YM" + std::to_string(rule.nInterval) + " " + std::to_string(PmTime(startTime).GetMonth());
        break;
    default: break;
    }
    // A rule read from a text without an end part has none to write back.
    if (!text.empty() && rule.nEndDate == kEx2NoEndDate) {
        text += " #0";
    } else if (!text.empty() && rule.nEndDate != 0) {
        PmTime end(rule.nEndDate);
        char part[32];
        // Writes the date in the same form Parse reads, with the time part fixed to zeros.
        std::snprintf(part, sizeof part, " %04d%02d%02dT00000Z", end.GetYear(), end.GetMonth(), end.GetDay());
        text += part;
    }
    std::snprintf(out, size, "%s", text.c_str());
}

// Compares the listed fields one by one, so padding bytes between them cannot make two equal rules
// look different.
bool SameRule(const PmRepeatInfo& a, const PmRepeatInfo& b) {
    return a.nRepeatKind == b.nRepeatKind && a.nInterval == b.nInterval && a.nEndDate == b.nEndDate &&
           a.nReserved == b.nReserved && a.nDayIndex == b.nDayIndex && a.byDaysMask == b.byDaysMask &&
           a.nWeekIndex == b.nWeekIndex && a.nMonthIndex == b.nMonthIndex && a.nDayNumber == b.nDayNumber;
}

// A null or empty text counts as covered. Any other text must match the task grammar, or the
// yearly one for the calendar, and both grammars require an end part.
bool IsCovered(const char* text, bool calendar, int32_t startTime) {
    if (!text || !*text) return true;
    // Compiled once, on the first call.
    static const std::regex kTask(
        "(D[1-9][0-9]{0,8}|W[1-9][0-9]{0,8}( (SU|MO|TU|WE|TH|FR|SA))+|"
        "MP[1-9][0-9]{0,8} [1-5]\\+( (SU|MO|TU|WE|TH|FR|SA))+|MD[1-9][0-9]{0,8} ([1-9]|[12][0-9]|3[01]))"
        " (#0|[0-9]{8}T0+Z)");
    static const std::regex kYearly("YM[1-9][0-9]{0,8} ([1-9]|1[0-2]) (#0|[0-9]{8}T0+Z)");
    if (!std::regex_match(text, kTask) && !(calendar && std::regex_match(text, kYearly))) return false;
    // What the grammar reads must come back the same when written and read again
    // (a yearly rule of another month than the start's does not).
    PmRepeatInfo read{};
    // An end date the time type cannot hold makes the text uncovered.
    if (!Parse(text, calendar, startTime, &read)) return false;
    char built[256];
    Build(read, calendar, startTime, built, sizeof built);
    PmRepeatInfo again{};
    Parse(built, calendar, startTime, &again);
    return SameRule(read, again);
}

// When stored is null, the current contents of text, read up to size bytes, are taken as the
// original. The original is written back unchanged when the grammar does not cover it or when it
// already reads as rule, so an unedited rule keeps its exact stored spelling. Only otherwise is
// the text rebuilt from rule.
void ChooseText(char* text, size_t size, const PmRepeatInfo& rule, const char* stored, bool calendar,
                int32_t startTime) {
    if (!text || !size) return;
    std::string original = stored ? std::string(stored) : std::string(text, strnlen(text, size));
    PmRepeatInfo storedRule{};
    Parse(original.c_str(), calendar, startTime, &storedRule);
    if (!IsCovered(original.c_str(), calendar, startTime) || SameRule(storedRule, rule)) {
        std::snprintf(text, size, "%s", original.c_str());
        return;
    }
    Build(rule, calendar, startTime, text, size);
}

}  // namespace Ex2Repeat

// ---- Calendar ----------------------------------------------------------------------

namespace {

using R = PmDateEx2Record;

#define COL(name, kind, field, cmp) \
    { name, kind, static_cast<uint32_t>(offsetof(R, field)), static_cast<uint32_t>(sizeof(R::field)), cmp, true, 0, 0 }
#define TIME(name, field, text)                                                                                   \
    { name, PM_EX2_NUMTEXT, static_cast<uint32_t>(offsetof(R, field)), 0, true, true,                             \
      static_cast<uint32_t>(offsetof(R, text)), static_cast<uint32_t>(sizeof(R::text)) }

// Columns in table order. Offsets and sizes let the shared code copy each value into the record.
// The two time columns are number-and-text columns whose text goes to szStartTime and szEndTime,
// and Placement is the only column built with cmp false.
constexpr PmEx2Column kColumns[DateEx2::kColumnCount] = {
    COL("Record ID", PM_EX2_INT, nRecordID, true),
    COL("Status", PM_EX2_INT, nStatus, true),
    COL("Placement", PM_EX2_INT, nPlacement, false),
    COL("Private", PM_EX2_FLAG, bPrivate, true),
    COL("Category", PM_EX2_NUMTEXT, nCategory, true),
    COL("Note", PM_EX2_TEXT, szNote, true),
    TIME("Start Time", nStartTime, szStartTime),
    TIME("End Time", nEndTime, szEndTime),
    COL("Untimed", PM_EX2_FLAG, bUntimed, true),
    COL("Time Zone", PM_EX2_TEXT, szTimeZone, true),
    COL("Location", PM_EX2_TEXT, szLocation, true),
    COL("Summary", PM_EX2_TEXT, szSummary, true),
    COL("Alarm", PM_EX2_FLAG, bAlarm, true),
    COL("Alarm Advance", PM_EX2_INT, nAlarmAdvance, true),
    COL("Alarm Unit", PM_EX2_INT, nAlarmUnit, true),
    COL("Repeated Event", PM_EX2_TEXT, szRepeatedEvent, true),
};
#undef COL
#undef TIME

constexpr PmEx2ColumnNames<DateEx2::kColumnCount> kNames(kColumns);

}  // namespace

// Indexes into kColumns. The count 4 given to kSchema must match the length of this array.
constexpr int kKeys[] = {0, 6, 7, 11};  // Record ID, Start Time, End Time, Summary

const PmEx2Schema DateEx2::kSchema = {kColumns, DateEx2::kColumnCount, kNames.list, kKeys, 4};

template <>
const PmEx2Schema& Ex2SchemaOf<PmDateEx2Record>() {
    return DateEx2::kSchema;
}

// Looks up the user's DateBook.mdb through GetEx2DatabasePath and loads it. It fails when no path
// is found.
bool PmDateEx2Util::LoadByUser(int32_t userID) {
    CX_LOG(2, "Start loading Palm Desktop Calendar by user ID: %d", userID);
    char path[260];
    if (!GetEx2DatabasePath(userID, "datebook", "DateBook.mdb", path, sizeof path)) return false;
    CX_LOG(2, "Get user file successfully, try loading file:%s", path);
    return Load(path);
}

bool PmDateEx2Util::Load(const char* path) {
    if (!path || !*path) return false;
    CX_LOG(2, "Loading Palm Desktop Calendar: %s", path);
    if (!Open(PM_DB_DATE, path)) {
        CX_LOG(0, "Open Palm Desktop Calendar database failed: %s", path);
        return false;
    }
    bool ok = LoadRows();
    if (ok)
        CX_LOG(2, "Palm Desktop Calendar records information is loaded successfully.");
    else
        CX_LOG(0, "Failed to load Palm Desktop Calendar records information.");
    return ok;
}

// Always reports success without writing anything.
bool PmDateEx2Util::Save() { return true; }

bool PmDateEx2Util::LoadRows() {
    // Each row is converted in this order: columns into fields, then the numeric times and the
    // repeat rule from their texts, then the category name.
    return LoadRowsWith([&](PmDateEx2Record* record, const VARIANT* row, int count) {
        RowToRecord(record, row, count);
        ParseRepeatText(record);
        FillCategoryName(record);
    });
}

// The time texts are parsed first because a yearly rule takes its day from nStartTime. A failed
// parse is logged, but LoadRows ignores the result and szRepeatedEvent stays unchanged.
bool PmDateEx2Util::ParseRepeatText(PmDateEx2Record* record) {
    if (!record) return false;
    record->nStartTime = static_cast<int32_t>(std::strtol(record->szStartTime, nullptr, 10));
    record->nEndTime = static_cast<int32_t>(std::strtol(record->szEndTime, nullptr, 10));
    if (!Ex2Repeat::Parse(record->szRepeatedEvent, true, record->nStartTime, &record->repeat)) {
        CX_LOG(0, "Record %d: the end date of the repeat rule \"%s\" cannot be held; the rule is read without "
                  "it and its text is kept.", record->nRecordID, record->szRepeatedEvent);
        return false;
    }
    return true;
}

namespace {
// Rewrites the time texts from the numbers, so the text columns written to the store follow any
// changed time.
void RefreshTimeTexts(PmDateEx2Record* record) {
    std::snprintf(record->szStartTime, sizeof record->szStartTime, "%d", record->nStartTime);
    std::snprintf(record->szEndTime, sizeof record->szEndTime, "%d", record->nEndTime);
}
}  // namespace

// Rebuilds szRepeatedEvent from repeat in every case, unlike UpdateRecord, which may keep the
// stored text.
bool PmDateEx2Util::BuildRepeatText(PmDateEx2Record* record) {
    if (!record) return false;
    RefreshTimeTexts(record);
    Ex2Repeat::Build(record->repeat, true, record->nStartTime, record->szRepeatedEvent, sizeof record->szRepeatedEvent);
    return true;
}

// Refreshes the time texts, then lets the base update the row. The callback receives the stored
// row, if there is one, and picks the repeat text, checking a yearly rule against the start time
// the stored row was written with.
bool PmDateEx2Util::UpdateRecord(PmDateEx2Record* record, const PmDateEx2Record* loaded) {
    if (!record) return false;
    RefreshTimeTexts(record);
    return UpdateRecordWith(record, loaded, true, [&](void*, const void* stored) {
        const auto* row = static_cast<const PmDateEx2Record*>(stored);
        Ex2Repeat::ChooseText(record->szRepeatedEvent, sizeof record->szRepeatedEvent, record->repeat,
                              row ? row->szRepeatedEvent : nullptr, true, row ? row->nStartTime : record->nStartTime);
        return true;
    });
}
