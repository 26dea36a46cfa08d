// The wizard program: the application, the main window and the data module, in the
// order the start-up needs them, and the error dialog for whatever escapes.
#include <QApplication>
#include <exception>

#include "CxDebugUtil.h"
#include "DmMain.h"
#include "Main.h"
#include "QtMessageBox.h"
#include "Skin.h"
#include "Windows.h"

namespace {

// The application's own display of an exception.
void ShowException(const char* message)
{
    MessageBoxA(nullptr, message, "Qvantor for Palm Desktop", MB_OK | MB_ICONERROR);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qvantor for Palm Desktop"));
    app.setStyleSheet(BlueGlassStyleSheet());
    InstallQtMessageBoxHandler();
    try {
        new TfmMain;  // sets fmMain
        dmMain = new TdmMain;
        fmMain->show();
        app.exec();
    } catch (const std::exception& e) {
        LogCurrentException("QVPD");
        ShowException(e.what());
        if (fmMain != nullptr)
            fmMain->ShowErrorDialog(fmMain);
    } catch (...) {
        LogCurrentException("QVPD");
        if (fmMain != nullptr)
            fmMain->ShowErrorDialog(fmMain);
        ShowException("");
    }
    // The data module goes first, then the window, whose destruction saves the settings.
    delete dmMain;
    dmMain = nullptr;
    delete fmMain;
    return 0;
}
