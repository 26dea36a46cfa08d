/*
 * The wizard's main window: a header with the step text, a scrolling client area that shows one
 * page at a time, and a bottom bar of frame buttons. It also owns the working data that the pages
 * share through globals: the per-kind info stores, the chosen records, the update definitions and
 * the per-kind utilities. BuildWorkingData makes these and FreeWorkingData deletes them. Every
 * move between steps goes through GoToStep, which lets the page being left take its data before
 * the next page fills itself. ShowStep then sets the buttons, shows the page and moves the focus
 * into it.
 */
#include "Main.h"

#include <cxxabi.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "Apputil.h"
#include "CxDebugUtil.h"
#include "CxIniUtil.h"
#include "CxList.h"
#include "Debug.h"
#include "Dump.h"
#include "Finish.h"
#include "Mode.h"
#include "PalmEnv.h"
#include "Proc.h"
#include "QvDialog.h"
#include "RecordList.h"
#include "Source.h"
#include "UpdateField.h"
#include "WinUtil.h"
#include "WizardEngine.h"

// These globals start null and are made and deleted only by BuildWorkingData and FreeWorkingData.
// ClearWorkingData sets them to null without deleting anything.
PmAddrInfo* AddrInfo = nullptr;
PmDateInfo* DateInfo = nullptr;
PmTodoInfo* TodoInfo = nullptr;
PmMemoInfo* MemoInfo = nullptr;
CxList* ChosenRecords = nullptr;
CxList* UpdateDefs = nullptr;
CxQVPDAddrUtil* AddrUtil = nullptr;
CxQVPDDateUtil* DateUtil = nullptr;
CxQVPDTaskUtil* TaskUtil = nullptr;
CxQVPDNoteUtil* NoteUtil = nullptr;

TfmMain* fmMain = nullptr;

namespace {

// One text for each step from 0 to 5; ShowStep indexes it by m_nStep.
const char* const kStepTexts[6] = {
    "Please choose the Palm Desktop data updating mode.",
    "Please set the Palm Desktop access options.",
    "Please set the record field information for updating.",
    "Please select the Palm Desktop records you want to convert.",
    "Fields updating is running now ...",
    "Palm Desktop record fields updating finished.",
};

// Leaves the pointer null, so that freeing again, as FreeWorkingData does at each build and in the
// destructor, deletes nothing twice.
template <class T>
void DeleteAndNull(T*& p)
{
    delete p;
    p = nullptr;
}

// Asks the utility of the chosen kind; none when it does not exist or the kind is unknown.
template <class R, class F>
R WithKindUtil(R none, F&& ask)
{
    switch (AppOptions.AppFlag) {
    case kAppContacts:
        // A utility exists only after BuildWorkingData succeeded, so before that every query
        // returns none.
        return AddrUtil != nullptr ? ask(AddrUtil) : none;
    case kAppCalendar:
        return DateUtil != nullptr ? ask(DateUtil) : none;
    case kAppTasks:
        return TaskUtil != nullptr ? ask(TaskUtil) : none;
    case kAppMemos:
        return NoteUtil != nullptr ? ask(NoteUtil) : none;
    default:
        return none;
    }
}

}  // namespace

// This must be called inside a catch block. The bare throw rethrows the exception being handled,
// so that it can be sorted into a std::exception with a message or anything else.
void LogCurrentException(const char* where)
{
    try {
        throw;
    } catch (const std::exception& e) {
        int status = 0;
        // typeid gives the mangled name. __cxa_demangle returns a malloc'd readable name with
        // status 0, and the raw name is logged whenever that fails; free accepts the null it may
        // return.
        char* type = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        CX_LOG(0, "%s: exception %s: %s", where, status == 0 && type ? type : typeid(e).name(),
               e.what());
        std::free(type);
    } catch (...) {
        // An exception that does not derive from std::exception is logged only by its type's name,
        // which stays mangled.
        std::type_info* t = abi::__cxa_current_exception_type();
        CX_LOG(0, "%s: exception %s without a message", where, t ? t->name() : "of unknown type");
    }
}

std::string SeeTheDebugLog()
{
    char logPath[2 * MAX_PATH];
    AppDebugLog.GetLogPath(logPath, sizeof logPath);
    return std::string("See the debug log for details:\n") + logPath;
}

TfmMain::TfmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    // The window takes the design size until showEvent fits it to the screen through LayOut.
    setFixedSize(kClientWidth, kClientHeight);
    suiForm1 = new TsuiForm(this, QStringLiteral("Qvantor for Palm Desktop"));
    QWidget* body = suiForm1->body();

    suiPanel1 = Named(new QFrame(body), "suiPanel1");
    imgIcon = Named(new TClickLabel(suiPanel1), "imgIcon");
    imgIcon->setPixmap(ProductIconPixmap());
    imgIcon->setGeometry(14, 10, 72, 72);
    imgText = Named(new TClickLabel(suiPanel1), "imgText");
    imgText->setPixmap(ProductTextPixmap());
    imgText->setGeometry(100, 8, 420, 70);
    lblStep = Named(new QLabel(suiPanel1), "lblStep");
    lblStep->setStyleSheet(QStringLiteral("font-weight: bold; color: #0b3d7a;"));
    btnHelp = Named(new QPushButton(QStringLiteral("&Help"), suiPanel1), "btnHelp");

    pBottom = Named(new QFrame(body), "pBottom");
    btnOption = Named(new QPushButton(QStringLiteral("&Options"), pBottom), "btnOption");
    btnPrev = Named(new QPushButton(QStringLiteral("< &Prev"), pBottom), "btnPrev");
    btnNext = Named(new QPushButton(QStringLiteral("&Next >"), pBottom), "btnNext");
    btnClose = Named(new QPushButton(QStringLiteral("&Cancel"), pBottom), "btnClose");

    sbClient = Named(new QScrollArea(body), "sbClient");
    sbClient->setFrameShape(QFrame::NoFrame);
    sbClient->setFocusPolicy(Qt::NoFocus);
    // The pages get all the room there is, and scroll only below their own size.
    sbClient->setWidgetResizable(true);
    // The frame gets no parent here: setWidget below hands it to the scroll area, which then owns
    // it.
    pClient = Named(new QFrame, "pClient");
    // Every page goes into the same cell (0, 0) of this grid, so the pages lie on top of one
    // another and ShowStep shows one at a time.
    auto* pages = new QGridLayout(pClient);
    pages->setContentsMargins(0, 0, 0, 0);
    sbClient->setWidget(pClient);
    LayOut(size());

    connect(btnHelp, &QPushButton::clicked, this, &TfmMain::btnHelpClick);
    connect(btnOption, &QPushButton::clicked, this, &TfmMain::btnOptionClick);
    connect(btnPrev, &QPushButton::clicked, this, &TfmMain::btnPrevClick);
    connect(btnNext, &QPushButton::clicked, this, &TfmMain::btnNextClick);
    connect(btnClose, &QPushButton::clicked, this, &TfmMain::btnCloseClick);
    connect(imgIcon, &TClickLabel::clicked, this, &TfmMain::imgIconClick);
    connect(imgText, &TClickLabel::clicked, this, &TfmMain::imgIconClick);

    // The pages reach the frame through fmMain while they are being filled.
    fmMain = this;
    // If the start fails, fmMain must not keep pointing at a window whose constructor never
    // finished. The exception then goes on to the caller.
    try {
        FormCreate();
    } catch (...) {
        fmMain = nullptr;
        throw;
    }
}

void TfmMain::FormCreate()
{
    LoadPalmDlls(15);
    char folder[MAX_PATH] = "";
    bool haveFolder = GetAppDataFolder(folder, sizeof folder);
    // The settings file is chosen before LoadAppSettings reads it. When the call refuses a path
    // that is too long, the settings come from wherever AppSettings pointed before.
    if (haveFolder)
        UseDataFolderSettings(folder);
    LoadAppSettings();
    // Without a data folder the log keeps its own default folder.
    if (haveFolder)
        AppDebugLog.SetLogFolder(folder);
    AppDebugLog.EnableLog(AppOptions.EnableDebug);
    AppDebugLog.SetLogLevel(AppOptions.LogLevel);
    // The pages are made once the settings are loaded, and ClearWorkingData then leaves every
    // shared global null before a page can ask for it.
    CreatePages();
    ClearWorkingData();
    BuildPalmUserList();
    // GoToStep(0) never asks a page to leave; it only refills the mode page and shows it.
    m_nStep = 0;
    GoToStep(0);
}

TfmMain::~TfmMain()
{
    // The settings are saved first, while AppOptions still holds this session's values. The
    // working data is freed before the pages are deleted, and the pages are deleted here, before
    // Qt deletes the remaining children.
    SaveAppSettings();
    FreeWorkingData();
    FreePages();
    FreePalmUserList();
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::LayOut(const QSize& client)
{
    setFixedSize(client);
    const int width = client.width();
    // The title takes kTitleHeight, and the header, the client area and the bottom bar share the
    // rest of the height.
    const int bodyHeight = client.height() - TsuiForm::kTitleHeight;
    suiForm1->setGeometry(0, 0, width, client.height());
    suiPanel1->setGeometry(0, 0, width, kHeaderHeight);
    // The buttons keep to the right edge, as in the design's size.
    btnHelp->setGeometry(width - 104, 78, 90, 28);
    // The step text ends at least 10 pixels left of Help and is never wider than 560.
    lblStep->setGeometry(100, 84, std::min(560, btnHelp->x() - 110), 22);
    pBottom->setGeometry(0, bodyHeight - kBottomHeight, width, kBottomHeight);
    btnOption->setGeometry(14, 12, 90, 28);
    // The buttons are placed from the right edge. With a width of 640, Prev, Next and Cancel start
    // at 336, 436 and 536, each 90 wide with 10 between them.
    btnPrev->setGeometry(width - 304, 12, 90, 28);
    btnNext->setGeometry(width - 204, 12, 90, 28);
    btnClose->setGeometry(width - 104, 12, 90, 28);
    sbClient->setGeometry(0, kHeaderHeight, width, bodyHeight - kHeaderHeight - kBottomHeight);
}

QSize TfmMain::ClientSizeFor(const QRect& area) const
{
    // The available area less the window's frame, then held between the smallest size and the
    // design size.
    const QSize room = area.size().shrunkBy(WindowFrameMargins(this));
    // Never so small that the bottom bar's buttons or a line of a page would not fit.
    return QSize(std::clamp(room.width(), kSmallestClientWidth, int(kClientWidth)),
                 std::clamp(room.height(), kSmallestClientHeight, int(kClientHeight)));
}

void TfmMain::showEvent(QShowEvent* event)
{
    // A window that is not yet on a screen uses the primary one. With no screen at all, the size
    // stays as it was.
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr)
        LayOut(ClientSizeFor(screen->availableGeometry()));
    CentreOnDesktop(this);
    QWidget::showEvent(event);
}

void TfmMain::keyPressEvent(QKeyEvent* event)
{
    // The keys of a dialog: Return, or Enter of the keypad, presses the button with the
    // focus, else the default one; Escape cancels.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() == Qt::NoModifier ||
                        (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter));
    if (enter) {
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button == nullptr || !button->isVisible())
            button = m_nStep == 5 ? btnClose : btnNext;
        if (button->isEnabled())
            button->click();
        return;
    }
    if (event->matches(QKeySequence::Cancel)) {
        if (btnClose->isEnabled())
            btnClose->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // While the run is going, a close from the title bar, or the queued close from the error
    // dialog, is refused. At step 4 ShowStep has also disabled Cancel.
    if (fmProc != nullptr && fmProc->IsRunning()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfmMain::CreatePages()
{
    auto* grid = static_cast<QGridLayout*>(pClient->layout());
    auto place = [&](TWizardPage* page) {
        // A page keeps the size of its design; one that can make do with less says so.
        if (page->minimumSize().isNull())
            page->setMinimumSize(kClientWidth, kPageHeight);
        page->hide();
        grid->addWidget(page, 0, 0);
    };
    place(fmMode = new TfmMode(pClient));
    place(fmSource = new TfmSource(pClient));
    place(fmUpdateField = new TfmUpdateField(pClient));
    place(fmAddrData = new TfmAddrData(pClient));
    place(fmDateData = new TfmDateData(pClient));
    place(fmTaskData = new TfmTaskData(pClient));
    place(fmNoteData = new TfmNoteData(pClient));
    place(fmProc = new TfmProc(pClient));
    place(fmFinish = new TfmFinish(pClient));
    // The pages are added after the frame buttons were created, so their controls would follow the
    // buttons in the tab chain. This call moves the buttons to the end.
    PutFrameButtonsLastInTabOrder();
}

void TfmMain::PutFrameButtonsLastInTabOrder()
{
    QWidget* frameButtons[] = {btnOption, btnPrev, btnNext, btnClose, btnHelp};
    auto isFrameButton = [&](QWidget* w) {
        return std::find(std::begin(frameButtons), std::end(frameButtons), w) != std::end(frameButtons);
    };
    // The window's chain is a ring: its last control stands before the window.
    QWidget* last = previousInFocusChain();
    while (last != this && (last->focusPolicy() == Qt::NoFocus || isFrameButton(last)))
        last = last->previousInFocusChain();
    // When no control other than the frame buttons takes focus, the order is left as it is.
    if (last == this)
        return;
    for (QWidget* button : frameButtons) {
        // Each call links the previous control to the next button, which gives the order last,
        // Options, Prev, Next, Cancel, Help.
        setTabOrder(last, button);
        last = button;
    }
}

void TfmMain::FocusPage(TWizardPage* page)
{
    if (page == nullptr)
        return;
    // Walks the window's chain in tab order and gives focus to the first control of the page that
    // is enabled, would be visible and takes Tab focus.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w) || !w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // Of a group of radio buttons, the one that is checked.
        auto* radio = qobject_cast<QAbstractButton*>(w);
        // Tab into a group of auto-exclusive buttons lands on the checked one, so focus goes there
        // instead of to the group's first button.
        if (radio != nullptr && radio->autoExclusive() && !radio->isChecked())
            for (auto* other : w->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
                if (other->autoExclusive() && other->isChecked() && other->isVisibleTo(this) && other->isEnabled())
                    w = other;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

void TfmMain::FreePages()
{
    DeleteAndNull(fmMode);
    DeleteAndNull(fmSource);
    DeleteAndNull(fmUpdateField);
    DeleteAndNull(fmAddrData);
    DeleteAndNull(fmDateData);
    DeleteAndNull(fmTaskData);
    DeleteAndNull(fmNoteData);
    DeleteAndNull(fmProc);
    DeleteAndNull(fmFinish);
}

TWizardPage* TfmMain::PageOfStep(int step) const
{
    switch (step) {
    case 0:
        return fmMode;
    case 1:
        return fmSource;
    case 2:
        return fmUpdateField;
    case 3:
        // Step 3 is the record page of the chosen kind. An unknown kind leaves step 3 without a
        // page, and GoToStep and ShowStep then fill and show none.
        switch (AppOptions.AppFlag) {
        case kAppContacts:
            return fmAddrData;
        case kAppCalendar:
            return fmDateData;
        case kAppTasks:
            return fmTaskData;
        case kAppMemos:
            return fmNoteData;
        default:
            return nullptr;
        }
    case 4:
        return fmProc;
    case 5:
        return fmFinish;
    default:
        return nullptr;
    }
}

void TfmMain::GoToStep(int step)
{
    // Steps out of range are clamped by calling again: -1 becomes 0, and 6 becomes 5.
    if (step < 0) {
        GoToStep(0);
        return;
    }
    if (step > 5) {
        GoToStep(5);
        return;
    }
    try {
        // Step 0 always refills the mode page, also when the wizard comes back to it from the
        // finish page.
        if (step == 0) {
            fmMode->UpdatePageData(false);
        } else if (step > m_nStep) {
            TWizardPage* from = PageOfStep(step - 1);
            if (from != nullptr && !from->UpdatePageData(true))
                return;
            if (TWizardPage* to = PageOfStep(step))
                to->UpdatePageData(false);
        }
        m_nStep = step;
        ShowStep();
    } catch (...) {
        LogCurrentException("GoToStep");
        ShowErrorDialog(this);
    }
}

void TfmMain::ShowStep()
{
    // The run may not be started twice nor left while it is pending or running.
    btnPrev->setEnabled(m_nStep >= 1 && m_nStep <= 3);
    btnNext->setEnabled(m_nStep <= 3);
    // Nor can anything else be done meanwhile: the run drops input, and a dialog opened
    // before it starts would have the run go on behind it.
    const bool idle = m_nStep != 4;
    btnClose->setEnabled(idle);
    btnOption->setEnabled(idle);
    btnHelp->setEnabled(idle);
    btnClose->setText(m_nStep == 5 ? QStringLiteral("&Finish") : QStringLiteral("&Cancel"));
    // What Enter presses where no button has the focus.
    btnNext->setDefault(m_nStep != 5);
    btnClose->setDefault(m_nStep == 5);
    TWizardPage* current = PageOfStep(m_nStep);
    // All nine pages are walked, so at step 3 the record pages of the other kinds stay hidden.
    TWizardPage* all[] = {fmMode, fmSource, fmUpdateField, fmAddrData, fmDateData,
                          fmTaskData, fmNoteData, fmProc, fmFinish};
    for (TWizardPage* page : all)
        if (page != nullptr)
            page->setVisible(page == current);
    // m_nStep is always 0 to 5 here, since GoToStep clamps it.
    lblStep->setText(QString::fromLatin1(kStepTexts[m_nStep]));
    // The pages' room takes the size of the page shown now, not once the event loop gets
    // to the request the change of pages left for it.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(sbClient, &relayout);
    FocusPage(current);
}

void TfmMain::ClearWorkingData()
{
    // Nulls without deleting. It is called only at start, right after CreatePages, when nothing
    // has been built yet.
    AddrInfo = nullptr;
    DateInfo = nullptr;
    TodoInfo = nullptr;
    MemoInfo = nullptr;
    ChosenRecords = nullptr;
    UpdateDefs = nullptr;
    AddrUtil = nullptr;
    DateUtil = nullptr;
    TaskUtil = nullptr;
    NoteUtil = nullptr;
}

bool TfmMain::BuildWorkingData()
{
    // Any earlier data is freed first, so building again replaces it instead of adding to it.
    FreeWorkingData();
    AddrInfo = new (std::nothrow) PmAddrInfo;
    DateInfo = new (std::nothrow) PmDateInfo;
    TodoInfo = new (std::nothrow) PmTodoInfo;
    MemoInfo = new (std::nothrow) PmMemoInfo;
    m_bKindStoreLoaded = false;
    m_strKindStoreRefusal.clear();
    m_kindStoreLeftovers.clear();
    // The chosen kind's store is loaded only when all four info objects exist. m_bKindStoreLoaded
    // keeps the result, together with either the refusal text or the leftover files.
    if (AddrInfo != nullptr && DateInfo != nullptr && TodoInfo != nullptr && MemoInfo != nullptr) {
        // The user page tells the user when this fails; the data library logs why.
        auto load = [this](auto* info) {
            // Only the chosen kind's store is loaded. The other three objects stay unloaded, but
            // they still exist for their utilities.
            m_bKindStoreLoaded = info->LoadByUser(AppOptions.UserID);
            if (!m_bKindStoreLoaded)
                m_strKindStoreRefusal = info->LoadRefusal();
            else
                m_kindStoreLeftovers = info->LeftoverFiles();
        };
        switch (AppOptions.AppFlag) {
        case kAppContacts:
            load(AddrInfo);
            break;
        case kAppCalendar:
            load(DateInfo);
            break;
        case kAppTasks:
            load(TodoInfo);
            break;
        case kAppMemos:
            load(MemoInfo);
            break;
        default:
            m_bKindStoreLoaded = true;  // no kind, nothing to load
            break;
        }
    }
    ChosenRecords = new (std::nothrow) CxList;
    UpdateDefs = new (std::nothrow) CxList;
    // Any failed allocation ends in FreeWorkingData and false, so the globals are either all set
    // or all null.
    if (AddrInfo != nullptr && DateInfo != nullptr && TodoInfo != nullptr && MemoInfo != nullptr &&
        ChosenRecords != nullptr && UpdateDefs != nullptr) {
        AddrUtil = new (std::nothrow) CxQVPDAddrUtil;
        DateUtil = new (std::nothrow) CxQVPDDateUtil;
        TaskUtil = new (std::nothrow) CxQVPDTaskUtil;
        NoteUtil = new (std::nothrow) CxQVPDNoteUtil;
        if (AddrUtil != nullptr && DateUtil != nullptr && TaskUtil != nullptr && NoteUtil != nullptr) {
            AddrUtil->SetInfo(AddrInfo);
            DateUtil->SetInfo(DateInfo);
            TaskUtil->SetInfo(TodoInfo);
            NoteUtil->SetInfo(MemoInfo);
            // Only the chosen kind's utility builds its field tables, which FindFieldDesc,
            // FieldCount and FieldAt read through WithKindUtil.
            switch (AppOptions.AppFlag) {
            case kAppContacts:
                AddrUtil->InitFieldTables();
                break;
            case kAppCalendar:
                DateUtil->InitFieldTables();
                break;
            case kAppTasks:
                TaskUtil->InitFieldTables();
                break;
            case kAppMemos:
                NoteUtil->InitFieldTables();
                break;
            default:
                break;
            }
            return true;
        }
    }
    CX_LOG(0, "The working data could not be built");
    FreeWorkingData();
    return false;
}

void TfmMain::FreeWorkingData()
{
    DeleteAndNull(AddrInfo);
    DeleteAndNull(DateInfo);
    DeleteAndNull(TodoInfo);
    DeleteAndNull(MemoInfo);
    if (ChosenRecords != nullptr) {
        ChosenRecords->RemoveAll(false);
        DeleteAndNull(ChosenRecords);
    }
    if (UpdateDefs != nullptr) {
        UpdateDefs->RemoveAll(true);
        DeleteAndNull(UpdateDefs);
    }
    DeleteAndNull(AddrUtil);
    DeleteAndNull(DateUtil);
    DeleteAndNull(TaskUtil);
    DeleteAndNull(NoteUtil);
}

void TfmMain::ResetFieldUpdateDef(FieldUpdateDef* def)
{
    if (def == nullptr)
        return;
    // The cast to void* lets memset clear the whole struct. nFieldID then gets -1 rather than the
    // zero of the other members.
    std::memset(static_cast<void*>(def), 0, sizeof *def);
    def->nFieldID = -1;
}

const FieldDesc* TfmMain::FindFieldDesc(int fieldID)
{
    return WithKindUtil<const FieldDesc*>(nullptr, [fieldID](auto* util) { return util->FindField(fieldID); });
}

int TfmMain::FieldCount()
{
    return WithKindUtil<int>(0, [](auto* util) { return util->GetFieldCount(); });
}

const FieldDesc* TfmMain::FieldAt(int index)
{
    return WithKindUtil<const FieldDesc*>(nullptr, [index](auto* util) { return util->GetFieldAt(index); });
}

void TfmMain::ShowErrorDialog(QWidget* owner)
{
    // The dialog lives on the stack with owner as its parent, and exec blocks until it closes.
    TfmDump dialog(owner);
    dialog.exec();
}

void TfmMain::ShowDebugOptions(QWidget* owner)
{
    TfmDebug dialog(owner);
    dialog.exec();
}

void TfmMain::btnHelpClick()
{
    // Beside the program, wherever it was started from.
    char folder[MAX_PATH] = "";
    // The file name is joined directly to the folder, so the folder written here must end in a
    // separator.
    GetModuleFolder(nullptr, folder);
    char path[MAX_PATH + 16];
    // snprintf cuts the path at the buffer's size rather than writing past it.
    std::snprintf(path, sizeof path, "%sQV_PD.chm", folder);
    ShellOpen(path);
}

void TfmMain::btnOptionClick()
{
    ShowDebugOptions(this);
}

void TfmMain::btnPrevClick()
{
    GoToStep(m_nStep - 1);
}

void TfmMain::btnNextClick()
{
    GoToStep(m_nStep + 1);
}

void TfmMain::btnCloseClick()
{
    // close() goes through closeEvent, which refuses while the run is going.
    close();
}

void TfmMain::imgIconClick()
{
    OpenHomePage();
}
