/*
 * The debug information group of the debug-options and error dialogs. It shows the data folder and
 * the log file path in two read-only boxes, and its two buttons hand those paths to the shell.
 * Fill has to run before the boxes show anything; the dialogs call it from their UpdateDialogData.
 */
#include "LogInfoBox.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Apputil.h"
#include "Skin.h"
#include "WinUtil.h"
#include "Windows.h"

TLogInfoBox::TLogInfoBox(QWidget* parent, int top) : QGroupBox(QStringLiteral(" Debug Information "), parent)
{
    setObjectName(QStringLiteral("suiGroupBox1"));
    Label4 = Named(new QLabel(QStringLiteral("Log Folder:"), this), "Label4");
    Label5 = Named(new QLabel(QStringLiteral("Log File:"), this), "Label5");
    edtFolder = Named(new QLineEdit(this), "edtFolder");
    edtFile = Named(new QLineEdit(this), "edtFile");
    btnFolder = Named(new QPushButton(QStringLiteral("..."), this), "btnFolder");
    btnFile = Named(new QPushButton(QStringLiteral("..."), this), "btnFile");
    edtFolder->setReadOnly(true);
    edtFile->setReadOnly(true);
    // Each label stands 4 lower than its box so that the two texts line up. With top 30, the
    // folder row spans 30 to 54 and the file row starts at 64.
    Label4->setGeometry(16, top + 4, 80, 20);
    edtFolder->setGeometry(96, top, 370, 24);
    btnFolder->setGeometry(474, top, 36, 24);
    Label5->setGeometry(16, top + 38, 80, 20);
    edtFile->setGeometry(96, top + 34, 370, 24);
    btnFile->setGeometry(474, top + 34, 36, 24);
    connect(btnFolder, &QPushButton::clicked, this, &TLogInfoBox::btnFolderClick);
    connect(btnFile, &QPushButton::clicked, this, &TLogInfoBox::btnFileClick);
}

void TLogInfoBox::Fill()
{
    char folder[MAX_PATH] = "";
    if (GetAppDataFolder(folder, sizeof folder)) {
        edtFolder->setText(QString::fromLocal8Bit(folder));
        // The folder from GetAppDataFolder ends in a slash, so the file name is joined straight
        // on.
        edtFile->setText(QString::fromLocal8Bit(folder) + QStringLiteral("appdebug.log"));
        btnFolder->setEnabled(true);
        btnFile->setEnabled(true);
    } else {
        edtFolder->clear();
        edtFile->clear();
        btnFolder->setEnabled(false);
        btnFile->setEnabled(false);
    }
}

void TLogInfoBox::btnFolderClick()
{
    ShellOpen(edtFolder->text().toLocal8Bit().constData());
}

void TLogInfoBox::btnFileClick()
{
    // Only an existing regular file is handed to the shell; otherwise a message box says so and
    // nothing opens. The folder button makes no such check.
    if (!QFileInfo(edtFile->text()).isFile()) {
        MessageBoxA(nullptr, "Debug log file doesn't exist", "Error", MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShellOpen(edtFile->text().toLocal8Bit().constData());
}
