/*
 * Lets the platform's message-box calls appear as Qt dialogs. InstallQtMessageBoxHandler hands
 * ShowQtMessageBox to SetMessageBoxHandler. Each later call builds a modal QMessageBox over the
 * active window, maps the type's icon and button bits onto Qt's, and turns the pressed button back
 * into the platform's ID code.
 */
#include "QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "Windows.h"

namespace {

int ShowQtMessageBox(const char* text, const char* caption, UINT type)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromLocal8Bit(caption));
    box.setText(QString::fromLocal8Bit(text));
    switch (type & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Cancel, Yes and No keep their own codes; every other result, Ok included, comes back as
    // IDOK.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

}  // namespace

void InstallQtMessageBoxHandler()
{
    SetMessageBoxHandler(ShowQtMessageBox);
}
