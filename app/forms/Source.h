// Step 1: the Palm Desktop user whose records are updated, with the installed version.
#pragma once

#include "WizardPage.h"

class QComboBox;
class QGroupBox;
class QLabel;

class TfmSource : public TWizardPage {
public:
    explicit TfmSource(QWidget* parent);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* lblPDVer;
    QLabel* Label2;
    QComboBox* cbUser;

    bool UpdatePageData(bool bLeave) override;
    void FillUserList();
    void ShowVersion();
};

// Gives a label its text colour through the skin's style sheet.
void SetLabelColour(QLabel* label, const QColor& colour);
