// The Palm Desktop 6.x calendar store ("DateBook.mdb", table "Main") and the
// recurrence text that the calendar and task stores keep their repeat rules in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PalmCommEx2.h"
#include "PmRepeat.h"

struct PmDateEx2Record {
    int32_t nRecordID;
    int32_t nStatus;
    int32_t nPlacement;
    uint8_t bPrivate;
    int32_t nCategory;
    char szCategory[32];
    char szNote[8192];
    int32_t nStartTime;
    char szStartTime[64];
    int32_t nEndTime;
    char szEndTime[64];
    uint8_t bUntimed;
    char szTimeZone[64];
    char szLocation[256];
    char szSummary[256];
    uint8_t bAlarm;
    int32_t nAlarmAdvance;
    int32_t nAlarmUnit;
    char szRepeatedEvent[256];
    PmRepeatInfo repeat;
};

class PmDateEx2DataMgr : public PmEx2DataMgr<PmDateEx2Record> {};

// The "no end date" value of a rule.
constexpr int32_t kEx2NoEndDate = 0x749DCEFF;

// The recurrence grammar, shared by the calendar (yearly rules) and tasks (none).
namespace Ex2Repeat {
int32_t ReadRepeatNumber(const char* text);
bool ReadWeekdayMask(const char* text, uint8_t* mask);
// Reads the text into rule (which keeps what the text does not set). False when its end
// date is one a time value cannot hold: the rule is then read without it.
bool Parse(const char* text, bool calendar, int32_t startTime, PmRepeatInfo* rule);
// The text of the rule; "" for no repeat and kinds outside the grammar.
void Build(const PmRepeatInfo& rule, bool calendar, int32_t startTime, char* out, size_t size);
// Whether the grammar reads the text without losing any of it.
bool IsCovered(const char* text, bool calendar, int32_t startTime);
bool SameRule(const PmRepeatInfo& a, const PmRepeatInfo& b);
// Sets text to what must be stored for rule: the stored text itself when the grammar
// does not cover it or when it still reads as rule, else the text built from rule.
void ChooseText(char* text, size_t size, const PmRepeatInfo& rule, const char* stored, bool calendar,
                int32_t startTime);
}  // namespace Ex2Repeat

template <>
const PmEx2Schema& Ex2SchemaOf<PmDateEx2Record>();

// The free functions of a kind with a recurrence text.
template <class Record>
struct PmEx2RepeatKind : PmEx2RecordKind<Record> {
    static int32_t ReadRepeatNumber(const char* text) { return Ex2Repeat::ReadRepeatNumber(text); }
    static bool ReadWeekdayMask(const char* text, uint8_t* mask) { return Ex2Repeat::ReadWeekdayMask(text, mask); }
};

struct DateEx2 : PmEx2RepeatKind<PmDateEx2Record> {
    static constexpr int kColumnCount = 16;
    static const PmEx2Schema kSchema;
};

class PmDateEx2Util : public PmEx2StoreUtil<PmDateEx2Record, PmDateEx2DataMgr, 4096> {
public:
    bool LoadByUser(int32_t userID);
    bool Load(const char* path);
    bool Save();
    // As the contacts' (keys Start Time, End Time, Summary). Sets the record's time
    // texts and recurrence text as they are written, and its Category when its
    // category name was changed; an unchanged category keeps the column as it is.
    bool UpdateRecord(PmDateEx2Record* record, const PmDateEx2Record* loaded = nullptr);

    bool LoadRows();
    bool BuildRepeatText(PmDateEx2Record* record);
    bool ParseRepeatText(PmDateEx2Record* record);
};
