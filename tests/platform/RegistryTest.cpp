/*
 * Checks a registry emulation that reads values from one REGEDIT4 text file per root, kept in a
 * folder named by KORVANE_REGISTRY or, when that is unset, under XDG_CONFIG_HOME or HOME. The
 * fixture points the variable at a fresh temporary folder, and each test writes
 * HKEY_CURRENT_USER.reg or HKEY_LOCAL_MACHINE.reg there before opening keys. Query wraps the
 * two-call size protocol of RegQueryValueExA, so each case compares one string, with any error
 * code folded into the text. The tests cover value parsing, buffer sizes, key lookup, per-root
 * files, re-reading at each open, subkeys, malformed files and handle errors.
 */
#include "Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestUtil.h"

namespace {

using qvtest::ScopedEnv;
using qvtest::TempDir;
using qvtest::WriteText;

class Registry : public ::testing::Test {
protected:
    // Declared before env because members are built in declaration order and env reads dir.path().
    TempDir dir;
    ScopedEnv env{"KORVANE_REGISTRY", dir.path().c_str()};

    // The user file gets CRLF line endings and the machine file bare LF, so both kinds of line end
    // get parsed.
    void WriteUser(const std::string& body) { WriteText(dir.file("HKEY_CURRENT_USER.reg"), "REGEDIT4\r\n\r\n" + body); }
    void WriteMachine(const std::string& body) {
        WriteText(dir.file("HKEY_LOCAL_MACHINE.reg"), "REGEDIT4\n\n" + body);
    }

    // The string value, or "<code>" when the query fails.
    static std::string Query(HKEY key, const char* name) {
        // The first call passes no buffer and only asks for the size in bytes, terminator
        // included: "abcdef" reports 7.
        DWORD size = 0;
        LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
        // Errors come back as "<code>", so "<2>" in the cases below is ERROR_FILE_NOT_FOUND.
        if (rc != ERROR_SUCCESS) return "<" + std::to_string(rc) + ">";
        // The buffer is filled with 0x7f rather than zeros, so a missing terminator fails the
        // buf.back() check instead of passing by luck.
        std::string buf(size, '\x7f');
        DWORD type = 0;
        rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
        if (rc != ERROR_SUCCESS) return "<" + std::to_string(rc) + ">";
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(size, buf.size());
        EXPECT_EQ(buf.back(), '\0');
        // Drops the terminator: a size of 7 for "abcdef" keeps the first 6 bytes.
        return buf.substr(0, size - 1);
    }
};

const char* kCore = "Software\\U.S. Robotics\\Pilot Desktop\\Core";

TEST_F(Registry, ReadsStringValuesWithEscapes) {
    // One section holds doubled backslashes and escaped quotes, a lone backslash, the @ default
    // value, blanks around '=' with a ';' comment, dword and hex values (one continued onto a
    // second line), a "-" deletion, an empty string and a repeated name.
    WriteUser("[HKEY_CURRENT_USER\\Software\\U.S. Robotics\\Pilot Desktop\\Core]\r\n"
              "\"DesktopPath\"=\"/home/pat/Palm Desktop\"\r\n"
              "\"Escaped\"=\"a\\\\b \\\"quoted\\\" c:\\\\\"\r\n"
              "\"Loose\"=\"C:\\Palm\"\r\n"
              "@=\"the default\"\r\n"
              "\"Name \\\"with\\\" quotes\"=\"q\"\r\n"
              "  \"Spaced\" = \"s\"  ; trailing comment\r\n"
              "\"Number\"=dword:00000010\r\n"
              "\"Binary\"=hex:01,02,\\\r\n"
              "  03,04\r\n"
              "\"Removed\"=-\r\n"
              "\"Empty\"=\"\"\r\n"
              "\"Dup\"=\"first\"\r\n"
              "\"Dup\"=\"second\"\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kCore, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Value names match without regard to case, a null or empty name reaches @, and the last
    // duplicate wins. Non-string, deleted and absent values all report not found rather than a
    // type error.
    struct Case {
        const char *name, *expected;
    } cases[] = {
        {"DesktopPath", "/home/pat/Palm Desktop"},
        {"desktoppath", "/home/pat/Palm Desktop"},
        {"Escaped", "a\\b \"quoted\" c:\\"},
        {"Loose", "C:\\Palm"},  // a lone backslash is kept
        {nullptr, "the default"},
        {"", "the default"},
        {"Name \"with\" quotes", "q"},
        {"Spaced", "s"},
        {"Empty", ""},
        {"Dup", "second"},
        {"Number", "<2>"},  // not a string value
        {"Binary", "<2>"},
        {"Removed", "<2>"},
        {"Missing", "<2>"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE needs a real string, so a null name is traced as "(null)".
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(Query(key, c.name), c.expected);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// A size one byte short of text plus terminator gives ERROR_MORE_DATA and sets size to the 7 bytes
// needed. Exactly 7 then succeeds.
TEST_F(Registry, SizeProtocol) {
    WriteUser("[HKEY_CURRENT_USER\\K]\r\n\"V\"=\"abcdef\"\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
    char buf[16];
    DWORD size = 6;  // room for the text but not the terminator
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    size = 7;
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(buf, "abcdef");
    // buf[7] still holding 'z' shows that exactly size bytes were written.
    EXPECT_EQ(buf[7], 'z');  // nothing written past the value
    size = 16;
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    // A buffer without a size pointer is rejected, not written blind.
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    size = 16;
    EXPECT_EQ(RegQueryValueExA(key, "none", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_FILE_NOT_FOUND);
    // A lookup that misses leaves the caller's size untouched.
    EXPECT_EQ(size, 16u);
    RegCloseKey(key);
}

TEST_F(Registry, KeysAreFoundWithoutCaseAndMustExist) {
    // The user file also holds a section under the machine root and a "[-...]" deletion section
    // followed by a value.
    WriteUser("[HKEY_CURRENT_USER\\Software\\PalmSource\\Desktop\\Core]\r\n\"A\"=\"1\"\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Wrong\\Root]\r\n\"B\"=\"2\"\r\n"
              "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n\"C\"=\"3\"\r\n");
    struct Case {
        const char* path;
        LONG rc;
    } cases[] = {
        {"Software\\PalmSource\\Desktop\\Core", ERROR_SUCCESS},
        {"SOFTWARE\\palmsource\\DESKTOP\\core", ERROR_SUCCESS},
        {"Software\\PalmSource\\Desktop\\Core\\", ERROR_SUCCESS},
        {"Software\\PalmSource", ERROR_SUCCESS},  // a parent of a key exists too
        {"Software\\PalmSource\\Desktop\\Core\\Sub", ERROR_FILE_NOT_FOUND},
        {"Software\\PalmSourceX", ERROR_FILE_NOT_FOUND},
        {"Software\\Wrong\\Root", ERROR_FILE_NOT_FOUND},  // belongs to the other root
        {"Software\\Gone", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &key), c.rc);
        // A failed open leaves key null, so the else branch insists that such a case expected
        // failure.
        if (key) RegCloseKey(key);
        else EXPECT_EQ(c.rc, ERROR_FILE_NOT_FOUND);
    }
    HKEY machine = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\PalmSource\\Desktop\\Core", 0, KEY_READ, &machine),
              ERROR_FILE_NOT_FOUND);  // no machine file at all
}

// Each open reads the root's file again, and an open handle keeps what it read.
TEST_F(Registry, EachRootHasItsOwnFileAndChangesShowAtTheNextOpen) {
    WriteMachine("[HKEY_LOCAL_MACHINE\\Software\\PalmSource\\Desktop\\Core]\n\"HotSyncPath\"=\"/opt/palm/sync\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\PalmSource\\Desktop\\Core", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "HotSyncPath"), "/opt/palm/sync");
    WriteMachine("[HKEY_LOCAL_MACHINE\\Software\\PalmSource\\Desktop\\Core]\n\"HotSyncPath\"=\"/changed\"\n");
    EXPECT_EQ(Query(key, "HotSyncPath"), "/opt/palm/sync");  // an open key keeps what it read
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\PalmSource\\Desktop\\Core", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "HotSyncPath"), "/changed");
    RegCloseKey(key);
    // No user file exists here, so the machine file's keys do not show under HKEY_CURRENT_USER.
    HKEY user = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\PalmSource\\Desktop\\Core", 0, KEY_READ, &user),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, SubkeysOfAnOpenKey) {
    WriteUser("[HKEY_CURRENT_USER\\Software\\A\\B]\r\n\"V\"=\"x\"\r\n");
    HKEY a = nullptr, b = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &a), ERROR_SUCCESS);
    // A subkey opens relative to an open handle and matches without case: "b" finds B.
    ASSERT_EQ(RegOpenKeyExA(a, "b", 0, KEY_READ, &b), ERROR_SUCCESS);
    EXPECT_EQ(Query(b, "V"), "x");
    // Values belong only to their exact key, so the parent A has no V.
    EXPECT_EQ(Query(a, "V"), "<2>");
    RegCloseKey(b);
    RegCloseKey(a);
}

TEST_F(Registry, FilesWithoutTheHeaderOrWithJunkAreHarmless) {
    // Without the REGEDIT4 line the whole file is ignored, so even K is missing.
    WriteText(dir.file("HKEY_CURRENT_USER.reg"), "[HKEY_CURRENT_USER\\K]\n\"V\"=\"x\"\n");  // no REGEDIT4 line
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // After three leading bytes and the header come unterminated names and values, a line without
    // '=', a bare backslash line, a broken "[" line, "[]", a lone "]" and 5000 NUL bytes.
    std::string junk = "\xEF\xBB\xBFREGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"unterminated=\"x\n\"V\"=\"unterminated\n"
                       "\"W\" \"no equals\"\n\"\\\n\"Z\"=\"z\"\n[\n\"After\"=\"a\"\n[]\n]\n" + std::string(5000, '\0') + "\n";
    WriteText(dir.file("HKEY_CURRENT_USER.reg"), junk);
    // K is still found, so the bytes before the header do not stop it from being recognized.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "V"), "<2>");
    // Both dropped lines are skipped singly: the well-formed Z line after them still parses.
    EXPECT_EQ(Query(key, "W"), "<2>");
    EXPECT_EQ(Query(key, "Z"), "z");
    EXPECT_EQ(Query(key, "After"), "<2>");  // values after a broken key line belong to no key
    RegCloseKey(key);
}

TEST_F(Registry, DefaultFolderAndHandleErrors) {
    TempDir config;
    // Removing KORVANE_REGISTRY sends the lookup to $XDG_CONFIG_HOME/korvane/registry.
    ScopedEnv noOverride("KORVANE_REGISTRY", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    std::filesystem::create_directories(config.file("korvane/registry"));
    WriteText(config.file("korvane/registry/HKEY_CURRENT_USER.reg"), "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"V\"=\"1\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "X", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "V"), "1");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // closed twice: refused, not a crash

    TempDir home;
    ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    // With XDG_CONFIG_HOME also gone, the folder is $HOME/.config/korvane/registry, chosen again
    // at each open: X, which lives only in the XDG file, stops being found.
    ScopedEnv homeEnv("HOME", home.path().c_str());
    std::filesystem::create_directories(home.file(".config/korvane/registry"));
    WriteText(home.file(".config/korvane/registry/HKEY_CURRENT_USER.reg"), "REGEDIT4\n[HKEY_CURRENT_USER\\Y]\n");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Y", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A null pointer for the result handle is rejected even though the key exists.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Y", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
