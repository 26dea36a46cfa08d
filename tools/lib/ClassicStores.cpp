/*
 * Builds classic record files in memory and writes them to disk. A ClassicStore holds a header,
 * categories, a field-type schema and records. ClassicStoreBytes serializes them in that order
 * through the local little-endian Bytes writer, and WriteRepeat handles the variable-length repeat
 * field. EmptyClassicStore supplies each kind's schema, and the ClassicRecordOf overloads flatten
 * typed records into field lists in schema order. SampleClassicStore and GeneratedClassicStore
 * fill stores with fixed or counted records, which WriteSampleClassicStores writes to one folder
 * and file per kind.
 */
#include "ClassicStores.h"

#include <filesystem>
#include <fstream>

namespace qvtools {

namespace {

// Appends values to a growing byte buffer, with every multi-byte integer written low byte first.
// take moves the buffer out, so it is meant to be called once, after the last value.
class Bytes {
public:
    void u8(uint8_t v) { m_out.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void i32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(u >> (8 * i)));
    }
    void raw(const std::string& s) { m_out.insert(m_out.end(), s.begin(), s.end()); }
    // Lengths below 255 take one byte. Longer ones write a 0xFF marker and then a 16-bit length.
    // For example, 300 characters become FF 2C 01 before the text, and exactly 255 become FF FF
    // 00.
    void str(const std::string& s) {
        if (s.size() < 255) {
            u8(static_cast<uint8_t>(s.size()));
        } else {
            u8(0xFF);
            u16(static_cast<uint16_t>(s.size()));
        }
        raw(s);
    }
    std::vector<unsigned char> take() { return std::move(m_out); }

private:
    std::vector<unsigned char> m_out;
};

const char* const kClassNames[] = {"", "CDayName", "CWeekly", "CDayOfMonth", "CDateOfMonth",
                                   "CDateOfYear", "CDayOfYear"};

// Always starts with the tag 8 and the exception list. With no exceptions, the "no repeat" form is
// the int32 8, a u16 count of 0 and a u16 class tag of 0, which is the 8 bytes the header
// mentions.
void WriteRepeat(Bytes& b, const ClassicRepeat& r) {
    b.i32(8);
    b.u16(static_cast<uint16_t>(r.exceptions.size()));
    for (int32_t d : r.exceptions) b.i32(d);
    // A class tag of 0 forces the short "no repeat" ending for any kind. Kind 0 takes it only
    // while the tag is still 0xFFFF and fullWhenNone is unset.
    if ((r.kind == 0 && r.classTag == 0xFFFF && !r.fullWhenNone) || r.classTag == 0) {
        b.u16(0);
        return;
    }
    b.u16(r.classTag);
    // A full class record adds a u16 of 1 and the length-prefixed class name. The kind's default
    // name is used only for kinds 1 to 6, so kind 0 with an empty className writes a zero length.
    if (r.classTag == 0xFFFF) {
        std::string name = r.className;
        if (name.empty() && r.kind >= 1 && r.kind <= 6) name = kClassNames[r.kind];
        b.u16(1);
        b.u16(static_cast<uint16_t>(name.size()));
        b.raw(name);
    }
    b.i32(r.kind);
    b.i32(r.interval);
    b.i32(r.endDate);
    b.i32(r.reserved);
    // Only kinds 1 to 5 carry trailing values, and kind 2 ends with a single mask byte. Kind 6 and
    // any unlisted kind stop after the four common int32 values.
    switch (r.kind) {
    case 1: b.i32(r.dayIndex); break;
    case 2: b.i32(r.dayIndex); b.u8(r.daysMask); break;
    case 3: b.i32(r.dayIndex); b.i32(r.weekIndex); break;
    case 4: b.i32(r.dayNumber); break;
    case 5: b.i32(r.dayNumber); b.i32(r.monthIndex); break;
    default: break;
    }
}

}  // namespace

ClassicField ClassicField::I(int32_t value, int32_t tag) {
    ClassicField f;
    f.kind = Int;
    f.tag = tag;
    f.value = value;
    return f;
}

ClassicField ClassicField::T(const std::string& text, int32_t extra) {
    ClassicField f;
    f.kind = Text;
    f.tag = 5;
    f.text = text;
    f.extra = extra;
    return f;
}

// ClassicStoreBytes never writes this tag for repeat fields, because WriteRepeat emits its own
// leading 8.
ClassicField ClassicField::R(const ClassicRepeat& repeat) {
    ClassicField f;
    f.kind = Repeat;
    f.tag = 8;
    f.repeat = repeat;
    return f;
}

// Keeps at most 255 characters, then replaces each listed character. For example, "R&D/Q1.plan"
// becomes "R&D_Q1_plan".
std::string ClassicCategoryFileName(const std::string& name) {
    std::string out = name.substr(0, 255);
    for (char& c : out)
        if (std::string("\"*+,./:;<=>?[\\]^|").find(c) != std::string::npos) c = '_';
    return out;
}

ClassicStore EmptyClassicStore(ClassicKind kind) {
    ClassicStore s;
    s.kind = kind;
    switch (kind) {
    case ClassicKind::Addr:
        s.versionTag = 0x41420100;
        s.resourceID = 74;
        s.fieldTypes = {1, 1, 1, 5, 5, 5, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 5, 5, 5, 5, 5, 5, 6, 1, 5, 5, 5, 5, 1};
        break;
    case ClassicKind::Date:
        s.versionTag = 0x44420100;
        s.resourceID = 54;
        s.fieldTypes = {1, 1, 1, 3, 1, 5, 1, 5, 6, 6, 1, 6, 1, 1, 8};
        break;
    case ClassicKind::Memo:
        s.versionTag = 0x4D500100;
        s.resourceID = 64;
        s.fieldTypes = {1, 1, 1, 5, 6, 1};
        break;
    case ClassicKind::Todo:
        s.versionTag = 0x54440100;
        s.resourceID = 44;
        s.fieldTypes = {1, 1, 1, 5, 3, 6, 1, 6, 1, 5};
        break;
    }
    // The schema length fixes fieldsPerRow: 30 for contacts, 15 for calendar entries, 6 for memos
    // and 10 for tasks. These counts match the field lists the ClassicRecordOf overloads build.
    s.fieldsPerRow = static_cast<int32_t>(s.fieldTypes.size());
    return s;
}

std::string ClassicStoreFolder(ClassicKind kind) {
    switch (kind) {
    case ClassicKind::Addr: return "address/";
    case ClassicKind::Date: return "datebook/";
    case ClassicKind::Memo: return "memopad/";
    case ClassicKind::Todo: return "todo/";
    }
    return "";
}

std::string ClassicStoreFile(ClassicKind kind) {
    std::string folder = ClassicStoreFolder(kind);
    // Drops the folder's trailing '/' and appends ".dat", so "address/" gives "address.dat". An
    // empty folder yields just ".dat", because substr then takes the whole empty string.
    return folder.substr(0, folder.size() - 1) + ".dat";
}

// Layout: the header (version tag, name, table text, next ID), the counted categories, the schema
// (resource ID, fields per row, three positions, u16-counted field types), the total field count,
// and then every field of every record.
std::vector<unsigned char> ClassicStoreBytes(const ClassicStore& s) {
    Bytes b;
    b.i32(static_cast<int32_t>(s.versionTag));
    b.str(s.dbName);
    b.str(s.tableText);
    b.i32(s.nextFreeID);
    b.i32(static_cast<int32_t>(s.categories.size()));
    for (const ClassicCategory& c : s.categories) {
        b.i32(c.index);
        b.i32(c.id);
        b.i32(c.dirty);
        b.str(c.name);
        // A category without its own fileName gets one derived from its name at write time; the
        // store itself is left unchanged.
        b.str(c.fileName.empty() ? ClassicCategoryFileName(c.name) : c.fileName);
    }
    b.i32(s.resourceID);
    b.i32(s.fieldsPerRow);
    b.i32(s.recordIDPos);
    b.i32(s.statusPos);
    b.i32(s.placementPos);
    b.u16(static_cast<uint16_t>(s.fieldTypes.size()));
    for (uint16_t t : s.fieldTypes) b.u16(t);
    // Unless totalFields overrides it, the count is records times fieldsPerRow, e.g. 3 contacts ×
    // 30 = 90. Records are written as they are, even when their field count differs from the
    // schema.
    b.i32(s.totalFields ? *s.totalFields : static_cast<int32_t>(s.records.size()) * s.fieldsPerRow);
    for (const ClassicRecord& rec : s.records) {
        for (const ClassicField& f : rec) {
            switch (f.kind) {
            case ClassicField::Int: b.i32(f.tag); b.i32(f.value); break;
            case ClassicField::Text: b.i32(f.tag); b.i32(f.extra); b.str(f.text); break;
            case ClassicField::Repeat: WriteRepeat(b, f.repeat); break;
            }
        }
    }
    return b.take();
}

bool WriteClassicStore(const std::string& path, const ClassicStore& store) {
    std::vector<unsigned char> bytes = ClassicStoreBytes(store);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream state after close is false if opening, writing or closing failed. The file is
    // truncated first, so a failed write can leave it partial.
    return static_cast<bool>(out);
}

ClassicRecord ClassicRecordOf(const ClassicAddr& r) {
    using F = ClassicField;
    // The order follows the contact schema: three ints, four texts, then five alternating label
    // and phone pairs. These are followed by six texts, the private flag with tag 6, the category,
    // four custom texts and a final int.
    ClassicRecord rec = {F::I(r.id), F::I(r.status), F::I(r.placement), F::T(r.lastName),
                         F::T(r.firstName), F::T(r.title), F::T(r.company)};
    for (int i = 0; i < 5; ++i) {
        rec.push_back(F::I(r.phoneID[i]));
        rec.push_back(F::T(r.phone[i]));
    }
    for (const std::string* t : {&r.address, &r.city, &r.state, &r.zip, &r.country, &r.note})
        rec.push_back(F::T(*t));
    rec.push_back(F::I(r.isPrivate, 6));
    rec.push_back(F::I(r.category));
    for (const std::string& c : r.custom) rec.push_back(F::T(c));
    rec.push_back(F::I(r.extra));
    return rec;
}

ClassicRecord ClassicRecordOf(const ClassicDate& r) {
    using F = ClassicField;
    // Start and end use tag 3, and the flags use tag 6. The repeat rule is always the fifteenth
    // and last field.
    return {F::I(r.id),          F::I(r.status),       F::I(r.placement),      F::I(r.start, 3),
            F::I(r.end, 3),      F::T(r.description),  F::I(r.integer6),       F::T(r.note),
            F::I(r.untimed, 6),  F::I(r.isPrivate, 6), F::I(r.integer10),      F::I(r.alarmSet, 6),
            F::I(r.alarmAdvance), F::I(r.alarmUnit),   F::R(r.repeat)};
}

ClassicRecord ClassicRecordOf(const ClassicMemo& r) {
    using F = ClassicField;
    return {F::I(r.id), F::I(r.status), F::I(r.placement), F::T(r.memo), F::I(r.isPrivate, 6), F::I(r.integer5)};
}

ClassicRecord ClassicRecordOf(const ClassicTodo& r) {
    using F = ClassicField;
    return {F::I(r.id),         F::I(r.status),       F::I(r.placement), F::T(r.description),
            F::I(r.dueDate, 3), F::I(r.completed, 6), F::I(r.priority),  F::I(r.isPrivate, 6),
            F::I(r.integer8),   F::T(r.note)};
}

namespace {

// 2004-03-01 09:00 UTC and steps from it: plain values, the stores do not interpret them.
constexpr int32_t kBaseTime = 1078131600;
constexpr int32_t kNoEnd = 0x749DCEFF;

// Derives every rule value from i. For example, i = 2 gives interval 3, dayIndex 2, weekIndex 2,
// monthIndex 2 and dayNumber 3, with an end 90 days after kBaseTime. Odd i uses kNoEnd instead.
ClassicRepeat RuleOfKind(int kind, int i) {
    ClassicRepeat r;
    r.kind = kind;
    r.interval = 1 + i % 3;
    r.endDate = i % 2 ? kNoEnd : kBaseTime + 86400 * 90;
    r.dayIndex = i % 7;
    r.daysMask = static_cast<uint8_t>(0x2A);
    r.weekIndex = i % 5;
    r.monthIndex = i % 12;
    r.dayNumber = 1 + i % 28;
    return r;
}

}  // namespace

ClassicStore SampleClassicStore(ClassicKind kind, const std::string& dbName) {
    ClassicStore s = EmptyClassicStore(kind);
    s.dbName = dbName;
    s.nextFreeID = 130;
    // Category ids 1 and 5 are the values the sample contacts use as their category.
    s.categories = {{1, 1, 0, "Business", ""}, {2, 5, 1, "Personal", ""}};
    switch (kind) {
    case ClassicKind::Addr: {
        s.tableText = "Birthday\nSpouse\nWeb\nAnniversary\n";
        ClassicAddr a;
        a.id = 101;
        a.lastName = "Lindqvist";
        a.firstName = "Maja";
        a.title = "Buyer";
        a.company = "Norrland Timber AB";
        a.phone[0] = "+46 8 555 0101";
        a.phone[4] = "maja@example.com";  // the fifth slot's label is 4, e-mail
        a.address = "Storgatan 4";
        a.city = "Umea";
        a.country = "Sweden";
        a.note = "Prefers mail.\r\nCall after ten.";
        a.category = 1;
        a.custom[0] = "1975-04-02";
        s.records.push_back(ClassicRecordOf(a));
        ClassicAddr b;
        b.id = 102;
        b.lastName = "Okafor";
        b.firstName = "Chidi";
        b.isPrivate = 1;
        b.category = 5;
        b.phone[1] = "555-0102";
        s.records.push_back(ClassicRecordOf(b));
        ClassicAddr c;
        c.id = 103;
        c.status = 0x80;
        c.lastName = "Deleted";
        s.records.push_back(ClassicRecordOf(c));
        break;
    }
    case ClassicKind::Date: {
        // One entry per repeat kind from 0 to 6. Kind 0 has no exceptions and the default class
        // tag, so it takes the 8-byte "no repeat" form.
        for (int kindNo = 0; kindNo <= 6; ++kindNo) {
            ClassicDate d;
            d.id = 200 + kindNo;
            d.start = kBaseTime + kindNo * 86400;
            d.end = d.start + 3600;
            d.description = "Entry with repeat kind " + std::to_string(kindNo);
            d.repeat = RuleOfKind(kindNo, kindNo);
            // Odd kinds (1, 3 and 5) get two exceptions, at one and two weeks after their start.
            if (kindNo % 2 == 1) d.repeat.exceptions = {d.start + 7 * 86400, d.start + 14 * 86400};
            d.alarmSet = kindNo == 2;
            d.alarmAdvance = 10;
            d.isPrivate = kindNo == 3;
            d.untimed = kindNo == 4;
            s.records.push_back(ClassicRecordOf(d));
        }
        // Its default repeat rule also writes the "no repeat" form.
        ClassicDate gone;
        gone.id = 299;
        gone.start = -1;
        gone.end = -1;
        gone.description = "Entry without times";
        s.records.push_back(ClassicRecordOf(gone));
        break;
    }
    case ClassicKind::Memo: {
        ClassicMemo m;
        m.id = 301;
        m.memo = "Shopping\nbread\nmilk";
        s.records.push_back(ClassicRecordOf(m));
        m.id = 302;
        m.memo = "Private memo";
        m.isPrivate = 1;
        s.records.push_back(ClassicRecordOf(m));
        // The memo is reused, so each changed flag is reset by hand: isPrivate goes back to 0 for
        // the third record.
        m.id = 303;
        m.memo = "Deleted memo";
        m.isPrivate = 0;
        m.status = 0x04;
        s.records.push_back(ClassicRecordOf(m));
        break;
    }
    case ClassicKind::Todo: {
        ClassicTodo t;
        t.id = 401;
        t.description = "File the tax return";
        t.dueDate = kBaseTime + 30 * 86400;
        t.priority = 1;
        t.note = "Receipts in the blue folder";
        s.records.push_back(ClassicRecordOf(t));
        t.id = 402;
        t.description = "Private task";
        t.isPrivate = 1;
        t.completed = 1;
        t.note.clear();
        s.records.push_back(ClassicRecordOf(t));
        // The task is reused without resets, so record 403 also keeps isPrivate 1, completed 1 and
        // the empty note from 402.
        t.id = 403;
        t.description = "Deleted task";
        t.status = 0x80;
        s.records.push_back(ClassicRecordOf(t));
        break;
    }
    }
    return s;
}

ClassicStore GeneratedClassicStore(ClassicKind kind, int n, const std::string& dbName) {
    ClassicStore s = EmptyClassicStore(kind);
    s.dbName = dbName;
    // nextFreeID keeps the default of 128. Contact categories cycle through 0, 1 and 2 (i % 3), so
    // 0 matches neither listed category id.
    s.categories = {{1, 1, 0, "Business", ""}, {2, 2, 0, "Personal", ""}};
    s.records.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string tag = std::to_string(i);
        switch (kind) {
        case ClassicKind::Addr: {
            ClassicAddr a;
            a.id = 1000 + i;
            a.lastName = "Last" + tag;
            a.firstName = "First" + tag;
            a.company = "Company number " + tag;
            a.phone[0] = "555-" + tag;
            a.address = tag + " Main Street";
            a.city = "Springfield";
            a.note = "Note of contact " + tag;
            a.category = i % 3;
            s.records.push_back(ClassicRecordOf(a));
            break;
        }
        case ClassicKind::Date: {
            ClassicDate d;
            d.id = 1000 + i;
            d.start = kBaseTime + i * 3600;
            d.end = d.start + 1800;
            d.description = "Meeting " + tag;
            d.note = "Agenda of meeting " + tag;
            // Repeat kinds cycle through 0 to 6 with i % 7, so every seventh entry has no repeat
            // rule.
            d.repeat = RuleOfKind(i % 7, i);
            s.records.push_back(ClassicRecordOf(d));
            break;
        }
        case ClassicKind::Memo: {
            ClassicMemo m;
            m.id = 1000 + i;
            // Memo length varies with i, e.g. i = 250 adds 40 + 50 = 90 'm' characters after the
            // first line.
            m.memo = "Memo " + tag + "\n" + std::string(static_cast<size_t>(40 + i % 200), 'm');
            s.records.push_back(ClassicRecordOf(m));
            break;
        }
        case ClassicKind::Todo: {
            ClassicTodo t;
            t.id = 1000 + i;
            t.description = "Task " + tag;
            t.dueDate = kBaseTime + i * 86400;
            t.priority = 1 + i % 5;
            t.note = "Details of task " + tag;
            s.records.push_back(ClassicRecordOf(t));
            break;
        }
        }
    }
    return s;
}

bool WriteSampleClassicStores(const std::string& userDataFolder, std::string* error) {
    namespace fs = std::filesystem;
    // userDataFolder is joined without adding a separator, so it must end with '/'. For example,
    // "data/" gives "data/address/address.dat".
    for (ClassicKind kind : {ClassicKind::Addr, ClassicKind::Date, ClassicKind::Memo, ClassicKind::Todo}) {
        std::string folder = userDataFolder + ClassicStoreFolder(kind);
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string path = folder + ClassicStoreFile(kind);
        // Each sample stores its own full path as its database name. The first failure stops the
        // loop, and files written before it stay on disk.
        if (ec || !WriteClassicStore(path, SampleClassicStore(kind, path))) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace qvtools
