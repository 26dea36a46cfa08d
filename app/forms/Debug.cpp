/*
 * Builds the debug-options dialog around a TLogInfoBox and moves its two choices between
 * AppOptions and the running AppDebugLog. The constructor fills the controls once with
 * UpdateDialogData(false). OK saves them with UpdateDialogData(true), applies them to the log at
 * once and accepts. Cancel rejects and changes nothing.
 */
#include "Debug.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Apputil.h"
#include "CxDebugUtil.h"
#include "LogInfoBox.h"

namespace {

struct LevelChoice {
    const char* text;
    int level;
};
// List positions and stored levels differ: positions 0, 1 and 2 hold levels 0, 1 and 3, so level 2
// has no entry.
const LevelChoice kLevels[] = {
    {"Critical - Only log critical error information.", 0},
    {"High - Log high level debug information.", 1},
    {"Low - Log very detail debug information.", 3},
};

}  // namespace

TfmDebug::TfmDebug(QWidget* owner)
    : TQvDialog(owner, QStringLiteral("Qvantor Debug Log Options"), 563, 396, 80)
{
    setObjectName(QStringLiteral("fmDebug"));
    QWidget* body = Body();
    Label1 = Named(new QLabel(QStringLiteral("Set Debug Level:"), body), "Label1");
    btnOK = Named(new QPushButton(QStringLiteral("&OK"), body), "btnOK");
    suiGroupBox1 = new TLogInfoBox(body, 30);
    // Copies the group's control pointers into this dialog's own TLogInfoControls base, so the
    // dialog's fields name the same widgets as the group's.
    static_cast<TLogInfoControls&>(*this) = *suiGroupBox1;
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), body), "btnCancel");
    cbEnable = Named(new QCheckBox(QStringLiteral("Enable Debug Log"), body), "cbEnable");
    cbxLevel = Named(new QComboBox(body), "cbxLevel");
    cbxLevel->setEditable(false);

    cbEnable->setGeometry(20, 96, 300, 22);
    Label1->setGeometry(20, 132, 110, 20);
    cbxLevel->setGeometry(136, 128, 400, 26);
    suiGroupBox1->setGeometry(15, 172, 533, 110);
    btnOK->setGeometry(356, 320, 90, 30);
    btnCancel->setGeometry(456, 320, 90, 30);
    btnOK->setDefault(true);

    connect(btnOK, &QPushButton::clicked, this, &TfmDebug::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateDialogData(false);
}

bool TfmDebug::UpdateDialogData(bool bSave)
{
    if (!bSave) {
        suiGroupBox1->Fill();
        cbEnable->setChecked(AppOptions.EnableDebug);
        cbxLevel->clear();
        for (const LevelChoice& choice : kLevels)
            cbxLevel->addItem(QString::fromLatin1(choice.text), choice.level);
        // Any level other than 0 or 1 shows as the last entry. A stored 2 or 7 shows as the third
        // line, and saving without a change then writes 3.
        cbxLevel->setCurrentIndex(AppOptions.LogLevel == 0 ? 0 : AppOptions.LogLevel == 1 ? 1 : 2);
        return true;
    }
    AppOptions.EnableDebug = cbEnable->isChecked();
    int position = cbxLevel->currentIndex();
    AppOptions.LogLevel = position == 0 ? 0 : position == 1 ? 1 : 3;
    // The choices reach the running log here. The settings file gets them only when
    // SaveAppSettings runs.
    AppDebugLog.EnableLog(AppOptions.EnableDebug);
    AppDebugLog.SetLogLevel(AppOptions.LogLevel);
    return true;
}

void TfmDebug::btnOKClick()
{
    if (UpdateDialogData(true))
        accept();
}
