// The launcher's window as a user meets it: the remembered choice at start, each program's
// picture, the choice written when the window closes, programs started from the
// launcher's own folder (recorded, and for real from a launcher copied beside them), and
// the message for a program that cannot be started.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Apputil.h"
#include "CxIniUtil.h"
#include "KitMain.h"
#include "KitPictures.h"
#include "Mnemonics.h"
#include "Skin.h"
#include "SkinShots.h"
#include "TestUtil.h"
#include "WinUtil.h"
#include "Windows.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

QApplication* App()
{
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_launcher";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        a->setStyleSheet(BlueGlassStyleSheet());
        a->setQuitOnLastWindowClosed(false);
        return a;
    }();
    return app;
}

struct ShownMessage {
    std::string text;
    std::string caption;
};

std::string OwnFolder()
{
    char folder[MAX_PATH] = "";
    EXPECT_TRUE(GetModuleFolder(nullptr, folder));
    return folder;
}

// The launcher's settings in a temporary data folder; message boxes, shell opens and
// process starts recorded while a test runs.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        SetMessageBoxHandler([this](const char* text, const char* caption, UINT) {
            messages.push_back({text, caption});
            return IDOK;
        });
        SetShellExecuteHook([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        SetShellExecuteHook(nullptr);
        SetStartProcessHook(nullptr);
    }

    // Process starts are recorded and answered with result instead of being made.
    void RecordStarts(bool result)
    {
        SetStartProcessHook([this, result](const std::string& path) {
            started.push_back(path);
            return result;
        });
    }

    std::string IniPath() const { return m_data.path() + "/korvane/QV-Kit/korvane.ini"; }
    void WriteIni(const std::string& text)
    {
        fs::create_directories(fs::path(IniPath()).parent_path());
        qvtest::WriteText(IniPath(), text);
    }
    // AppID as the file holds it; -99 when the key is not there.
    int StoredAppID() const
    {
        char buf[32] = "";
        GetPrivateProfileStringA("QV-Kit", "AppID", "-99", buf, sizeof buf, IniPath().c_str());
        return std::atoi(buf);
    }

    // The form shows exactly the picture of id, and it is that program's picture.
    static void ExpectPicture(const TfmMain& form, int32_t id)
    {
        for (const ProgramEntry& e : ProgramTable) {
            QLabel* img = form.ProgramPicture(e.ID);
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->isVisibleTo(&form), e.ID == id) << img->objectName().toStdString();
            EXPECT_EQ(img->pixmap().toImage(), ProgramPixmap(e.ID).toImage());
        }
    }

    qvtest::TempDir m_data;
    qvtest::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_data.path().c_str()};
    std::vector<ShownMessage> messages;
    std::vector<std::string> opened;
    std::vector<std::string> started;
};

TEST_F(LauncherTest, WindowHasTheCaptionSizeAndControls)
{
    TfmMain form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvane Qvantor Toolkit"));
    EXPECT_EQ(form.size(), QSize(683, 371));
    EXPECT_EQ(form.pTop->height(), 100);
    EXPECT_EQ(form.lblApp->text(), QStringLiteral("Qvantor Toolkit"));
    EXPECT_EQ(form.btnExit->text(), QStringLiteral("Exit"));
    EXPECT_EQ(form.btnStart->text(), QStringLiteral("Start Now"));
    EXPECT_FALSE(form.cbApp->isEditable());
    ASSERT_EQ(form.cbApp->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.cbApp->itemText(i).toStdString(), ProgramTable[i].Name);
    // The pictures are told apart and share one place.
    for (const ProgramEntry& a : ProgramTable)
        for (const ProgramEntry& b : ProgramTable) {
            EXPECT_EQ(form.ProgramPicture(a.ID)->geometry(), form.ProgramPicture(b.ID)->geometry());
            if (a.ID != b.ID) {
                EXPECT_NE(ProgramPixmap(a.ID).toImage(), ProgramPixmap(b.ID).toImage());
            }
        }
    // The open list shows the program under the mouse readably.
    qvshot::CheckOpenList(form.cbApp, 2, "open-list-launcher");
    qvshot::Save(&form, "launcher");
    qvkeys::ExpectNoSharedMnemonic(&form, "launcher");
    QTest::mouseClick(form.lblApp, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"http://www.korvane.com/qvantor-toolkit/index.htm?ref=app"});
}

// The remembered choice at start; a value outside 1 to 5 is Microsoft Outlook, and the
// list being filled does not count as a choice.
TEST_F(LauncherTest, StoredChoiceIsSelectedAtStart)
{
    const struct {
        const char* stored;  // null: no file
        int32_t id;
    } cases[] = {{nullptr, 1}, {"", 1}, {"0", 1}, {"6", 1}, {"-1", 1}, {"2", 2}, {"3", 3}, {"5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no file");
        std::error_code ec;
        fs::remove(IniPath(), ec);
        if (c.stored)
            WriteIni(std::string("[QV-Kit]\r\nAppID=") + c.stored + "\r\n");
        {
            TfmMain form;
            EXPECT_EQ(CurrentAppID, c.id);
            EXPECT_EQ(form.cbApp->currentText().toStdString(), FindProgram(c.id)->Name);
            ExpectPicture(form, c.id);
        }
        EXPECT_EQ(StoredAppID(), c.id);
    }
}

// Each choice shows its picture at once; it reaches the file only when the window closes,
// and the next start selects it.
TEST_F(LauncherTest, EachChoiceShowsItsPictureAndIsWrittenAtClose)
{
    WriteIni("[QV-Kit]\r\nAppID=3\r\n");
    int32_t before = 3;
    for (int i = 4; i >= 0; --i) {
        const ProgramEntry& entry = ProgramTable[i];
        SCOPED_TRACE(entry.Name);
        auto form = std::make_unique<TfmMain>();
        form->show();
        EXPECT_EQ(CurrentAppID, before);
        form->cbApp->setCurrentIndex(i);
        EXPECT_EQ(CurrentAppID, entry.ID);
        ExpectPicture(*form, entry.ID);
        EXPECT_EQ(StoredAppID(), before);
        form->btnExit->click();
        EXPECT_FALSE(form->isVisible());
        form.reset();
        EXPECT_EQ(StoredAppID(), entry.ID);
        before = entry.ID;
    }
}

// A data folder whose settings path would not fit the settings' limit is not used: a cut
// path would name another file. The settings stay where they were.
TEST_F(LauncherTest, DataFolderTooLongForTheSettingsPathIsNotUsed)
{
    // 240 characters of base folder: "<base>/korvane/QV-Kit/" fits the folder buffer, with
    // "korvane.ini" it does not.
    std::string base = m_data.path() + "/";
    base += std::string(240 - base.size(), 'd');
    fs::create_directories(base);
    qvtest::ScopedEnv dataHome("XDG_DATA_HOME", base.c_str());
    const std::string fallback = m_data.file("fallback.ini");
    AppSettings.SetFilePath(fallback.c_str());
    qvtest::WriteText(fallback, "[QV-Kit]\r\nAppID=4\r\n");
    {
        TfmMain form;
        EXPECT_TRUE(fs::is_directory(base + "/korvane/QV-Kit"));
        EXPECT_EQ(std::string(AppSettings.GetFilePath()), fallback);
        EXPECT_EQ(CurrentAppID, 4);
        form.cbApp->setCurrentIndex(4);
    }
    EXPECT_NE(qvtest::ReadText(fallback).find("AppID=5"), std::string::npos);
}

// "Start Now" starts the chosen program's file from the launcher's folder, each click one
// start, and the launcher stays open.
TEST_F(LauncherTest, StartNowStartsTheChosenProgramBesideTheLauncher)
{
    RecordStarts(true);
    TfmMain form;
    form.show();
    const char* files[] = {"QVOL", "QVPD", "QVGG", "QVACT", "QVLN"};
    for (int i = 0; i < 5; ++i) {
        started.clear();
        form.cbApp->setCurrentIndex(i);
        form.btnStart->click();
        form.btnStart->click();
        const std::string path = OwnFolder() + files[i];
        EXPECT_EQ(started, (std::vector<std::string>{path, path})) << ProgramTable[i].Name;
        EXPECT_TRUE(form.isVisible());
    }
    EXPECT_TRUE(messages.empty());
}

// A start that fails says which program could not be started and why.
TEST_F(LauncherTest, FailedStartNamesTheProgram)
{
    const struct {
        bool refuse;  // the start is refused; otherwise really made, of a missing file
        int index;
        const char* expected;
    } cases[] = {
        {true, 1, "Palm Desktop could not be started"},
        {false, 4, "Lotus Notes could not be started: the program file "},
        {false, 3, "Sage ACT! could not be started: the program file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        messages.clear();
        if (c.refuse)
            RecordStarts(false);
        else
            SetStartProcessHook(nullptr);
        TfmMain form;
        form.show();
        form.cbApp->setCurrentIndex(c.index);
        form.btnStart->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "Qvantor Toolkit");
        EXPECT_EQ(messages[0].text.rfind(c.expected, 0), 0u) << messages[0].text;
        EXPECT_NE(messages[0].text.find(OwnFolder() + ProgramFileName(ProgramTable[c.index].ID)),
                  std::string::npos);
        EXPECT_TRUE(form.isVisible());
    }
}

// The running children of this process whose program file is path. Other processes come
// and go while /proc is read: one that vanishes is skipped, whatever it was.
std::vector<pid_t> RunningChildren(const std::string& path)
{
    std::vector<pid_t> pids;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        if (qvtest::ReadProcessStat(pid).ppid != getpid())
            continue;
        std::error_code linkError;
        if (fs::read_symlink(it->path() / "exe", linkError) == path)
            pids.push_back(pid);
    }
    EXPECT_FALSE(ec) << ec.message();
    return pids;
}

// True once the process is gone entirely: ended and reaped, not left a zombie.
bool Gone(pid_t pid)
{
    return qvtest::WaitUntil([pid] { return qvtest::ReadProcessStat(pid).state == '-'; });
}

// Run by RealStartFromALauncherFolder in a copy of this program: a launcher in a folder
// where "QVPD" lies beside it. Clicks "Start Now" as often as asked, finds that many new
// processes of the file, ends them and sees them reaped; asked for none, clicks once and
// sees the start refused.
TEST_F(LauncherTest, ChildLauncherStartsTheFileBesideIt)
{
    const char* starts = std::getenv("QV_LAUNCHER_CHILD");
    if (starts == nullptr)
        GTEST_SKIP() << "run by RealStartFromALauncherFolder";
    const std::string folder = OwnFolder();
    const std::string program = folder + "QVPD";
    TfmMain form;
    form.show();
    form.cbApp->setCurrentIndex(1);
    const size_t n = std::strtoul(starts, nullptr, 10);
    for (size_t i = 0; i < std::max<size_t>(n, 1); ++i)
        form.btnStart->click();
    if (n == 0) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Palm Desktop could not be started from " + program + ".");
    } else {
        EXPECT_TRUE(messages.empty()) << messages.front().text;
    }
    EXPECT_TRUE(form.isVisible());
    const std::vector<pid_t> pids = RunningChildren(program);
    EXPECT_EQ(pids.size(), n);
    for (pid_t pid : pids)
        kill(pid, SIGTERM);
    for (pid_t pid : pids)
        EXPECT_TRUE(Gone(pid)) << pid;
    if (!HasFailure())
        qvtest::WriteText(folder + "child-ok", "ok");
}

// A launcher copied into a folder with a program file beside it really starts it: a small
// program twice, and the wizard itself; a file that may not be run is refused.
TEST_F(LauncherTest, RealStartFromALauncherFolder)
{
    const struct {
        const char* program;
        const char* starts;
    } cases[] = {{QV_LAUNCHER_PROBE, "2"}, {QV_WIZARD_PROGRAM, "1"}, {nullptr, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program ? c.program : "not executable");
        qvtest::TempDir dir;
        // The wizard finds no Palm Desktop of the user's here and keeps its files here.
        qvtest::ScopedEnv home("HOME", dir.path().c_str());
        qvtest::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
        qvtest::ScopedEnv registry("KORVANE_REGISTRY", dir.path().c_str());
        qvtest::ScopedEnv child("QV_LAUNCHER_CHILD", c.starts);
        const std::string launcher = dir.file("test_launcher");
        fs::copy_file(fs::read_symlink("/proc/self/exe"), launcher);
        fs::permissions(launcher, fs::perms::owner_all, fs::perm_options::add);
        if (c.program) {
            fs::copy_file(c.program, dir.file("QVPD"));
            fs::permissions(dir.file("QVPD"), fs::perms::owner_all, fs::perm_options::add);
        } else {
            qvtest::WriteText(dir.file("QVPD"), "not a program\n");
            fs::permissions(dir.file("QVPD"), fs::perms::owner_read | fs::perms::owner_write);
        }

        std::string filter = "--gtest_filter=LauncherTest.ChildLauncherStartsTheFileBesideIt";
        char* argv[] = {const_cast<char*>(launcher.c_str()), filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv, environ), 0);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(fs::exists(dir.file("child-ok")));
    }
}

}  // namespace
