#include "UsersDat.h"

#include <cstring>
#include <set>

namespace palmstub {
namespace {

const uint16_t kNewClassTag = 0xFFFF;
const uint16_t kUserTag = 0x8001;
const char kUserClass[] = "CUser";
const size_t kFolderRoom = 256;  // the user library's folder field, terminator included

// Reads little-endian values and length-prefixed texts; every read is checked against
// the bytes that are left.
class Reader {
public:
    Reader(const std::string& data, size_t pos) : m_data(data), m_pos(pos) {}
    size_t Pos() const { return m_pos; }

    bool U8(uint8_t* v) {
        if (m_data.size() - m_pos < 1) return false;
        *v = static_cast<uint8_t>(m_data[m_pos++]);
        return true;
    }
    bool U16(uint16_t* v) {
        uint8_t lo = 0, hi = 0;
        if (m_data.size() - m_pos < 2 || !U8(&lo) || !U8(&hi)) return false;
        *v = static_cast<uint16_t>(lo | hi << 8);
        return true;
    }
    bool I32(int32_t* v) {
        uint16_t lo = 0, hi = 0;
        if (m_data.size() - m_pos < 4 || !U16(&lo) || !U16(&hi)) return false;
        *v = static_cast<int32_t>(static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16);
        return true;
    }
    bool Bytes(size_t n, std::string* out) {
        if (m_data.size() - m_pos < n) return false;
        out->assign(m_data, m_pos, n);
        m_pos += n;
        return true;
    }
    // A length byte, or 0xFF and a 16-bit length, then the text.
    bool Text(std::string* out) {
        uint8_t shortLen = 0;
        if (!U8(&shortLen)) return false;
        size_t len = shortLen;
        if (shortLen == 0xFF) {
            uint16_t longLen = 0;
            if (!U16(&longLen)) return false;
            len = longLen;
        }
        return Bytes(len, out);
    }

private:
    const std::string& m_data;
    size_t m_pos;
};

bool HasControlBytes(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

// The known fields of one user entry; false when they run past the end or hold
// bytes no name has (which also tells a tag found inside other data from a real one).
bool ReadUser(Reader* in, PalmUser* user) {
    uint16_t active = 0;
    return in->I32(&user->id) && in->Text(&user->name) && in->Text(&user->folder) && in->U16(&active) &&
           !HasControlBytes(user->name) && !HasControlBytes(user->folder);
}

// The next user after from: the first user tag followed by a readable entry.
bool FindNextUser(const std::string& data, size_t from, size_t* next, PalmUser* user) {
    for (size_t pos = from; pos + 2 <= data.size(); ++pos) {
        if (static_cast<uint8_t>(data[pos]) != (kUserTag & 0xFF) ||
            static_cast<uint8_t>(data[pos + 1]) != (kUserTag >> 8))
            continue;
        Reader in(data, pos + 2);
        if (ReadUser(&in, user)) {
            *next = in.Pos();
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsUsableUserFolder(const std::string& folder) {
    return !folder.empty() && folder.size() < kFolderRoom && folder != "." && folder != ".." &&
           folder.find('/') == std::string::npos && folder.find('\0') == std::string::npos;
}

bool ParseUsersDat(const std::string& data, std::vector<PalmUser>* users) {
    users->clear();
    Reader in(data, 0);
    uint16_t rawCount = 0;
    if (!in.U16(&rawCount)) return false;
    const int16_t count = static_cast<int16_t>(rawCount);
    if (count < 0) return false;
    if (count == 0) return true;

    uint16_t tag = 0, schema = 0, classLen = 0;
    std::string className;
    if (!in.U16(&tag) || tag != kNewClassTag || !in.U16(&schema) || !in.U16(&classLen) ||
        !in.Bytes(classLen, &className) || className != kUserClass)
        return false;

    std::vector<PalmUser> found;
    std::set<int32_t> ids;
    size_t pos = in.Pos();
    for (int16_t i = 0; i < count; ++i) {
        PalmUser user;
        if (i == 0) {
            Reader first(data, pos);
            if (!ReadUser(&first, &user)) return false;
            pos = first.Pos();
        } else if (!FindNextUser(data, pos, &pos, &user)) {
            return false;  // fewer entries than the count says
        }
        if (IsUsableUserFolder(user.folder) && ids.insert(user.id).second) found.push_back(std::move(user));
    }
    *users = std::move(found);
    return true;
}

}  // namespace palmstub
