// The error dialog shown when an exception reaches the wizard: it apologises, points to
// the support address and the debug log, and can open the debug options or end the program.
#pragma once

#include "QvDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TLogInfoBox;

class TfmDump : public TQvDialog {
    Q_OBJECT
public:
    explicit TfmDump(QWidget* owner);

    QLabel* Label1;
    QLabel* Label2;
    TClickLabel* lblSupport;
    QPushButton* btnOK;
    TLogInfoBox* suiGroupBox1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* edtFolder;
    QLineEdit* edtFile;
    QPushButton* btnFolder;
    QPushButton* btnFile;
    QPushButton* btnExit;
    QPushButton* btnDebug;

    bool UpdateDialogData();
    void lblSupportClick();
    void btnDebugClick();
    void btnExitClick();
};

// The support mail link: "mailto:" + address + "?subject=" + the subject, percent-encoded.
std::string SupportMailLink(const char* address);
