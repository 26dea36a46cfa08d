/*
 * Builds the launcher window and links its choice of program to a stored setting and to starting
 * that program. The constructor lays out the widgets, connects their signals, records itself in
 * fmMain and then runs FormCreate, which loads the settings, fills the list from ProgramTable and
 * selects the stored program. CurrentAppID is the shared state: LoadAppID sets it, list changes
 * update it and show its picture, StartSelectedProgram reads it, and the destructor writes it
 * back. FFilling stops list refills from changing it.
 */
#include "KitMain.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Apputil.h"
#include "CxIniUtil.h"
#include "KitPictures.h"
#include "WinUtil.h"
#include "Windows.h"

const char* const kLauncherFolderName = "QV-Kit";
const char* const kLauncherHomePage = "http://www.korvane.com/qvantor-toolkit/index.htm?ref=app";
const char* const kLauncherTitle = "Qvantor Toolkit";

// Each list item stores the address of its entry here, so the table must outlive the window; the
// IDs must match the cases in ProgramFileName and ProgramPicture.
const ProgramEntry ProgramTable[kProgramCount] = {
    {"Microsoft Outlook", 1}, {"Palm Desktop", 2}, {"Google Apps", 3},
    {"Sage ACT!", 4},         {"Lotus Notes", 5},
};

// Stays 1 until LoadAppID reads the setting.
int32_t CurrentAppID = 1;
TfmMain* fmMain = nullptr;

namespace {

const char* const kSection = "QV-Kit";
const char* const kKeyAppID = "AppID";

}  // namespace

// A new program needs a case here, one in ProgramPicture, and a wider range check in LoadAppID.
const char* ProgramFileName(int32_t id)
{
    // "X.exe" of the family is the file "X" on this platform.
    switch (id) {
    case 1:
        return "QVOL";
    case 2:
        return "QVPD";
    case 3:
        return "QVGG";
    case 4:
        return "QVACT";
    case 5:
        return "QVLN";
    default:
        return nullptr;
    }
}

const ProgramEntry* FindProgram(int32_t id)
{
    for (const ProgramEntry& e : ProgramTable)
        if (e.ID == id)
            return &e;
    return nullptr;
}

// Widgets are built and connected before FormCreate runs, because LoadSettings fills cbApp and
// shows a picture.
TfmMain::TfmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Korvane Qvantor Toolkit"));
    // A dialog border: the window keeps its size.
    setFixedSize(kClientWidth, kClientHeight);
    suiForm1 = Named(new TsuiForm(this, windowTitle()), "suiForm1");
    QWidget* body = suiForm1->body();
    // The skin's title bar takes part of the client height; the group box fills what is left below
    // the header.
    const int bodyHeight = kClientHeight - TsuiForm::kTitleHeight;

    pTop = Named(new QFrame(body), "pTop");
    pTop->setGeometry(0, 0, kClientWidth, kHeaderHeight);
    lblApp = Named(new TClickLabel(pTop), "lblApp");
    lblApp->setText(QString::fromLatin1(kLauncherTitle));
    lblApp->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: bold; color: #0000ff;"));
    lblApp->setGeometry(24, 22, 420, 56);
    btnExit = Named(new QPushButton(QStringLiteral("Exit"), pTop), "btnExit");
    btnExit->setGeometry(kClientWidth - 114, 36, 90, 28);

    GroupBox1 = Named(new QGroupBox(QStringLiteral(" Choose Applications To Perform Batch Updates"), body),
                      "GroupBox1");
    GroupBox1->setAttribute(Qt::WA_StyledBackground);
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox#GroupBox1 { background-color: white; }"));
    GroupBox1->setGeometry(10, kHeaderHeight + 6, kClientWidth - 20, bodyHeight - kHeaderHeight - 14);

    // The five pictures share one place; only the chosen program's is shown.
    const QRect picturePlace(16, 26, kPictureWidth, kPictureHeight);
    // The array is not in ID order; each label gets its picture by its own id, so the order does
    // not matter.
    const struct {
        QLabel** member;
        const char* name;
        int32_t id;
    } pictures[] = {{&imgOL, "imgOL", 1}, {&imgPD, "imgPD", 2}, {&imgLN, "imgLN", 5},
                    {&imgACT, "imgACT", 4}, {&imgGG, "imgGG", 3}};
    for (const auto& p : pictures) {
        *p.member = Named(new QLabel(GroupBox1), p.name);
        (*p.member)->setPixmap(ProgramPixmap(p.id));
        (*p.member)->setGeometry(picturePlace);
        (*p.member)->hide();
    }

    btnStart = Named(new QPushButton(QStringLiteral("Start Now"), GroupBox1), "btnStart");
    btnStart->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    btnStart->setGeometry(300, 120, 200, 56);
    cbApp = Named(new QComboBox(GroupBox1), "cbApp");
    cbApp->setEditable(false);  // a list only, no typing
    cbApp->setGeometry(300, 56, 320, 26);

    connect(btnExit, &QPushButton::clicked, this, &TfmMain::btnExitClick);
    connect(lblApp, &TClickLabel::clicked, this, &TfmMain::lblAppClick);
    // clear and addItem also fire this signal; FFilling is how cbAppChange tells those changes
    // from the user's.
    connect(cbApp, &QComboBox::currentIndexChanged, this, &TfmMain::cbAppChange);
    connect(btnStart, &QPushButton::clicked, this, &TfmMain::btnStartClick);

    // Centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Set before FormCreate so that code run during loading can already reach the window.
    fmMain = this;
    FormCreate();
}

TfmMain::~TfmMain()
{
    // Only clears fmMain if it still points to this window, so another window that registered
    // later stays registered.
    FormDestroy();
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate()
{
    LoadSettings();
}

void TfmMain::FormDestroy()
{
    SaveSettings();
}

void TfmMain::LoadSettings()
{
    char folder[MAX_PATH] = "";
    // When the launcher's data folder is found, the settings are read from there; LoadAppID then
    // reads through AppSettings.
    if (GetAppDataFolder(kLauncherFolderName, folder, sizeof folder))
        UseDataFolderSettings(folder);
    LoadAppID();
    FillProgramList();
    SelectCurrentProgram();
}

void TfmMain::SaveSettings()
{
    SaveAppID();
}

void TfmMain::LoadAppID()
{
    // A missing key gives 1. Example: 0 or 7 both become 1, and 1 to 5 are kept.
    CurrentAppID = AppSettings.ReadInt(kSection, kKeyAppID, 1);
    // Unsigned, so that a negative value counts as above 5.
    if (CurrentAppID == 0 || static_cast<uint32_t>(CurrentAppID) > 5)
        CurrentAppID = 1;
}

void TfmMain::SaveAppID()
{
    AppSettings.WriteInt(kSection, kKeyAppID, CurrentAppID);
}

void TfmMain::FillProgramList()
{
    // Without this, the first addItem into the empty list would select index 0 and set
    // CurrentAppID to 1 before SelectCurrentProgram reads it.
    FFilling = true;
    cbApp->clear();
    // The item data is a pointer to the table entry; const is removed only to fit it into a
    // QVariant, and readers cast it back to const.
    for (const ProgramEntry& e : ProgramTable)
        cbApp->addItem(QString::fromLatin1(e.Name),
                       QVariant::fromValue(const_cast<void*>(static_cast<const void*>(&e))));
    FFilling = false;
}

void TfmMain::SelectCurrentProgram()
{
    // setCurrentIndex fires cbAppChange, which sets the same ID. If no item matches, nothing is
    // selected and no picture is shown.
    for (int i = 0; i < cbApp->count(); ++i) {
        auto* entry = static_cast<const ProgramEntry*>(cbApp->itemData(i).value<void*>());
        if (entry != nullptr && entry->ID == CurrentAppID) {
            cbApp->setCurrentIndex(i);
            ShowProgramPicture();
            return;
        }
    }
}

QLabel* TfmMain::ProgramPicture(int32_t id) const
{
    switch (id) {
    case 1:
        return imgOL;
    case 2:
        return imgPD;
    case 3:
        return imgGG;
    case 4:
        return imgACT;
    case 5:
        return imgLN;
    default:
        return nullptr;
    }
}

void TfmMain::ShowProgramPicture()
{
    // All five are hidden first, because they share one place and only one may be visible.
    for (QLabel* img : {imgOL, imgPD, imgLN, imgACT, imgGG})
        img->hide();
    if (QLabel* img = ProgramPicture(CurrentAppID))
        img->show();
}

void TfmMain::cbAppChange()
{
    // The index is -1 while the list is empty.
    if (FFilling || cbApp->currentIndex() < 0)
        return;
    if (auto* entry = static_cast<const ProgramEntry*>(cbApp->currentData().value<void*>())) {
        CurrentAppID = entry->ID;
        ShowProgramPicture();
    }
}

void TfmMain::btnStartClick()
{
    StartSelectedProgram();
}

void TfmMain::btnExitClick()
{
    close();
}

void TfmMain::lblAppClick()
{
    OpenHomePage(kLauncherHomePage);
}

void TfmMain::StartSelectedProgram()
{
    // Both lookups fail only for an ID outside 1 to 5; in that case nothing starts and no message
    // is shown.
    const char* fileName = ProgramFileName(CurrentAppID);
    const ProgramEntry* entry = FindProgram(CurrentAppID);
    if (fileName == nullptr || entry == nullptr)
        return;
    char folder[MAX_PATH] = "";
    std::string message;
    // The folder is joined directly to the file name, with no separator added.
    if (!GetModuleFolder(nullptr, folder)) {
        message = std::string(entry->Name) +
                  " could not be started: the launcher's own folder is not known.";
    } else {
        // The full path is the program to run, so blanks in the folder cannot split it.
        const std::string path = std::string(folder) + fileName;
        int pid = 0;
        // On success it returns without a message; the process id is not used.
        if (StartProcess(path.c_str(), &pid))
            return;
        // The error_code overload of exists returns false when the check itself fails, so that
        // case is reported as "not found" instead of throwing.
        std::error_code ec;
        message = std::string(entry->Name) +
                  (std::filesystem::exists(path, ec)
                       ? " could not be started from " + path + "."
                       : " could not be started: the program file " + path + " was not found.");
    }
    MessageBoxA(nullptr, message.c_str(), kLauncherTitle, MB_OK | MB_ICONERROR);
}
