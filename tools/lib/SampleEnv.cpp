/*
 * Builds a sample Palm desktop tree under a folder. The Palm folder gets stub libraries, an
 * optional palm.exe with a version resource, a users.dat and one data folder per user. A .reg file
 * in a registry folder beside it can record the desktop path. Create runs these steps in order and
 * stops at the first failure, with the cause in error. The encoders are public so tests can build
 * malformed variants.
 */
#include "SampleEnv.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PeWriter.h"

namespace fs = std::filesystem;

namespace qvtools {

const char* const kPalmCoreKeyUser = "Software\\U.S. Robotics\\Pilot Desktop\\Core";
const char* const kPalmCoreKeyMachine = "Software\\PalmSource\\Desktop\\Core";

namespace {

// The stream state checked after close covers a failed open, a failed write and a failed flush.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// A string in a .reg file: quotes and backslashes escaped.
std::string RegString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

std::vector<SampleUser> DefaultSampleUsers() {
    return {
        {1001, "Alice Palmer", "PalmerA"},
        {1002, "Bob Stone", "StoneB"},
        {1003, "Carla Diaz", "DiazC"},
    };
}

std::string PalmStubFolder() { return QV_PALMSTUB_DIR; }

std::string SampleLibraryFile(unsigned flag) {
    switch (flag) {
        case kSampleCondMgr: return "condmgr.so";
        case kSampleUserData: return "UserData.so";
        case kSampleHsApi: return "HSAPI.so";
        case kSampleInstAide: return "instaide.so";
        default: return "";
    }
}

// Writes folder/root.reg as REGEDIT4 text with CRLF line ends. If the folder cannot be created,
// the write fails and this returns false.
bool WriteRegistryFile(const std::string& folder, const std::string& root,
                       const std::vector<RegKey>& keys) {
    std::ostringstream text;
    text << "REGEDIT4\r\n";
    for (const RegKey& key : keys) {
        text << "\r\n[" << root << "\\" << key.path << "]\r\n";
        for (const RegValue& v : key.values) text << RegString(v.name) << "=" << RegString(v.value) << "\r\n";
    }
    text << "\r\n";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return WriteFile(folder + "/" + root + ".reg", text.str());
}

namespace {

void PutU16(std::string* out, unsigned v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// A text under 255 bytes gets a one-byte length. A longer one gets the marker 0xFF and then a
// 16-bit length, so 300 bytes gives FF 2C 01.
void PutText(std::string* out, const std::string& text) {
    if (text.size() < 0xFF) {
        out->push_back(static_cast<char>(text.size()));
    } else {
        out->push_back(static_cast<char>(0xFF));
        PutU16(out, static_cast<unsigned>(text.size()));
    }
    *out += text;
}

}  // namespace

// A negative count writes the real number of users. Any other count is written as given, even when
// it disagrees with the list.
std::string UsersDatBytes(const std::vector<SampleUser>& users, int count, const std::string& furtherData) {
    std::string out;
    PutU16(&out, static_cast<unsigned>(count < 0 ? users.size() : static_cast<size_t>(count)));
    if (users.empty()) return out;
    // The first user is preceded by a class record: tag 0xFFFF, schema 1, then the five-byte class
    // name. Each later user gets the tag 0x8001 instead.
    PutU16(&out, 0xFFFF);
    PutU16(&out, 1);
    PutU16(&out, 5);
    out += "CUser";
    for (size_t i = 0; i < users.size(); ++i) {
        if (i > 0) PutU16(&out, 0x8001);
        const uint32_t id = static_cast<uint32_t>(users[i].id);
        // The id is stored low word first, so 1001 gives E9 03 00 00.
        PutU16(&out, id & 0xFFFF);
        PutU16(&out, id >> 16);
        PutText(&out, users[i].name);
        PutText(&out, users[i].folder);
        PutU16(&out, 1);
        out += furtherData;
    }
    return out;
}

bool WriteUsersDat(const std::string& palmFolder, const std::vector<SampleUser>& users) {
    return WriteFile(palmFolder + "/users.dat", UsersDatBytes(users));
}

bool SampleEnv::Create(const std::string& folder, const SampleEnvOptions& options, SampleEnv* env,
                       std::string* error) {
    std::error_code ec;
    fs::path root = fs::absolute(folder, ec);
    if (!ec && options.fresh) {
        fs::remove_all(root / "Palm", ec);
        if (ec) return Fail(error, "cannot remove " + (root / "Palm").string() + ": " + ec.message());
    }
    // The Palm folder is created before the canonical call below, which fails on a path that does
    // not exist.
    fs::create_directories(root / "Palm", ec);
    if (ec) return Fail(error, "cannot create " + (root / "Palm").string() + ": " + ec.message());
    // The user library reports its folder with links resolved; so do we.
    root = fs::canonical(root, ec);
    if (ec) return Fail(error, "cannot resolve " + folder + ": " + ec.message());

    SampleEnv made;
    made.palmFolder = (root / "Palm").string();
    made.registryFolder = (root / "registry").string();

    // Visits each doubling of the flag from kSampleCondMgr up to kSampleInstAide and copies the
    // libraries set in options.libraries.
    for (unsigned flag = kSampleCondMgr; flag <= kSampleInstAide; flag <<= 1) {
        if (!(options.libraries & flag)) continue;
        std::string name = SampleLibraryFile(flag);
        // Copied beside and renamed into place: a library already loaded from the sample
        // keeps its own file instead of being overwritten under the running program.
        const std::string target = made.palmFolder + "/" + name;
        fs::copy_file(PalmStubFolder() + "/" + name, target + ".new",
                      fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(target + ".new", target, ec);
        if (ec) return Fail(error, "cannot copy " + name + " from " + PalmStubFolder() + ": " + ec.message());
    }

    if (options.writePalmExe &&
        !WriteVersionedPe(made.palmFolder + "/palm.exe", options.version[0], options.version[1],
                          options.version[2], options.version[3]))
        return Fail(error, "cannot write " + made.palmFolder + "/palm.exe");

    // users.dat is written even with no users. Each user's folder, with a trailing '/', is then
    // listed in the order of the users.
    if (!WriteUsersDat(made.palmFolder, options.users))
        return Fail(error, "cannot write " + made.palmFolder + "/users.dat");
    for (const SampleUser& user : options.users) {
        std::string data = made.palmFolder + "/" + user.folder + "/";
        fs::create_directories(data, ec);
        if (ec) return Fail(error, "cannot create " + data + ": " + ec.message());
        made.userDataFolders.push_back(data);
    }

    if (options.writeRegistry) {
        RegKey core{kPalmCoreKeyUser, {}};
        core.values.push_back({"DesktopPath", made.palmFolder});
        if (!WriteRegistryFile(made.registryFolder, "HKEY_CURRENT_USER", {core}))
            return Fail(error, "cannot write the registry files in " + made.registryFolder);
    }

    *env = std::move(made);
    // env is assigned only here, so after a failure it keeps its old contents, while the files
    // already written stay.
    return true;
}

}  // namespace qvtools
