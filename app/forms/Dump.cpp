/*
 * Builds the error dialog and the support mail link. The constructor fills the log group once. The
 * support label opens a mailto link through the shell, Debug Options opens the options dialog over
 * the main window, and Quit rejects this dialog before asking the main window to close.
 */
#include "Dump.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <string>

#include "Apputil.h"
#include "LogInfoBox.h"
#include "Main.h"
#include "WinUtil.h"

namespace {

const char* const kMailSubject = "Qvantor for Palm Desktop Bug Report";

// RFC 3986: everything but the unreserved characters is written as %XX.
std::string PercentEncode(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are read as unsigned so that values above 127 still index the hex table by their high
    // and low halves. The loop ends at the first zero byte.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, then the low one: a space, 0x20, becomes "%20", and a
            // comma, 0x2C, becomes "%2C".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string SupportMailLink(const char* address)
{
    // Only the subject is encoded; the address is put in as given.
    return std::string("mailto:") + address + "?subject=" + PercentEncode(kMailSubject);
}

TfmDump::TfmDump(QWidget* owner)
    : TQvDialog(owner, QStringLiteral("Handle Qvantor Exception"), 559, 401, 80)
{
    setObjectName(QStringLiteral("fmDump"));
    QWidget* body = Body();
    Label1 = Named(new QLabel(QStringLiteral("We're sorry that an unhandled exception occurred  in Qvantor."), body), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Please contact us at:"), body), "Label2");
    lblSupport = Named(new TClickLabel(body), "lblSupport");
    lblSupport->setText(QString::fromLatin1(kSupportMail));
    lblSupport->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); text-decoration: underline;"));
    btnOK = Named(new QPushButton(QStringLiteral("&OK"), body), "btnOK");
    suiGroupBox1 = new TLogInfoBox(body, 64);
    Label3 = Named(new QLabel(QStringLiteral("It is very appreciated if you can include the debug information in your error report."), suiGroupBox1), "Label3");
    Label3->setWordWrap(true);
    Label3->setGeometry(16, 22, 500, 36);
    // As in the debug dialog, this points the dialog's own control fields at the group's widgets.
    static_cast<TLogInfoControls&>(*this) = *suiGroupBox1;
    btnExit = Named(new QPushButton(QStringLiteral("Quit Qvantor"), body), "btnExit");
    btnDebug = Named(new QPushButton(QStringLiteral("&Debug Options"), body), "btnDebug");

    Label1->setGeometry(20, 92, 520, 20);
    Label2->setGeometry(20, 120, 140, 20);
    lblSupport->setGeometry(160, 120, 300, 20);
    suiGroupBox1->setGeometry(15, 150, 529, 146);
    btnDebug->setGeometry(15, 326, 130, 30);
    btnExit->setGeometry(300, 326, 130, 30);
    btnOK->setGeometry(440, 326, 104, 30);
    btnOK->setDefault(true);

    connect(lblSupport, &TClickLabel::clicked, this, &TfmDump::lblSupportClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnDebug, &QPushButton::clicked, this, &TfmDump::btnDebugClick);
    connect(btnExit, &QPushButton::clicked, this, &TfmDump::btnExitClick);
    UpdateDialogData();
}

bool TfmDump::UpdateDialogData()
{
    suiGroupBox1->Fill();
    return true;
}

void TfmDump::lblSupportClick()
{
    ShellOpen(SupportMailLink(kSupportMail).c_str());
}

void TfmDump::btnDebugClick()
{
    // fmMain is null before the main window is built and after it is gone, and the button then
    // does nothing. The options dialog opens over the main window, not over this one.
    if (fmMain != nullptr)
        fmMain->ShowDebugOptions(fmMain);
}

void TfmDump::btnExitClick()
{
    reject();
    // Queued, as a posted close request: the main window closes once this dialog's
    // caller has returned, and ends the program through its normal exit order.
    if (fmMain != nullptr)
        QMetaObject::invokeMethod(fmMain, "close", Qt::QueuedConnection);
}
