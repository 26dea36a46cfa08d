// Palm Desktop's list of users, "users.dat" in its folder, as the user library reads it.
//
// The file is a serialized list (little-endian): a 16-bit count of users, the class
// entry (0xFFFF, a 16-bit schema, a 16-bit name length and the class name "CUser"),
// then per user: 32-bit HotSync ID, long name and folder name (each a length byte, or
// 0xFF and a 16-bit length, followed by the text), a 16-bit active flag, and further
// per-user data (sync settings, conduit entries) whose layout is not needed here.
// Every user after the first begins with the tag 0x8001 and is found by looking for it
// after the previous user's known fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palmstub {

struct PalmUser {
    int32_t id = 0;
    std::string name;
    std::string folder;  // folder name below the Palm Desktop folder
};

// A folder name the user list can hand out: one folder right below the Palm Desktop
// folder that fits the user library's 256-byte folder field.
bool IsUsableUserFolder(const std::string& folder);

// The users of a users.dat held in data. False when the file cannot be followed (bad
// header, fewer entries than its count, a length past the end); then users is left
// empty. An entry whose folder name is not usable, or whose ID an earlier entry has,
// is left out.
bool ParseUsersDat(const std::string& data, std::vector<PalmUser>* users);

}  // namespace palmstub
