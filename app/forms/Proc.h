// Step 4: the update run. It starts half a second after the page is entered, updates
// every chosen record with every field change, saves the store and moves to the result.
#pragma once

#include <string>

#include "WizardPage.h"

class QLabel;
class QProgressBar;
class QTimer;

// What one run did, for the result page.
struct TRunOutcome {
    bool bRan = false;         // the loop ran to its end
    unsigned nChosen = 0;      // records chosen on the record page
    unsigned nUpdated = 0;     // records changed and handed to their store
    unsigned nFailed = 0;      // records left as they were
    bool bSaveTried = false;   // at least one record was updated, so the store was saved
    bool bSaved = false;       // and the save succeeded
};

// The result page's text; ok is true only for a run that updated and saved every record.
std::string RunResultText(const TRunOutcome& outcome, bool* ok);

// Records of the run accepted by the per-record step.
extern unsigned UpdatedCount;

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
