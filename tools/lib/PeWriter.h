// Writes small but valid Windows program files (PE32, or PE32+ on request) that
// carry nothing but a version resource. The sample environment uses them as
// palm.exe; the tests use them to drive the version reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct PeVersionSpec {
    int major = 1;
    int minor = 0;
    int build = 0;
    int revision = 0;
    bool pe32Plus = false;        // 64-bit optional header instead of the 32-bit one
    bool withVersion = true;      // false: a resource section without a version resource
};

// The bytes of the file. Version parts are stored as 16-bit words (taken modulo 65536).
std::vector<unsigned char> BuildVersionedPe(const PeVersionSpec& spec);

// Writes the file at path (replacing it); false when it cannot be written completely.
bool WriteVersionedPe(const std::string& path, int major, int minor, int build, int revision);
bool WriteVersionedPe(const std::string& path, const PeVersionSpec& spec);

}  // namespace qvtools
