/*
 * Tests version-resource reading (GetFileVersionInfoSizeA, GetFileVersionInfoA, VerQueryValueA) on
 * PE files built by the qvtools writer, on damaged and truncated copies of them, and on real
 * Windows executables when they are installed. ReadVersion follows the order the calls need: query
 * the size, fetch a block of that size, then query "\\" for the VS_FIXEDFILEINFO and unpack its
 * four 16-bit parts. The damage tests patch fields at fixed offsets of the writer's PE32 layout
 * and expect every read to fail. The random damage test only requires that any pointer handed out
 * lies inside the block.
 */
#include "PeWriter.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "TestUtil.h"

namespace {

using qvtest::TempDir;
using qvtest::WriteBytes;
using Bytes = std::vector<unsigned char>;

struct Version {
    // Every field starts at -1, outside the 0..65535 range of a real version part, so a Version
    // that was never filled compares unequal to any read one.
    int major = -1, minor = -1, build = -1, revision = -1;
    bool operator==(const Version&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Version& v) {
    return os << v.major << "." << v.minor << "." << v.build << "." << v.revision;
}

// The way the programs read a file version: size, block, root query.
bool ReadVersion(const std::string& path, Version* v) {
    // Preset to 1 to check that the size call sets the handle to 0.
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return false;
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return false;
    void* p = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block.data(), "\\", &p, &len)) return false;
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    // Copied rather than cast, so the read makes no assumption about the alignment of p inside the
    // block.
    std::memcpy(&info, p, sizeof info);
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    v->major = int(info.dwFileVersionMS >> 16);
    v->minor = int(info.dwFileVersionMS & 0xFFFF);
    v->build = int(info.dwFileVersionLS >> 16);
    v->revision = int(info.dwFileVersionLS & 0xFFFF);
    return true;
}

class PeVersion : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it must be declared after dir, since members are constructed in
    // declaration order.
    std::string exe = dir.file("palm.exe");
};

TEST_F(PeVersion, ReadsWhatThePeWriterWrote) {
    // The all-zero and all-65535 versions cover both ends of each 16-bit field. Each version is
    // written as both PE32 and PE32+.
    const Version versions[] = {{4, 1, 4, 0}, {6, 0, 108, 0}, {6, 2, 2, 7}, {0, 0, 0, 0}, {65535, 65535, 65535, 65535}};
    for (bool plus : {false, true}) {
        for (const Version& want : versions) {
            SCOPED_TRACE(testing::Message() << want << (plus ? " PE32+" : " PE32"));
            qvtools::PeVersionSpec spec;
            spec.major = want.major;
            spec.minor = want.minor;
            spec.build = want.build;
            spec.revision = want.revision;
            spec.pe32Plus = plus;
            ASSERT_TRUE(qvtools::WriteVersionedPe(exe, spec));
            Version got;
            ASSERT_TRUE(ReadVersion(exe, &got));
            EXPECT_EQ(got, want);
        }
    }
    // The four-number overload of WriteVersionedPe must give the same result as filling a spec.
    ASSERT_TRUE(qvtools::WriteVersionedPe(exe, 4, 1, 2, 0));
    Version got;
    ASSERT_TRUE(ReadVersion(exe, &got));
    EXPECT_EQ(got, (Version{4, 1, 2, 0}));
}

TEST_F(PeVersion, QueriesStringAndTranslationValues) {
    ASSERT_TRUE(qvtools::WriteVersionedPe(exe, 6, 0, 108, 0));
    // The handle argument may be null.
    DWORD size = GetFileVersionInfoSizeA(exe.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, block.data()));
    EXPECT_FALSE(GetFileVersionInfoA(exe.c_str(), 0, size - 1, block.data()));  // a partial block is refused

    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &p, &len));
    EXPECT_STREQ(static_cast<const char*>(p), "6.0.108.0");
    EXPECT_EQ(len, 10u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &len));
    ASSERT_EQ(len, 4u);
    const unsigned char* t = static_cast<const unsigned char*>(p);
    // Both words are little-endian, and together they match the "040904B0" table key queried
    // above.
    EXPECT_EQ(t[0] | t[1] << 8, 0x0409);
    EXPECT_EQ(t[2] | t[3] << 8, 0x04B0);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\Missing", &p, &len));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\Nothing", &p, &len));
}

TEST_F(PeVersion, FailsCleanlyOnFilesWithoutVersion) {
    qvtools::PeVersionSpec noVersion;
    noVersion.withVersion = false;
    WriteBytes(dir.file("noversion.exe"), qvtools::BuildVersionedPe(noVersion));
    WriteBytes(dir.file("empty.exe"), {});
    WriteBytes(dir.file("text.exe"), Bytes{'h', 'e', 'l', 'l', 'o'});
    std::filesystem::create_directory(dir.file("folder.exe"));
    Bytes mzOnly(64, 0);
    mzOnly[0] = 'M';
    mzOnly[1] = 'Z';
    // e_lfanew at 0x3C points to 0xF0, which lies past the end of the 64-byte file.
    mzOnly[0x3C] = 0xF0;  // PE header beyond the end
    WriteBytes(dir.file("mz.exe"), mzOnly);
    const char* self = "/proc/self/exe";  // an ELF file
    for (std::string path : {dir.file("noversion.exe"), dir.file("empty.exe"), dir.file("text.exe"),
                             dir.file("folder.exe"), dir.file("mz.exe"), dir.file("missing.exe"), std::string(self),
                             std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), nullptr), 0u);
        Version v;
        EXPECT_FALSE(ReadVersion(path, &v));
    }
    // A null path also gives size 0.
    EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
}

// Offsets of fields in the writer's PE32 output (DOS header at 0, PE header at 0x40).
constexpr size_t kSectionCount = 0x46;
// The optional header follows the PE header at 0x40, its 4-byte signature and the 20-byte file
// header: 0x40 + 4 + 20 = 0x58.
constexpr size_t kOptionalMagic = 0x58;
// The data-directory count sits 92 bytes into a PE32 optional header.
constexpr size_t kRvaCount = 0x58 + 92;
// Data directories begin 96 bytes in and take 8 bytes each, so the resource entry, third in the
// list, is at 96 + 16.
constexpr size_t kResourceDir = 0x58 + 96 + 16;
// The first section header follows the 224-byte PE32 optional header. Its raw size is at +16 and
// its raw pointer at +20.
constexpr size_t kSectionRawSize = 0x58 + 224 + 16;
constexpr size_t kSectionRawPtr = 0x58 + 224 + 20;
// The resource section's raw data starts at file offset 0x200 in the writer's output.
constexpr size_t kRsrc = 0x200;

// Put32 and Put16 write little-endian values in place. The caller must keep at + 4 (or at + 2)
// within the buffer.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Each entry breaks one structure, or for the combined case a set of fields kept consistent with
// each other. Every damaged file must make ReadVersion return false without crashing.
TEST_F(PeVersion, DamagedHeadersAndDirectoriesFail) {
    qvtools::PeVersionSpec spec;
    spec.major = 4;
    const Bytes good = qvtools::BuildVersionedPe(spec);
    struct Damage {
        const char* what;
        void (*apply)(Bytes&);
    } damages[] = {
        {"no MZ", [](Bytes& b) { b[0] = 'Z'; }},
        {"no PE signature", [](Bytes& b) { b[0x41] = 'X'; }},
        {"e_lfanew huge", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
        {"unknown optional magic", [](Bytes& b) { Put16(b, kOptionalMagic, 0x107); }},
        {"too few data directories", [](Bytes& b) { Put32(b, kRvaCount, 2); }},
        {"optional header too short", [](Bytes& b) { Put16(b, 0x54, 64); }},
        {"no sections", [](Bytes& b) { Put16(b, kSectionCount, 0); }},
        {"many sections", [](Bytes& b) { Put16(b, kSectionCount, 0xFFFF); }},
        {"resource RVA outside every section", [](Bytes& b) { Put32(b, kResourceDir, 0x9000); }},
        {"no resource directory", [](Bytes& b) { Put32(b, kResourceDir, 0); }},
        {"raw data beyond the file", [](Bytes& b) { Put32(b, kSectionRawPtr, 0x7FFFFFF0u); }},
        {"raw and virtual size beyond the file",
         [](Bytes& b) { Put32(b, kSectionRawSize, 0x7FFFFFF0u); Put32(b, kSectionRawSize - 8, 0x7FFFFFF0u); Put32(b, kRsrc + 72, 0x1000 + 0x3F0); }},
        {"huge entry counts", [](Bytes& b) { Put16(b, kRsrc + 12, 0xFFFF); Put16(b, kRsrc + 14, 0xFFFF); }},
        {"type entry is a leaf", [](Bytes& b) { Put32(b, kRsrc + 20, 24); }},
        {"type directory loops to the root", [](Bytes& b) { Put32(b, kRsrc + 20, 0x80000000u); }},
        {"name directory points to itself", [](Bytes& b) { Put32(b, kRsrc + 24 + 20, 0x80000018u); }},
        {"subdirectory offset far away", [](Bytes& b) { Put32(b, kRsrc + 20, 0xFFFFFFFFu); }},
        {"data entry RVA outside", [](Bytes& b) { Put32(b, kRsrc + 72, 0x12345678u); }},
        {"data size huge", [](Bytes& b) { Put32(b, kRsrc + 76, 0xFFFFFFFFu); }},
        {"data size tiny", [](Bytes& b) { Put32(b, kRsrc + 76, 4); }},
        {"block length beyond the data", [](Bytes& b) { Put16(b, kRsrc + 88, 0xFFFF); }},
        {"block length zero", [](Bytes& b) { Put16(b, kRsrc + 88, 0); }},
        {"wrong block key", [](Bytes& b) { b[kRsrc + 88 + 6] = 'X'; }},
        {"fixed info signature", [](Bytes& b) { b[kRsrc + 88 + 40] ^= 0xFF; }},
        {"fixed info length short", [](Bytes& b) { Put16(b, kRsrc + 88 + 2, 20); }},
        {"no version type", [](Bytes& b) { Put32(b, kRsrc + 16, 14); }},
        {"fixed info cut by the block length", [](Bytes& b) { Put16(b, kRsrc + 88, 60); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Every damage is applied to a fresh copy of good, so the damages do not add up.
        Bytes bad = good;
        d.apply(bad);
        WriteBytes(exe, bad);
        Version v;
        EXPECT_FALSE(ReadVersion(exe, &v));
    }
}

TEST_F(PeVersion, RootTypeWordDoesNotMatter) {
    // Some resource compilers mark the root as text; its value is still the fixed info.
    Bytes b = qvtools::BuildVersionedPe({});
    Put16(b, kRsrc + 88 + 4, 1);
    WriteBytes(exe, b);
    Version v;
    ASSERT_TRUE(ReadVersion(exe, &v));
    EXPECT_EQ(v, (Version{1, 0, 0, 0}));
}

TEST_F(PeVersion, EveryTruncationFailsCleanly) {
    for (bool plus : {false, true}) {
        qvtools::PeVersionSpec spec;
        spec.pe32Plus = plus;
        const Bytes good = qvtools::BuildVersionedPe(spec);
        // The version block ends well before the file's padding; cutting anywhere
        // before that end must fail.
        size_t blockEnd = kRsrc + 88 + (good[kRsrc + 88] | good[kRsrc + 89] << 8);
        // Every prefix shorter than the block must fail. ASSERT_FALSE stops at the first wrong cut
        // rather than reporting thousands.
        for (size_t cut = 0; cut < blockEnd; ++cut) {
            SCOPED_TRACE(cut);
            WriteBytes(exe, Bytes(good.begin(), good.begin() + long(cut)));
            Version v;
            ASSERT_FALSE(ReadVersion(exe, &v));
        }
        // Exactly blockEnd bytes must succeed, so the reader needs nothing after the version
        // block.
        WriteBytes(exe, Bytes(good.begin(), good.begin() + long(blockEnd)));
        Version v;
        EXPECT_TRUE(ReadVersion(exe, &v));
    }
}

TEST_F(PeVersion, RandomDamageNeverCrashes) {
    const Bytes good = qvtools::BuildVersionedPe({});
    unsigned seed = 7;
    // A fixed seed makes the damage the same on every run, so a failure can be reproduced.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 400; ++round) {
        Bytes bad = good;
        // Each round replaces 1 to 6 bytes among the first 0x400, using the top byte of the next
        // value as the new byte.
        for (int flips = 1 + int(next() % 6); flips > 0; --flips) {
            size_t at = next() % 0x400;  // headers and the resource section
            bad[at] = uint8_t(next() >> 24);
        }
        WriteBytes(exe, bad);
        DWORD size = GetFileVersionInfoSizeA(exe.c_str(), nullptr);
        // Rejection at any stage is acceptable. Only a successful query is checked further.
        if (size == 0) continue;
        std::vector<unsigned char> block(size);
        if (!GetFileVersionInfoA(exe.c_str(), 0, size, block.data())) continue;
        void* p = nullptr;
        UINT len = 0;
        for (const char* q : {"\\", "\\StringFileInfo\\040904b0\\FileVersion", "\\VarFileInfo\\Translation"}) {
            if (VerQueryValueA(block.data(), q, &p, &len)) {
                // What is handed out lies inside the block.
                const unsigned char* c = static_cast<const unsigned char*>(p);
                EXPECT_GE(c, block.data());
                // The pointer and length must stay within the block allocated for the reader.
                EXPECT_LE(c + len, block.data() + block.size());
            }
        }
    }
}

// Windows program files shipped by Debian packages (see scripts/install-deps.sh).
// The expected versions were read from each file's VS_FIXEDFILEINFO by locating
// the "VS_VERSION_INFO" key in the bytes directly, without the PE structure, and
// agree with the FileVersion texts of the mono assemblies.
TEST(PeVersionRealFiles, ReadsWindowsExecutablesFromDebianPackages) {
    // Files that are not installed are skipped. The test as a whole is skipped only when none are
    // found.
    struct Case {
        const char* path;
        Version version;
    } cases[] = {
        {"/usr/share/win32/win32-loader.exe", {2022, 3, 21, 2258}},   // win32-loader, PE32 GUI program
        {"/usr/lib/mono/4.5/mscorlib.dll", {4, 6, 57, 0}},            // holds a decoy "VS_VERSION_INFO" text
        {"/usr/lib/mono/4.5/System.Numerics.dll", {4, 6, 57, 0}},
    };
    int found = 0;
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.path)) continue;
        ++found;
        SCOPED_TRACE(c.path);
        Version v;
        ASSERT_TRUE(ReadVersion(c.path, &v));
        EXPECT_EQ(v, c.version);
    }
    if (found == 0) GTEST_SKIP() << "packages win32-loader, libmono-corlib4.5-dll and libmono-system-numerics4.0-cil "
                                    "are not installed (scripts/install-deps.sh installs them)";
}

TEST(PeVersionRealFiles, StringValuesOfARealFile) {
    const char* path = "/usr/share/win32/win32-loader.exe";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "package win32-loader is not installed";
    DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &len));
    ASSERT_GE(len, 4u);
    const unsigned char* t = static_cast<const unsigned char*>(p);
    char table[64];
    // The Translation words give the language and code page. They are formatted as eight hex
    // digits to build the string-table key for FileVersion.
    std::snprintf(table, sizeof table, "\\StringFileInfo\\%04x%04x\\FileVersion", t[0] | t[1] << 8, t[2] | t[3] << 8);
    std::string query = table;
    ASSERT_TRUE(VerQueryValueA(block.data(), query.c_str(), &p, &len)) << query;
    // rfind with start position 0 tests for a prefix, so any text after "0.10.6" is allowed.
    EXPECT_EQ(std::string(static_cast<const char*>(p)).rfind("0.10.6", 0), 0u);
}

}  // namespace
