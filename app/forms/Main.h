// The wizard's main window: the frame that hosts the pages, the step machine, the
// program's start-up and shut-down order, and the working data of one wizard run.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "PalmComm.h"
#include "Skin.h"

class QFrame;
class QPushButton;
class QScrollArea;
class CxList;
class PmAddrInfo;
class PmDateInfo;
class PmTodoInfo;
class PmMemoInfo;
class CxQVPDAddrUtil;
class CxQVPDDateUtil;
class CxQVPDTaskUtil;
class CxQVPDNoteUtil;
struct FieldDesc;
struct FieldUpdateDef;
class TWizardPage;
class TfmMode;
class TfmSource;
class TfmUpdateField;
class TfmAddrData;
class TfmDateData;
class TfmTaskData;
class TfmNoteData;
class TfmProc;
class TfmFinish;

// Working data: built when the user page is left, freed when it is built again or the
// main window goes; null outside a build.
extern PmAddrInfo* AddrInfo;
extern PmDateInfo* DateInfo;
extern PmTodoInfo* TodoInfo;
extern PmMemoInfo* MemoInfo;
extern CxList* ChosenRecords;  // the checked common records; owns none of them
extern CxList* UpdateDefs;     // FieldUpdateDef blocks; owns them
extern CxQVPDAddrUtil* AddrUtil;
extern CxQVPDDateUtil* DateUtil;
extern CxQVPDTaskUtil* TaskUtil;
extern CxQVPDNoteUtil* NoteUtil;

class TfmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 794;
    static constexpr int kClientHeight = 544;
    static constexpr int kHeaderHeight = 113;
    static constexpr int kBottomHeight = 52;
    // The pages' room in a window of the design's size.
    static constexpr int kPageHeight = kClientHeight - TsuiForm::kTitleHeight - kHeaderHeight - kBottomHeight;
    // The smallest client area the window takes on a small screen: room for the bottom
    // bar's buttons, and for a few lines of a page.
    static constexpr int kSmallestClientWidth = 420;
    static constexpr int kSmallestClientHeight = TsuiForm::kTitleHeight + kHeaderHeight + kBottomHeight + 80;

    // FormCreate: binds Palm Desktop's libraries, settles the data folder, settings and
    // log, creates the pages, lists the users and shows step 0.
    explicit TfmMain(QWidget* parent = nullptr);
    // FormDestroy: saves the settings, frees the working data and the pages.
    ~TfmMain() override;

    TsuiForm* suiForm1;
    QFrame* pBottom;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnClose;
    QPushButton* btnOption;
    QFrame* suiPanel1;
    TClickLabel* imgText;
    TClickLabel* imgIcon;
    QLabel* lblStep;
    QPushButton* btnHelp;
    // Holds pClient; it scrolls the pages only where the screen is smaller than the
    // window's design, so that the bottom bar stays in sight.
    QScrollArea* sbClient;
    QFrame* pClient;

    TfmMode* fmMode = nullptr;
    TfmSource* fmSource = nullptr;
    TfmUpdateField* fmUpdateField = nullptr;
    TfmAddrData* fmAddrData = nullptr;
    TfmDateData* fmDateData = nullptr;
    TfmTaskData* fmTaskData = nullptr;
    TfmNoteData* fmNoteData = nullptr;
    TfmProc* fmProc = nullptr;
    TfmFinish* fmFinish = nullptr;

    int CurrentStep() const { return m_nStep; }
    // The page shown on a step (step 3: the list page of the chosen kind).
    TWizardPage* PageOfStep(int step) const;

    void GoToStep(int step);
    void ShowStep();
    void CreatePages();
    void FreePages();
    void ClearWorkingData();
    bool BuildWorkingData();
    // Whether the last BuildWorkingData loaded the chosen kind's store for the chosen user.
    bool KindStoreLoaded() const { return m_bKindStoreLoaded; }
    // When it did not: the store's own line of why, where the user can mend it; else empty.
    const std::string& KindStoreRefusal() const { return m_strKindStoreRefusal; }
    // When it did: the files found beside the store at the load (a ".dat" store's only).
    const std::vector<PmLeftover>& KindStoreLeftovers() const { return m_kindStoreLeftovers; }
    void FreeWorkingData();
    void ResetFieldUpdateDef(FieldUpdateDef* def);
    const FieldDesc* FindFieldDesc(int fieldID);
    // The field table of the chosen kind and loaded family: its size and its entries.
    int FieldCount();
    const FieldDesc* FieldAt(int index);
    void ShowErrorDialog(QWidget* owner);
    void ShowDebugOptions(QWidget* owner);

    void btnHelpClick();
    void btnOptionClick();
    void btnPrevClick();
    void btnNextClick();
    void btnCloseClick();
    void imgIconClick();

protected:
    // Fits the window to the screen it opens on, and places it there whole.
    void showEvent(QShowEvent* event) override;
    // Enter presses the focused button, else Next (Finish on the last step); Escape
    // presses Cancel. A control that takes the key for itself keeps it.
    void keyPressEvent(QKeyEvent* event) override;
    // A running update is not cut short by closing the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    // Places the header, the pages and the bottom bar in a client area of that size.
    void LayOut(const QSize& client);
    // The client size that lets the window with its frame fit into the area, at most the
    // design's size.
    QSize ClientSizeFor(const QRect& area) const;
    // The frame, header and bottom bar's buttons come after the page's controls.
    void PutFrameButtonsLastInTabOrder();
    // Gives the focus to the first control of the page shown.
    void FocusPage(TWizardPage* page);

    int m_nStep = 0;
    bool m_bKindStoreLoaded = false;
    std::string m_strKindStoreRefusal;
    std::vector<PmLeftover> m_kindStoreLeftovers;
};

extern TfmMain* fmMain;

// Writes the exception being handled to the debug log at level 0, with its type and
// message, naming where it was caught. Call only inside a catch block.
void LogCurrentException(const char* where);

// The ending of a message about a failure that the debug log explains: where that log is,
// on a line of its own, so that the user can find it: "See the debug log for details:\n<path>".
std::string SeeTheDebugLog();
