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
// Reads the text into rule (which keeps what the text does not set).
void Parse(const char* text, bool calendar, int32_t startTime, PmRepeatInfo* rule);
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

namespace DateEx2 {
constexpr int kColumnCount = 16;
const char* GetColumnName(int id);
bool GetAllColumns(int* ids, int* count);
bool FieldToVariant(const PmDateEx2Record* record, int id, VARIANT* out);
bool VariantToField(const VARIANT* value, int id, PmDateEx2Record* record);
bool RecordsEqual(const PmDateEx2Record* a, const PmDateEx2Record* b);
bool GetChangedColumns(const PmDateEx2Record* edited, const PmDateEx2Record* stored, int* ids, int* count);
int32_t ReadRepeatNumber(const char* text);
bool ReadWeekdayMask(const char* text, uint8_t* mask);
extern const PmEx2Schema kSchema;
}  // namespace DateEx2

class PmDateEx2Util : public PmDBEx2Util {
public:
    PmDateEx2Util();
    ~PmDateEx2Util() override;

    bool LoadByUser(int32_t userID);
    bool Load(const char* path);
    bool Save();
    // Writes the changed columns into the stored row, found by Record ID. Sets the
    // record's time texts, recurrence text and Category as they are written.
    bool UpdateRecord(PmDateEx2Record* record);
    PmDateEx2DataMgr* GetDataMgr() { return m_pDataMgr; }

    bool SelectByKeys(const char* const* names, const VARIANT* values, int count, PmDateEx2Record* out);
    bool LoadRows();
    bool RowToRecord(PmDateEx2Record* record, const VARIANT* values, int count);
    bool WriteRecord(const PmDateEx2Record* record, const int* ids, int count);
    bool BuildRepeatText(PmDateEx2Record* record);
    bool ParseRepeatText(PmDateEx2Record* record);
    bool FillCategoryName(PmDateEx2Record* record);
    bool MapCategoryName(PmDateEx2Record* record);

private:
    PmDateEx2DataMgr* m_pDataMgr;
};
