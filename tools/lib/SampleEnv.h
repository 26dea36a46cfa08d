// Sample Palm Desktop environments for tests and for trying the programs by hand:
// a Palm Desktop folder with the stand-in libraries, a palm.exe of a chosen version and
// a few users with their folders, and the registry files that point at it.
//
// Layout below the sample folder:
//   Palm/                 Palm Desktop folder: palm.exe, condmgr.so, UserData.so, HSAPI.so,
//                         instaide.so, users.dat and one folder per user
//   registry/             HKEY_CURRENT_USER.reg with DesktopPath; point KORVANE_REGISTRY here
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct SampleUser {
    int32_t id = 0;
    std::string name;
    std::string folder;  // folder name below the Palm Desktop folder
};

// Flags of the stand-in libraries, as LoadPalmDlls numbers them.
enum : unsigned {
    kSampleCondMgr = 1,
    kSampleUserData = 2,
    kSampleHsApi = 4,
    kSampleInstAide = 8,
    kSampleAllLibraries = 15,
};

std::vector<SampleUser> DefaultSampleUsers();

struct SampleEnvOptions {
    int version[4] = {4, 1, 4, 0};  // file version of palm.exe
    bool writePalmExe = true;
    unsigned libraries = kSampleAllLibraries;
    std::vector<SampleUser> users = DefaultSampleUsers();
    bool writeRegistry = true;  // HKEY_CURRENT_USER.reg with DesktopPath
    // Removes the Palm Desktop folder "Palm" below the sample folder first, with all that
    // an earlier run or a user left in it, so that it holds only what this call writes.
    bool fresh = false;
};

struct SampleEnv {
    std::string palmFolder;      // absolute, without trailing '/', as DesktopPath holds it
    std::string registryFolder;  // the folder for KORVANE_REGISTRY
    std::vector<std::string> userDataFolders;  // per user: as GetUserDataFolder gives it, ending with '/'

    // Creates (or refreshes, or with fresh makes anew) the sample below folder, which is
    // created when missing.
    // False with a message in error when anything cannot be written.
    static bool Create(const std::string& folder, const SampleEnvOptions& options, SampleEnv* env,
                       std::string* error = nullptr);
};

// Palm Desktop's registry keys, below their root keys.
extern const char* const kPalmCoreKeyUser;     // HKEY_CURRENT_USER
extern const char* const kPalmCoreKeyMachine;  // HKEY_LOCAL_MACHINE

struct RegValue {
    std::string name;
    std::string value;  // a string value
};
struct RegKey {
    std::string path;  // below the root key, with backslashes
    std::vector<RegValue> values;
};

// Writes <folder>/<root>.reg (root "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE") as a
// REGEDIT4 file holding the keys given.
bool WriteRegistryFile(const std::string& folder, const std::string& root,
                       const std::vector<RegKey>& keys);

// Palm Desktop's list of users, "users.dat": a 16-bit user count, the class entry
// (0xFFFF, schema 1, the name "CUser" with its 16-bit length), then per user (each after
// the first introduced by the tag 0x8001) the 32-bit HotSync ID, the long name and the
// folder name (a length byte, or 0xFF and a 16-bit length, then the text), the 16-bit
// active flag 1, and further per-user data: by default the counts of permanent and
// temporary conduit entries, both 0. All values little-endian. count < 0 writes the
// number of users.
std::string UsersDatBytes(const std::vector<SampleUser>& users, int count = -1,
                          const std::string& furtherData = std::string(4, '\0'));
// Writes users.dat for users into the Palm Desktop folder.
bool WriteUsersDat(const std::string& palmFolder, const std::vector<SampleUser>& users);

// File names of the stand-in libraries in the Palm Desktop folder, and where the build puts them.
std::string SampleLibraryFile(unsigned flag);
std::string PalmStubFolder();

}  // namespace qvtools
