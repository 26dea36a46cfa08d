// Files a 4.1.2+ store cannot follow: the load fails with its step's line and the
// closing line, nothing is written, and a later Save refuses to write.
#include <functional>

#include "ExFixture.h"

namespace extest {
namespace {

using exfile::Field;
using exfile::Store;

// Splits a value into its four bytes, lowest first: 65 gives {65, 0, 0, 0}. A negative value goes
// through its unsigned bit pattern, so -1 gives four 0xFF bytes.
std::vector<uint8_t> Le32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// Appends the parts in the order given, so a raw field reads as its tag word followed by the words
// after it.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Replaces the field at pos of the second record with raw bytes.
void RawField(Store& s, int pos, std::vector<uint8_t> bytes) {
    // The second record is damaged so that one whole record comes before it. The at() calls throw
    // instead of writing out of range if the sample has fewer records or fields.
    Field& f = s.records.at(1).fields.at(pos);
    f.type = Field::Raw;
    f.raw = std::move(bytes);
}

// Each case alters the sample store or its bytes and names one line the failed load must log.
// recordError says whether the per-record error line must appear exactly once or not at all.
struct BadCase {
    const char* name;
    std::function<std::vector<uint8_t>(Kind, Store&)> make;  // bytes, or empty to encode the store
    std::function<std::string(Kind)> line;                    // a line the load must log
    bool recordError;                                         // "Error reading ..." expected
};

// Fills the single %s with the kind's word: "Failed to load %s records." with Memos gives "Failed
// to load Memos records.". snprintf cuts any text longer than 255 characters.
std::string KindLine(const char* format, Kind kind) {
    char text[256];
    std::snprintf(text, sizeof text, format, KindWord(kind));
    return text;
}

// The test parameter holds an index into this array, and CaseName takes each test's name from the
// name member.
const BadCase kCases[] = {
    {"ShorterThanHeader",
     [](Kind, Store& s) {
         std::vector<uint8_t> b = exfile::Encode(s);
         // At 20 bytes the file ends inside the header, so the magic check itself fails.
         b.resize(20);
         return b;
     },
     [](Kind) { return std::string("Failed to check magic code."); }, false},
    {"MagicInOtherCase",
     [](Kind, Store& s) {
         s.magicText = "PalmSG DATABASE00RV";
         return std::vector<uint8_t>();
     },
     [](Kind) { return std::string("Incorrect database magic code: PalmSG DATABASE00RV"); }, false},
    {"MagicWithControlBytes",
     [](Kind, Store& s) {
         // The literal is split so that "Data" and "00" are not read as more hex digits of the
         // escapes before them. The expected line shows each control byte as \xNN text followed by
         // the line end.
         s.magicText = "PalmSG\x1B[2J\x07\x01" "Data\x7F" "00";  // 19 bytes
         return std::vector<uint8_t>();
     },
     [](Kind) { return std::string("Incorrect database magic code: PalmSG\\x1B[2J\\x07\\x01Data\\x7F00\r\n"); },
     false},
    {"OlderVersion",
     [](Kind k, Store& s) {
         // One 0x100 step below the kind's version tag. The expected line prints that same number
         // in decimal.
         s.version = exfile::VersionTag(k) - 0x100;
         return std::vector<uint8_t>();
     },
     [](Kind k) { return "Incorrect database version:" + std::to_string(exfile::VersionTag(k) - 0x100); }, false},
    {"Reserved1Cut",
     [](Kind, Store& s) {
         std::vector<uint8_t> b = exfile::Encode(s);
         // Reserved 1 starts at byte 28 (see RecordCountBytes), so a 40-byte file ends 12 bytes
         // into it.
         b.resize(40);
         return b;
     },
     [](Kind) { return std::string("Failed to read reserved 1 field. Content="); }, false},
    {"Reserved2Cut",
     [](Kind, Store& s) {
         // A one-character stored name fixes the layout, so the cut at 59 bytes lands in reserved
         // 2.
         s.dbFileName = "x";
         std::vector<uint8_t> b = exfile::Encode(s);
         b.resize(52 + 2 + 5);
         return b;
     },
     [](Kind) { return std::string("Failed to read reserved 2 field. Content="); }, false},
    {"StoredNameOf300Characters",
     [](Kind, Store& s) {
         s.dbFileName = std::string(300, 'n');
         return std::vector<uint8_t>();
     },
     [](Kind) { return std::string("Failed to read database file name."); }, false},
    {"NoFieldsPerRow",
     [](Kind, Store& s) {
         // Zero fields per row, with the total forced to zero as well, fails at the schema step.
         s.fieldsPerRow = 0;
         s.overrideTotal = true;
         s.totalFields = 0;
         return std::vector<uint8_t>();
     },
     [](Kind) { return std::string("Failed to load database schema information."); }, false},
    {"MoreTypesThanTheRecordKnows",
     [](Kind, Store& s) {
         // One type more than the kind's default list makes the schema unsupported.
         s.types.push_back(5);
         return std::vector<uint8_t>();
     },
     [](Kind) { return std::string("Unsupported database schema"); }, false},
    {"RefusedCountIsLoggedAsRead",
     [](Kind, Store& s) {
         // Same store as the case above, checked for another line: the refused count is still
         // logged, one above the default type count, followed by a line end.
         s.types.push_back(5);
         return std::vector<uint8_t>();
     },
     [](Kind k) { return "Fields Count:" + std::to_string(exfile::DefaultTypes(k).size() + 1) + "\r\n"; }, false},
    {"MoreFieldsPerRowThanTypes",
     [](Kind, Store& s) {
         // Drops the last type and the last field of every record, so the row is left with fewer
         // types than fields per row.
         s.types.pop_back();
         for (auto& r : s.records) r.fields.pop_back();
         return std::vector<uint8_t>();
     },
     [](Kind) { return std::string("Unsupported database schema"); }, false},
    {"TotalNotWholeRows",
     [](Kind, Store& s) {
         s.overrideTotal = true;
         // One field more than the records fill, so the total is not a whole number of rows.
         s.totalFields = static_cast<int32_t>(s.records.size()) * s.fieldsPerRow + 1;
         return std::vector<uint8_t>();
     },
     [](Kind) { return std::string("is not a whole number of rows"); }, false},
    {"BlobSizePastTheEnd",
     [](Kind, Store& s) {
         // Field 8 becomes tag 65 followed by words ending in 0x7FFFFFF0, a size far past the end
         // of the file. The load must stop at the record step.
         RawField(s, 8, Cat({Le32(65), Le32(2), Le32(0), Le32(0), Le32(0x7FFFFFF0)}));
         return std::vector<uint8_t>();
     },
     [](Kind k) { return KindLine("Failed to load %s records.", k); }, true},
    {"RawBlobPastTheEnd",
     [](Kind, Store& s) {
         // Tag 67 with a size of 0x10000000 at field 10 also claims more bytes than the file
         // holds.
         RawField(s, 10, Cat({Le32(67), Le32(0x10000000)}));
         return std::vector<uint8_t>();
     },
     [](Kind k) { return KindLine("Failed to load %s records.", k); }, true},
    {"StringLengthPastTheEnd",
     [](Kind, Store& s) {
         // Field 12 gets tag 5 and a few raw bytes. Then the file's last byte is cut, so what
         // follows the field is shorter than its length says.
         RawField(s, 12, Cat({Le32(5), Le32(1), {0xFF, 0xF0, 0xFF}}));
         std::vector<uint8_t> b = exfile::Encode(s);
         b.resize(b.size() - 1);  // whatever follows is shorter than the length
         return b;
     },
     [](Kind k) { return KindLine("Failed to load %s records.", k); }, true},
    {"IntegerTagAtATextPosition",
     [](Kind, Store& s) {
         // Tag 1 at a text position here, and tag 2 at integer field 0 in the next case, must each
         // fail the record read.
         RawField(s, 11, Cat({Le32(1), Le32(0)}));
         return std::vector<uint8_t>();
     },
     [](Kind k) { return KindLine("Failed to load %s records.", k); }, true},
    {"Tag2AtAnIntegerPosition",
     [](Kind, Store& s) {
         RawField(s, 0, Cat({Le32(2), Le32(0)}));
         return std::vector<uint8_t>();
     },
     [](Kind k) { return KindLine("Failed to load %s records.", k); }, true},
    {"TruncatedRecords",
     [](Kind, Store& s) {
         std::vector<uint8_t> b = exfile::Encode(s);
         // Cutting three bytes ends the file inside the last record.
         b.resize(b.size() - 3);
         return b;
     },
     [](Kind k) { return KindLine("Failed to load %s records.", k); }, true},
};

// Each parameter pairs a kind with an index into kCases.
class ExBadInputTest : public ExStoreTest, public ::testing::WithParamInterface<std::tuple<Kind, int>> {};

TEST_P(ExBadInputTest, LoadFailsAndNothingIsWritten) {
    Kind kind = std::get<0>(GetParam());
    const BadCase& c = kCases[std::get<1>(GetParam())];
    std::string path = dir.file("store.dat");
    Store s = exfile::SampleStore(kind, path, 4);
    // make either changes s and returns empty, in which case the changed store is encoded on the
    // next line, or returns bytes it built itself.
    std::vector<uint8_t> bytes = c.make(kind, s);
    if (bytes.empty()) bytes = exfile::Encode(s);
    PutBytes(bytes);

    auto store = NewStore(kind);
    EXPECT_FALSE(store->Load(path.c_str()));
    std::string log = Log();
    EXPECT_NE(log.find(c.line(kind)), std::string::npos) << log;
    // Whatever the file holds, the log stays text: no control byte but its line ends.
    for (size_t i = 0; i < log.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(log[i]);
        // A byte counts as a line end only as part of "\r\n". A lone '\n' or '\r' fails, as does
        // any byte below 0x20 other than tab, and 0x7F. Bytes of 0x80 and above pass.
        const bool lineEnd = log.compare(i, 2, "\r\n") == 0 || (b == '\n' && i > 0 && log[i - 1] == '\r');
        EXPECT_TRUE(lineEnd || b == '\t' || (b >= 0x20 && b != 0x7F)) << "byte " << int(b) << " at " << i;
    }
    // Contacts closes with its own wording. The other kinds share one pattern built with the
    // kind's word.
    std::string closing = kind == Kind::Contacts ? "Can not load Palm Desktop Contacts: " + path
                                                 : KindLine("Load Palm Desktop %s failed: ", kind) + path;
    // Exactly one closing line, so the failure is never reported twice.
    EXPECT_EQ(CountInLog(closing), 1) << log;
    // Only cases that get past the header into the records produce the per-record error line.
    EXPECT_EQ(CountInLog(KindLine("Error reading Palm Desktop %s, current file position: ", kind)),
              c.recordError ? 1 : 0)
        << log;
    EXPECT_EQ(CountInLog("information is loaded successfully"), 0);

    // A store whose load failed is never saved, back or elsewhere.
    std::string other = dir.file("other.dat");
    // other gets content first, so a SaveAs that wrote anyway would show up as changed text.
    qvtest::WriteText(other, "other");
    EXPECT_FALSE(store->Save());
    EXPECT_FALSE(store->SaveAs(other.c_str()));
    // bytes is exactly what was put, so the damaged file must still be on disk unchanged.
    EXPECT_TRUE(FileHolds(path, bytes));
    EXPECT_EQ(qvtest::ReadText(other), "other");
}

// Builds names such as "Memos_OlderVersion" from the kind's word and the case name.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Kind, int>>& info) {
    return std::string(KindWord(std::get<0>(info.param))) + "_" + kCases[std::get<1>(info.param)].name;
}

// Crosses every kind with every case index. Range excludes its end, so 4 kinds times 18 cases
// gives 72 tests.
INSTANTIATE_TEST_SUITE_P(AllKinds, ExBadInputTest,
                         ::testing::Combine(::testing::ValuesIn(AllKinds()),
                                            ::testing::Range(0, static_cast<int>(std::size(kCases)))),
                         CaseName);

// The records read before a failing one stay in the data manager.
TEST_F(ExStoreTest, RecordsBeforeTheFailureStay) {
    std::string path = dir.file("memo.dat");
    Store s = exfile::SampleStore(Kind::Memos, path, 4);
    // Tag 6 at field 11 fails the second memo record, so only the first stays and the count is 1.
    RawField(s, 11, Cat({Le32(6), Le32(0)}));
    Put(s, "memo.dat");
    PmMemoExUtil store;
    EXPECT_FALSE(store.Load(path.c_str()));
    EXPECT_EQ(store.GetDataMgr()->GetCount(), 1);
    EXPECT_EQ(CountInLog("Error reading Palm Desktop Memos, current file position: "), 1);
}

TEST_F(ExStoreTest, CustomLabelLongerThan32Fails) {
    std::string path = dir.file("address.dat");
    Store s = exfile::SampleStore(Kind::Contacts, path, 2);
    // 33 characters, one more than the test's name allows.
    s.labels[4] = std::string(33, 'L');
    Put(s, "address.dat");
    PmAddrExUtil store;
    EXPECT_FALSE(store.Load(path.c_str()));
    EXPECT_EQ(CountInLog("Failed to load custom labels information."), 1) << Log();
}

TEST_F(ExStoreTest, MissingFileAndEmptyPath) {
    PmAddrExUtil contacts;
    std::string missing = dir.file("missing.dat");
    EXPECT_FALSE(contacts.Load(missing.c_str()));
    EXPECT_EQ(CountInLog("Failed to open file: " + missing), 1) << Log();
    EXPECT_EQ(CountInLog("Can not load Palm Desktop Contacts: " + missing), 1) << Log();

    ClearLog();
    PmMemoExUtil memos;
    // An empty path and a null path are each refused before loading starts. Each logs the "Notes"
    // line, giving a count of 2, and no "Loading" line.
    EXPECT_FALSE(memos.Load(""));
    EXPECT_FALSE(memos.Load(nullptr));
    std::string log = Log();
    EXPECT_EQ(CountInLog("Invalid Palm Desktop Notes database file name."), 2) << log;
    EXPECT_EQ(CountInLog("Loading Palm Desktop Memos"), 0) << log;

    // Never loaded: nothing to save, and nothing said.
    ClearLog();
    // A store that never loaded refuses both saves and logs nothing.
    EXPECT_FALSE(memos.Save());
    EXPECT_FALSE(memos.SaveAs(""));
    EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace extest
