// Step 5: what the run did, with a way to open Palm Desktop or to start over.
#pragma once

#include "WizardPage.h"

class QLabel;
class QPushButton;
class QScrollArea;

class TfmFinish : public TWizardPage {
public:
    explicit TfmFinish(QWidget* parent);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* lblApp;
    QLabel* lblFields;
    QLabel* lblRec;
    QLabel* lblResult;
    // Holds lblResult: a result longer than its room scrolls, and the buttons below it
    // stay in sight.
    QScrollArea* sbResult;
    QPushButton* btnPD;
    QPushButton* btnAnother;

    bool UpdatePageData(bool bLeave) override;
    void btnPDClick();
    void btnAnotherClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the result the lines it needs as far as the page has room, and puts the
    // buttons below it.
    void LayOutResult();
};
