// Step 0: which kind of record to update.
#pragma once

#include "WizardPage.h"

class QGroupBox;
class QRadioButton;

class TfmMode : public TWizardPage {
public:
    explicit TfmMode(QWidget* parent);

    QGroupBox* GroupBox1;
    QRadioButton* rbtnAddr;
    QRadioButton* rbtnDate;
    QRadioButton* rbtnTask;
    QRadioButton* rbtnNote;

    bool UpdatePageData(bool bLeave) override;
};
