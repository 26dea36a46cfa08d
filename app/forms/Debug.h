// The debug-options dialog: switches the debug log, sets its level and opens its folder
// or file.
#pragma once

#include "QvDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TLogInfoBox;

class TfmDebug : public TQvDialog {
    Q_OBJECT
public:
    explicit TfmDebug(QWidget* owner);

    QLabel* Label1;
    QPushButton* btnOK;
    TLogInfoBox* suiGroupBox1;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* edtFolder;
    QLineEdit* edtFile;
    QPushButton* btnFolder;
    QPushButton* btnFile;
    QPushButton* btnCancel;
    QCheckBox* cbEnable;
    QComboBox* cbxLevel;

    // false: fill from the settings; true: take the choices into the settings and the log.
    bool UpdateDialogData(bool bSave);
    void btnOKClick();
};
