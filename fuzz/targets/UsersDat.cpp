// Palm Desktop's user list, "users.dat": the reader, then the user list the program builds
// through the stand-in user library from the same file in a Palm Desktop folder. The list
// holds the file's users or, when the file cannot be followed, the users the folder scan
// finds; every user's folder lies right below the Palm Desktop folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PalmEnv.h"
#include "SampleEnv.h"
#include "UsersDat.h"

using namespace qvfuzz;

namespace {

namespace fs = std::filesystem;

// The fewest bytes the layout allows: the count and the class entry naming "CUser"; the
// first user's ID, an empty name, a one-byte folder name and the active flag; each later
// user the same after its tag.
const size_t kHeaderBytes = 2 + 2 + 2 + 2 + 5;
const size_t kFirstUserBytes = 4 + 1 + 2 + 2;
const size_t kNextUserBytes = 2 + kFirstUserBytes;

// The one user folder of the Palm Desktop folder, with a store, so that the scan finds it.
const char kScannedFolder[] = "Scanned";

void CheckFolder(const std::string& folder, const char* from) {
    if (folder.empty() || folder == "." || folder == "..") Fail("%s: a user folder named \"%s\"", from, folder.c_str());
    if (folder.find('/') != std::string::npos) Fail("%s: a user folder holds '/': %s", from, folder.c_str());
    if (folder.find('\0') != std::string::npos) Fail("%s: a user folder holds a zero byte", from);
    if (folder.size() >= sizeof PalmUserInfo::szFolder) Fail("%s: a user folder of %zu bytes", from, folder.size());
}

// A Palm Desktop folder as Windows leaves it (no library of ours in it), found through the
// registry, with the user library bound: the stand-in, answering for that folder.
const std::string& PalmFolder() {
    static const std::string folder = [] {
        qvtools::SampleEnvOptions options;
        options.writePalmExe = false;
        options.libraries = 0;
        options.users = {{1, kScannedFolder, kScannedFolder}};
        qvtools::SampleEnv env;
        std::string error;
        if (!qvtools::SampleEnv::Create(WorkFile("sample"), options, &env, &error)) Fail("%s", error.c_str());
        const std::string store = env.palmFolder + "/" + kScannedFolder + "/address";
        std::error_code ec;
        fs::create_directories(store, ec);
        if (ec || !std::ofstream(store + "/address.dat")) Fail("cannot write a store in %s", store.c_str());
        if (setenv("KORVANE_REGISTRY", env.registryFolder.c_str(), 1) != 0) Fail("cannot point the registry at the sample");
        if (!LoadPalmDlls(kPalmUserData)) Fail("cannot bind the user library for %s", env.palmFolder.c_str());
        return env.palmFolder;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<palmstub::PalmUser> parsed;
    const bool followed = palmstub::ParseUsersDat(bytes, &parsed);
    if (!followed && !parsed.empty()) Fail("%zu users from a file that cannot be followed", parsed.size());
    if (!parsed.empty()) {
        const size_t n = parsed.size();
        const unsigned count = data[0] | data[1] << 8;
        if (n > count) Fail("%zu users where the file counts %u", n, count);
        if (size < kHeaderBytes + kFirstUserBytes + (n - 1) * kNextUserBytes) Fail("%zu users in %zu bytes", n, size);
    }
    std::set<int32_t> ids;
    for (const palmstub::PalmUser& user : parsed) {
        CheckFolder(user.folder, "reader");
        if (!ids.insert(user.id).second) Fail("two users with the ID %d", user.id);
    }

    // The same file in the Palm Desktop folder, as the program lists its users.
    const std::string& palm = PalmFolder();
    if (!WriteFile(palm + "/users.dat", data, size)) Fail("cannot write users.dat");
    BuildPalmUserList();
    if (!PalmUserList) Fail("no user list");
    const size_t listed = PalmUserList->GetCount();
    if (followed ? listed != parsed.size() : listed != 1)
        Fail("%zu users listed from a file %s", listed, followed ? "that could be followed" : "left to the folder scan");
    const fs::path root = fs::path(palm).lexically_normal();
    for (size_t i = 0; i < listed; ++i) {
        const auto* user = static_cast<const PalmUserInfo*>(PalmUserList->GetAt(static_cast<uint32_t>(i)));
        const std::string folder = user->szFolder;
        CheckFolder(folder, "user list");
        if (followed) {
            // A name too long for its room is left empty, never cut.
            const std::string& name = parsed[i].name;
            const std::string expected = name.size() < sizeof user->szName ? name : "";
            if (user->nUserID != parsed[i].id || folder != parsed[i].folder || expected != user->szName)
                Fail("user %zu differs from the file's", i);
        } else if (folder != kScannedFolder) {
            Fail("the folder scan found a user in %s", folder.c_str());
        }
        char path[260];
        if (!GetUserDataFolder(user->nUserID, path, sizeof path)) {
            if (palm.size() + 1 + folder.size() + 1 < sizeof path) Fail("no data folder for %s", folder.c_str());
            continue;
        }
        // A folder ending with '/': its parent is the user's folder, whose parent is the Palm folder.
        const fs::path dir = fs::path(path).lexically_normal();
        if (dir.parent_path().parent_path() != root || dir.parent_path().filename() != folder)
            Fail("the data folder %s is not %s below %s", path, folder.c_str(), palm.c_str());
    }
    FreePalmUserList();
    return 0;
}
