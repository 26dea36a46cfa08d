// Step 5: what the run did, with a way to open Palm Desktop or to start over.
#pragma once

#include "WizardPage.h"

class QLabel;
class QPushButton;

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
    QPushButton* btnPD;
    QPushButton* btnAnother;

    bool UpdatePageData(bool bLeave) override;
    void btnPDClick();
    void btnAnotherClick();
};
