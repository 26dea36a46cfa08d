#include "PeWriter.h"

#include <cstdio>

namespace qvtools {
namespace {

constexpr uint32_t kFileAlign = 0x200;
constexpr uint32_t kSectionAlign = 0x1000;
constexpr uint32_t kRsrcRva = 0x1000;
constexpr uint16_t kRtVersion = 16;

class Bytes {
public:
    void u8(uint8_t v) { m_b.push_back(v); }
    void u16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
    void u64(uint64_t v) { u32(uint32_t(v)); u32(uint32_t(v >> 32)); }
    void zeros(size_t n) { m_b.insert(m_b.end(), n, 0); }
    void alignTo(size_t a) { while (m_b.size() % a) u8(0); }
    void put16At(size_t at, uint16_t v) { m_b[at] = uint8_t(v); m_b[at + 1] = uint8_t(v >> 8); }
    void wide(const std::string& s) {  // ASCII text as UTF-16LE with terminator
        for (unsigned char c : s) u16(c);
        u16(0);
    }
    void append(const std::vector<unsigned char>& v) { m_b.insert(m_b.end(), v.begin(), v.end()); }
    size_t size() const { return m_b.size(); }
    std::vector<unsigned char>& data() { return m_b; }

private:
    std::vector<unsigned char> m_b;
};

// One node of the version resource tree: wLength, wValueLength, wType, key,
// padding, value, padding, children.
struct VerNode {
    std::string key;
    std::vector<unsigned char> value;  // raw bytes of the value
    uint16_t valueLength = 0;          // as stored: bytes for binary, characters for text
    uint16_t type = 0;                 // 0 binary, 1 text
    std::vector<VerNode> children;
};

void WriteNode(Bytes& out, const VerNode& n) {
    size_t start = out.size();
    out.u16(0);  // length, patched below
    out.u16(n.valueLength);
    out.u16(n.type);
    out.wide(n.key);
    out.alignTo(4);
    out.append(n.value);
    for (const VerNode& c : n.children) {
        out.alignTo(4);
        WriteNode(out, c);
    }
    out.put16At(start, uint16_t(out.size() - start));
}

VerNode TextNode(const std::string& key, const std::string& text) {
    VerNode n;
    n.key = key;
    n.type = 1;
    n.valueLength = uint16_t(text.size() + 1);
    Bytes b;
    b.wide(text);
    n.value = b.data();
    return n;
}

// A node without a value of its own that holds other nodes.
VerNode GroupNode(const std::string& key, std::vector<VerNode> children) {
    VerNode n;
    n.key = key;
    n.type = 1;
    n.children = std::move(children);
    return n;
}

std::vector<unsigned char> VersionResource(const PeVersionSpec& s) {
    uint16_t ma = uint16_t(s.major), mi = uint16_t(s.minor), bu = uint16_t(s.build), re = uint16_t(s.revision);
    Bytes fixed;
    fixed.u32(0xFEEF04BD);               // signature
    fixed.u32(0x00010000);               // structure version 1.0
    fixed.u32(uint32_t(ma) << 16 | mi);  // file version
    fixed.u32(uint32_t(bu) << 16 | re);
    fixed.u32(uint32_t(ma) << 16 | mi);  // product version
    fixed.u32(uint32_t(bu) << 16 | re);
    fixed.u32(0x3F);                     // flags mask
    fixed.u32(0);                        // flags
    fixed.u32(0x00040004);               // VOS_NT_WINDOWS32
    fixed.u32(1);                        // VFT_APP
    fixed.u32(0);
    fixed.u32(0);
    fixed.u32(0);

    std::string text = std::to_string(ma) + "." + std::to_string(mi) + "." + std::to_string(bu) + "." +
                       std::to_string(re);
    VerNode table = GroupNode("040904b0", {TextNode("FileDescription", "Sample program"),
                                           TextNode("FileVersion", text), TextNode("ProductVersion", text)});
    VerNode strings = GroupNode("StringFileInfo", {table});

    VerNode translation;  // US English, Unicode
    translation.key = "Translation";
    Bytes t;
    t.u16(0x0409);
    t.u16(0x04B0);
    translation.value = t.data();
    translation.valueLength = 4;
    VerNode vars = GroupNode("VarFileInfo", {translation});

    VerNode root;
    root.key = "VS_VERSION_INFO";
    root.value = fixed.data();
    root.valueLength = uint16_t(fixed.size());
    root.children = {strings, vars};
    Bytes out;
    WriteNode(out, root);
    return out.data();
}

// The resource section: root directory (type) -> name directory -> language
// directory -> data entry -> data. Offsets in directories are relative to the
// section start; the data entry holds an RVA.
std::vector<unsigned char> ResourceSection(const PeVersionSpec& s) {
    Bytes r;
    auto dirHeader = [&r](uint16_t idEntries) {
        r.u32(0);
        r.u32(0);
        r.u16(0);
        r.u16(0);
        r.u16(0);
        r.u16(idEntries);
    };
    if (!s.withVersion) {
        // One icon-group type (14) leading to an empty name directory.
        dirHeader(1);
        r.u32(14);
        r.u32(0x80000000u | 24);
        dirHeader(0);
        return r.data();
    }
    std::vector<unsigned char> ver = VersionResource(s);
    dirHeader(1);                 // 0: types
    r.u32(kRtVersion);
    r.u32(0x80000000u | 24);
    dirHeader(1);                 // 24: names
    r.u32(1);
    r.u32(0x80000000u | 48);
    dirHeader(1);                 // 48: languages
    r.u32(0x0409);
    r.u32(72);
    r.u32(kRsrcRva + 88);         // 72: data entry
    r.u32(uint32_t(ver.size()));
    r.u32(0);
    r.u32(0);
    r.append(ver);                // 88: data
    return r.data();
}

uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

std::vector<unsigned char> BuildVersionedPe(const PeVersionSpec& spec) {
    std::vector<unsigned char> rsrc = ResourceSection(spec);
    const uint32_t rawSize = AlignUp(uint32_t(rsrc.size()), kFileAlign);
    const uint32_t virtSize = AlignUp(uint32_t(rsrc.size()), kSectionAlign);
    const uint16_t optSize = spec.pe32Plus ? 240 : 224;

    Bytes f;
    // DOS header: "MZ", the rest zero except e_lfanew.
    f.u16(0x5A4D);
    f.zeros(0x3C - 2);
    f.u32(0x40);
    // PE signature and COFF file header.
    f.u32(0x00004550);
    f.u16(spec.pe32Plus ? 0x8664 : 0x014C);  // machine
    f.u16(1);                                // sections
    f.u32(0);                                // time stamp
    f.u32(0);
    f.u32(0);
    f.u16(optSize);
    f.u16(spec.pe32Plus ? 0x0022 : 0x0102);  // executable; 32-bit machine or large-address aware
    // Optional header.
    f.u16(spec.pe32Plus ? 0x20B : 0x10B);
    f.u8(14);
    f.u8(0);                  // linker version
    f.u32(0);                 // size of code
    f.u32(rawSize);           // size of initialized data
    f.u32(0);
    f.u32(0);                 // entry point: none
    f.u32(kRsrcRva);          // base of code
    if (spec.pe32Plus) {
        f.u64(0x140000000ull);
    } else {
        f.u32(kRsrcRva);      // base of data
        f.u32(0x400000);      // image base
    }
    f.u32(kSectionAlign);
    f.u32(kFileAlign);
    f.u16(6);
    f.u16(0);                 // OS version
    f.u16(0);
    f.u16(0);                 // image version
    f.u16(6);
    f.u16(0);                 // subsystem version
    f.u32(0);
    f.u32(kRsrcRva + virtSize);  // size of image
    f.u32(kFileAlign);           // size of headers
    f.u32(0);                    // checksum
    f.u16(2);                    // Windows GUI
    f.u16(0);
    if (spec.pe32Plus) {
        f.u64(0x100000);
        f.u64(0x1000);
        f.u64(0x100000);
        f.u64(0x1000);
    } else {
        f.u32(0x100000);
        f.u32(0x1000);
        f.u32(0x100000);
        f.u32(0x1000);
    }
    f.u32(0);                 // loader flags
    f.u32(16);                // data directories
    for (int i = 0; i < 16; ++i) {
        if (i == 2) {         // resources
            f.u32(kRsrcRva);
            f.u32(uint32_t(rsrc.size()));
        } else {
            f.u64(0);
        }
    }
    // Section table.
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (char c : name) f.u8(uint8_t(c));
    f.u32(uint32_t(rsrc.size()));  // virtual size
    f.u32(kRsrcRva);
    f.u32(rawSize);
    f.u32(kFileAlign);             // file offset of the raw data
    f.u32(0);
    f.u32(0);
    f.u16(0);
    f.u16(0);
    f.u32(0x40000040);             // initialized data, readable
    f.alignTo(kFileAlign);
    f.append(rsrc);
    f.alignTo(kFileAlign);
    return f.data();
}

bool WriteVersionedPe(const std::string& path, const PeVersionSpec& spec) {
    std::vector<unsigned char> bytes = BuildVersionedPe(spec);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    ok = (std::fclose(fp) == 0) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

bool WriteVersionedPe(const std::string& path, int major, int minor, int build, int revision) {
    PeVersionSpec spec;
    spec.major = major;
    spec.minor = minor;
    spec.build = build;
    spec.revision = revision;
    return WriteVersionedPe(path, spec);
}

}  // namespace qvtools
