// Classic Palm Desktop record files ("address.dat", "datebook.dat", "memopad.dat",
// "todo.dat" of Palm Desktop up to 4.1.1), written byte by byte from a plain
// description, independently of the library's stores so that tests compare the
// library against the format rather than against itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtools {

struct ClassicRepeat {
    int32_t kind = 0;  // 0 none, 1 daily ... 6 yearly by day; any other value is written as given
    int32_t interval = 0;
    int32_t endDate = 0;
    int32_t reserved = 0;
    int32_t dayIndex = 0;
    uint8_t daysMask = 0;
    int32_t weekIndex = 0;
    int32_t monthIndex = 0;
    int32_t dayNumber = 0;
    std::vector<int32_t> exceptions;
    // 0xFFFF: a full class record; any other non-zero value: the short form. A kind of 0
    // with class tag 0xFFFF writes the 8-byte "no repeat" form unless fullWhenNone.
    uint16_t classTag = 0xFFFF;
    bool fullWhenNone = false;
    std::string className;  // empty: the kind's own class name
};

struct ClassicField {
    enum Kind { Int, Text, Repeat };
    Kind kind = Int;
    int32_t tag = 1;     // the tag written (ints: 1, 3 or 6; texts: 5)
    int32_t value = 0;
    std::string text;
    int32_t extra = 1;   // the int32 after a text field's tag
    ClassicRepeat repeat;

    static ClassicField I(int32_t value, int32_t tag = 1);
    static ClassicField T(const std::string& text, int32_t extra = 1);
    static ClassicField R(const ClassicRepeat& repeat);
};
using ClassicRecord = std::vector<ClassicField>;

struct ClassicCategory {
    int32_t index = 1;
    int32_t id = 1;
    int32_t dirty = 0;
    std::string name;
    std::string fileName;  // empty: derived from the name as Palm Desktop does
};

enum class ClassicKind { Addr, Date, Memo, Todo };

struct ClassicStore {
    ClassicKind kind = ClassicKind::Addr;
    uint32_t versionTag = 0;
    std::string dbName;     // the database file name stored in the file
    std::string tableText;  // custom labels of contacts; the kind's table text otherwise
    int32_t nextFreeID = 128;
    std::vector<ClassicCategory> categories;
    int32_t resourceID = 0;
    int32_t fieldsPerRow = 0;
    int32_t recordIDPos = 0, statusPos = 1, placementPos = 2;
    std::vector<uint16_t> fieldTypes;
    std::vector<ClassicRecord> records;
    std::optional<int32_t> totalFields;  // default: records x fields per row
};

// An empty store of the kind with its default schema.
ClassicStore EmptyClassicStore(ClassicKind kind);
// Folder and file of the kind below a user's data folder: "address/", "address.dat".
std::string ClassicStoreFolder(ClassicKind kind);
std::string ClassicStoreFile(ClassicKind kind);

std::vector<unsigned char> ClassicStoreBytes(const ClassicStore& store);
bool WriteClassicStore(const std::string& path, const ClassicStore& store);
// A category name made into its file name: the 17 characters " * + , . / : ; < = > ? [ \ ] ^ | become '_'.
std::string ClassicCategoryFileName(const std::string& name);

// Records of each kind in schema order, with the tags the stores write.
struct ClassicAddr {
    int32_t id = 0, status = 0, placement = 0;
    std::string lastName, firstName, title, company;
    int32_t phoneID[5] = {0, 1, 2, 3, 4};
    std::string phone[5];
    std::string address, city, state, zip, country, note;
    int32_t isPrivate = 0, category = 0;
    std::string custom[4];
    int32_t extra = 0;
};
struct ClassicDate {
    int32_t id = 0, status = 0, placement = 0;
    int32_t start = 0, end = 0;
    std::string description;
    int32_t integer6 = 0;
    std::string note;
    int32_t untimed = 0, isPrivate = 0, integer10 = 0, alarmSet = 0, alarmAdvance = 0, alarmUnit = 0;
    ClassicRepeat repeat;
};
struct ClassicMemo {
    int32_t id = 0, status = 0, placement = 0;
    std::string memo;
    int32_t isPrivate = 0, integer5 = 0;
};
struct ClassicTodo {
    int32_t id = 0, status = 0, placement = 0;
    std::string description;
    int32_t dueDate = 0, completed = 0, priority = 1, isPrivate = 0, integer8 = 0;
    std::string note;
};
ClassicRecord ClassicRecordOf(const ClassicAddr& r);
ClassicRecord ClassicRecordOf(const ClassicDate& r);
ClassicRecord ClassicRecordOf(const ClassicMemo& r);
ClassicRecord ClassicRecordOf(const ClassicTodo& r);

// A sample store of the kind: two categories, private and deleted records, for the
// calendar a repeat rule of every kind with exception dates and an entry whose times
// are -1. dbName is stored as the database file name.
ClassicStore SampleClassicStore(ClassicKind kind, const std::string& dbName);
// A store of n varied records of the kind (for benchmarks).
ClassicStore GeneratedClassicStore(ClassicKind kind, int n, const std::string& dbName);

// Writes the four sample stores below a user's data folder (ending with '/'), each
// naming its own path inside. False with a message in error when a file cannot be written.
bool WriteSampleClassicStores(const std::string& userDataFolder, std::string* error = nullptr);

}  // namespace qvtools
