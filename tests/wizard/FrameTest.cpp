// The wizard frame: start-up, settings, the step machine and its buttons, the kind, user
// and result pages, and the error path of the step machine.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CxDebugUtil.h"
#include "CxIniUtil.h"
#include "CxList.h"
#include "Debug.h"
#include "Dump.h"
#include "Finish.h"
#include "FormTestUtil.h"
#include "Mode.h"
#include "Proc.h"
#include "QtMessageBox.h"
#include "RecordList.h"
#include "Source.h"
#include "UpdateField.h"
#include "WinUtil.h"
#include "WizardPage.h"

using namespace qvform;

namespace {

const char* const kStepTexts[6] = {
    "Please choose the Palm Desktop data updating mode.",
    "Please set the Palm Desktop access options.",
    "Please set the record field information for updating.",
    "Please select the Palm Desktop records you want to convert.",
    "Fields updating is running now ...",
    "Palm Desktop record fields updating finished.",
};

void ExpectStep(TfmMain* w, int step)
{
    ASSERT_EQ(w->CurrentStep(), step);
    EXPECT_EQ(w->lblStep->text().toStdString(), kStepTexts[step]);
    EXPECT_EQ(w->btnPrev->isEnabled(), step >= 1 && step <= 3);
    EXPECT_EQ(w->btnNext->isEnabled(), step <= 3);
    EXPECT_EQ(w->btnClose->text().toStdString(), step == 5 ? "&Finish" : "&Cancel");
    // During the run nothing can be done, and nothing looks as if it could.
    for (QPushButton* button : {w->btnClose, w->btnOption, w->btnHelp})
        EXPECT_EQ(button->isEnabled(), step != 4) << button->objectName().toStdString();
    EXPECT_TRUE(w->PageOfStep(step)->isVisible());
}

void WriteSettings(const WizardEnv& env, const std::string& body)
{
    std::filesystem::create_directories(env.DataFolder());
    qvtest::WriteText(env.SettingsFile(), "[PD-QV]\r\n" + body);
}

std::string Setting(const WizardEnv& env, const char* key)
{
    char buf[64] = "";
    GetPrivateProfileStringA("PD-QV", key, "", buf, sizeof buf, env.SettingsFile().c_str());
    return buf;
}

// A page whose enter throws, put in place of the result page.
class ThrowingPage : public TWizardPage {
public:
    using TWizardPage::TWizardPage;
    bool UpdatePageData(bool) override { throw std::runtime_error("page fault for the test"); }
};

}  // namespace

TEST(WizardFrame, FirstStartShowsContactsAndTheFirstUser)
{
    WizardEnv env;
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    EXPECT_EQ(w->size(), QSize(794, 544));
    EXPECT_EQ(w->windowTitle().toStdString(), "Qvantor for Palm Desktop");
    EXPECT_EQ(AppOptions.UserID, 0);
    EXPECT_EQ(AppOptions.AppFlag, 1);
    EXPECT_FALSE(AppOptions.EnableDebug);
    EXPECT_EQ(AppOptions.LogLevel, 3);
    ExpectStep(w, 0);
    EXPECT_TRUE(w->fmMode->rbtnAddr->isChecked());
    Screenshot(w, "step0-mode");

    wiz.Next();
    ExpectStep(w, 1);
    QComboBox* users = w->fmSource->cbUser;
    ASSERT_EQ(users->count(), 3);
    EXPECT_EQ(users->currentIndex(), 0);
    EXPECT_EQ(users->currentText().toStdString(), "Alice Palmer");
    EXPECT_EQ(w->fmSource->lblPDVer->text().toStdString(), "4.1.4.0");
    EXPECT_EQ(w->fmSource->lblPDVer->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    Screenshot(w, "step1-source");
    // The open list shows the item under the mouse readably.
    qvshot::CheckOpenList(users, 1, "open-list-user");
    EXPECT_EQ(users->currentIndex(), 0);
    EXPECT_TRUE(rec.messages.empty());
}

TEST(WizardFrame, SettingsAreReadAtStartAndWrittenWhenTheWindowGoes)
{
    WizardEnv env;
    Recorder rec;
    env.WriteStores(Family::Ex, 2);
    WriteSettings(env, "UserID=1002\r\nAppFlag=4\r\nEnableDebug=1\r\nLogLevel=1\r\n");
    {
        Wizard wiz;
        TfmMain* w = wiz.window;
        EXPECT_TRUE(w->fmMode->rbtnTask->isChecked());
        EXPECT_TRUE(AppOptions.EnableDebug);
        EXPECT_TRUE(AppDebugLog.IsEnabled());
        EXPECT_EQ(AppDebugLog.GetLogLevel(), 1);
        EXPECT_EQ(std::string(AppDebugLog.GetLogFolder()), env.DataFolder());
        w->fmMode->rbtnNote->setChecked(true);
        wiz.Next();
        EXPECT_EQ(w->fmSource->cbUser->currentText().toStdString(), "Bob Stone");
        w->fmSource->cbUser->setCurrentIndex(2);
        wiz.Next();
        ExpectStep(w, 2);
    }
    EXPECT_EQ(Setting(env, "UserID"), "1003");
    EXPECT_EQ(Setting(env, "AppFlag"), "8");
    EXPECT_EQ(Setting(env, "EnableDebug"), "1");
    EXPECT_EQ(Setting(env, "LogLevel"), "1");
}

// Palm Desktop keeps a user's name and folder in Windows-1252 ("Alice M\xfcller" in
// "M\xfcllerA"); a copy of its folder on Linux names the folder in UTF-8. The user page
// shows the name, the user's records load, and the log names the store as found on disk.
TEST(WizardFrame, UserNamedOutsideAsciiInAFolderCopiedFromWindows)
{
    qvtools::SampleEnvOptions options = OptionsFor(Family::Classic);
    options.users = {{1001, "Alice M\xfcller", "M\xfcllerA"}};
    WizardEnv env(options);
    Recorder rec;
    env.WriteStores(Family::Classic);
    const std::string palm = env.sample.palmFolder + "/";
    std::filesystem::rename(palm + "M\xfcllerA", palm + "M\xc3\xbcllerA");
    WriteSettings(env, "AppFlag=8\r\nEnableDebug=1\r\nLogLevel=3\r\n");
    Wizard wiz;
    TfmMain* w = wiz.window;
    wiz.Next();
    EXPECT_EQ(w->fmSource->cbUser->currentText(), QString::fromUtf8("Alice M\xc3\xbcller"));
    wiz.Next();
    ExpectStep(w, 2);
    EXPECT_TRUE(rec.messages.empty());
    const std::string log = qvtest::ReadText(env.DataFolder() + "appdebug.log");
    EXPECT_NE(log.find(palm + "M\xc3\xbcllerA/memopad/memopad.dat"), std::string::npos) << log;
}

TEST(WizardFrame, UnknownKindInTheSettingsIsContactsEverywhere)
{
    WizardEnv env;
    Recorder rec;
    WriteSettings(env, "AppFlag=3\r\n");
    Wizard wiz;
    TfmMain* w = wiz.window;
    EXPECT_EQ(AppOptions.AppFlag, 1);
    EXPECT_TRUE(w->fmMode->rbtnAddr->isChecked());
    // Without leaving the kind page, the record step is the contacts page.
    EXPECT_EQ(w->PageOfStep(3), static_cast<TWizardPage*>(w->fmAddrData));
}

TEST(WizardFrame, StepsOutsideTheRangeAreClampedAndTheLastStepReadsFinish)
{
    WizardEnv env;
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    w->GoToStep(-1);
    ExpectStep(w, 0);
    w->GoToStep(6);
    ExpectStep(w, 5);
    EXPECT_FALSE(w->fmProc->tmUpdate->isActive());
    w->GoToStep(-7);
    ExpectStep(w, 0);
}

TEST(WizardFrame, RefusedLeaveKeepsTheStepButtonsAndText)
{
    WizardEnv env;
    env.WriteStores(Family::Ex);
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    wiz.Next();
    wiz.Next();
    ExpectStep(w, 2);
    wiz.Next();
    ExpectStep(w, 2);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Please add some field updating information.");
    EXPECT_EQ(rec.messages[0].caption, "Error");
    EXPECT_EQ(rec.messages[0].type & 0xF0, static_cast<UINT>(MB_ICONERROR));
}

TEST(WizardFrame, MovingBackEntersOnlyTheKindPage)
{
    WizardEnv env;
    env.WriteStores(Family::Ex);
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    w->fmMode->rbtnDate->setChecked(true);
    wiz.Next();
    EXPECT_EQ(AppOptions.AppFlag, 2);
    // A choice made but not taken is replaced by the setting when step 0 is shown again.
    wiz.Prev();
    ExpectStep(w, 0);
    EXPECT_TRUE(w->fmMode->rbtnDate->isChecked());
    w->fmMode->rbtnTask->setChecked(true);
    wiz.Next();
    wiz.Next();
    ExpectStep(w, 2);
    PmTodoInfo* built = TodoInfo;
    ASSERT_NE(built, nullptr);
    // Back to step 1 calls nothing; forward again rebuilds the working data.
    wiz.Prev();
    ExpectStep(w, 1);
    EXPECT_EQ(TodoInfo, built);
    UpdateDefs->Add(std::calloc(1, 1024));
    wiz.Next();
    ExpectStep(w, 2);
    EXPECT_EQ(UpdateDefs->GetCount(), 0u);
    EXPECT_EQ(w->fmUpdateField->lvFields->topLevelItemCount(), 0);
}

TEST(WizardFrame, LeavingTheUserPageWithoutUsersSaysSoAndStays)
{
    qvtools::SampleEnvOptions options;
    options.users.clear();
    WizardEnv env(options);
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    rec.messages.clear();
    wiz.Next();
    EXPECT_EQ(w->fmSource->cbUser->count(), 0);
    EXPECT_EQ(w->fmSource->cbUser->currentIndex(), -1);
    wiz.Next();
    ExpectStep(w, 1);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].caption, "Error");
    EXPECT_NE(rec.messages[0].text.find("No Palm Desktop user is selected"), std::string::npos);
    EXPECT_EQ(AddrInfo, nullptr);
}

// A store that cannot be read (missing, named so, or not a store) is told on leaving the
// user page, naming the kind, and the wizard stays there with no working data; once the store can be
// read the page lets the wizard on.
TEST(WizardFrame, LeavingTheUserPageWithAStoreThatCannotBeReadSaysSoAndStays)
{
    const struct {
        QRadioButton* TfmMode::*button;
        const char* file;
        const char* kind;
    } kinds[] = {
        {&TfmMode::rbtnAddr, "address/address.dat", "Palm Desktop Contacts"},
        {&TfmMode::rbtnDate, "datebook/datebook.dat", "Palm Desktop Calendar"},
        {&TfmMode::rbtnTask, "todo/todo.dat", "Palm Desktop Tasks"},
        {&TfmMode::rbtnNote, "memopad/memopad.dat", "Palm Desktop Memos"},
    };
    for (const auto& kind : kinds) {
        for (bool missing : {true, false}) {
            SCOPED_TRACE(std::string(kind.kind) + (missing ? ", missing" : ", not a store"));
            WizardEnv env;
            env.WriteStores(Family::Ex);
            const std::string path = env.sample.userDataFolders.at(0) + kind.file;
            ASSERT_TRUE(std::filesystem::exists(path));
            if (missing)
                std::filesystem::remove(path);
            else
                qvtest::WriteText(path, "this is not a Palm Desktop store\n");
            Recorder rec;
            Wizard wiz;
            TfmMain* w = wiz.window;
            (w->fmMode->*kind.button)->setChecked(true);
            wiz.Next();
            wiz.Next();
            ExpectStep(w, 1);
            ASSERT_EQ(rec.messages.size(), 1u);
            // A missing file is named as such; a file that is no store could not be read.
            const std::string why = missing ? "were not loaded. Failed to open " + path + " to load it: the file is missing. "
                                            : std::string("could not be read. ");
            EXPECT_EQ(rec.messages[0].text, std::string("The ") + kind.kind + " records of the chosen user " + why +
                                                "See the debug log for details:\n" + env.DataFolder() + "appdebug.log");
            EXPECT_EQ(rec.messages[0].caption, "Error");
            EXPECT_EQ(rec.messages[0].type & 0xF0, static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(AddrInfo, nullptr);
            EXPECT_EQ(UpdateDefs, nullptr);

            env.WriteStores(Family::Ex);
            wiz.Next();
            ExpectStep(w, 2);
            EXPECT_EQ(rec.messages.size(), 1u);
        }
    }
}

// A store file the user may read but not write, or one in a folder the user cannot write,
// is not loaded: the message names it and says why, as the store's line in the log does,
// and the wizard stays on the user page.
TEST(WizardFrame, LeavingTheUserPageWithAReadOnlyStoreSaysWhy)
{
    const struct {
        const char* what;
        bool folder;  // the folder is read-only, else the file
        const char* why;
    } cases[] = {
        {"read-only file", false, "the file is read-only and so cannot be updated."},
        {"read-only folder", true, "its folder is read-only and so the file cannot be updated."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WizardEnv env;
        env.WriteStores(Family::Ex);
        Recorder rec;
        Wizard wiz;
        TfmMain* w = wiz.window;
        w->fmMode->rbtnNote->setChecked(true);
        wiz.Next();
        // An ordinary user may use everything of the sample but write the store or its folder.
        const std::string path = env.sample.userDataFolders.at(0) + "memopad/memopad.dat";
        const std::string folder = std::filesystem::path(path).parent_path().string();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(env.Root()))
            chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
        chmod(env.Root().c_str(), 0755);
        if (c.folder)
            chmod(folder.c_str(), 0555);
        else
            chmod(path.c_str(), 0444);
        {
            qvtest::OrdinaryFileRights ordinary;
            ASSERT_TRUE(ordinary.Works());
            wiz.Next();
        }
        ExpectStep(w, 1);
        const std::string line = "Failed to open " + path + " to load it: " + c.why;
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text, "The Palm Desktop Memos records of the chosen user were not loaded. " + line +
                                            " See the debug log for details:\n" + env.DataFolder() + "appdebug.log");
        EXPECT_NE(qvtest::ReadText(env.DataFolder() + "appdebug.log").find("[!!!] - " + line), std::string::npos);
        EXPECT_EQ(AddrInfo, nullptr);

        chmod(folder.c_str(), 0755);
        chmod(path.c_str(), 0644);
        wiz.Next();
        ExpectStep(w, 2);
        EXPECT_EQ(rec.messages.size(), 1u);
    }
}

// A 6.x database that this user may not update where it is, in a rollback journal or a
// write-ahead log, is not loaded: the message names it and says why, as the log does, and
// the wizard stays on the user page. It is only asked about: its bytes and its folder stay
// as they were. One the user may update loads, also beside files of the other journal mode
// that the user may not write: SQLite does not open them.
TEST(WizardFrame, LeavingTheUserPageWithADatabaseThatCannotBeUpdatedSaysWhy)
{
    enum class Denied { Nothing, File, Folder, Journal, Log, LogIndex, AppendOnlyFolder };
    const struct {
        const char* what;
        bool wal;
        Denied denied;
        bool refused;
    } cases[] = {
        {"rollback journal, writable", false, Denied::Nothing, false},
        {"rollback journal, read-only file", false, Denied::File, true},
        {"rollback journal, read-only folder", false, Denied::Folder, true},
        {"rollback journal, a journal beside it that the user may not write", false, Denied::Journal, true},
        {"rollback journal, a log beside it that the user may not write", false, Denied::Log, false},
        {"rollback journal, a log index beside it that the user may not write", false, Denied::LogIndex, false},
        {"write-ahead log, writable", true, Denied::Nothing, false},
        {"write-ahead log, read-only file", true, Denied::File, true},
        {"write-ahead log, read-only folder", true, Denied::Folder, true},
        {"write-ahead log, a journal beside it that the user may not write", true, Denied::Journal, false},
        {"write-ahead log, a log beside it that the user may not write", true, Denied::Log, true},
        {"write-ahead log, a log index beside it that the user may not write", true, Denied::LogIndex, true},
        // The journal could not be removed at a commit (last: a file system without the flag
        // skips it).
        {"rollback journal, append-only folder", false, Denied::AppendOnlyFolder, true},
    };
    const auto listing = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WizardEnv env(OptionsFor(Family::Ex2));
        env.WriteStores(Family::Ex2);
        const std::string folder =
            env.sample.userDataFolders.at(0) + qvtools::Ex2FolderName(qvtools::Ex2Kind::Memo);
        const std::string path = folder + "/" + qvtools::Ex2FileName(qvtools::Ex2Kind::Memo);
        if (c.wal) {
            ASSERT_TRUE(qvtools::SetEx2JournalMode(path, "WAL"));
        }
        Recorder rec;
        Wizard wiz;
        TfmMain* w = wiz.window;
        w->fmMode->rbtnNote->setChecked(true);
        wiz.Next();
        // An ordinary user may use everything of the sample and the wizard's data folder but
        // what the case denies.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(env.Root()))
            chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
        chmod(env.Root().c_str(), 0755);
        // SQLite keeps its files beside the file the path leads to.
        const std::string beside = std::filesystem::canonical(path).string();
        // A file of SQLite's beside the database that only root may write.
        const auto sideFile = [&beside](const char* suffix, const char* name) {
            qvtest::WriteText(beside + suffix, "");
            chmod((beside + suffix).c_str(), 0644);
            return std::string(" to load it: its ") + name + " " + beside + suffix +
                   " is read-only and so the file cannot be updated.";
        };
        std::string why;
        switch (c.denied) {
        case Denied::Nothing:
            break;
        case Denied::File:
            chmod(path.c_str(), 0444);
            why = " to load it: the file is read-only and so cannot be updated.";
            break;
        case Denied::Folder:
            chmod(folder.c_str(), 0555);
            why = " to load it: its folder is read-only and so the file cannot be updated.";
            break;
        case Denied::Journal:
            why = sideFile("-journal", "rollback journal");
            break;
        case Denied::Log:
            why = sideFile("-wal", "write-ahead log");
            break;
        case Denied::LogIndex:
            why = sideFile("-shm", "log index");
            break;
        case Denied::AppendOnlyFolder:
            if (!qvtest::SetAppendOnly(folder, true)) {
                GTEST_SKIP() << "the test folder's file system cannot make a folder append-only";
            }
            why = " to load it: its folder is append-only and so the file cannot be updated.";
            break;
        }
        const std::vector<unsigned char> bytes = qvtest::ReadBytes(path);
        const std::vector<std::string> names = listing(folder);
        {
            qvtest::OrdinaryFileRights ordinary;
            ASSERT_TRUE(ordinary.Works());
            wiz.Next();
        }
        if (c.denied == Denied::AppendOnlyFolder) {
            qvtest::SetAppendOnly(folder, false);
        }
        if (!c.refused) {
            ExpectStep(w, 2);
            EXPECT_TRUE(rec.messages.empty());
            continue;
        }
        ExpectStep(w, 1);
        const std::string line = "Failed to open " + path + why;
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text, "The Palm Desktop Memos records of the chosen user were not loaded. " + line +
                                            " See the debug log for details:\n" + env.DataFolder() + "appdebug.log");
        EXPECT_NE(qvtest::ReadText(env.DataFolder() + "appdebug.log").find("[!!!] - " + line), std::string::npos);
        EXPECT_EQ(AddrInfo, nullptr);
        EXPECT_TRUE(qvtest::ReadBytes(path) == bytes) << "the database changed";
        EXPECT_EQ(listing(folder), names);
    }
}

// The message as the program shows it: an error box over the wizard.
TEST(WizardFrame, StoreThatCannotBeReadIsAnErrorBox)
{
    WizardEnv env;
    env.WriteStores(Family::Ex);
    std::filesystem::remove(env.sample.userDataFolders.at(0) + "memopad/memopad.dat");
    Recorder rec;
    InstallQtMessageBoxHandler();
    Wizard wiz;
    TfmMain* w = wiz.window;
    w->fmMode->rbtnNote->setChecked(true);
    wiz.Next();
    std::string caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool busyLooking = true;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle().toStdString();
        text = box->text().toStdString();
        icon = box->icon();
        busyLooking = QApplication::overrideCursor() != nullptr;
        Screenshot(box, "message-store-not-read");
        box->button(QMessageBox::Ok)->click();
    });
    wiz.Next();
    ExpectStep(w, 1);
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(icon, QMessageBox::Critical);
    // The message names the log as the debug options show it, and the log tells why.
    std::string logFile;
    OnNextModal<TfmDebug>([&](TfmDebug* d) { logFile = d->edtFile->text().toStdString(); });
    Click(w->btnOption);
    EXPECT_EQ(logFile, env.DataFolder() + "appdebug.log");
    EXPECT_EQ(text, "The Palm Desktop Memos records of the chosen user were not loaded. Failed to open " +
                        env.sample.userDataFolders.at(0) +
                        "memopad/memopad.dat to load it: the file is missing. See the debug log for details:\n" + logFile);
    EXPECT_NE(qvtest::ReadText(logFile).find("memopad.dat"), std::string::npos);
    // The load's wait cursor is gone before the message shows.
    EXPECT_FALSE(busyLooking);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WizardFrame, WithoutPalmDesktopTheVersionIsNotFoundInRed)
{
    qvtools::SampleEnvOptions options;
    options.writeRegistry = false;
    WizardEnv env(options);
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    wiz.Next();
    EXPECT_EQ(w->fmSource->lblPDVer->text().toStdString(), "Not Found.");
    EXPECT_EQ(w->fmSource->lblPDVer->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    w->GoToStep(5);
    Click(w->fmFinish->btnPD);
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0], "/palm.exe");
    ExpectStep(w, 5);
}

TEST(WizardFrame, HelpHomePageAndPalmDesktopOpenThroughTheShell)
{
    WizardEnv env;
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    char exeFolder[MAX_PATH] = "";
    ASSERT_TRUE(GetModuleFolder(nullptr, exeFolder));
    Click(w->btnHelp);
    QTest::mouseClick(w->imgIcon, Qt::LeftButton);
    QTest::mouseClick(w->imgText, Qt::LeftButton);
    w->GoToStep(5);
    Click(w->fmFinish->btnPD);
    ASSERT_EQ(rec.opened.size(), 4u);
    EXPECT_EQ(rec.opened[0], std::string(exeFolder) + "QV_PD.chm");
    EXPECT_EQ(rec.opened[1], kWizardHomePage);
    EXPECT_EQ(rec.opened[1], "http://www.korvane.com/palm-desktop-qvantor/index.htm?ref=app");
    EXPECT_EQ(rec.opened[2], kWizardHomePage);
    EXPECT_EQ(rec.opened[3], env.sample.palmFolder + "/palm.exe");
}

TEST(WizardFrame, ResultPageShowsTheKindAndCountsAndUpdateMoreStartsOver)
{
    WizardEnv env;
    env.WriteStores(Family::Ex);
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    const struct {
        QRadioButton* TfmMode::*button;
        const char* app;
        unsigned defs;
        unsigned records;
        const char* fields;
        const char* chosen;
    } kinds[] = {
        {&TfmMode::rbtnAddr, "Palm Desktop Contacts", 2, 0, "2 fields in total", "0 of 0 records"},
        {&TfmMode::rbtnDate, "Palm Desktop Calendar", 1, 1, "1 field in total", "0 of 1 record"},
        {&TfmMode::rbtnTask, "Palm Desktop Tasks", 0, 2, "0 fields in total", "0 of 2 records"},
        {&TfmMode::rbtnNote, "Palm Desktop Memos", 11, 21, "11 fields in total", "0 of 21 records"},
    };
    TfmFinish* page = w->fmFinish;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.app);
        (w->fmMode->*kind.button)->setChecked(true);
        wiz.Next();
        wiz.Next();
        ExpectStep(w, 2);
        // The counts of fields and chosen records come from the lists; no run came between,
        // so none of the records is counted as updated.
        for (unsigned i = 0; i < kind.defs; ++i)
            UpdateDefs->Add(std::calloc(1, 1024));
        static char record;  // counted, never read
        for (unsigned i = 0; i < kind.records; ++i)
            ChosenRecords->Add(&record);
        w->GoToStep(5);
        ExpectStep(w, 5);
        EXPECT_EQ(page->lblApp->text().toStdString(), kind.app);
        EXPECT_EQ(page->lblFields->text().toStdString(), kind.fields);
        EXPECT_EQ(page->lblRec->text().toStdString(), kind.chosen);
        Screenshot(w, "step5-finish");
        Click(page->btnAnother);
        ExpectStep(w, 0);
        EXPECT_NE(UpdateDefs, nullptr);  // the working data survives "Update More"
        ChosenRecords->RemoveAll(false);
    }
    EXPECT_EQ(page->Label1->text().toStdString(), "Application Type:");
    EXPECT_EQ(page->Label2->text().toStdString(), "Fields to Update:");
    EXPECT_EQ(page->Label3->text().toStdString(), "Records Updated:");
    EXPECT_EQ(page->Label4->text().toStdString(), "Result:");
}

TEST(WizardFrame, ExceptionInAStepIsLoggedThenTheErrorDialogShows)
{
    WizardEnv env;
    Recorder rec;
    Wizard wiz;
    TfmMain* w = wiz.window;
    TfmFinish* finish = w->fmFinish;
    auto* thrower = new ThrowingPage(w->pClient);
    w->fmFinish = reinterpret_cast<TfmFinish*>(thrower);
    bool shown = false;
    std::string logAtDialog;
    OnNextModal<TfmDump>([&](TfmDump* d) {
        shown = true;
        logAtDialog = qvtest::ReadText(d->edtFile->text().toStdString());
        EXPECT_EQ(d->size(), QSize(559, 401));
        Screenshot(d, "dialog-dump");
        Click(d->btnOK);
    });
    w->GoToStep(5);
    EXPECT_TRUE(shown);
    ExpectStep(w, 0);
    EXPECT_NE(logAtDialog.find("!!!"), std::string::npos);
    EXPECT_NE(logAtDialog.find("std::runtime_error"), std::string::npos);
    EXPECT_NE(logAtDialog.find("page fault for the test"), std::string::npos);
    w->fmFinish = finish;
    delete thrower;
}

TEST(WizardFrame, QuitFromTheErrorDialogClosesTheWindowAndSavesTheSettings)
{
    WizardEnv env;
    Recorder rec;
    {
        Wizard wiz;
        TfmMain* w = wiz.window;
        w->fmMode->rbtnNote->setChecked(true);
        wiz.Next();
        TfmFinish* finish = w->fmFinish;
        auto* thrower = new ThrowingPage(w->pClient);
        w->fmFinish = reinterpret_cast<TfmFinish*>(thrower);
        OnNextModal<TfmDump>([&](TfmDump* d) { Click(d->btnExit); });
        w->GoToStep(5);
        EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }));
        w->fmFinish = finish;
        delete thrower;
    }
    EXPECT_EQ(Setting(env, "AppFlag"), "8");
}

namespace {

// Every point of the control a user can reach: inside its window, and not covered nor cut
// off by what holds it (a scroll area's edge).
void ExpectInSight(QWidget* control)
{
    QWidget* window = control->window();
    const QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    EXPECT_TRUE(window->rect().contains(rect)) << control->objectName().toStdString();
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    for (const QPoint& p : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight(), inner.center()}) {
        QWidget* at = window->childAt(p);
        EXPECT_TRUE(at == control || control->isAncestorOf(at))
            << control->objectName().toStdString() << " at " << p.x() << "," << p.y() << " is under "
            << (at != nullptr ? at->objectName().toStdString() : "nothing");
    }
}

// The frame's buttons that can be pressed on the step, each in sight.
void ExpectTheFrameButtonsInSight(TfmMain* w)
{
    for (QPushButton* button : {w->btnHelp, w->btnOption, w->btnPrev, w->btnNext, w->btnClose})
        ExpectInSight(button);
}

// A result of many lines: a save another program wrote into, records it held off, and
// files beside the store; the page's text is the one the result page gives it.
void ShowALongResult(TfmMain* w, const std::string& folder)
{
    auto& outcome = const_cast<TRunOutcome&>(w->fmProc->Outcome());
    outcome.bRan = true;
    QVRunResult& o = outcome.result;
    o.nChosen = 50;
    o.nUpdated = 40;
    o.nFailed = 10;
    o.nHeldOff = 10;
    o.bSaveTried = true;
    o.bSaved = true;
    // A name longer than a line: it cannot be broken, and its end is read by scrolling across.
    o.strKeptFile = folder + "memopad/memopad.dat.kept-" + std::string(100, 'K');
    // As many files beside the store of each kind as the page names one by one.
    for (int i = 0; i < 3; ++i)
        for (const PmLeftover::Kind kind : {PmLeftover::Kind::MayHoldData, PmLeftover::Kind::SecondNameOfStore,
                                            PmLeftover::Kind::HoldsNoStore})
            o.leftoverFiles.push_back(
                {folder + "memopad/memopad.dat.saving-Xy34Z" + std::to_string(i) + std::to_string(int(kind)), kind});
    w->GoToStep(5);
    ASSERT_EQ(w->CurrentStep(), 5);
}

// The result can be read to its end: it scrolls from the keyboard, down and across, and
// its last line and its longest then end inside the room it scrolls in.
void ExpectTheResultReadToItsEnd(TfmFinish* page)
{
    QScrollBar* down = page->sbResult->verticalScrollBar();
    QScrollBar* across = page->sbResult->horizontalScrollBar();
    ASSERT_GT(down->maximum(), 0) << "the result fits its room: this fixture no longer shows a long result";
    ASSERT_GT(across->maximum(), 0) << "no name of the result is longer than a line: the fixture no longer shows one";
    EXPECT_EQ(down->value(), 0);  // a result is shown from its start
    // The scroll bars, for the mouse, once the event loop has shown them.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(down->isVisible());
    EXPECT_TRUE(across->isVisible());
    ExpectInSight(page->sbResult->viewport());
    for (int i = 0; i < 100 && down->value() < down->maximum(); ++i)
        QTest::keyClick(page->sbResult, Qt::Key_PageDown);
    for (int i = 0; i < 100 && across->value() < across->maximum(); ++i)
        QTest::keyClick(page->sbResult, Qt::Key_Right);
    EXPECT_EQ(down->value(), down->maximum());
    EXPECT_EQ(across->value(), across->maximum());
    const QLabel* label = page->lblResult;
    const QRect text = QFontMetrics(label->font())
                           .boundingRect(label->contentsRect(), static_cast<int>(label->alignment()) | Qt::TextWordWrap,
                                         label->text());
    QWidget* viewport = page->sbResult->viewport();
    const QPoint end = label->mapTo(viewport, text.bottomRight());
    EXPECT_LE(end.x(), viewport->width());
    EXPECT_LE(end.y(), viewport->height());
}

const char* const kScreenVariable = "QV_FRAME_TEST_SCREEN";

// The wizard started on the classic sample stores of the first user.
struct ClassicWizard {
    ClassicWizard() : env(OptionsFor(Family::Classic))
    {
        env.WriteStores(Family::Classic);
        wiz.emplace();
        w = wiz->window;
    }
    WizardEnv env;
    Recorder rec;
    std::optional<Wizard> wiz;
    TfmMain* w = nullptr;
};

// The change of a field, as the field page adds it, so that the record page can be reached.
void AddAField(TfmMain* w)
{
    auto* def = static_cast<FieldUpdateDef*>(std::calloc(1, sizeof(FieldUpdateDef)));
    def->nFieldID = w->FieldAt(0)->nID;
    def->nOperation = QV_OP_SET;
    std::strcpy(def->szValue, "Keys");
    UpdateDefs->Add(def);
}

}  // namespace

// Whatever the screen, the window opens on it whole, title bar included, and what can be
// pressed on each step is in sight; a long result scrolls and leaves its buttons usable.
// On a screen with room for it the window has its design's size. The test below runs this
// one again on small screens.
TEST(WizardFrame, TheWindowItsButtonsAndALongResultAreInSightOnItsScreen)
{
    ClassicWizard started;
    const WizardEnv& env = started.env;
    const Recorder& rec = started.rec;
    Wizard& wiz = *started.wiz;
    TfmMain* w = started.w;
    const QRect area = w->screen()->availableGeometry();
    if (const char* size = std::getenv(kScreenVariable)) {
        ASSERT_EQ(std::to_string(area.width()) + "x" + std::to_string(area.height()), size);
    }
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // Where the platform has not told the frame, a window manager's title bar added once
    // the window shows still fits on the screen.
    const int titleBar = frame == w->geometry() ? 24 : 0;
    EXPECT_LE(frame.height() + titleBar, area.height());
    if (area.width() >= 794 + frame.width() - w->width() &&
        area.height() >= 544 + frame.height() - w->height() + titleBar) {
        EXPECT_EQ(w->size(), QSize(794, 544));
    }

    w->fmMode->rbtnNote->setChecked(true);
    for (int step = 0; step <= 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(w->CurrentStep(), step);
        ExpectTheFrameButtonsInSight(w);
        Screenshot(w, "step" + std::to_string(step) + "-" + std::to_string(area.width()) + "x" +
                          std::to_string(area.height()));
        if (step == 2)
            AddAField(w);
        if (step < 3)
            wiz.Next();
    }
    ShowALongResult(w, env.sample.userDataFolders.at(0));
    Screenshot(w, "step5-long-result-" + std::to_string(area.width()) + "x" + std::to_string(area.height()));
    TfmFinish* page = w->fmFinish;
    ExpectTheFrameButtonsInSight(w);
    ExpectInSight(page->btnPD);
    ExpectInSight(page->btnAnother);
    ExpectTheResultReadToItsEnd(page);
    Screenshot(w, "step5-long-result-end-" + std::to_string(area.width()) + "x" + std::to_string(area.height()));
    // The buttons do what they say where they stand.
    QTest::mouseClick(page->btnPD, Qt::LeftButton);
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0], env.sample.palmFolder + "/palm.exe");
    QTest::mouseClick(page->btnAnother, Qt::LeftButton);
    EXPECT_EQ(w->CurrentStep(), 0);
}

// The test above, on screens smaller than the window's design: each runs in a copy of this
// program whose offscreen screen has that size.
TEST(WizardFrame, OnASmallScreenTheWindowShrinksAndKeepsItsButtonsInSight)
{
    const struct {
        int width, height;
        bool framed;  // whether the platform tells the window's frame
    } screens[] = {{640, 480, true}, {800, 540, true}, {700, 800, true}, {640, 480, false}};
    for (const auto& screen : screens) {
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        SCOPED_TRACE(size + (screen.framed ? " framed" : " frame not told"));
        qvtest::TempDir dir;
        const std::string config = dir.file("screen.json");
        qvtest::WriteText(config, std::string("{\"windowFrameMargins\": ") + (screen.framed ? "true" : "false") +
                                      ", \"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": " +
                                      std::to_string(screen.width) + ", \"height\": " + std::to_string(screen.height) +
                                      ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
        const std::string platform = "offscreen:configfile=" + config;
        qvtest::ScopedEnv qpa("QT_QPA_PLATFORM", platform.c_str());
        qvtest::ScopedEnv expected(kScreenVariable, size.c_str());
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=WizardFrame.TheWindowItsButtonsAndALongResultAreInSightOnItsScreen";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        const std::string output = dir.file("output.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string text = qvtest::ReadText(output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        EXPECT_NE(text.find("[       OK ] WizardFrame.TheWindowItsButtonsAndALongResultAreInSightOnItsScreen"),
                  std::string::npos)
            << text;
    }
}

namespace {

// The steps as a user reaches them, on the memo page of the first user: a field change is
// defined on the way to the records.
void ToStep(Wizard& wiz, int step)
{
    TfmMain* w = wiz.window;
    w->fmMode->rbtnNote->setChecked(true);
    if (step >= 1)
        wiz.Next();
    if (step >= 2)
        wiz.Next();
    if (step >= 3) {
        AddAField(w);
        wiz.Next();
    }
    if (step == 5)
        w->GoToStep(5);
    ASSERT_EQ(w->CurrentStep(), step);
}

// The window as the user has it: active, its focus where the step put it.
void Activate(TfmMain* w)
{
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 120000));
}

}  // namespace

// Enter presses Next, Finish on the last step, or the button that has the focus; Escape
// presses Cancel; a control that has a use for the key keeps it.
TEST(WizardFrame, EnterPressesNextOrFinishAndEscapeCancels)
{
    enum class Then { Step, Closed };
    const struct {
        const char* what;
        int step;
        std::function<QWidget*(TfmMain*)> prepare;  // gives the control the key goes to
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Then then;
        int stepAfter;
    } cases[] = {
        {"Enter on the kind's radio button", 0, nullptr, Qt::Key_Return, Qt::NoModifier, Then::Step, 1},
        {"keypad Enter on the user list", 1, nullptr, Qt::Key_Enter, Qt::KeypadModifier, Then::Step, 2},
        {"Enter in the field list, which is empty", 2, nullptr, Qt::Key_Return, Qt::NoModifier, Then::Step, 2},
        {"Enter in the record list starts the run", 3, nullptr, Qt::Key_Return, Qt::NoModifier, Then::Step, 5},
        {"Enter on the result", 5, nullptr, Qt::Key_Return, Qt::NoModifier, Then::Closed, 5},
        {"Enter on Update More", 5,
         [](TfmMain* w) {
             w->fmFinish->btnAnother->setFocus();
             return w->fmFinish->btnAnother;
         },
         Qt::Key_Return, Qt::NoModifier, Then::Step, 0},
        {"Enter on Prev", 2,
         [](TfmMain* w) {
             w->btnPrev->setFocus();
             return w->btnPrev;
         },
         Qt::Key_Return, Qt::NoModifier, Then::Step, 1},
        {"Enter in the open user list chooses a user", 1,
         [](TfmMain* w) {
             w->fmSource->cbUser->showPopup();
             return w->fmSource->cbUser->view();
         },
         Qt::Key_Return, Qt::NoModifier, Then::Step, 1},
        {"Escape in the open user list closes the list", 1,
         [](TfmMain* w) {
             w->fmSource->cbUser->showPopup();
             return w->fmSource->cbUser->view();
         },
         Qt::Key_Escape, Qt::NoModifier, Then::Step, 1},
        {"Shift Enter does nothing", 0, nullptr, Qt::Key_Return, Qt::ShiftModifier, Then::Step, 0},
        {"Escape on the kind page", 0, nullptr, Qt::Key_Escape, Qt::NoModifier, Then::Closed, 0},
        {"Escape on the user page", 1, nullptr, Qt::Key_Escape, Qt::NoModifier, Then::Closed, 1},
        {"Escape on the field page", 2, nullptr, Qt::Key_Escape, Qt::NoModifier, Then::Closed, 2},
        {"Escape on the record page", 3, nullptr, Qt::Key_Escape, Qt::NoModifier, Then::Closed, 3},
        {"Escape on the result page", 5, nullptr, Qt::Key_Escape, Qt::NoModifier, Then::Closed, 5},
    };
    WizardEnv env(OptionsFor(Family::Classic));
    env.WriteStores(Family::Classic);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        Wizard wiz;
        TfmMain* w = wiz.window;
        ToStep(wiz, c.step);
        if (c.step == 2)
            UpdateDefs->RemoveAll(true);  // a step of its own for the refusal
        Activate(w);
        QWidget* target = c.prepare ? c.prepare(w) : w->focusWidget();
        ASSERT_NE(target, nullptr);
        if (!c.prepare) {  // the step gives the focus to its page
            EXPECT_TRUE(w->PageOfStep(c.step)->isAncestorOf(target)) << target->objectName().toStdString();
        }
        QTest::keyClick(target, c.key, c.modifiers);
        if (c.then == Then::Closed) {
            EXPECT_FALSE(w->isVisible());
            continue;
        }
        EXPECT_TRUE(WaitFor([&] { return w->CurrentStep() == c.stepAfter; })) << w->CurrentStep();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->fmSource->cbUser->view()->isVisible(), false);
        if (c.step == 2 && c.stepAfter == 2) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_EQ(rec.messages[0].text, "Please add some field updating information.");
        } else {
            EXPECT_TRUE(rec.messages.empty()) << rec.messages[0].text;
        }
    }
}

// Tab goes from the control each step gives the focus to through the page's controls,
// then through the frame's buttons that can be pressed, and back to the page.
TEST(WizardFrame, TabGoesThroughThePageThenTheButtons)
{
    ClassicWizard started;
    Wizard& wiz = *started.wiz;
    TfmMain* w = started.w;
    Activate(w);
    const std::vector<std::string> frame = {"btnOption", "btnPrev", "btnNext", "btnClose", "btnHelp"};
    const std::vector<std::string> first = {"btnOption", "btnNext", "btnClose", "btnHelp"};
    const std::vector<std::string> last = {"btnOption", "btnClose", "btnHelp"};
    const struct {
        int step;
        std::vector<std::string> page;
        const std::vector<std::string>& buttons;
    } steps[] = {
        {0, {"rbtnAddr"}, first},
        {1, {"cbUser"}, frame},
        {2, {"lvFields", "btnAdd"}, frame},
        {3, {"lvNoteData", "btnSelAll", "btnClear", "btnMemoDetail"}, frame},
        {5, {"sbResult", "btnPD", "btnAnother"}, last},
        {0, {"rbtnNote"}, first},  // Update More: the kind chosen before
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        switch (s.step) {
        case 0:
            if (w->CurrentStep() == 5)
                Click(w->fmFinish->btnAnother);
            break;
        case 1:
            w->fmMode->rbtnNote->setChecked(true);
            wiz.Next();
            break;
        case 3:
            AddAField(w);
            wiz.Next();
            break;
        case 5:
            w->GoToStep(5);
            break;
        default:
            wiz.Next();
            break;
        }
        ASSERT_EQ(w->CurrentStep(), s.step);
        std::vector<std::string> expected = s.page;
        expected.insert(expected.end(), s.buttons.begin(), s.buttons.end());
        std::vector<std::string> visited;
        QWidget* start = w->focusWidget();
        ASSERT_NE(start, nullptr);
        QWidget* at = start;
        do {
            visited.push_back(at->objectName().toStdString());
            QTest::keyClick(at, Qt::Key_Tab);
            at = w->focusWidget();
        } while (at != nullptr && at != start && visited.size() < 2 * expected.size());
        EXPECT_EQ(visited, expected);
    }
}
