// The " Debug Information " group of the debug-options and error dialogs: the log folder
// and the log file, each with a "..." button that opens it through the shell.
#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;

class TLogInfoBox : public QGroupBox {
    Q_OBJECT
public:
    // top: where the folder row starts inside the group (room for a text above it).
    TLogInfoBox(QWidget* parent, int top);

    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* edtFolder;
    QLineEdit* edtFile;
    QPushButton* btnFolder;
    QPushButton* btnFile;

    // Shows the data folder and the log file in it; without a data folder both boxes
    // stay empty and both buttons are disabled.
    void Fill();
    void btnFolderClick();
    void btnFileClick();
};
