// Version resources of Windows program files, read by a parser of the PE/COFF
// format: DOS header, PE signature, COFF header, PE32 or PE32+ optional header,
// section table, resource directory down to the first version resource. Every
// offset and size read from the file is checked against the file before use, so
// a truncated, damaged or foreign file fails instead of being overread.
#include "Windows.h"
#include "PlatformText.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvplatform;

namespace {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr int kMaxNodeDepth = 16;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

class PeFile {
public:
    explicit PeFile(const char* path) {
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st{};
        if (m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) m_size = uint64_t(st.st_size);
    }
    ~PeFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    PeFile(const PeFile&) = delete;
    PeFile& operator=(const PeFile&) = delete;

    // The raw VS_VERSIONINFO block of the first version resource, or false.
    bool VersionResource(std::vector<uint8_t>* out) {
        return ReadHeaders() && ReadResource(out);
    }

private:
    struct Section {
        uint32_t va, virtualSize, rawSize, rawPointer;
    };

    bool Read(uint64_t offset, uint64_t len, std::vector<uint8_t>* out) const {
        if (m_size == 0 || offset > m_size || len > m_size - offset) return false;
        out->resize(size_t(len));
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::pread(m_fd, out->data() + done, size_t(len) - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    bool ReadHeaders() {
        std::vector<uint8_t> b;
        if (!Read(0, 64, &b) || b[0] != 'M' || b[1] != 'Z') return false;
        const uint64_t pe = Get32(&b[0x3C]);
        // Signature and COFF file header.
        if (!Read(pe, 24, &b) || std::memcmp(b.data(), "PE\0\0", 4) != 0) return false;
        const uint16_t sectionCount = Get16(&b[6]);
        const uint16_t optionalSize = Get16(&b[20]);
        const uint64_t optional = pe + 24;
        if (!Read(optional, optionalSize, &b) || optionalSize < 2) return false;
        size_t countAt, dirsAt;
        switch (Get16(&b[0])) {
            case 0x10B: countAt = 92; dirsAt = 96; break;    // PE32
            case 0x20B: countAt = 108; dirsAt = 112; break;  // PE32+
            default: return false;
        }
        if (size_t(optionalSize) < countAt + 4 || Get32(&b[countAt]) <= 2) return false;
        if (size_t(optionalSize) < dirsAt + 3 * 8) return false;
        m_resourceRva = Get32(&b[dirsAt + 16]);
        if (m_resourceRva == 0 || Get32(&b[dirsAt + 20]) == 0) return false;  // no resources

        if (!Read(optional + optionalSize, uint64_t(sectionCount) * 40, &b)) return false;
        for (size_t i = 0; i < sectionCount; ++i) {
            const uint8_t* s = &b[i * 40];
            m_sections.push_back({Get32(s + 12), Get32(s + 8), Get32(s + 16), Get32(s + 20)});
        }
        return true;
    }

    // Reads len bytes at an RVA; they must lie within one section's data in the file.
    bool ReadRva(uint64_t rva, uint64_t len, std::vector<uint8_t>* out) const {
        for (const Section& s : m_sections) {
            uint64_t span = s.rawSize;
            if (s.virtualSize != 0 && s.virtualSize < span) span = s.virtualSize;
            if (rva < s.va || rva - s.va >= span) continue;
            if (len > span - (rva - s.va)) return false;
            return Read(uint64_t(s.rawPointer) + (rva - s.va), len, out);
        }
        return false;
    }

    // One resource directory: its entries as (name or id, offset) pairs.
    bool ReadDirectory(uint32_t offset, std::vector<std::pair<uint32_t, uint32_t>>* entries) const {
        std::vector<uint8_t> b;
        const uint64_t at = uint64_t(m_resourceRva) + offset;
        if (!ReadRva(at, 16, &b)) return false;
        const uint64_t count = uint64_t(Get16(&b[12])) + Get16(&b[14]);
        if (!ReadRva(at + 16, count * 8, &b)) return false;
        entries->clear();
        for (size_t i = 0; i < count; ++i) entries->push_back({Get32(&b[i * 8]), Get32(&b[i * 8 + 4])});
        return true;
    }

    bool ReadResource(std::vector<uint8_t>* out) const {
        constexpr uint32_t kSubdirectory = 0x80000000u;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        // Type level: the version type is an id (names have the high bit set).
        if (!ReadDirectory(0, &entries)) return false;
        uint32_t next = 0;
        for (const auto& [id, offset] : entries) {
            if (id == kRtVersion) {
                next = offset;
                break;
            }
        }
        if (!(next & kSubdirectory)) return false;
        // Name level, then language level: the first of each.
        if (!ReadDirectory(next & ~kSubdirectory, &entries) || entries.empty()) return false;
        next = entries.front().second;
        if (!(next & kSubdirectory)) return false;
        if (!ReadDirectory(next & ~kSubdirectory, &entries) || entries.empty()) return false;
        next = entries.front().second;
        if (next & kSubdirectory) return false;
        std::vector<uint8_t> entry;
        if (!ReadRva(uint64_t(m_resourceRva) + next, 16, &entry)) return false;
        const uint32_t dataRva = Get32(&entry[0]);
        uint32_t dataSize = Get32(&entry[4]);
        if (dataSize > 0xFFFF) dataSize = 0xFFFF;  // a version block's length is one 16-bit word
        if (dataSize < 6 || !ReadRva(dataRva, dataSize, out)) return false;
        const uint16_t length = Get16(out->data());
        if (length < 6 || length > dataSize) return false;
        out->resize(length);
        return true;
    }

    int m_fd = -1;
    uint64_t m_size = 0;
    uint32_t m_resourceRva = 0;
    std::vector<Section> m_sections;
};

// One node of a version block: wLength, wValueLength, wType, key, value, children.
struct VerNode {
    size_t begin = 0, end = 0;
    std::u16string key;
    size_t valueAt = 0, valueBytes = 0;
    uint16_t valueLength = 0;
    bool text = false;
    size_t childrenAt = 0;
};

size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// The root's value is always the binary VS_FIXEDFILEINFO, whatever its type word says.
bool ParseNode(const uint8_t* block, size_t begin, size_t limit, VerNode* n, bool root = false) {
    if (begin + 6 > limit) return false;
    const uint16_t length = Get16(block + begin);
    if (length < 6 || begin + length > limit) return false;
    n->begin = begin;
    n->end = begin + length;
    n->valueLength = Get16(block + begin + 2);
    n->text = !root && Get16(block + begin + 4) == 1;
    n->key.clear();
    size_t p = begin + 6;
    for (;; p += 2) {
        if (p + 2 > n->end) return false;
        char16_t c = char16_t(Get16(block + p));
        if (c == 0) break;
        n->key += c;
    }
    n->valueAt = Align4(p + 2);
    if (n->valueAt > n->end) n->valueAt = n->end;
    n->valueBytes = n->text ? size_t(n->valueLength) * 2 : n->valueLength;
    if (n->valueBytes > n->end - n->valueAt) {
        if (!n->text) return false;
        n->valueBytes = n->end - n->valueAt;  // text lengths are often miscounted; keep what is there
    }
    n->childrenAt = Align4(n->valueAt + n->valueBytes);
    return true;
}

bool KeyEquals(const std::u16string& key, std::string_view name) {
    if (key.size() != name.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] > 0x7F || AsciiLower(char(key[i])) != AsciiLower(name[i])) return false;
    }
    return true;
}

// Layout of a block handed out by GetFileVersionInfoA: the version resource as
// stored, then an area with every text value in the ANSI code page. A text value
// at offset o of the resource has its ANSI form at offset o / 2 of that area, so
// the forms never overlap and VerQueryValueA only reads.
size_t AnsiAreaAt(size_t resourceLength) { return Align4(resourceLength); }
size_t BlockSize(size_t resourceLength) { return AnsiAreaAt(resourceLength) + resourceLength / 2 + 4; }

char ToAnsi(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    return '?';
}

void FillAnsiArea(uint8_t* block, size_t begin, size_t limit, int depth) {
    VerNode n;
    if (depth > kMaxNodeDepth || !ParseNode(block, begin, limit, &n, depth == 0)) return;
    if (n.text) {
        const size_t count = n.valueBytes / 2;
        size_t len = 0;
        while (len < count && Get16(block + n.valueAt + 2 * len) != 0) ++len;
        if (len == count && len > 0) --len;  // keep the terminator inside the value's own room
        char* out = reinterpret_cast<char*>(block + AnsiAreaAt(Get16(block)) + n.valueAt / 2);
        for (size_t i = 0; i < len; ++i) out[i] = ToAnsi(char16_t(Get16(block + n.valueAt + 2 * i)));
        out[len] = '\0';
    }
    for (size_t child = n.childrenAt; child + 6 <= n.end;) {
        const uint16_t length = Get16(block + child);
        if (length == 0) break;
        FillAnsiArea(block, child, n.end, depth + 1);
        child = Align4(child + length);
    }
}

bool ReadVersionResource(const char* path, std::vector<uint8_t>* raw) {
    if (!path || !*path) return false;
    PeFile file(path);
    VerNode root;
    if (!file.VersionResource(raw) || !ParseNode(raw->data(), 0, raw->size(), &root, true)) return false;
    return KeyEquals(root.key, "VS_VERSION_INFO");
}

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle) {
    if (handle) *handle = 0;
    std::vector<uint8_t> raw;
    if (!ReadVersionResource(path, &raw)) return 0;
    return DWORD(BlockSize(raw.size()));
}

BOOL GetFileVersionInfoA(const char* path, DWORD, DWORD len, void* data) {
    std::vector<uint8_t> raw;
    if (!data || !ReadVersionResource(path, &raw)) return FALSE;
    // A partial block could not be queried safely.
    if (len < BlockSize(raw.size())) return FALSE;
    uint8_t* block = static_cast<uint8_t*>(data);
    std::memset(block, 0, BlockSize(raw.size()));
    std::memcpy(block, raw.data(), raw.size());
    FillAnsiArea(block, 0, raw.size(), 0);
    return TRUE;
}

BOOL VerQueryValueA(const void* data, const char* subBlock, void** buffer, UINT* len) {
    if (!data || !subBlock || !buffer) return FALSE;
    const uint8_t* block = static_cast<const uint8_t*>(data);
    const size_t length = Get16(block);
    VerNode node;
    if (!ParseNode(block, 0, length, &node, true)) return FALSE;

    bool atRoot = true;
    std::string_view path(subBlock);
    while (!path.empty()) {
        size_t sep = path.find('\\');
        std::string_view part = path.substr(0, sep);
        path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
        if (part.empty()) continue;
        bool found = false;
        VerNode child;
        for (size_t at = node.childrenAt; at + 6 <= node.end;) {
            if (!ParseNode(block, at, node.end, &child)) break;
            if (KeyEquals(child.key, part)) {
                found = true;
                break;
            }
            at = Align4(child.end);
        }
        if (!found) return FALSE;
        node = child;
        atRoot = false;
    }
    if (atRoot) {
        if (node.valueBytes < sizeof(VS_FIXEDFILEINFO) || Get32(block + node.valueAt) != kFixedInfoSignature)
            return FALSE;
        *buffer = const_cast<uint8_t*>(block + node.valueAt);
        if (len) *len = UINT(sizeof(VS_FIXEDFILEINFO));
        return TRUE;
    }
    if (node.text) {
        char* text = reinterpret_cast<char*>(const_cast<uint8_t*>(block) + AnsiAreaAt(length) + node.valueAt / 2);
        *buffer = text;
        if (len) *len = UINT(std::strlen(text) + 1);
        return TRUE;
    }
    if (node.valueBytes == 0) return FALSE;
    *buffer = const_cast<uint8_t*>(block + node.valueAt);
    if (len) *len = UINT(node.valueBytes);
    return TRUE;
}
