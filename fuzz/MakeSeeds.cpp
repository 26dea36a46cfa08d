// Writes the seed inputs of the fuzz targets below the folder given (fuzz/corpus): small
// valid files of every reader, from the sample maker's independent writers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClassicStores.h"
#include "ExStores.h"
#include "PeWriter.h"
#include "SampleEnv.h"

namespace {

// Corpus root taken from the command line; each target gets a subfolder below it.
std::filesystem::path g_root;
// Cleared by any write that fails, so main can report it after writing every seed.
bool g_ok = true;

// Makes the target folder if needed and truncates any earlier seed of that name. A failed write is
// reported and the run goes on.
void Put(const std::string& target, const std::string& name, const std::vector<unsigned char>& bytes) {
    std::filesystem::path dir = g_root / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        g_ok = false;
    }
}

void PutText(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, std::vector<unsigned char>(text.begin(), text.end()));
}

void ClassicSeeds(const std::string& target, qvtools::ClassicKind kind) {
    // The path written into the store joins the user folder, the kind's folder and its file name.
    const std::string stored = "C:\\Palm\\User\\" + qvtools::ClassicStoreFolder(kind) + qvtools::ClassicStoreFile(kind);
    Put(target, "empty.dat", qvtools::ClassicStoreBytes(qvtools::EmptyClassicStore(kind)));
    Put(target, "sample.dat", qvtools::ClassicStoreBytes(qvtools::SampleClassicStore(kind, stored)));
}

void ExSeeds(const std::string& target, exfile::Kind kind) {
    const std::string stored = std::string("C:\\Palm\\User\\") + exfile::StoreFolder(kind) + exfile::StoreFile(kind);
    std::vector<uint8_t> empty = exfile::Encode(exfile::DefaultStore(kind, stored));
    // The 3 asks SampleStore for its sample contents; the empty seed uses the default store.
    std::vector<uint8_t> sample = exfile::Encode(exfile::SampleStore(kind, stored, 3));
    Put(target, "empty.dat", {empty.begin(), empty.end()});
    Put(target, "sample.dat", {sample.begin(), sample.end()});
}

// One seed per repeat kind 0 to 6, varying each member.
void RepeatSeeds() {
    for (int32_t kind = 0; kind <= 6; ++kind) {
        // The interval cycles 1, 2, 3, so kind 4 gets 2. Odd kinds get the 0x749DCEFF "no end"
        // style date, even kinds a fixed one.
        exfile::Repeat r = exfile::MakeRepeat(kind, 1 + kind % 3, kind % 2 ? 0x749DCEFF : 0x5F5E1000);
        r.dayIndex = kind;
        r.daysMask = 0x2A;
        r.weekIndex = kind % 5;
        r.monthIndex = kind;
        r.dayNumber = 10 + kind;
        // Only odd kinds carry exceptions, so both forms are seeded.
        if (kind % 2) r.exceptions = {0x5F000000, 0x5F100000};
        std::vector<uint8_t> bytes = exfile::EncodeRepeat(r);
        Put("RepeatField", "kind" + std::to_string(kind) + ".bin", {bytes.begin(), bytes.end()});
    }
    // A known kind in the short form, which refers to a class named before.
    exfile::Repeat shortForm = exfile::MakeRepeat(4, 1, 0x749DCEFF);
    shortForm.classTag = 0x8001;
    std::vector<uint8_t> bytes = exfile::EncodeRepeat(shortForm);
    Put("RepeatField", "short.bin", {bytes.begin(), bytes.end()});
}

// Each case pairs a calendar or task flag with rule text. Cases cover an end date, a count and an
// empty task rule.
void RecurrenceSeeds() {
    const struct { bool calendar; const char* name; const char* text; } cases[] = {
        {true, "daily", "D1 #0"},
        {true, "weekly", "W2 MO WE FR 20301231T000000Z"},
        {true, "monthly-weekday", "MP1 2+ TU #0"},
        {true, "monthly-date", "MD3 15 20300101T000000Z"},
        {true, "yearly", "YM1 3 #0"},
        {true, "count", "D1 #5"},
        {false, "task-weekly", "W1 SU SA #0"},
        {false, "task-none", ""},
    };
    const unsigned char start[4] = {0x00, 0x10, 0x5E, 0x5F};  // 2020-09-13
    for (const auto& c : cases) {
        // Layout of each seed: one flag byte (1 for calendar, 0 for task), the four start bytes,
        // then the rule text without its terminator. For example, "daily" is 1 + 4 + 5 = 10 bytes.
        std::vector<unsigned char> bytes = {static_cast<unsigned char>(c.calendar ? 1 : 0)};
        bytes.insert(bytes.end(), start, start + 4);
        bytes.insert(bytes.end(), c.text, c.text + std::char_traits<char>::length(c.text));
        Put("Recurrence", std::string(c.name) + ".txt", bytes);
    }
}

// spec carries over between calls. So the third image keeps version 4.1.2 and PE32+, and differs
// only in having no version.
void PeSeeds() {
    qvtools::PeVersionSpec spec;
    spec.major = 6;
    Put("PeVersion", "pe32.exe", qvtools::BuildVersionedPe(spec));
    spec.major = 4;
    spec.minor = 1;
    spec.build = 2;
    spec.pe32Plus = true;
    Put("PeVersion", "pe32plus.exe", qvtools::BuildVersionedPe(spec));
    spec.withVersion = false;
    Put("PeVersion", "noversion.exe", qvtools::BuildVersionedPe(spec));
}

void RegistrySeeds() {
    // Starts with a newline before the header and uses CRLF endings. It holds an escaped quote
    // inside a value, a default value and a dword.
    PutText("Registry", "core.reg",
            "\nREGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\U.S. Robotics\\Pilot Desktop\\Core]\r\n"
            "\"DesktopPath\"=\"C:\\\\Program Files\\\\Palm\"\r\n\"HotSyncPath\"=\"C:\\\\Palm\\\\\\\"x\\\"\"\r\n"
            "@=\"default\"\r\n\"Count\"=dword:00000002\r\n");
    // A tab-separated line comes before the header, which carries a UTF-8 byte order mark. The
    // file also has a comment, spaces around '=', a key deletion and a second hive.
    PutText("Registry", "version5.reg",
            "Software\\Palm\tPath\n\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n; comment\n"
            "[HKEY_CURRENT_USER\\Software\\Palm]\n\"Path\" = \"D:\\\\Palm\"\n"
            "[-HKEY_CURRENT_USER\\Software\\Gone]\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"Path\"=\"no\"\n");
}

void ProfileSeeds() {
    // Holds a value padded with spaces and a quoted path.
    PutText("Profile", "korvane.ini",
            "[PD-QV]\r\nUserID=3\r\nAppFlag=1\r\nEnableDebug=0\r\nLogLevel = 3 \r\n\r\n[Path]\r\n"
            "PDPath=\"C:\\Program Files\\Palm\"\r\n");
    // Holds a key before any section, sections differing only in case, a line without '=', and an
    // empty section. It also has a section name and a value with surrounding spaces.
    PutText("Profile", "mixed.ini",
            "; comment\nloose=1\n[QV-Kit]\nAppID=2\n[qv-kit]\nappid=5\nnoequals\n[Empty]\n[ Spaced ]\n  key  =  'v'  \n");
}

void UsersDatSeeds() {
    const std::vector<qvtools::SampleUser> two = {{40001, "Alice Palmer", "PalmerA"}, {40002, "Bob Stone", "StoneB"}};
    PutText("UsersDat", "none.dat", qvtools::UsersDatBytes({}));
    PutText("UsersDat", "two.dat", qvtools::UsersDatBytes(two));
    // Conduit entries after each user, one holding the bytes of the user tag.
    const std::string conduits = std::string("\x02\x00\x03\x80\x01\x80\x00\x00\x01\x00\x03\x80\x07\x00", 14) +
                                 std::string("\x05" "Memos" "\x01\x00", 8);
    PutText("UsersDat", "conduits.dat", qvtools::UsersDatBytes(two, -1, conduits));
    // A name too long for the user list, one in the long length form, and entries the
    // reader leaves out: a folder that is not one folder name, an ID taken before.
    PutText("UsersDat", "odd.dat",
            qvtools::UsersDatBytes({{7, std::string(70, 'N'), "Long"},
                                    {8, "Longer", std::string(300, 'F')},
                                    {9, "Up", ".."},
                                    {7, "Again", "Again"}}));
    // More users counted than written.
    PutText("UsersDat", "short.dat", qvtools::UsersDatBytes(two, 3));
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 if any seed could not be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    ClassicSeeds("ClassicContacts", qvtools::ClassicKind::Addr);
    ClassicSeeds("ClassicCalendar", qvtools::ClassicKind::Date);
    ClassicSeeds("ClassicTasks", qvtools::ClassicKind::Todo);
    ClassicSeeds("ClassicMemos", qvtools::ClassicKind::Memo);
    ExSeeds("ExContacts", exfile::Kind::Contacts);
    ExSeeds("ExCalendar", exfile::Kind::Calendar);
    ExSeeds("ExTasks", exfile::Kind::Tasks);
    ExSeeds("ExMemos", exfile::Kind::Memos);
    RepeatSeeds();
    RecurrenceSeeds();
    PeSeeds();
    RegistrySeeds();
    ProfileSeeds();
    UsersDatSeeds();
    return g_ok ? 0 : 1;
}
