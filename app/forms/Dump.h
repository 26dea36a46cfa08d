// The error dialog shown when an exception reaches the wizard: it apologises, points to
// the support address and the debug log, and can open the debug options or end the program.
#pragma once

#include <string>

#include "LogInfoBox.h"
#include "QvDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfmDump : public TQvDialog, public TLogInfoControls {
    Q_OBJECT
public:
    explicit TfmDump(QWidget* owner);

    QLabel* Label1;
    QLabel* Label2;
    TClickLabel* lblSupport;
    QPushButton* btnOK;
    TLogInfoBox* suiGroupBox1;
    QLabel* Label3;
    QPushButton* btnExit;
    QPushButton* btnDebug;

    bool UpdateDialogData();
    void lblSupportClick();
    void btnDebugClick();
    void btnExitClick();
};

// The support mail link: "mailto:" + address + "?subject=" + the subject, percent-encoded.
std::string SupportMailLink(const char* address);
