// Memos and tasks of every family through PmMemoInfo and PmTodoInfo: the common records
// field by field, memo subjects, task priorities.
#include "FrontFixture.h"
#include "PalmMemoInfo.h"
#include "PalmTodoInfo.h"

namespace fronttest {
namespace {

using V = qvtools::Ex2Value;

// Text and Int wrap a string or a 64-bit integer as the cell values of the 6.x rows below.
V Text(const std::string& s) { return V{s}; }
V Int(int64_t v) { return V{v}; }

// Run once for each store family: each test writes that family's store, loads it through the front
// class and checks the common records, which should come out the same whatever the family.
class MemoTaskTest : public FrontTest, public ::testing::WithParamInterface<PmStoreFamily> {};

// A private memo of two lines, a plain memo and a deleted one.
TEST_P(MemoTaskTest, MemosFieldByField)
{
    const PmStoreFamily family = GetParam();
    MakeEnv(family);
    // The first memo's lines are split by CRLF, so its subject must come out as "Shopping" while
    // its note keeps all three lines.
    const std::string first = "Shopping\r\nbread\r\nmilk";
    switch (family) {
    case PM_FAMILY_CLASSIC: {
        qvtools::ClassicMemo m;
        m.id = 31;
        m.memo = first;
        m.isPrivate = 1;
        qvtools::ClassicMemo plain;
        plain.id = 32;
        plain.status = 0x100;
        plain.memo = "Plain";
        qvtools::ClassicMemo gone;
        gone.id = 33;
        gone.status = 0x04;
        gone.memo = "Deleted";
        // The deleted memo is written between the two live ones, so the checks below show that it
        // is skipped and that the live records keep their store order.
        WriteClassic(qvtools::ClassicKind::Memo, {qvtools::ClassicRecordOf(m), qvtools::ClassicRecordOf(gone),
                                                  qvtools::ClassicRecordOf(plain)});
        break;
    }
    case PM_FAMILY_EX: {
        using K = exfile::Kind;
        // These records hold the same content as the 6.x rows below: the expectations read
        // category 2 as "Personal" and 1 as "Business", and mark record 31 as private.
        WriteEx(K::Memos, {ExRecord(K::Memos, {{0, 31}, {5, 2}, {6, 1}}, {{13, first}}),
                           ExRecord(K::Memos, {{0, 33}, {2, 0x80}}, {{13, "Deleted"}}),
                           ExRecord(K::Memos, {{0, 32}, {2, 0x100}, {5, 1}}, {{13, "Plain"}})});
        break;
    }
    default:
        // Status 0x84 carries the 0x04 bit and marks the row as deleted, like 0x80 in the 4.1.2+
        // store above.
        WriteEx2(qvtools::Ex2Kind::Memo,
                 {{{"Record ID", Int(31)}, {"Status", Int(0)}, {"Private", V{true}}, {"Category", Text("2")},
                   {"Note", Text(first)}},
                  {{"Record ID", Int(33)}, {"Status", Int(0x84)}, {"Note", Text("Deleted")}},
                  {{"Record ID", Int(32)}, {"Status", Int(0x100)}, {"Category", Text("1")}, {"Note", Text("Plain")}}});
        break;
    }

    PmMemoInfo info;
    ASSERT_TRUE(info.LoadByUser(kUser));
    EXPECT_EQ(info.GetFamily(), family);
    auto records = RecordsOf(info.GetCommMgr());
    // Three records were written and one is deleted, so two remain.
    ASSERT_EQ(records.size(), 2u);
    // The classic store has no category, so the common record's category stays empty there.
    const bool hasCategory = family != PM_FAMILY_CLASSIC;
    EXPECT_STREQ(records[0]->szSubject, "Shopping");
    EXPECT_EQ(std::string(records[0]->szNote), first);
    EXPECT_EQ(records[0]->nPrivate, 1);
    EXPECT_STREQ(records[0]->szCategory, hasCategory ? "Personal" : "");
    EXPECT_EQ(records[0]->nRecordID, 31);
    EXPECT_EQ(records[0]->nStatus, 0);
    // Memos get source 1 in every family, unlike tasks below, whose source depends on the family.
    EXPECT_EQ(records[0]->nSource, 1);
    EXPECT_STREQ(records[1]->szSubject, "Plain");
    EXPECT_EQ(records[1]->nPrivate, 0);
    EXPECT_STREQ(records[1]->szCategory, hasCategory ? "Business" : "");
    EXPECT_EQ(records[1]->nRecordID, 32);
    EXPECT_EQ(records[1]->nStatus, 0x100);
}

// A completed private task with an alarm, an open one, and a deleted one.
TEST_P(MemoTaskTest, TasksFieldByField)
{
    const PmStoreFamily family = GetParam();
    MakeEnv(family);
    // The same due date is written to every family and must reach nDueDate unchanged.
    const int32_t due = 1302000000;
    switch (family) {
    case PM_FAMILY_CLASSIC: {
        qvtools::ClassicTodo t;
        t.id = 41;
        t.description = "File taxes";
        t.note = "Receipts in the box";
        t.dueDate = due;
        t.completed = 1;
        t.priority = 5;
        t.isPrivate = 1;
        qvtools::ClassicTodo open;
        open.id = 42;
        open.description = "Water plants";
        open.priority = 1;
        // A due date of -1 passes through to nDueDate as -1.
        open.dueDate = -1;
        // The deleted task copies the open one, so only its id and status differ from it.
        qvtools::ClassicTodo gone = open;
        gone.id = 43;
        gone.status = 0x80;
        WriteClassic(qvtools::ClassicKind::Todo, {qvtools::ClassicRecordOf(t), qvtools::ClassicRecordOf(gone),
                                                  qvtools::ClassicRecordOf(open)});
        break;
    }
    case PM_FAMILY_EX: {
        using K = exfile::Kind;
        WriteEx(K::Tasks,
                {ExRecord(K::Tasks, {{0, 41}, {5, 2}, {6, 1}, {14, due}, {15, 1}, {16, 5}, {20, 1}},
                          {{13, "File taxes"}, {17, "Receipts in the box"}}),
                 ExRecord(K::Tasks, {{0, 43}, {2, 0x04}}, {{13, "Deleted"}}),
                 ExRecord(K::Tasks, {{0, 42}, {5, 1}, {14, -1}, {16, 1}}, {{13, "Water plants"}})});
        break;
    }
    default:
        WriteEx2(qvtools::Ex2Kind::Todo,
                 {{{"Record ID", Int(41)}, {"Status", Int(0)}, {"Private", V{true}}, {"Category", Text("2")},
                   {"Note", Text("Receipts in the box")}, {"Description", Text("File taxes")},
                   {"Due Date", Text(std::to_string(due))}, {"Completed", V{true}}, {"Priority", Int(5)},
                   {"Alarm Set", V{true}}, {"Repeat Info", Text("")}},
                  {{"Record ID", Int(43)}, {"Status", Int(0x80)}, {"Description", Text("Deleted")}},
                  {{"Record ID", Int(42)}, {"Status", Int(0)}, {"Category", Text("1")},
                   {"Description", Text("Water plants")}, {"Due Date", Text("-1")}, {"Priority", Int(1)},
                   {"Repeat Info", Text("")}}});
        break;
    }

    PmTodoInfo info;
    ASSERT_TRUE(info.LoadByUser(kUser));
    EXPECT_EQ(info.GetFamily(), family);
    auto records = RecordsOf(info.GetCommMgr());
    ASSERT_EQ(records.size(), 2u);
    const bool hasCategory = family != PM_FAMILY_CLASSIC;
    // Each family stamps its own source on task records: 1 for classic, 2 for 4.1.2+ and 16 for
    // 6.x.
    const int32_t source = family == PM_FAMILY_CLASSIC ? 1 : family == PM_FAMILY_EX ? 2 : 16;
    const CommTaskRecord* t = records[0];
    EXPECT_STREQ(t->szSubject, "File taxes");
    EXPECT_STREQ(t->szNote, "Receipts in the box");
    EXPECT_STREQ(t->szCategory, hasCategory ? "Personal" : "");
    EXPECT_EQ(t->nDueDate, due);
    EXPECT_EQ(t->bCompleted, 1);
    // A raw priority of 5 becomes 2, as in the priority table of TaskFields.
    EXPECT_EQ(t->nPriority, 2);
    EXPECT_EQ(t->bPrivate, 1);
    // A private task has private code 2; the open, non-private task has 0.
    EXPECT_EQ(t->nPrivateCode, 2);
    // The classic store has no alarm.
    EXPECT_EQ(t->bAlarm, family == PM_FAMILY_CLASSIC ? 0 : 1);
    // bAlarmSet always follows bAlarm, including the classic case where both are 0.
    EXPECT_EQ(t->bAlarmSet, t->bAlarm);
    EXPECT_EQ(t->nSource, source);
    EXPECT_EQ(t->nRecordID, 41);
    const CommTaskRecord* open = records[1];
    EXPECT_STREQ(open->szSubject, "Water plants");
    EXPECT_STREQ(open->szCategory, hasCategory ? "Business" : "");
    EXPECT_EQ(open->nDueDate, -1);
    EXPECT_EQ(open->bCompleted, 0);
    EXPECT_EQ(open->nPriority, 1);
    EXPECT_EQ(open->bPrivate, 0);
    EXPECT_EQ(open->nPrivateCode, 0);
    EXPECT_EQ(open->nSource, source);
    EXPECT_EQ(open->nRecordID, 42);
}

INSTANTIATE_TEST_SUITE_P(Families, MemoTaskTest,
                         ::testing::Values(PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2), FamilyParamName);

// The subject is the memo up to its first CRLF, capped at 255 characters; a bare LF does not end
// it, and a memo that starts with CRLF has an empty subject.
TEST(MemoSubject, FirstLineUpToCrLf)
{
    struct Case {
        std::string memo;
        std::string subject;
    };
    const Case cases[] = {
        {"Shopping\r\nbread", "Shopping"},
        {std::string(300, 'x'), std::string(255, 'x')},
        {"first\nsecond\r\nthird", "first\nsecond"},
        {"\r\nafter an empty line", ""},
        {"one line", "one line"},
        {"", ""},
    };
    // The subject rule is checked on every family, straight through FillCommRecord, without a
    // store.
    for (PmStoreFamily family : {PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(FamilyName(family)) + " " + c.memo.substr(0, 20));
            ItemBlock<PmMemoInfoItem> item;
            item->nFamily = family;
            // Pick the text field of the family this item claims; the 6.x item keeps its memo in
            // szNote.
            char* text = family == PM_FAMILY_CLASSIC ? item->Raw.Classic.szMemo
                         : family == PM_FAMILY_EX    ? item->Raw.Ex.szMemo
                                                     : item->Raw.Ex2.szNote;
            std::memcpy(text, c.memo.data(), c.memo.size());
            RecordBlock<CommNoteRecord> rec;
            ASSERT_TRUE(PmMemoInfo::FillCommRecord(item.get(), rec.get()));
            EXPECT_EQ(std::string(rec->szSubject), c.subject);
            // The note always holds the whole memo, whatever the subject became.
            EXPECT_EQ(std::string(rec->szNote), c.memo);
        }
    }
}

TEST(TaskFields, PriorityAndSubjectLength)
{
    // Pairs of raw priority and common priority: 1 stays 1, 5 becomes 2, and every other value (2
    // to 4, 0, -1, 6) becomes 0.
    const std::pair<int32_t, int32_t> priorities[] = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 2}, {0, 0}, {-1, 0}, {6, 0}};
    for (PmStoreFamily family : {PM_FAMILY_CLASSIC, PM_FAMILY_EX, PM_FAMILY_EX2}) {
        for (const auto& [raw, expected] : priorities) {
            SCOPED_TRACE(std::string(FamilyName(family)) + " priority " + std::to_string(raw));
            ItemBlock<PmTodoInfoItem> item;
            item->nFamily = family;
            char* description = nullptr;
            switch (family) {
            case PM_FAMILY_CLASSIC:
                item->Raw.Classic.nPriority = raw;
                description = item->Raw.Classic.szDescription;
                break;
            case PM_FAMILY_EX:
                item->Raw.Ex.nPriority = raw;
                description = item->Raw.Ex.szDescription;
                break;
            default:
                item->Raw.Ex2.nPriority = raw;
                description = item->Raw.Ex2.szDescription;
                break;
            }
            // A 255-character description keeps all its characters, as every other text.
            std::memset(description, 's', 255);
            RecordBlock<CommTaskRecord> rec;
            ASSERT_TRUE(PmTodoInfo::FillCommRecord(item.get(), rec.get()));
            EXPECT_EQ(rec->nPriority, expected);
            EXPECT_EQ(std::string(rec->szSubject), std::string(255, 's'));
        }
    }
}

}  // namespace
}  // namespace fronttest
