// Step 4: the update run. It starts half a second after the page is entered, updates
// every chosen record with every field change, saves the store and moves to the result.
#pragma once

#include <string>
#include <vector>

#include "ProcRun.h"
#include "WizardPage.h"

class QLabel;
class QProgressBar;
class QTimer;

// What one run did, for the result page.
struct TRunOutcome {
    bool bRan = false;  // the run came to its end
    QVRunResult result;
};

// The result page's text; ok is true only for a run that updated and saved every record.
// Any other text ends by telling where the debug log is.
std::string RunResultText(const TRunOutcome& outcome, bool* ok);
// The debug log's summary of a run, counted as the result page counts: "C chosen, U updated,
// F left unchanged", the records written into a replaced database, and whether it was saved.
std::string RunSummaryText(const QVRunResult& result);
// What the files found beside a ".dat" store at its load are, with one line of advice for
// each kind: a few by name, more as a count that the debug log names; empty without any.
// The load and the result page both tell it.
std::string LeftoverFilesText(const std::vector<PmLeftover>& files);
// The result page's count of the chosen records: "N records in total" for a run told as a
// success, otherwise how many of them the run updated, "U of N records" (none after a save
// that left the store as it was).
std::string RunRecordsText(const TRunOutcome& outcome, unsigned chosen);

class TfmProc : public TWizardPage {
public:
    explicit TfmProc(QWidget* parent);

    QLabel* lblStatus;
    QProgressBar* pbMain;
    QTimer* tmUpdate;

    bool UpdatePageData(bool bLeave) override;
    void tmUpdateTimer();
    void RunUpdate();
    bool IsRunning() const { return m_bRunning; }
    const TRunOutcome& Outcome() const { return m_Outcome; }

    // Pauses of the run, after each record and at its end.
    static constexpr unsigned kRecordPauseMs = 100;
    static constexpr unsigned kEndPauseMs = 200;

private:
    bool m_bRunning = false;
    TRunOutcome m_Outcome;
};
