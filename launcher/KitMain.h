// The launcher's window: the family's five programs in a list, a picture of the chosen
// one, the choice kept in the launcher's own settings file, and the chosen program's
// executable started from the launcher's folder.
#pragma once

#include <QWidget>
#include <cstdint>

#include "Skin.h"

class QComboBox;
class QGroupBox;
class QPushButton;

// One program of the family: its display name and identifier.
struct ProgramEntry {
    char Name[32];
    int32_t ID;
};

constexpr int kProgramCount = 5;
// The five programs in list order.
extern const ProgramEntry ProgramTable[kProgramCount];

// The chosen program's identifier, 1 to 5 once the settings are loaded; section "QV-Kit",
// key "AppID" of the launcher's "korvane.ini".
extern int32_t CurrentAppID;

// The launcher's folder below "korvane", its home page and its name in messages.
extern const char* const kLauncherFolderName;  // "QV-Kit"
extern const char* const kLauncherHomePage;
extern const char* const kLauncherTitle;       // "Qvantor Toolkit"

// The executable's file name for a program identifier ("QVPD" for 2); null for any other.
const char* ProgramFileName(int32_t id);
// The entry of a program identifier; null for any other.
const ProgramEntry* FindProgram(int32_t id);

class TfmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 683;
    static constexpr int kClientHeight = 371;
    static constexpr int kHeaderHeight = 100;

    // FormCreate: loads the settings and selects the remembered program.
    explicit TfmMain(QWidget* parent = nullptr);
    // FormDestroy: writes the choice.
    ~TfmMain() override;

    TsuiForm* suiForm1;
    QFrame* pTop;
    TClickLabel* lblApp;
    QPushButton* btnExit;
    QGroupBox* GroupBox1;
    QLabel* imgOL;
    QLabel* imgPD;
    QLabel* imgLN;
    QLabel* imgACT;
    QLabel* imgGG;
    QPushButton* btnStart;
    QComboBox* cbApp;

    // Starts the chosen program's executable from the launcher's folder as a new process
    // and does not wait for it. A start that fails is reported with the program's name.
    void StartSelectedProgram();
    // The picture of a program identifier; null for any other.
    QLabel* ProgramPicture(int32_t id) const;

private slots:
    void btnExitClick();
    void lblAppClick();
    void cbAppChange();
    void btnStartClick();

private:
    void FormCreate();
    void FormDestroy();
    void LoadSettings();
    void SaveSettings();
    void LoadAppID();
    void SaveAppID();
    void FillProgramList();
    void SelectCurrentProgram();
    void ShowProgramPicture();

    bool FFilling = false;  // true while cbApp is being refilled
};

// The launcher's window while it exists.
extern TfmMain* fmMain;
