// An independent byte-level writer of the 4.1.2+ ".dat" stores ("PalmSG Database"
// header): contacts, memos, calendar and tasks. It builds files from a plain description
// so that the sample environment and the tests never depend on the store code they check.
// Every byte the format holds can be set, malformed values included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace exfile {

enum class Kind { Contacts, Memos, Calendar, Tasks };

// Schema type codes.
enum : uint16_t {
    kTypeInt = 1,
    kTypeDate = 3,
    kTypeText = 5,
    kTypeBool = 6,
    kTypeRepeat = 8,
    kTypeBlob1 = 64,
    kTypeBlob4 = 67,
    kTypeEight = 68,
};

struct Blob {
    int32_t tag = 64;
    uint32_t n = 0;               // 0: nothing; 1..3: header form; 4 or more: n raw bytes
    int32_t header1 = 0, header2 = 0;
    std::vector<uint8_t> data;    // header form: size = data.size(); raw form: must hold n bytes
};

struct Repeat {
    std::vector<int32_t> exceptions;
    uint16_t classTag = 0;        // 0 no repeat, 0xFFFF class record, other: values follow at once
    uint16_t classSchema = 1;
    std::string className;
    int32_t kind = 0, interval = 0, endDate = 0, reserved = 0;
    int32_t dayIndex = 0;
    uint8_t daysMask = 0;
    int32_t weekIndex = 0, monthIndex = 0, dayNumber = 0;
};

struct Field {
    enum Type { Int, Text, BlobField, Eight, RepeatField, Raw } type = Int;
    int32_t tag = 1;              // Int, Text (5), Eight (68); blobs carry their own tag
    int32_t value = 0;            // Int
    int32_t extra = 1;            // Text
    std::string text;             // Text (any length up to 65535 bytes)
    Blob blob;
    std::array<uint8_t, 8> eight{};
    Repeat repeat;
    std::vector<uint8_t> raw;     // Raw: bytes written as they stand
};

struct Record {
    std::vector<Field> fields;    // one per schema position, in position order
};

struct Category {
    int32_t index = 1, id = 1, dirty = 0;
    std::string name, fileName;
};

struct Store {
    Kind kind = Kind::Contacts;
    std::array<uint8_t, 5> prefix{0xBE, 0xBA, 0xFE, 0xCA, 0x0F};
    std::string magicText = "PalmSG Database00RV";  // written as 19 bytes, padded with zeros
    int32_t version = 0;
    std::array<uint8_t, 24> reserved1{};
    std::string dbFileName;
    std::vector<uint8_t> reserved2;                 // 11 bytes for contacts, 43 otherwise
    std::array<std::string, 9> labels;              // contacts only
    std::array<int32_t, 9> labelInts{};
    std::vector<uint8_t> reserved3;                 // contacts only, 42 bytes
    int32_t nextFreeId = 128;
    std::vector<Category> categories;
    int32_t resourceId = 0, fieldsPerRow = 0, recordIdPos = 0, statusPos = 2, placementPos = 4;
    std::vector<uint16_t> types;                    // field count = types.size()
    bool overrideTotal = false;
    int32_t totalFields = 0;                        // used when overrideTotal
    std::vector<Record> records;
};

int32_t VersionTag(Kind kind);
const std::vector<uint16_t>& DefaultTypes(Kind kind);
// The tag the stores write at an integer position: the schema type, except Private (1).
int32_t CanonicalIntTag(Kind kind, int pos);
// Class name of repeat kinds 1 to 6; empty otherwise.
std::string RepeatClassName(int32_t kind);

// A store with the kind's defaults: version tag, default schema, zero reserved fields with
// the record count bytes, no categories, no records.
Store DefaultStore(Kind kind, const std::string& dbFileName);
// A record of the kind's default schema: every field of its position's type, zero or
// empty, integer tags as the stores write them, blob tags 64 to 67, no repeat.
Record DefaultRecord(Kind kind);
Repeat MakeRepeat(int32_t kind, int32_t interval, int32_t endDate);

// Sets reserved 1 bytes 12 and 13 from the record count, as a save does.
void SetCountBytes(Store& store);

std::vector<uint8_t> EncodeRepeat(const Repeat& repeat);
std::vector<uint8_t> EncodeField(const Field& field);
std::vector<uint8_t> Encode(const Store& store);
bool WriteStore(const std::string& path, const Store& store);

// What a load and an unchanged save of `store` under `savedPath` write: the stored path
// becomes savedPath, the int32 after each custom label 0, categories in index order with
// names of at most 15 characters and file names derived from them, string extras 1,
// integer tags as the position table gives them, eight-byte tags 68, repeat rules in the
// writer's full form, and the record count in reserved 1. Dirty flags stay as read.
Store Normalised(const Store& store, const std::string& savedPath);

// A store with something of every form: blobs of all three forms, reserved bytes, custom
// labels, categories, a deleted record, texts longer than their record member, repeat
// rules of every kind with exception dates (calendar and tasks).
Store SampleStore(Kind kind, const std::string& dbFileName, int records = 6);

// The kind's folder and file below a user's data folder ("address/", "address.dat").
const char* StoreFolder(Kind kind);
const char* StoreFile(Kind kind);
// Writes the four sample stores below a user's data folder (ending with '/'), each naming
// its own path inside. False with a message in error when a file cannot be written.
bool WriteSampleExStores(const std::string& userDataFolder, std::string* error = nullptr);

}  // namespace exfile
