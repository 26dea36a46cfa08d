#include "Proc.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>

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

// The files found beside the store at its load that earlier saves left there.
std::string LeftoverText(const QVRunResult& o)
{
    std::string names;
    for (const PmLeftover& file : o.leftoverFiles)
        names += (names.empty() ? "" : ", ") + file.strPath;
    if (o.leftoverFiles.size() == 1)
        return " An earlier save left " + names + " beside Palm Desktop's data; it may hold Palm Desktop data.";
    if (o.leftoverFiles.size() > 1)
        return " Earlier saves left " + names + " beside Palm Desktop's data; they may hold Palm Desktop data.";
    return "";
}

// Changes of the run left in the write-ahead log at the path of a replaced database; only
// ever some of those written before the replacement was seen.
const char* LeftInLogText(const QVRunResult& o)
{
    if (!o.bChangesLeftInLog)
        return "";
    return o.nWrittenBeforeReplacement == 1
               ? " It is left in the database's write-ahead log, which the file now at the path may read."
               : " Some are left in the database's write-ahead log, which the file now at the path may read.";
}

// A failed save that left the store's file as it was: nothing the run changed reached it.
bool NothingWritten(const QVRunResult& o)
{
    return !o.bSaved && o.bStoreAsItWas;
}

// What follows "left unchanged" where another program kept all or some of those records
// from the database: by changing their rows since the load (kept as it left them), or by
// its lock (and then Update More tries them again); empty where it kept none.
std::string LeftUnchangedText(const QVRunResult& o)
{
    std::string text;
    if (o.nChangedElsewhere > 0) {
        const char* const changed = o.nChangedElsewhere == 1 ? "because another program changed it since it was loaded"
                                                             : "because another program changed them since they were "
                                                               "loaded";
        if (o.nChangedElsewhere >= o.nFailed)
            return std::string(" ") + changed;
        text = ", " + std::to_string(o.nChangedElsewhere) + " of them " + changed;
    }
    if (o.nHeldOff == 0)
        return text;
    const char* const cause = "because another program was using the database; Update More tries";
    if (o.nHeldOff >= o.nFailed)
        return std::string(" ") + cause + (o.nFailed == 1 ? " it again" : " them again");
    return text + ", " + std::to_string(o.nHeldOff) + (text.empty() ? " of them " : " ") + cause +
           (o.nHeldOff == 1 ? " that one again" : " those again");
}

}  // namespace

std::string RunResultText(const TRunOutcome& outcome, bool* ok)
{
    const QVRunResult& o = outcome.result;
    *ok = WhollyDone(outcome);
    if (*ok)
        return "Records updating successfully." + SaveNotesText(o) + LeftoverText(o);
    char text[512];
    if (!outcome.bRan) {
        std::snprintf(text, sizeof text, "The update did not run to its end.");
    } else if (o.bStoreReplaced && o.nWrittenBeforeReplacement == 0) {
        std::snprintf(text, sizeof text,
                      "No record was updated: another program replaced or removed the database during the run.");
    } else if (o.bStoreReplaced) {
        std::snprintf(text, sizeof text,
                      "No record was updated: another program replaced or removed the database during the run; "
                      "%u of this run's changes %s written before the replacement was seen, and the file now at "
                      "the path may hold %s.%s",
                      o.nWrittenBeforeReplacement, Were(o.nWrittenBeforeReplacement),
                      o.nWrittenBeforeReplacement == 1 ? "it" : "some of them", LeftInLogText(o));
    } else if (o.nUpdated == 0 && o.nChosen == 1) {
        std::snprintf(text, sizeof text, "No record was updated: the chosen record was left unchanged%s.",
                      LeftUnchangedText(o).c_str());
    } else if (o.nUpdated == 0) {
        std::snprintf(text, sizeof text, "No record was updated: all %u chosen records were left unchanged%s.",
                      o.nChosen, LeftUnchangedText(o).c_str());
    } else if (NothingWritten(o) && o.nUpdated == 1) {
        std::snprintf(text, sizeof text,
                      "Saving failed: the changed record was not written%s; Palm Desktop's data is left as it was.",
                      Because(o.eSaveCause));
    } else if (NothingWritten(o)) {
        std::snprintf(text, sizeof text,
                      "Saving failed: none of the %u changed records was written%s; Palm Desktop's data is left as it was.",
                      o.nUpdated, Because(o.eSaveCause));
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
    return std::string(text) + KeptFileText(o) + SaveNotesText(o) + LeftoverText(o) + " " + SeeTheDebugLog();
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
        // Every chosen record is counted once: updated into the file at the path, failed, or
        // left unchanged there without failing (the run wrote it into a file that another
        // program replaced or removed since).
        const unsigned unchanged = r.nChosen > r.nUpdated + r.nFailed ? r.nChosen - r.nUpdated - r.nFailed : 0;
        CX_LOG(r.nFailed > 0 || (r.bSaveTried && !r.bSaved) ? 0 : 1,
               "Update run of kind %d: %u chosen, %u updated, %u failed, %u left unchanged, saved: %s",
               AppOptions.AppFlag, r.nChosen, r.nUpdated, r.nFailed, unchanged,
               r.bSaveTried ? (r.bSaved ? "yes" : "failed") : "nothing to save");
        m_Outcome.bRan = true;
        Sleep(kEndPauseMs);
    }
    m_bRunning = false;
    fmMain->GoToStep(5);
}
