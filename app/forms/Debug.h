// The debug-options dialog: switches the debug log, sets its level and opens its folder
// or file.
#pragma once

#include "LogInfoBox.h"
#include "QvDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfmDebug : public TQvDialog, public TLogInfoControls {
    Q_OBJECT
public:
    explicit TfmDebug(QWidget* owner);

    QLabel* Label1;
    QPushButton* btnOK;
    TLogInfoBox* suiGroupBox1;
    QPushButton* btnCancel;
    QCheckBox* cbEnable;
    QComboBox* cbxLevel;

    // false: fill from the settings; true: take the choices into the settings and the log.
    bool UpdateDialogData(bool bSave);
    void btnOKClick();
};
