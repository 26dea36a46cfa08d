/*
 * Checks the process functions of the platform layer: ShellExecuteA hands a target to xdg-open
 * found on PATH, StartProcess runs an executable by its path and reaps it, and both calls can be
 * diverted to a hook. MessageBoxA goes to a settable handler, or to stderr when none is set. The
 * Shell fixture puts a script named xdg-open first on PATH that writes its argument count and
 * arguments to a file. The script writes to a .tmp file and renames it, so WaitForRecord, which
 * polls for the closing END line, never reads half a record.
 */
#include "Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "TestUtil.h"

namespace {

using qvtest::ReadText;
using qvtest::ScopedEnv;
using qvtest::TempDir;
using qvtest::WriteText;
namespace fs = std::filesystem;

// Follows the Win32 rule for the returned HINSTANCE: a value above 32 means success, and 32 or
// below is an error code.
bool ShellOk(HINSTANCE h) { return reinterpret_cast<intptr_t>(h) > 32; }

// Waits until the file exists and holds a complete record (ends with "END\n").
std::string WaitForRecord(const std::string& path) {
    std::string text;
    bool done = qvtest::WaitUntil([&] {
        text = ReadText(path);
        // The size check keeps compare from being called with a start position before the
        // beginning of a short or empty text.
        return text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0;
    });
    // "<timeout>" never equals an expected record, so a hang shows as a readable mismatch.
    return done ? text : "<timeout>";
}

// State of the process, or '-' when it is gone (reaped).
char ProcessState(int pid) { return qvtest::ReadProcessStat(pid).state; }

// A child that was never waited for would still report a state, so '-' shows it was reaped.
bool WaitUntilReaped(int pid) {
    return qvtest::WaitUntil([pid] { return ProcessState(pid) == '-'; });
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        // A stand-in xdg-open first on PATH records its arguments, one per line.
        WriteText(dir.file("xdg-open"),
                  "#!/bin/sh\n"
                  "out=\"" + dir.file("args") + "\"\n"
                  "{ echo \"argc=$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo END; } > \"$out.tmp\"\n"
                  "mv \"$out.tmp\" \"$out\"\n");
        // owner_all sets the execute bit the shell needs to run the script.
        fs::permissions(dir.file("xdg-open"), fs::perms::owner_all);
    }
    TempDir dir;
    // The temporary folder comes first, so this xdg-open is found before any other.
    ScopedEnv path{"PATH", (dir.path() + ":/usr/bin:/bin").c_str()};
};

TEST_F(Shell, OpenPassesTheTargetAsOneArgumentWithoutAShell) {
    // The targets hold query characters, spaces, shell metacharacters and substitutions, and a
    // leading dash.
    const std::vector<std::string> targets = {
        "https://example.invalid/page?a=1&b=2",
        "mailto:support@example.invalid?subject=Problem report",
        "/home/pat/My Documents/appdebug.log",
        "QV_PD.chm; touch " + dir.file("pwned") + " $(id) `id` | cat > x",
        "-not-an-option",
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // Removing the last record keeps WaitForRecord from returning the previous target's
        // arguments.
        fs::remove(dir.file("args"));
        ASSERT_TRUE(ShellOk(ShellExecuteA(nullptr, "open", target.c_str(), "", "", SW_SHOW)));
        // A target starting with '-' arrives prefixed with "./", so "-not-an-option" reaches
        // xdg-open as "./-not-an-option" and is not taken as an option.
        std::string expected = target[0] == '-' ? "./" + target : target;
        EXPECT_EQ(WaitForRecord(dir.file("args")), "argc=1\n" + expected + "\nEND\n");
    }
    // No pwned file means the metacharacters were passed as text and never run by a shell.
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
}

TEST_F(Shell, FailuresAreAtMost32) {
    EXPECT_FALSE(ShellOk(ShellExecuteA(nullptr, "open", "", "", "", SW_SHOW)));
    EXPECT_FALSE(ShellOk(ShellExecuteA(nullptr, "open", nullptr, "", "", SW_SHOW)));
    EXPECT_FALSE(ShellOk(ShellExecuteA(nullptr, "print", "x.txt", "", "", SW_SHOW)));
    // PATH names a folder that was never created, so no xdg-open can be found.
    ScopedEnv noPath("PATH", dir.file("empty").c_str());  // no xdg-open anywhere
    EXPECT_FALSE(ShellOk(ShellExecuteA(nullptr, "open", "x.txt", "", "", SW_SHOW)));
}

// While a hook is set, it receives the unchanged target and its bool answer decides success: "-x"
// gets no "./" prefix, and a null verb is accepted.
TEST_F(Shell, HookSeesTheTargetInstead) {
    std::vector<std::string> seen;
    SetShellExecuteHook([&seen](const std::string& t) {
        seen.push_back(t);
        return t != "fail";
    });
    EXPECT_TRUE(ShellOk(ShellExecuteA(nullptr, "open", "QV_PD.chm", "", "", SW_SHOW)));
    EXPECT_TRUE(ShellOk(ShellExecuteA(nullptr, nullptr, "-x", "", "", SW_SHOW)));
    EXPECT_FALSE(ShellOk(ShellExecuteA(nullptr, "open", "fail", "", "", SW_SHOW)));
    // The hook is cleared before the checks so later launches start real processes again.
    SetShellExecuteHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"QV_PD.chm", "-x", "fail"}));
    EXPECT_FALSE(fs::exists(dir.file("args")));  // nothing was started
}

TEST(StartProcess, StartsWithoutArgumentsAndReapsTheChild) {
    TempDir dir;
    WriteText(dir.file("QVPD"), "#!/bin/sh\necho \"argc=$#\" > \"$0.out.tmp\"; echo END >> \"$0.out.tmp\"; "
                                "mv \"$0.out.tmp\" \"$0.out\"\n");
    fs::permissions(dir.file("QVPD"), fs::perms::owner_all);
    int pid = 0;
    ASSERT_TRUE(StartProcess(dir.file("QVPD").c_str(), &pid));
    EXPECT_GT(pid, 0);
    // argc=0 shows StartProcess passes no arguments.
    EXPECT_EQ(WaitForRecord(dir.file("QVPD.out")), "argc=0\nEND\n");
    EXPECT_TRUE(WaitUntilReaped(pid)) << "state " << ProcessState(pid);

    std::vector<int> pids;
    // Twenty quick launches check that every child is reaped, not only the first.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(StartProcess("/bin/true", &pid));
        pids.push_back(pid);
    }
    for (int p : pids) EXPECT_TRUE(WaitUntilReaped(p)) << p << " state " << ProcessState(p);
}

TEST(StartProcess, FailsForWhatCannotRun) {
    TempDir dir;
    WriteText(dir.file("notexec"), "#!/bin/sh\n");
    int pid = 99;
    // A failed start resets pid from 99 to 0.
    EXPECT_FALSE(StartProcess(dir.file("missing").c_str(), &pid));
    EXPECT_EQ(pid, 0);
    EXPECT_FALSE(StartProcess(dir.file("notexec").c_str(), &pid));
    EXPECT_FALSE(StartProcess(dir.path().c_str(), &pid));
    EXPECT_FALSE(StartProcess("", &pid));
    EXPECT_FALSE(StartProcess(nullptr, nullptr));
    // Only a path is run, so a bare name fails even though it is on PATH.
    EXPECT_FALSE(StartProcess("true", &pid));  // a bare name is not looked up on PATH
}

TEST(StartProcess, HookSeesThePathInstead) {
    std::string seen;
    SetStartProcessHook([&seen](const std::string& p) {
        seen = p;
        return true;
    });
    int pid = 5;
    EXPECT_TRUE(StartProcess("/opt/qv/QVOL", &pid));
    SetStartProcessHook(nullptr);
    EXPECT_EQ(seen, "/opt/qv/QVOL");
    // No process starts while the hook is set, so pid is set to 0.
    EXPECT_EQ(pid, 0);
}

TEST(MessageBox, HandlerAnswersAndCanBeRestored) {
    struct Seen {
        std::string text, caption;
        UINT type = 0;
    } seen;
    // SetMessageBoxHandler returns the handler it replaces, which is kept here to be put back at
    // the end.
    MessageBoxHandler previous = SetMessageBoxHandler([&seen](const char* text, const char* caption, UINT type) {
        seen = {text, caption, type};
        return IDNO;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Can not find any Palm users in your desktop environment.", "Error",
                          MB_OK | MB_ICONERROR),
              IDNO);
    EXPECT_EQ(seen.text, "Can not find any Palm users in your desktop environment.");
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(seen.type, UINT(MB_OK | MB_ICONERROR));
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDNO);  // null texts arrive as empty ones
    EXPECT_EQ(seen.text, "");

    MessageBoxHandler mine = SetMessageBoxHandler(previous);
    EXPECT_TRUE(static_cast<bool>(mine));
    // With no handler, the text goes to stderr and the answer is IDOK.
    SetMessageBoxHandler(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Shown on stderr", "Notice", MB_ICONINFORMATION), IDOK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Shown on stderr"), std::string::npos);
    SetMessageBoxHandler(previous);
}

}  // namespace
