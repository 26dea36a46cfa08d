// The debug-options and error dialogs, and the data folder they show.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "CxDebugUtil.h"
#include "Debug.h"
#include "Dump.h"
#include "FormTestUtil.h"

using namespace qvform;

namespace {

// AppOptions and the log as a test found them, put back when it ends.
class SavedOptions {
public:
    // Copies AppOptions and reads the log's enabled flag and level at construction; the destructor
    // writes all three back, so whatever a test changes, through a dialog or directly, does not
    // carry into later tests.
    SavedOptions() : m_Options(AppOptions), m_bEnabled(AppDebugLog.IsEnabled()), m_nLevel(AppDebugLog.GetLogLevel()) {}
    ~SavedOptions()
    {
        AppOptions = m_Options;
        AppDebugLog.EnableLog(m_bEnabled);
        AppDebugLog.SetLogLevel(m_nLevel);
    }

private:
    TAppOptions m_Options;
    bool m_bEnabled;
    int m_nLevel;
};

}  // namespace

TEST(DebugDialog, ShowsTheSettingsAndTheLogPlace)
{
    WizardEnv env;
    Recorder rec;
    // Declared after env and rec, so it is destroyed before them and restores the options while
    // both still exist.
    SavedOptions saved;
    const struct {
        int level;
        int position;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-4, 2}};
    for (const auto& c : cases) {
        // The checkbox follows EnableDebug, which is true only in the level 1 case, so both states
        // are checked.
        AppOptions.EnableDebug = c.level == 1;
        AppOptions.LogLevel = c.level;
        TfmDebug d(nullptr);
        EXPECT_EQ(d.size(), QSize(563, 396));
        EXPECT_EQ(d.windowTitle().toStdString(), "Qvantor Debug Log Options");
        // The list keeps three entries whatever the stored level.
        EXPECT_EQ(d.cbxLevel->count(), 3);
        EXPECT_EQ(d.cbxLevel->currentIndex(), c.position) << c.level;
        EXPECT_EQ(d.cbEnable->isChecked(), c.level == 1);
        EXPECT_EQ(d.edtFolder->text().toStdString(), env.DataFolder());
        // The file is named even before the log has been written.
        EXPECT_EQ(d.edtFile->text().toStdString(), env.DataFolder() + "appdebug.log");
        EXPECT_TRUE(d.btnFolder->isEnabled());
        // Only one case shows the dialog, so the screenshot and the open-list check run once.
        if (c.level == 2) {
            d.show();
            Screenshot(&d, "dialog-debug");
            qvshot::CheckOpenList(d.cbxLevel, 0, "open-list-debug-level");
        }
    }
}

TEST(DebugDialog, OkTakesTheChoicesAndCancelLeavesThem)
{
    WizardEnv env;
    Recorder rec;
    SavedOptions saved;
    AppOptions.EnableDebug = false;
    AppOptions.LogLevel = 2;
    AppDebugLog.EnableLog(false);
    AppDebugLog.SetLogLevel(2);
    {
        TfmDebug d(nullptr);
        // Both controls are changed before Cancel, so the checks after the block show that Cancel
        // drops every change.
        d.cbEnable->setChecked(true);
        d.cbxLevel->setCurrentIndex(0);
        Click(d.btnCancel);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(AppOptions.EnableDebug);
    EXPECT_EQ(AppOptions.LogLevel, 2);
    EXPECT_FALSE(AppDebugLog.IsEnabled());
    {
        // Level 2 shows as "Low", and OK stores 3.
        TfmDebug d(nullptr);
        EXPECT_EQ(d.cbxLevel->currentText().toStdString(), "Low - Log very detail debug information.");
        d.cbEnable->setChecked(true);
        Click(d.btnOK);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // OK writes the checkbox and the level both to AppOptions and to the live log.
    EXPECT_TRUE(AppOptions.EnableDebug);
    EXPECT_EQ(AppOptions.LogLevel, 3);
    EXPECT_TRUE(AppDebugLog.IsEnabled());
    EXPECT_EQ(AppDebugLog.GetLogLevel(), 3);
    {
        TfmDebug d(nullptr);
        // Entry 1 stores level 1, unlike entry 2, which stored 3 above.
        d.cbxLevel->setCurrentIndex(1);
        Click(d.btnOK);
    }
    EXPECT_EQ(AppOptions.LogLevel, 1);
}

TEST(DebugDialog, LogFileButtonsOpenThroughTheShellOrSayTheFileIsMissing)
{
    WizardEnv env;
    Recorder rec;
    TfmDebug d(nullptr);
    // No log file exists yet, so the file button shows an information box and opens nothing.
    Click(d.btnFile);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Debug log file doesn't exist");
    EXPECT_EQ(rec.messages[0].caption, "Error");
    // Only the icon bits of the box type, masked with 0xF0, are compared, so the box's buttons do
    // not matter.
    EXPECT_EQ(rec.messages[0].type & 0xF0, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(rec.opened.empty());
    // Once the file exists, the file and folder buttons hand their paths to the shell, recorded in
    // click order.
    qvtest::WriteText(env.DataFolder() + "appdebug.log", "line\r\n");
    Click(d.btnFile);
    Click(d.btnFolder);
    ASSERT_EQ(rec.opened.size(), 2u);
    EXPECT_EQ(rec.opened[0], env.DataFolder() + "appdebug.log");
    EXPECT_EQ(rec.opened[1], env.DataFolder());
    // Clicking the icon opens the home page as well.
    QTest::mouseClick(d.imgIcon, Qt::LeftButton);
    EXPECT_EQ(rec.opened.back(), kWizardHomePage);
}

TEST(DebugDialog, WithoutADataFolderTheBoxesAreEmptyAndTheButtonsOff)
{
    WizardEnv env;
    Recorder rec;
    // A file where the data folder's parent should be.
    qvtest::TempDir dir;
    // A regular file takes the name the data folder's parent would have, so the folder cannot be
    // made and neither dialog has a path to show.
    qvtest::WriteText(dir.file("korvane"), "not a folder");
    qvtest::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    TfmDebug d(nullptr);
    EXPECT_TRUE(d.edtFolder->text().isEmpty());
    EXPECT_TRUE(d.edtFile->text().isEmpty());
    EXPECT_FALSE(d.btnFolder->isEnabled());
    EXPECT_FALSE(d.btnFile->isEnabled());
    // The error dialog reacts the same way to the missing folder.
    TfmDump dump(nullptr);
    EXPECT_TRUE(dump.edtFolder->text().isEmpty());
    EXPECT_FALSE(dump.btnFile->isEnabled());
}

TEST(ErrorDialog, SupportLinkIsAWellFormedMailAddress)
{
    WizardEnv env;
    Recorder rec;
    TfmDump d(nullptr);
    EXPECT_EQ(d.windowTitle().toStdString(), "Handle Qvantor Exception");
    EXPECT_EQ(d.lblSupport->text().toStdString(), kSupportMail);
    EXPECT_EQ(d.Label1->text().toStdString(), "We're sorry that an unhandled exception occurred  in Qvantor.");
    EXPECT_EQ(d.edtFile->text().toStdString(), env.DataFolder() + "appdebug.log");
    QTest::mouseClick(d.lblSupport, Qt::LeftButton);
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0], "mailto:support@korvane.com?subject=Qvantor%20for%20Palm%20Desktop%20Bug%20Report");
    // Any address gets the same fixed subject, with its spaces encoded as %20.
    EXPECT_EQ(SupportMailLink("a.b@c.d"), "mailto:a.b@c.d?subject=Qvantor%20for%20Palm%20Desktop%20Bug%20Report");
}

TEST(ErrorDialog, DebugOptionsOpenFromIt)
{
    WizardEnv env;
    Recorder rec;
    Wizard wiz;
    // The wizard window is the error dialog's parent.
    TfmDump d(wiz.window);
    bool shown = false;
    // The handler runs on the next TfmDebug shown modally and cancels it, so the click returns;
    // shown proves the dialog was opened.
    OnNextModal<TfmDebug>([&](TfmDebug* debug) {
        shown = true;
        Click(debug->btnCancel);
    });
    Click(d.btnDebug);
    EXPECT_TRUE(shown);
}

TEST(ErrorDialog, OptionsButtonOfTheWizardOpensTheDebugDialog)
{
    WizardEnv env;
    Recorder rec;
    Wizard wiz;
    bool shown = false;
    OnNextModal<TfmDebug>([&](TfmDebug* debug) {
        shown = true;
        Click(debug->btnCancel);
    });
    // The wizard's own options button reaches the same dialog without the error dialog.
    Click(wiz.window->btnOption);
    EXPECT_TRUE(shown);
}

TEST(AppDataFolder, MadeWhenMissingAndNeverLongerThanTheBuffer)
{
    qvtest::TempDir dir;
    qvtest::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    // The data folder is the XDG_DATA_HOME path plus a vendor folder and an application folder,
    // ending in a slash.
    std::string expected = dir.path() + "/korvane/PD-QV/";
    char out[MAX_PATH];
    ASSERT_TRUE(GetAppDataFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), expected);
    // Asking for the folder also creates it.
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // The overload with an application name changes only the last folder.
    ASSERT_TRUE(GetAppDataFolder("QV-Kit", out, sizeof out));
    EXPECT_EQ(std::string(out), dir.path() + "/korvane/QV-Kit/");

    // Exactly enough room, and one character less.
    std::vector<char> exact(expected.size() + 1, 'x');
    // expected.size() + 1 leaves room for the terminator, so this call succeeds; one byte less
    // fails and, as the all-'x' check shows, writes nothing at all into the buffer.
    EXPECT_TRUE(GetAppDataFolder(exact.data(), static_cast<unsigned>(exact.size())));
    EXPECT_EQ(std::string(exact.data()), expected);
    std::vector<char> small(expected.size(), 'x');
    EXPECT_FALSE(GetAppDataFolder(small.data(), static_cast<unsigned>(small.size())));
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(expected.size(), 'x'));
    // A null buffer fails in both overloads, whatever size is given.
    EXPECT_FALSE(GetAppDataFolder(nullptr, MAX_PATH));
    EXPECT_FALSE(GetAppDataFolder(nullptr, out, sizeof out));
}

TEST(AppDataFolder, SettingsMoveThereOnlyWhenTheWholePathFits)
{
    // Kept so the settings path can be restored at the end.
    const std::string before = AppSettings.GetFilePath();
    // 259 characters is the longest path the settings file keeps; a longer one would be cut
    // into another file's name.
    const std::string fits(MAX_PATH - 1 - std::strlen("korvane.ini"), 'a');
    // fits plus the settings file name comes to MAX_PATH - 1 characters, e.g. 260 - 1 - 11 = 248
    // 'a's; tooLong adds one, and a refused move leaves the path unchanged.
    const std::string tooLong = fits + "b";
    EXPECT_FALSE(UseDataFolderSettings(tooLong.c_str()));
    EXPECT_EQ(std::string(AppSettings.GetFilePath()), before);
    // An empty folder is refused as well.
    EXPECT_FALSE(UseDataFolderSettings(""));
    EXPECT_TRUE(UseDataFolderSettings(fits.c_str()));
    // The file name is appended straight after the folder, with no separator added.
    EXPECT_EQ(std::string(AppSettings.GetFilePath()), fits + "korvane.ini");
    AppSettings.SetFilePath(before.c_str());
}
