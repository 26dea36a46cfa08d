// The " Debug Information " group of the debug-options and error dialogs: the log folder
// and the log file, each with a "..." button that opens it through the shell.
#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;

// The group's controls, as the group and the dialogs that hold it name them.
struct TLogInfoControls {
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edtFolder = nullptr;
    QLineEdit* edtFile = nullptr;
    QPushButton* btnFolder = nullptr;
    QPushButton* btnFile = nullptr;
};

class TLogInfoBox : public QGroupBox, public TLogInfoControls {
    Q_OBJECT
public:
    // top: where the folder row starts inside the group (room for a text above it).
    TLogInfoBox(QWidget* parent, int top);

    // Shows the data folder and the log file in it; without a data folder both boxes
    // stay empty and both buttons are disabled.
    void Fill();
    void btnFolderClick();
    void btnFileClick();
};
