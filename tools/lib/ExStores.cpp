/*
 * Serialises a Store into a little-endian binary file: header, categories, a type list, then every
 * record's fields. It also builds the default, sample and normalised stores that are fed to it.
 * Encode writes the header in a fixed order and each field through EncodeField, which hands repeat
 * fields to EncodeRepeat, and WriteStore puts the bytes on disk. DefaultStore and DefaultRecord
 * take their layout from DefaultTypes, SampleStore fills records with values that vary by index,
 * and Normalised rewrites tags, category names and repeat class data into one canonical form.
 * SetCountBytes must run again whenever the record list changes, since reserved1 bytes 12 and 13
 * carry the count.
 */
#include "ExStores.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace exfile {

namespace {

// Little-endian through the unsigned cast, so -2 is written FE FF FF FF.
void Put32(std::vector<uint8_t>& out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// One length byte below 255; otherwise the marker 0xFF and a 16-bit length, so a 300-byte string
// starts FF 2C 01. The bytes follow with no terminator.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    if (s.size() < 255) {
        out.push_back(static_cast<uint8_t>(s.size()));
    } else {
        out.push_back(0xFF);
        Put16(out, static_cast<uint16_t>(s.size()));
    }
    PutBytes(out, s.data(), s.size());
}

// Keeps at most 255 characters and turns each listed character into '_', so "A/B.c" becomes
// "A_B_c". The '\0' test is needed because strchr also finds the set's own terminator.
std::string CategoryFileName(const std::string& name) {
    std::string out = name.substr(0, 255);
    for (char& c : out)
        if (c != '\0' && std::strchr("\"*+,./:;<=>?[\\]^|", c)) c = '_';
    return out;
}

// Contacts keep 11 reserved bytes here because their header carries nine labels and reserved3
// after this block; the other kinds have 43.
size_t Reserved2Size(Kind kind) { return kind == Kind::Contacts ? 11 : 43; }

}  // namespace

// One fixed tag per kind; 0 only for a value outside the enum.
int32_t VersionTag(Kind kind) {
    switch (kind) {
    case Kind::Contacts: return 0x41420200;
    case Kind::Calendar: return 0x44420200;
    case Kind::Memos: return 0x4D500200;
    case Kind::Tasks: return 0x54440200;
    }
    return 0;
}

// Per-position type codes of one record; their count becomes fieldsPerRow and the number of fields
// in a default record (73 contacts, 14 memos, 27 calendar, 25 tasks). Contacts start all text and
// override the listed positions with int, two bools, four consecutive blob codes at 7 to 10 and
// the eight-byte code at 65.
const std::vector<uint16_t>& DefaultTypes(Kind kind) {
    static const std::vector<uint16_t> contacts = [] {
        std::vector<uint16_t> t(73, kTypeText);
        const int ints[] = {0, 1, 2, 3, 4, 5, 17, 26, 27, 28, 29, 30, 31, 32, 42, 48, 54, 62, 63, 67, 68};
        for (int p : ints) t[p] = kTypeInt;
        t[6] = kTypeBool;
        t[66] = kTypeBool;
        for (int p = 7; p <= 10; ++p) t[p] = static_cast<uint16_t>(kTypeBlob1 + p - 7);
        t[65] = kTypeEight;
        return t;
    }();
    static const std::vector<uint16_t> memos = {1, 1, 1, 1, 1, 1, 6, 64, 65, 66, 67, 5, 5, 5};
    static const std::vector<uint16_t> calendar = {1, 1, 1, 1, 1, 1, 6, 64, 65, 66, 67, 5, 5, 3,
                                                   3, 5, 1, 5, 6, 6, 1, 1, 8, 5, 1, 5, 5};
    static const std::vector<uint16_t> tasks = {1, 1, 1, 1, 1, 1, 6, 64, 65, 66, 67, 5, 5,
                                                5, 3, 6, 1, 5, 6, 3, 6, 3, 1, 3, 8};
    switch (kind) {
    case Kind::Contacts: return contacts;
    case Kind::Memos: return memos;
    case Kind::Calendar: return calendar;
    case Kind::Tasks: return tasks;
    }
    return memos;
}

// An int field's tag is its position's type code, except position 6, which is forced to 1; pos
// must lie inside the kind's type list, since at() throws otherwise.
int32_t CanonicalIntTag(Kind kind, int pos) {
    if (pos == 6) return 1;
    return DefaultTypes(kind).at(pos);
}

// Kinds 1 to 6 have a class name; 0 and any other value give an empty string.
std::string RepeatClassName(int32_t kind) {
    static const char* names[] = {"", "CDayName", "CWeekly", "CDayOfMonth", "CDateOfMonth",
                                  "CDateOfYear", "CDayOfYear"};
    return kind >= 1 && kind <= 6 ? names[kind] : "";
}

// reserved1[13] starts at 16, the value SetCountBytes gives for zero records, so an empty default
// store already has a consistent count.
Store DefaultStore(Kind kind, const std::string& dbFileName) {
    Store s;
    s.kind = kind;
    s.version = VersionTag(kind);
    s.reserved1[13] = 16;
    s.dbFileName = dbFileName;
    s.reserved2.assign(Reserved2Size(kind), 0);
    if (kind == Kind::Contacts) s.reserved3.assign(42, 0);
    s.types = DefaultTypes(kind);
    s.fieldsPerRow = static_cast<int32_t>(s.types.size());
    switch (kind) {
    case Kind::Contacts: s.resourceId = 74; break;
    case Kind::Memos: s.resourceId = 64; break;
    case Kind::Calendar: s.resourceId = 54; break;
    case Kind::Tasks: s.resourceId = 44; break;
    }
    return s;
}

// One field per type code: text gets tag 5, a blob code goes into blob.tag, the eight-byte field
// gets tag 68, the repeat code an empty repeat, and any other code an int field tagged by
// CanonicalIntTag.
Record DefaultRecord(Kind kind) {
    Record r;
    const auto& types = DefaultTypes(kind);
    for (size_t pos = 0; pos < types.size(); ++pos) {
        Field f;
        uint16_t t = types[pos];
        if (t == kTypeText) {
            f.type = Field::Text;
            f.tag = 5;
        } else if (t >= kTypeBlob1 && t <= kTypeBlob4) {
            f.type = Field::BlobField;
            f.blob.tag = t;
        } else if (t == kTypeEight) {
            f.type = Field::Eight;
            f.tag = 68;
        } else if (t == kTypeRepeat) {
            f.type = Field::RepeatField;
        } else {
            f.type = Field::Int;
            f.tag = CanonicalIntTag(kind, static_cast<int>(pos));
        }
        r.fields.push_back(f);
    }
    return r;
}

// Only a nonzero kind sets classTag 0xFFFF and its class name, so EncodeRepeat writes the name
// inline; kind 0 keeps the Repeat defaults.
Repeat MakeRepeat(int32_t kind, int32_t interval, int32_t endDate) {
    Repeat r;
    r.kind = kind;
    r.interval = interval;
    r.endDate = endDate;
    if (kind != 0) {
        r.classTag = 0xFFFF;
        r.className = RepeatClassName(kind);
    }
    return r;
}

// The count spans two bytes: the low byte in [12] and the high part plus 16 in [13], both mod 256,
// so 300 records give 44 and 17.
void SetCountBytes(Store& store) {
    size_t n = store.records.size();
    store.reserved1[12] = static_cast<uint8_t>(n % 256);
    store.reserved1[13] = static_cast<uint8_t>((n / 256 + 16) % 256);
}

// Starts with a fixed 32-bit 8 and the exception count with each exception date, then classTag;
// tag 0 ends the field right there.
std::vector<uint8_t> EncodeRepeat(const Repeat& r) {
    std::vector<uint8_t> out;
    Put32(out, 8);
    Put16(out, static_cast<uint16_t>(r.exceptions.size()));
    for (int32_t d : r.exceptions) Put32(out, d);
    Put16(out, r.classTag);
    if (r.classTag == 0) return out;
    // Only 0xFFFF adds schema, name length and name; any other nonzero tag goes straight to the
    // body.
    if (r.classTag == 0xFFFF) {
        Put16(out, r.classSchema);
        Put16(out, static_cast<uint16_t>(r.className.size()));
        PutBytes(out, r.className.data(), r.className.size());
    }
    Put32(out, r.kind);
    Put32(out, r.interval);
    Put32(out, r.endDate);
    Put32(out, r.reserved);
    // Kind-specific extras: kind 1 dayIndex, 2 dayIndex and one mask byte, 3 dayIndex and
    // weekIndex, 4 dayNumber, 5 dayNumber and monthIndex; other kinds add nothing.
    switch (r.kind) {
    case 1: Put32(out, r.dayIndex); break;
    case 2: Put32(out, r.dayIndex); out.push_back(r.daysMask); break;
    case 3: Put32(out, r.dayIndex); Put32(out, r.weekIndex); break;
    case 4: Put32(out, r.dayNumber); break;
    case 5: Put32(out, r.dayNumber); Put32(out, r.monthIndex); break;
    default: break;
    }
    return out;
}

std::vector<uint8_t> EncodeField(const Field& f) {
    std::vector<uint8_t> out;
    switch (f.type) {
    case Field::Int:
        Put32(out, f.tag);
        Put32(out, f.value);
        break;
    case Field::Text:
        Put32(out, f.tag);
        Put32(out, f.extra);
        PutString(out, f.text);
        break;
    // blob.n picks the form: 1 to 3 write two headers and the data size before the data, 0 writes
    // no data, and any other n writes the data with no size, so its length must come from n.
    case Field::BlobField:
        Put32(out, f.blob.tag);
        Put32(out, static_cast<int32_t>(f.blob.n));
        if (f.blob.n >= 1 && f.blob.n <= 3) {
            Put32(out, f.blob.header1);
            Put32(out, f.blob.header2);
            Put32(out, static_cast<int32_t>(f.blob.data.size()));
        }
        if (f.blob.n != 0) PutBytes(out, f.blob.data.data(), f.blob.data.size());
        break;
    case Field::Eight:
        Put32(out, f.tag);
        PutBytes(out, f.eight.data(), 8);
        break;
    case Field::RepeatField:
        out = EncodeRepeat(f.repeat);
        break;
    // A raw field is copied byte for byte, whatever its content.
    case Field::Raw:
        out = f.raw;
        break;
    }
    return out;
}

// prefix must hold at least 5 bytes and reserved1 24; magicText is cut or zero-padded to exactly
// 19 bytes.
std::vector<uint8_t> Encode(const Store& s) {
    std::vector<uint8_t> out;
    PutBytes(out, s.prefix.data(), 5);
    char magic[19] = {};
    std::memcpy(magic, s.magicText.data(), std::min<size_t>(19, s.magicText.size()));
    PutBytes(out, magic, 19);
    Put32(out, s.version);
    PutBytes(out, s.reserved1.data(), 24);
    PutString(out, s.dbFileName);
    PutBytes(out, s.reserved2.data(), s.reserved2.size());
    // Contacts only: nine labels, each followed by its int, then the reserved3 block.
    if (s.kind == Kind::Contacts) {
        for (int i = 0; i < 9; ++i) {
            PutString(out, s.labels[i]);
            Put32(out, s.labelInts[i]);
        }
        PutBytes(out, s.reserved3.data(), s.reserved3.size());
    }
    Put32(out, s.nextFreeId);
    Put32(out, static_cast<int32_t>(s.categories.size()));
    for (const Category& c : s.categories) {
        Put32(out, c.index);
        Put32(out, c.id);
        Put32(out, c.dirty);
        PutString(out, c.name);
        PutString(out, c.fileName);
    }
    Put32(out, s.resourceId);
    Put32(out, s.fieldsPerRow);
    Put32(out, s.recordIdPos);
    Put32(out, s.statusPos);
    Put32(out, s.placementPos);
    Put16(out, static_cast<uint16_t>(s.types.size()));
    for (uint16_t t : s.types) Put16(out, t);
    // The field total is records times fieldsPerRow unless overrideTotal supplies another value; 4
    // records of 14 fields give 56.
    Put32(out, s.overrideTotal ? s.totalFields
                               : static_cast<int32_t>(s.records.size()) * s.fieldsPerRow);
    // Fields are written back to back with no record separator, so a reader splits records by
    // fieldsPerRow alone.
    for (const Record& r : s.records)
        for (const Field& f : r.fields) {
            std::vector<uint8_t> b = EncodeField(f);
            out.insert(out.end(), b.begin(), b.end());
        }
    return out;
}

// Truncates any existing file; the result is the stream state after the write, false when the open
// or write failed.
bool WriteStore(const std::string& path, const Store& store) {
    std::vector<uint8_t> bytes = Encode(store);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Returns a copy rewritten to one canonical form: the saved path as dbFileName, label ints
// cleared, categories ordered by index, text extras set to 1, and int and eight-byte tags made
// canonical. The field total is then recomputed from the records.
Store Normalised(const Store& in, const std::string& savedPath) {
    Store s = in;
    s.dbFileName = savedPath;
    s.labelInts.fill(0);
    // std::sort is not stable, so categories with equal index keep no fixed order.
    std::sort(s.categories.begin(), s.categories.end(),
              [](const Category& a, const Category& b) { return a.index < b.index; });
    for (Category& c : s.categories) {
        // Names are cut to 15 bytes and the file name is derived from the cut name, so the two
        // always agree.
        c.name = c.name.substr(0, 15);
        c.fileName = CategoryFileName(c.name);
    }
    for (Record& r : s.records)
        for (size_t pos = 0; pos < r.fields.size(); ++pos) {
            Field& f = r.fields[pos];
            if (f.type == Field::Text) f.extra = 1;
            if (f.type == Field::Int) f.tag = CanonicalIntTag(s.kind, static_cast<int>(pos));
            if (f.type == Field::Eight) f.tag = 68;
            if (f.type == Field::RepeatField) {
                Repeat& rp = f.repeat;
                if (rp.classTag == 0) continue;  // no rule: written as read
                if (rp.kind < 0 || rp.kind > 6) continue;  // an unknown kind: written as read
                // Kind 0 drops the class block altogether; kinds 1 to 6 take the inline form with
                // schema 1 and the kind's class name.
                if (rp.kind == 0) {
                    rp.classTag = 0;
                } else {
                    rp.classTag = 0xFFFF;
                    rp.classSchema = 1;
                    rp.className = RepeatClassName(rp.kind);
                }
            }
        }
    s.overrideTotal = false;
    // Recomputed because the count bytes of the input may not match its records.
    SetCountBytes(s);
    return s;
}

namespace {

// n of 1 to 3 gives the header form with size data bytes, n of 4 or more gives n raw bytes, and n
// of 0 no data. Each byte is seed + 7i mod 256, so seed 2 gives 02 09 10.
Blob MakeBlob(int32_t tag, uint32_t n, size_t size, uint8_t seed) {
    Blob b;
    b.tag = tag;
    b.n = n;
    if (n >= 1 && n <= 3) {
        b.header1 = 0x1000 + seed;
        b.header2 = -seed;
        b.data.resize(size);
    } else if (n >= 4) {
        b.data.resize(n);
    }
    for (size_t i = 0; i < b.data.size(); ++i) b.data[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// at() throws when the record has no field at pos.
void SetText(Record& r, int pos, const std::string& text) { r.fields.at(pos).text = text; }
void SetInt(Record& r, int pos, int32_t v) { r.fields.at(pos).value = v; }

}  // namespace

// Starts from DefaultStore and fills header bytes, labels and records with values derived from
// each record's index, so every record differs; the record count is set afresh at the end.
Store SampleStore(Kind kind, const std::string& dbFileName, int records) {
    Store s = DefaultStore(kind, dbFileName);
    for (size_t i = 0; i < s.reserved2.size(); ++i) s.reserved2[i] = static_cast<uint8_t>(0xA0 + i);
    for (int i = 0; i < 12; ++i) s.reserved1[i] = static_cast<uint8_t>(0x30 + i);
    s.reserved1[20] = 0x5A;
    if (kind == Kind::Contacts) {
        const char* labels[9] = {"Custom 1", "Birthday", "", "Spouse", "Anniversary", "", "",
                                 "A label of exactly 32 characters", "Last"};
        for (int i = 0; i < 9; ++i) s.labels[i] = labels[i];
        for (size_t i = 0; i < s.reserved3.size(); ++i) s.reserved3[i] = static_cast<uint8_t>(i * 3);
    }
    s.nextFreeId = 131;
    s.categories = {{1, 1, 0, "Business", "Business"},
                    {2, 2, 1, "Personal", "Personal"},
                    {5, 130, 0, "QuickList", "QuickList"}};
    const std::vector<uint16_t>& types = s.types;
    for (int i = 0; i < records; ++i) {
        Record r = DefaultRecord(kind);
        SetInt(r, 0, 0x00800000 + i);
        // Status is 0x84 for record 3, 0x40 for the other odd records and 0 for even ones.
        SetInt(r, 2, i == 3 ? 0x84 : (i % 2 ? 0x40 : 0));  // record 3 is deleted
        SetInt(r, 4, i * 2);
        // Category ids cycle through four values, so record 6 gets 130, matching the QuickList
        // entry.
        SetInt(r, 5, i % 4 == 0 ? 0 : (i % 4 == 1 ? 1 : (i % 4 == 2 ? 130 : 77)));  // 77: unknown
        SetInt(r, 6, i % 3 == 0 ? 1 : 0);
        // blobs: empty, header form with data, header form without data, raw form
        r.fields[7].blob = MakeBlob(64, 0, 0, 0);
        // Field 8 cycles n through 1 to 3 with 5 to 36 data bytes, field 9 has the header form
        // with no data, and field 10 the raw form with 4 to 19 bytes.
        r.fields[8].blob = MakeBlob(65, 1 + i % 3, 5 + i % 32, static_cast<uint8_t>(i));
        r.fields[9].blob = MakeBlob(66, 2, 0, 1);
        r.fields[10].blob = MakeBlob(67, 4 + i % 16, 0, static_cast<uint8_t>(0x40 + i));
        // Positions from 11 on get generic values, such as text "r2 p13" or int 1302 for record 2
        // at position 13; the kind switch below then overwrites some of them.
        for (size_t pos = 11; pos < types.size(); ++pos) {
            Field& f = r.fields[pos];
            if (f.type == Field::Text)
                f.text = "r" + std::to_string(i) + " p" + std::to_string(pos);
            else if (f.type == Field::Int)
                f.value = static_cast<int32_t>(pos * 100 + i);
        }
        switch (kind) {
        case Kind::Contacts:
            SetText(r, 14, "Last" + std::to_string(i));
            SetText(r, 13, "First" + std::to_string(i));
            SetText(r, 16, "Company " + std::string(i % 40, 'x'));
            if (i == 1) SetText(r, 18, std::string(3000, 'n'));   // Note longer than its member
            if (i == 2) SetText(r, 19, std::string(40, '5'));     // phone longer than its member
            for (int b = 0; b < 8; ++b) r.fields[65].eight[b] = static_cast<uint8_t>(0xC0 + b + i);
            SetInt(r, 66, i % 2 ? -1 : 0);
            break;
        case Kind::Memos:
            SetText(r, 13, i == 1 ? std::string(10000, 'm') : "Memo " + std::to_string(i) + "\r\nline");
            if (i == 2) SetText(r, 11, std::string(33, 'u'));
            break;
        case Kind::Calendar:
        case Kind::Tasks: {
            // The repeat field sits at position 22 in calendar records and 24 in task records.
            int rp = kind == Kind::Calendar ? 22 : 24;
            // The kind cycles with i % 7, so every seven records cover kinds 0 to 6; record 2 gets
            // kind 2, dayIndex 3 and mask 0x2A.
            Repeat rep = MakeRepeat(i % 7, 1 + i, 0x749DCEFF);
            rep.dayIndex = i % 7 == 1 || i % 7 == 2 || i % 7 == 3 ? 3 : 0;
            rep.daysMask = i % 7 == 2 ? 0x2A : 0;
            rep.weekIndex = i % 7 == 3 ? 2 : 0;
            rep.monthIndex = i % 7 == 5 ? 11 : 0;
            rep.dayNumber = i % 7 == 4 || i % 7 == 5 ? 17 : 0;
            rep.reserved = i;
            // Exceptions are added only to odd records that have a rule.
            if (i % 7 != 0 && i % 2 == 1) rep.exceptions = {0x40000000 + i, 0x40100000, 0x40200000};
            r.fields[rp].repeat = rep;
            if (kind == Kind::Calendar) {
                SetInt(r, 13, 0x45000000 + i * 3600);
                // Record 4 gets an end value of -1, which Put32 writes as FF FF FF FF.
                SetInt(r, 14, i == 4 ? -1 : 0x45000000 + i * 3600 + 1800);
                SetText(r, 15, "Meeting " + std::to_string(i));
                if (i == 1) SetText(r, 17, std::string(9000, 'c'));
                SetInt(r, 18, i % 2);
            } else {
                SetText(r, 13, "Task " + std::to_string(i));
                SetInt(r, 14, 0x45000000 + i * 86400);
                SetInt(r, 15, i % 2);
                if (i == 1) SetText(r, 17, std::string(9000, 't'));
                SetInt(r, 21, 0x45100000 + i);  // Alarm Time
                SetInt(r, 22, 15 + i);          // Alarm Advance
            }
            break;
        }
        }
        s.records.push_back(r);
    }
    SetCountBytes(s);
    return s;
}

// Each folder ends with '/' so the file name can be appended directly.
const char* StoreFolder(Kind kind) {
    switch (kind) {
    case Kind::Contacts: return "address/";
    case Kind::Memos: return "memopad/";
    case Kind::Calendar: return "datebook/";
    case Kind::Tasks: return "todo/";
    }
    return "";
}

const char* StoreFile(Kind kind) {
    switch (kind) {
    case Kind::Contacts: return "address.dat";
    case Kind::Memos: return "memopad.dat";
    case Kind::Calendar: return "datebook.dat";
    case Kind::Tasks: return "todo.dat";
    }
    return "";
}

// userDataFolder must end with '/'. Each store is written with its own full path as dbFileName,
// and a directory error or a failed write stops the loop, leaving files already written in place.
bool WriteSampleExStores(const std::string& userDataFolder, std::string* error) {
    for (Kind kind : {Kind::Contacts, Kind::Memos, Kind::Calendar, Kind::Tasks}) {
        std::string folder = userDataFolder + StoreFolder(kind);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::string path = folder + StoreFile(kind);
        if (ec || !WriteStore(path, SampleStore(kind, path))) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace exfile
