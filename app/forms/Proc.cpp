#include "Proc.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "AnsiText.h"
#include "Apputil.h"
#include "CxDebugUtil.h"
#include "CxList.h"
#include "Main.h"
#include "Skin.h"
#include "WaitCursor.h"
#include "Windows.h"
#include "WizardEngine.h"

namespace {

const char* const kStatusRunning = "Updating now, please wait ...";
const char* const kStatusFinishing = "Update finishing ... ";

// Lets the window repaint (the progress bar moves) while the run takes no input.
void Repaint()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Drops the user's clicks and keys while it lives, so that none acts during the run nor
// is kept for the page that follows it.
class InputBlocker : public QObject {
public:
    InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
};

// "record" or "records" after a count; "was" or "were" after a count as the subject.
const char* Records(unsigned n)
{
    return n == 1 ? "record" : "records";
}
const char* Were(unsigned n)
{
    return n == 1 ? "was" : "were";
}

// A run that updated and saved every chosen record; the only one told as a success.
bool WhollyDone(const TRunOutcome& outcome)
{
    const QVRunResult& o = outcome.result;
    return outcome.bRan && o.nChosen > 0 && o.nUpdated == o.nChosen && o.bSaved && !o.bStoreReplaced &&
           o.strKeptFile.empty() && o.eSaveCause == PmSaveCause::None;
}

// Why a ".dat" save failed, after what it did not write; empty where no cause is known.
const char* Because(PmSaveCause cause)
{
    switch (cause) {
    case PmSaveCause::ChangedSinceLoad:
        return " because another program changed the file since it was loaded";
    case PmSaveCause::ChangedDuringSave:
        return " because another program changed the file during the save";
    case PmSaveCause::Locked:
        return " because another program holds the file locked";
    case PmSaveCause::NoRoom:
        return " because there is no room left on the disk for the new file";
    case PmSaveCause::NoRoomForKeptCopy:
        return " because there is no room left on the disk for the copy of the file the save would replace";
    case PmSaveCause::FileNotWritable:
        return " because the file cannot be written";
    case PmSaveCause::FolderNotWritable:
        return " because the file's folder cannot be written";
    case PmSaveCause::NotReplaceable:
        return " because this user may not replace the file in its folder";
    case PmSaveCause::ReadWriteError:
        return " because of a read or write error";
    case PmSaveCause::None:
        break;
    }
    return "";
}

// Another program's file that the save kept beside the store, and where; or that it could
// not keep it.
std::string KeptFileText(const QVRunResult& o)
{
    // Saved, or put in place before the save failed: that program's write went with the
    // file the save replaced.
    if (o.strKeptFile.empty())
        return (o.bSaved || !o.bStoreAsItWas) && o.eSaveCause == PmSaveCause::ChangedDuringSave
                   ? " Another program wrote to Palm Desktop's data during the save, and its file could not be kept."
                   : "";
    if (o.bSaved)
        return " Another program wrote to Palm Desktop's data during the save; its file is kept as " +
               o.strKeptFile + ".";
    if (o.eSaveCause == PmSaveCause::None || o.eSaveCause == PmSaveCause::ChangedDuringSave)
        return " Another program's file could not be put back in Palm Desktop's data; it is kept as " +
               o.strKeptFile + ".";
    return " The file the save replaced is kept as " + o.strKeptFile + ".";
}

// What the save has to tell beyond its cause: the files it made and could not remove, and
// the group the saved file could not be given.
std::string SaveNotesText(const QVRunResult& o)
{
    const PmSaveNotes& notes = o.saveNotes;
    std::string text;
    if (!notes.strLostGroup.empty())
        text += " The saved file could not be given the group " + notes.strLostGroup +
                " that Palm Desktop's data had; it has the group " + notes.strGivenGroup +
                " instead, without that group's rights.";
    std::string names;
    for (const std::string& file : notes.leftFiles)
        names += (names.empty() ? "" : ", ") + file;
    if (!names.empty())
        text += " The save could not remove " + names + ", which it made beside Palm Desktop's data.";
    return text;
}

// The store's file that a leftover file's name was made from (its name before the infix).
std::string StoreOf(const std::string& leftover)
{
    for (const char* infix : {kPmNewFileInfix, kPmKeptFileInfix}) {
        const size_t tail = std::strlen(infix) + 6;
        if (leftover.size() > tail && leftover.compare(leftover.size() - tail, std::strlen(infix), infix) == 0)
            return leftover.substr(0, leftover.size() - tail);
    }
    return "Palm Desktop's data file";
}

// How many files of one kind the page names one by one; more are a count the log names.
constexpr size_t kFewNamed = 3;

// The files of one kind: a few by name, each on its own line, more as a count that the log
// names; then what they are and the advice, each told for one file or for several.
std::string LeftoverGroup(const std::vector<std::string>& names, const char* what1, const char* whatN,
                          const char* advice1, const char* adviceN)
{
    if (names.empty())
        return "";
    const bool one = names.size() == 1;
    std::string text = one ? std::string(" A file beside Palm Desktop's data ") + what1
                           : " " + std::to_string(names.size()) + " files beside Palm Desktop's data " + whatN;
    if (names.size() > kFewNamed) {
        text += "; the debug log names them. ";
    } else {
        text += ":";
        for (const std::string& name : names)
            text += "\n" + name;
        text += "\n";
    }
    return text + (one ? advice1 : adviceN);
}

}  // namespace

std::string LeftoverFilesText(const std::vector<PmLeftover>& files)
{
    std::vector<std::string> mayHold, noStore;
    std::string secondNames;
    size_t seconds = 0;
    for (const PmLeftover& file : files) {
        switch (file.eKind) {
        case PmLeftover::Kind::MayHoldData:
            mayHold.push_back(file.strPath);
            break;
        case PmLeftover::Kind::HoldsNoStore:
            noStore.push_back(file.strPath);
            break;
        case PmLeftover::Kind::SecondNameOfStore:
            ++seconds;
            secondNames += "\n" + file.strPath + " is a second name of " + StoreOf(file.strPath) +
                           "; removing it loses nothing.";
            break;
        }
    }
    std::string text = LeftoverGroup(mayHold, "may hold Palm Desktop data", "may hold Palm Desktop data",
                                     "Keep it until you know it is not needed.",
                                     "Keep them until you know they are not needed.");
    if (seconds > kFewNamed)
        text += " " + std::to_string(seconds) +
                " files beside Palm Desktop's data are second names of its file; the debug log names them. "
                "Removing them loses nothing.";
    else
        text += secondNames;
    return text + LeftoverGroup(noStore, "holds only zeros or a part of its file", "hold only zeros or parts of its file",
                                "Removing it loses nothing.", "Removing them loses nothing.");
}

namespace {

// After another program replaced or removed the database since the records were loaded (in
// this run, before it, or in an earlier run of the same load), the changes this run wrote
// before that was seen: where they went, what the database now in place holds of them where
// that could be read there (else what it may read of them), and what to do next.
std::string ReplacedText(const QVRunResult& o)
{
    const unsigned n = o.nWrittenBeforeReplacement;
    const char* const replaced = "another program replaced or removed the database since the records were loaded";
    if (n == 0)
        return std::string("No record was updated: ") + replaced + ".";
    std::string text = std::string("A") + (replaced + 1) + ". ";  // the same words, as a sentence
    text += n == 1 ? "The change this run wrote before that was seen went into the file it replaced"
                   : "The " + std::to_string(n) + " changes this run wrote before that was seen went into the file it "
                                                  "replaced";
    if (o.nHeldInPlace == 0)
        text += n == 1 ? "; the database now in place does not hold it."
                       : "; the database now in place holds none of them.";
    else if (o.nHeldInPlace > 0 && o.bChangesLeftInLog)
        text += n == 1 ? "; the database now in place reads it as written, from the write-ahead log it shares with "
                         "that file by name."
                       : "; the database now in place reads " + std::to_string(o.nHeldInPlace) +
                             " of them as written, from the write-ahead log it shares with that file by name.";
    else if (o.nHeldInPlace > 0)
        text += n == 1 ? "; the database now in place holds it as written."
                       : "; the database now in place holds " + std::to_string(o.nHeldInPlace) + " of them as written.";
    else if (o.bChangesLeftInLog)
        text += n == 1 ? "; it is also left in the database's write-ahead log, which the database now in place may "
                         "read."
                       : "; some of them are also left in the database's write-ahead log, which the database now in "
                         "place may read.";
    else
        text += ", not into the database now in place.";
    return text + (n == 1 ? " Check that record in Palm Desktop before you update it again."
                          : " Check those records in Palm Desktop before you update them again.");
}

// A failed save that left the store's file as it was: nothing the run changed reached it.
bool NothingWritten(const QVRunResult& o)
{
    return !o.bSaved && o.bStoreAsItWas;
}

// What follows "left unchanged": the cause of all or some of those records, as far as the
// store told it; empty where it told none.
std::string LeftUnchangedText(const QVRunResult& o)
{
    const struct {
        unsigned n;
        const char* one;   // of one record
        const char* many;  // of several
    } causes[] = {
        {o.nChangedElsewhere, "because another program changed it since it was loaded",
         "because another program changed them since they were loaded"},
        {o.nRowsGone, "because another program deleted it since it was loaded",
         "because another program deleted them since they were loaded"},
        {o.nHeldOff, "because another program was using the database",
         "because another program was using the database"},
        {o.nNoRoom, "because there is no room left on the disk", "because there is no room left on the disk"},
        {o.nFolderNotWritable, "because the database's folder cannot be written",
         "because the database's folder cannot be written"},
        {o.nFileNotWritable, "because the database file cannot be written",
         "because the database file cannot be written"},
        {o.nNotHeld, "because it holds a stored value longer than the record can hold",
         "because they hold stored values longer than the record can hold"},
    };
    std::string text;
    for (const auto& cause : causes) {
        if (cause.n == 0)
            continue;
        const char* const why = cause.n == 1 ? cause.one : cause.many;
        if (cause.n >= o.nFailed)
            return std::string(" ") + why;
        text += ", " + std::to_string(cause.n) + (text.empty() ? " of them " : " ") + why;
    }
    return text;
}

// The records left unchanged by name, where there are a few. After a failed save or a
// replacement none of the run's records is in the store, and the text says so of them all.
std::string LeftUnchangedNames(const QVRunResult& o)
{
    if (o.bStoreReplaced || (o.bSaveTried && !o.bSaved) || o.nFailed == 0 ||
        o.nFailed > QVRunResult::kNamedLeftUnchanged || o.leftUnchangedNames.size() != o.nFailed)
        return "";
    std::string text = " Left unchanged: ";
    for (size_t i = 0; i < o.leftUnchangedNames.size(); ++i) {
        const std::string& label = o.leftUnchangedNames[i];
        text += i == 0 ? "" : i + 1 == o.leftUnchangedNames.size() ? " and " : ", ";
        text += label.empty() ? std::string("a record without a name")
                              : "\"" + AnsiToQString(label.c_str()).toStdString() + "\"";
    }
    return text + ".";
}

// After a run that updated some records and left others unchanged: Update More checks
// every record again, so the way to update only those left unchanged, and where they are
// named.
std::string OnlyThoseText(const QVRunResult& o)
{
    if (o.nFailed == 0 || o.nUpdated == 0 || !o.bSaved || o.bStoreReplaced)
        return "";
    const bool one = o.nFailed == 1;
    std::string text = " Update More starts a new update with every record checked: to update only ";
    text += one ? "the one left unchanged" : "the " + std::to_string(o.nFailed) + " left unchanged";
    text += LeftUnchangedNames(o).empty() ? ", which the debug log names," : ", named above and in the debug log,";
    return text + (one ? " check only it" : " check only them") +
           " on the record page, so that no change is made twice.";
}

// What a refused ".dat" save left: the other program's file where it wrote to it, otherwise
// the file as it was.
const char* LeftAs(PmSaveCause cause)
{
    return cause == PmSaveCause::ChangedSinceLoad || cause == PmSaveCause::ChangedDuringSave
               ? "Palm Desktop's data is left as the other program wrote it"
               : "Palm Desktop's data is left as it was";
}

}  // namespace

std::string RunResultText(const TRunOutcome& outcome, bool* ok)
{
    const QVRunResult& o = outcome.result;
    *ok = WhollyDone(outcome);
    if (*ok)
        return "Records updating successfully." + SaveNotesText(o) + LeftoverFilesText(o.leftoverFiles);
    char text[2048];
    if (!outcome.bRan) {
        std::snprintf(text, sizeof text, "The update did not run to its end.");
    } else if (o.bStoreReplaced) {
        std::snprintf(text, sizeof text, "%s", ReplacedText(o).c_str());
    } else if (o.nUpdated == 0 && o.nChosen == 1) {
        std::snprintf(text, sizeof text, "No record was updated: the chosen record was left unchanged%s.",
                      LeftUnchangedText(o).c_str());
    } else if (o.nUpdated == 0) {
        std::snprintf(text, sizeof text, "No record was updated: all %u chosen records were left unchanged%s.",
                      o.nChosen, LeftUnchangedText(o).c_str());
    } else if (NothingWritten(o) && o.nUpdated == 1) {
        std::snprintf(text, sizeof text,
                      "Saving failed: the changed record was not written%s; %s.", Because(o.eSaveCause),
                      LeftAs(o.eSaveCause));
    } else if (NothingWritten(o)) {
        std::snprintf(text, sizeof text,
                      "Saving failed: none of the %u changed records was written%s; %s.", o.nUpdated,
                      Because(o.eSaveCause), LeftAs(o.eSaveCause));
    } else if (!o.bSaved) {
        std::snprintf(text, sizeof text,
                      "Saving failed: %u of %u %s %s updated, but Palm Desktop's data may not hold the changes%s.",
                      o.nUpdated, o.nChosen, Records(o.nChosen), Were(o.nUpdated), Because(o.eSaveCause));
    } else if (o.nFailed == 0) {
        std::snprintf(text, sizeof text, "%u of %u %s %s updated and saved.", o.nUpdated, o.nChosen,
                      Records(o.nChosen), Were(o.nUpdated));
    } else {
        std::snprintf(text, sizeof text, "%u of %u %s %s updated and saved; %u %s left unchanged%s.", o.nUpdated,
                      o.nChosen, Records(o.nChosen), Were(o.nUpdated), o.nFailed, Were(o.nFailed),
                      LeftUnchangedText(o).c_str());
    }
    // Every other result has its cause in the log; the user is told where that is.
    return std::string(text) + LeftUnchangedNames(o) + OnlyThoseText(o) + KeptFileText(o) + SaveNotesText(o) +
           LeftoverFilesText(o.leftoverFiles) + " " + SeeTheDebugLog();
}

std::string RunRecordsText(const TRunOutcome& outcome, unsigned chosen)
{
    char text[64];
    if (!WhollyDone(outcome))
        // As many as the result text says were updated: after a failed save, the records
        // the run changed but could not be sure to keep, never the whole as if done; none
        // when the save left the store as it was.
        std::snprintf(text, sizeof text, "%u of %u %s", NothingWritten(outcome.result) ? 0 : outcome.result.nUpdated,
                      chosen, Records(chosen));
    else if (chosen == 1)
        std::snprintf(text, sizeof text, "1 record in total");
    else
        std::snprintf(text, sizeof text, "%u records in total", chosen);
    return text;
}

std::string RunSummaryText(const QVRunResult& o)
{
    // Each chosen record is counted once, as the result page counts it: updated in the
    // store, left unchanged, or written into a database another program then replaced.
    std::string text = std::to_string(o.nChosen) + " chosen, " +
                       std::to_string(NothingWritten(o) ? 0 : o.nUpdated) + " updated, " +
                       std::to_string(o.nFailed) + " left unchanged";
    if (o.bStoreReplaced)
        text += ", " + std::to_string(o.nWrittenBeforeReplacement) +
                " written into the file another program replaced, saved: no, the database was replaced";
    else
        text += std::string(", saved: ") + (o.bSaveTried ? (o.bSaved ? "yes" : "failed") : "nothing to save");
    return text;
}

TfmProc::TfmProc(QWidget* parent) : TWizardPage(parent)
{
    setObjectName(QStringLiteral("fmProc"));
    lblStatus = Named(new QLabel(QString::fromLatin1(kStatusRunning), this), "lblStatus");
    lblStatus->setGeometry(100, 100, 594, 24);
    pbMain = Named(new QProgressBar(this), "pbMain");
    pbMain->setRange(0, 100);
    pbMain->setValue(0);
    pbMain->setTextVisible(true);
    pbMain->setGeometry(100, 134, 594, 28);
    tmUpdate = Named(new QTimer(this), "tmUpdate");
    tmUpdate->setInterval(500);
    tmUpdate->setSingleShot(false);
    connect(tmUpdate, &QTimer::timeout, this, &TfmProc::tmUpdateTimer);
}

bool TfmProc::UpdatePageData(bool bLeave)
{
    if (bLeave)
        return true;
    m_Outcome = TRunOutcome();
    lblStatus->setText(QString::fromLatin1(kStatusRunning));
    pbMain->setValue(0);
    tmUpdate->start();
    return true;
}

void TfmProc::tmUpdateTimer()
{
    tmUpdate->stop();
    if (m_bRunning)
        return;
    if (QApplication::activeModalWidget() != nullptr) {
        // A dialog is open: the run starts once it is closed, not behind it.
        tmUpdate->start();
        return;
    }
    try {
        RunUpdate();
    } catch (...) {
        m_bRunning = false;
        LogCurrentException("The update run");
        fmMain->ShowErrorDialog(fmMain);
        // The result page says the run did not end; the user is not left on this page.
        fmMain->GoToStep(5);
    }
}

void TfmProc::RunUpdate()
{
    m_bRunning = true;
    m_Outcome = TRunOutcome();
    {
        InputBlocker guard;
        TWaitCursor busy;
        pbMain->setValue(0);
        QVRunData data;
        data.nAppFlag = AppOptions.AppFlag;
        data.pChosenRecords = ChosenRecords;
        data.pUpdateDefs = UpdateDefs;
        data.pAddrUtil = AddrUtil;
        data.pDateUtil = DateUtil;
        data.pTaskUtil = TaskUtil;
        data.pNoteUtil = NoteUtil;
        const unsigned n = ChosenRecords != nullptr ? ChosenRecords->GetCount() : 0;
        m_Outcome.result = ::RunUpdate(data, [this, n](unsigned index, int position) {
            pbMain->setValue(position);
            Repaint();
            Sleep(kRecordPauseMs);
            if (index + 1 == n) {
                // The store is saved next.
                pbMain->setValue(100);
                lblStatus->setText(QString::fromLatin1(kStatusFinishing));
                Repaint();
            }
        });
        pbMain->setValue(100);
        lblStatus->setText(QString::fromLatin1(kStatusFinishing));
        Repaint();
        const QVRunResult& r = m_Outcome.result;
        CX_LOG(r.nFailed > 0 || (r.bSaveTried && !r.bSaved) || r.bStoreReplaced ? 0 : 1, "Update run of kind %d: %s",
               AppOptions.AppFlag, RunSummaryText(r).c_str());
        m_Outcome.bRan = true;
        Sleep(kEndPauseMs);
    }
    m_bRunning = false;
    fmMain->GoToStep(5);
}
