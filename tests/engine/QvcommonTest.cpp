// The text operations, value setters, type names and summary texts of the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Qvcommon.h"
#include "TestUtil.h"

namespace {

// Builds a definition for field 1 from a zeroed struct, so every member not set here (bValue,
// nValue, dtValue, bDateSet) starts at zero. snprintf cuts value and find to their buffer size
// less one and always ends them with a terminator.
FieldUpdateDef TextDef(int op, const std::string& value, const std::string& find = "", int position = 0) {
    FieldUpdateDef def;
    std::memset(&def, 0, sizeof def);
    def.nFieldID = 1;
    def.nOperation = op;
    std::snprintf(def.szValue, sizeof def.szValue, "%s", value.c_str());
    std::snprintf(def.szFind, sizeof def.szFind, "%s", find.c_str());
    def.nPosition = position;
    return def;
}

// One row of the table: the field's text before the call, the operation with its value, find text
// and position, the field's size in bytes, and the text expected after. The name becomes the
// test's name suffix, so it must hold only identifier characters.
struct TextCase {
    const char* name;
    std::string before;
    int op;
    std::string value;
    std::string find;
    int position;
    unsigned size;
    std::string after;
};

class TextOperation : public ::testing::TestWithParam<TextCase> {};

// The field sits in a larger block filled with a guard byte: nothing beyond its size may
// change, and a field that keeps its text keeps every byte.
TEST_P(TextOperation, GivesTheTextWithinTheField) {
    const TextCase& c = GetParam();
    // The block is the field plus 16 guard bytes of 0x5A; the loop below fails on any write past
    // the field's size.
    std::vector<char> block(c.size + 16, '\x5A');
    // The field's bytes past its terminator are 0x7E, not zero, so the whole-block comparison
    // catches an operation that leaves the text alone but rewrites or zero-fills the rest of the
    // field.
    std::memset(block.data(), '\x7E', c.size);
    // Copies the text with its terminator, so every case needs before.size() < size; for k63 in a
    // 64-byte field that is 63 + 1 = 64, an exact fit.
    std::memcpy(block.data(), c.before.c_str(), c.before.size() + 1);
    std::vector<char> original = block;
    FieldUpdateDef def = TextDef(c.op, c.value, c.find, c.position);
    CxQVCommonUtil util;
    // UpdateString returns true for any non-null buffer and definition, even when it changes
    // nothing, as with the unknown operation 9.
    ASSERT_TRUE(util.UpdateString(block.data(), c.size, &def));
    EXPECT_EQ(std::string(block.data()), c.after);
    for (size_t i = c.size; i < block.size(); ++i) {
        ASSERT_EQ(block[i], '\x5A') << "byte " << i << " beyond the field";
    }
    if (c.after == c.before) {
        EXPECT_EQ(block, original) << "an unchanged text keeps every byte";
    }
}

// k40 is longer than the 32-byte fields it is set into; k63 fills a 64-byte field to its last byte
// before the terminator.
const std::string k40(40, 'x');
const std::string k63(63, 'c');

// Worked cuts: abc + defgh is 8 characters in an 8-byte field, kept as 7 (abcdefg); abcd with XYZ
// inserted at 1 is aXYZbcd, kept as 5 in a 6-byte field (aXYZb). Twenty x each replaced by yz give
// 40 characters, cut to 31: fifteen yz and a y. For aaaa with aa to a, the search starts again
// from the front: aaaa gives aa, then a. An insert at the text's length, at a negative position,
// or into an empty text changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Examples, TextOperation,
    ::testing::Values(
        TextCase{"SetCutsToSizeLessOne", "old", QV_OP_SET, k40, "", 0, 32, std::string(31, 'x')},
        TextCase{"SetEmpty", "old", QV_OP_SET, "", "", 0, 32, ""},
        TextCase{"Append", "abc", QV_OP_APPEND, "def", "", 0, 32, "abcdef"},
        TextCase{"AppendReachingSizeIsCut", "abc", QV_OP_APPEND, "defgh", "", 0, 8, "abcdefg"},
        TextCase{"AppendToAFullFieldKeepsIt", k63, QV_OP_APPEND, "more", "", 0, 64, k63},
        TextCase{"InsertAtFront", "abc", QV_OP_INSERT, "X", "", 0, 32, "Xabc"},
        TextCase{"InsertInside", "abc", QV_OP_INSERT, "X", "", 2, 32, "abXc"},
        TextCase{"InsertAtEndChangesNothing", "abc", QV_OP_INSERT, "X", "", 3, 32, "abc"},
        TextCase{"InsertAtNegativeChangesNothing", "abc", QV_OP_INSERT, "X", "", -1, 32, "abc"},
        TextCase{"InsertIntoEmptyChangesNothing", "", QV_OP_INSERT, "X", "", 0, 32, ""},
        TextCase{"InsertOverflowIsCut", "abcd", QV_OP_INSERT, "XYZ", "", 1, 6, "aXYZb"},
        TextCase{"Replace", "banana", QV_OP_REPLACE, "o", "a", 0, 32, "bonono"},
        TextCase{"ReplaceValueHoldingFindChangesNothing", "banana", QV_OP_REPLACE, "aa", "a", 0, 32, "banana"},
        TextCase{"ReplaceAgainFromTheFront", "aaaa", QV_OP_REPLACE, "a", "aa", 0, 32, "a"},
        TextCase{"ReplaceWithEmpty", "xAx", QV_OP_REPLACE, "", "x", 0, 32, "A"},
        TextCase{"ReplaceFindingNothingKeepsTheText", k63, QV_OP_REPLACE, "z", "q", 0, 64, k63},
        TextCase{"ReplaceIsCaseSensitive", "Abc", QV_OP_REPLACE, "x", "a", 0, 32, "Abc"},
        // Every occurrence is replaced before the text is cut to the field.
        TextCase{"ReplaceEveryOccurrenceThenCut", std::string(20, 'x'), QV_OP_REPLACE, "yz", "x", 0, 32,
                 [] { std::string r; for (int i = 0; i < 15; ++i) r += "yz"; return r + "y"; }()},
        TextCase{"UnknownOperationChangesNothing", "abc", 9, "X", "", 0, 32, "abc"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A replacement that keeps forming new occurrences (ab -> bbaa in aabb) never finishes:
// it ends with the field full, and nothing written beyond it.
TEST(TextOperation, ReplaceThatGrowsWithoutEndStops) {
    // Runs with a 16-byte field and with a 65535-byte one, so the stop is reached both at once and
    // after many rounds.
    for (unsigned size : {16u, 65535u}) {
        SCOPED_TRACE("field of " + std::to_string(size));
        std::vector<char> block(size + 16, '\x5A');
        // The field is zeroed so the strlen below stops inside it; the guard bytes past it stay
        // 0x5A.
        std::memset(block.data(), 0, size);
        std::strcpy(block.data(), "aabb");
        FieldUpdateDef def = TextDef(QV_OP_REPLACE, "bbaa", "ab");
        CxQVCommonUtil util;
        ASSERT_TRUE(util.UpdateString(block.data(), size, &def));
        // A length of size - 1 means the text fills the field up to its last byte, which holds the
        // terminator.
        EXPECT_EQ(std::strlen(block.data()), size - 1);
        for (size_t i = size; i < block.size(); ++i) ASSERT_EQ(block[i], '\x5A') << "byte " << i << " beyond the field";
    }
}

// A long replacement that does finish is carried to its end before the text is cut: in a
// full field of a...ab, ab -> b + 200 c forms a new occurrence with every a to its left,
// so only the last of 65533 replacements reaches the front.
TEST(TextOperation, LongReplacementFinishesBeforeTheCut) {
    // A full 65535-byte field: 65533 a, then b, then the terminator, 65534 characters of text.
    std::vector<char> buf(65535, 'a');
    buf[65533] = 'b';
    buf[65534] = '\0';
    // Trace: ...aab becomes ...a + b + 200 c, which forms a new ab with the a before it. Each
    // round takes one a and adds 200 c. After 65533 rounds the text is b followed by 65533 × 200
    // c, then cut to 65534 characters. If the cut came part way through, a would remain at the
    // front.
    FieldUpdateDef def = TextDef(QV_OP_REPLACE, "b" + std::string(200, 'c'), "ab");
    CxQVCommonUtil util;
    ASSERT_TRUE(util.UpdateString(buf.data(), static_cast<unsigned>(buf.size()), &def));
    EXPECT_EQ(std::string(buf.data()), "b" + std::string(65533, 'c'));
}

// A null buffer or a null definition gives false, and the buffer is left exactly as it was.
TEST(TextOperation, NullArgumentsGiveFalse) {
    CxQVCommonUtil util;
    char buf[8] = "abc";
    FieldUpdateDef def = TextDef(QV_OP_SET, "x");
    EXPECT_FALSE(util.UpdateString(nullptr, 8, &def));
    EXPECT_FALSE(util.UpdateString(buf, 8, nullptr));
    EXPECT_STREQ(buf, "abc");
}

TEST(ValueSetters, WriteTheirWidthOnly) {
    CxQVCommonUtil util;
    FieldUpdateDef def;
    std::memset(&def, 0, sizeof def);
    // One definition feeds all four setters: nValue goes to the time_t and int setters, dtValue to
    // the OLE date setter, and bValue to the byte setter.
    def.nValue = 1234567;
    def.bValue = 1;
    def.dtValue = 47848.5;

    // The guard that follows the 32-bit field shows that SetTimeTValue and SetIntValue write four
    // bytes and no more.
    struct {
        int32_t field;
        int32_t guard;
    } block = {7, 99};
    // With bDateSet at 0 the date setters still return true but write nothing; this holds for both
    // the time_t and the OLE value.
    def.bDateSet = 0;
    EXPECT_TRUE(util.SetTimeTValue(&block.field, &def));
    EXPECT_EQ(block.field, 7) << "no date given: nothing written";
    def.bDateSet = 1;
    EXPECT_TRUE(util.SetTimeTValue(&block.field, &def));
    EXPECT_EQ(block.field, 1234567);
    EXPECT_EQ(block.guard, 99);

    double ole = 1.0;
    def.bDateSet = 0;
    EXPECT_TRUE(util.SetOleDateValue(&ole, &def));
    EXPECT_EQ(ole, 1.0);
    def.bDateSet = 1;
    EXPECT_TRUE(util.SetOleDateValue(&ole, &def));
    EXPECT_EQ(ole, 47848.5);

    block.field = 0;
    EXPECT_TRUE(util.SetIntValue(&block.field, &def));
    EXPECT_EQ(block.field, 1234567);

    // The second byte is a guard: SetByteValue writes bValue into the first byte only.
    uint8_t bytes[2] = {0, 0x5A};
    EXPECT_TRUE(util.SetByteValue(bytes, &def));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0x5A);

    // A null target or a null definition makes each setter return false.
    EXPECT_FALSE(util.SetTimeTValue(nullptr, &def));
    EXPECT_FALSE(util.SetOleDateValue(&ole, nullptr));
    EXPECT_FALSE(util.SetIntValue(nullptr, &def));
    EXPECT_FALSE(util.SetByteValue(bytes, nullptr));
}

// Types 1 to 6 have names; 0, 7 and -1 give an empty string, not null.
TEST(FieldTypeName, NamesEveryTypeAndNothingElse) {
    const char* names[] = {"", "String", "Date", "Date & Time", "Boolean", "Integer", "Enumeration", ""};
    for (int type = 0; type <= 7; ++type) EXPECT_STREQ(GetFieldTypeName(type), names[type]) << type;
    EXPECT_STREQ(GetFieldTypeName(-1), "");
}

// A zeroed field entry with ID 1 and the given type, so it has no choices (nChoiceCount 0) and
// empty labels.
FieldDesc Entry(int type) {
    FieldDesc entry;
    std::memset(&entry, 0, sizeof entry);
    entry.nID = 1;
    entry.nType = type;
    return entry;
}

TEST(DefinitionSummary, ShowsWhatTheDefinitionDoes) {
    // Dates are formatted in local time, so the zone is pinned to UTC; tzset makes the C library
    // read the new TZ before any formatting.
    qvtest::ScopedEnv zone("TZ", "UTC");
    tzset();
    struct Case {
        int type;
        FieldUpdateDef def;
        const char* summary;
    };
    // A zeroed definition with operation 0, used for the non-text types, where the operation plays
    // no part in the summary.
    FieldUpdateDef yes = TextDef(0, "");
    yes.bValue = 1;
    FieldUpdateDef number = TextDef(0, "");
    number.nValue = -42;
    FieldUpdateDef date = TextDef(0, "");
    date.dtValue = 47848.75;  // 31 December 2030, 18:00
    const Case cases[] = {
        {QV_FIELD_TEXT, TextDef(QV_OP_SET, "abc"), "Set value to \"abc\""},
        {QV_FIELD_TEXT, TextDef(QV_OP_APPEND, "abc"), "Append \"abc\" to the field."},
        {QV_FIELD_TEXT, TextDef(QV_OP_INSERT, "X", "", 3), "Insert \"X\" at position 3"},
        {QV_FIELD_TEXT, TextDef(QV_OP_REPLACE, "o", "a"), "Replace \"a\" with \"o\""},
        {QV_FIELD_BOOL, yes, "Set value to \"True(Yes)\""},
        {QV_FIELD_BOOL, TextDef(0, ""), "Set value to \"False(No)\""},
        {QV_FIELD_INTEGER, number, "Set value to \"-42\""},
        {QV_FIELD_DATE, date, "Set value to \"12/31/2030\""},
        {QV_FIELD_DATETIME, date, "Set value to \"12/31/2030 18:00:00\""},
        {9, TextDef(QV_OP_SET, "abc"), "<Unknown>"},
    };
    // Each case formats into a 1024-byte buffer and must return true, including the unknown type
    // 9, which gives <Unknown>.
    for (const Case& c : cases) {
        FieldDesc entry = Entry(c.type);
        char buf[1024];
        ASSERT_TRUE(FormatDefinitionSummary(&c.def, &entry, buf, sizeof buf));
        EXPECT_STREQ(buf, c.summary);
    }
}

// The summary looks up nValue among the entry's choice values and shows the matching label: 5 is
// the second value, so General. The value 0 matches none and gives <Not Specified>. A null
// definition or a null entry gives false.
TEST(DefinitionSummary, ChoiceShowsTheLabelOfItsValue) {
    FieldDesc entry = Entry(QV_FIELD_CHOICE);
    entry.nChoiceCount = 2;
    entry.nChoiceValues[0] = 1;
    entry.nChoiceValues[1] = 5;
    std::strcpy(entry.szChoiceLabels[0], "AIM");
    std::strcpy(entry.szChoiceLabels[1], "General");
    FieldUpdateDef def = TextDef(0, "");
    char buf[1024];
    def.nValue = 5;
    ASSERT_TRUE(FormatDefinitionSummary(&def, &entry, buf, sizeof buf));
    EXPECT_STREQ(buf, "Set value to \"General\"");
    def.nValue = 0;
    ASSERT_TRUE(FormatDefinitionSummary(&def, &entry, buf, sizeof buf));
    EXPECT_STREQ(buf, "Set value to \"<Not Specified>\"");
    EXPECT_FALSE(FormatDefinitionSummary(nullptr, &entry, buf, sizeof buf));
    EXPECT_FALSE(FormatDefinitionSummary(&def, nullptr, buf, sizeof buf));
}

}  // namespace
