/*
 * Gives every fuzz target one scratch folder per process, plus whole-file helpers. WorkDir settles
 * the folder on its first call: it uses the one named by QV_FUZZ_SCRATCH, or makes one. It also
 * points the debug log at the folder, and registers removal at exit only for a folder it made
 * itself. WorkFile builds paths below it. Fail prints a prefixed message and aborts.
 */
#include "FuzzSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CxDebugUtil.h"

namespace qvfuzz {

namespace {

std::string MakeWorkDir() {
    std::error_code ec;
    // The error code is swallowed, so any error counts as "no /dev/shm" and the system temp folder
    // is used.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "qvfuzz-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp replaces the XXXXXX in the buffer in place; a failure aborts the run.
    if (!mkdtemp(buf.data())) Fail("cannot make a scratch folder below %s", base.c_str());
    return buf.data();
}

void RemoveWorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(WorkDir(), ec);
}

}  // namespace

const std::string& WorkDir() {
    // scripts/fuzz.sh names the folder and removes it, also after a crash.
    static const char* given = std::getenv("QV_FUZZ_SCRATCH");
    // Built once, on the first call; C++ static initialisation guarantees that.
    static const std::string dir = [] {
        std::string made = given && *given ? std::string(given) : MakeWorkDir();
        AppDebugLog.SetLogFolder((made + "/").c_str());
        return made;
    }();
    // A folder given by the environment is left for the script to remove.
    static const bool cleanup = !(given && *given) && std::atexit(RemoveWorkDir) == 0;
    (void)cleanup;
    return dir;
}

std::string WorkFile(const std::string& name) { return WorkDir() + "/" + name; }

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // False when opening or writing failed, since a failed stream stays failed through flush.
    return static_cast<bool>(out.flush());
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("qvfuzz: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

}  // namespace qvfuzz
