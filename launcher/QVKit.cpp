// The launcher program: the application and its one window; whatever escapes is shown
// as the application's own error message.
#include <QApplication>
#include <exception>

#include "KitMain.h"
#include "QtMessageBox.h"
#include "Skin.h"
#include "Windows.h"

namespace {

void ShowException(const char* message)
{
    MessageBoxA(nullptr, message, kLauncherTitle, MB_OK | MB_ICONERROR);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kLauncherTitle));
    app.setStyleSheet(BlueGlassStyleSheet());
    InstallQtMessageBoxHandler();
    try {
        new TfmMain;  // sets fmMain
        fmMain->show();
        app.exec();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("");
    }
    // Destroying the window writes the choice.
    delete fmMain;
    return 0;
}
