/*
 * Builds the frame the program's dialogs share: a fixed size, the skin over the client area, and a
 * header strip in the skin's body with the product icon and name, either of which opens the home
 * page on a click. Each show centres the dialog with CentreOnDesktop, which takes the frame's size
 * from WindowFrameMargins.
 */
#include "QvDialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "Apputil.h"

TQvDialog::TQvDialog(QWidget* owner, const QString& caption, int width, int height,
                     int headerHeight)
    : QDialog(owner)
{
    setFixedSize(width, height);
    suiForm1 = new TsuiForm(this, caption);
    pTop = Named(new QFrame(Body()), "pTop");
    pTop->setGeometry(0, 0, width, headerHeight);
    imgIcon = Named(new TClickLabel(pTop), "imgIcon");
    imgIcon->setPixmap(ProductIconPixmap());
    // Both pictures are centred in the header's height: with a headerHeight of 90, the 72-high
    // icon sits at y 9 and the 70-high name at y 10.
    imgIcon->setGeometry(12, (headerHeight - 72) / 2, 72, 72);
    imgText = Named(new TClickLabel(pTop), "imgText");
    imgText->setPixmap(ProductTextPixmap());
    imgText->setGeometry(96, (headerHeight - 70) / 2, 420, 70);
    connect(imgIcon, &TClickLabel::clicked, this, &TQvDialog::imgIconClick);
    connect(imgText, &TClickLabel::clicked, this, &TQvDialog::imgIconClick);
}

void TQvDialog::imgIconClick()
{
    OpenHomePage();
}

void TQvDialog::showEvent(QShowEvent* event)
{
    CentreOnDesktop(this);
    QDialog::showEvent(event);
}

QMargins WindowFrameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // Before the window manager has framed the window its frame is not known.
    return frame.isNull() ? QMargins(0, kAssumedTitleBarHeight, 0, 0) : frame;
}

void CentreOnDesktop(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect area = screen->availableGeometry();
    // The rectangle is the client size grown by the frame, so 600×400 with only a 32 title bar
    // gives 600×432, and it is then centred on the work area.
    QRect frame(window->pos(), window->size().grownBy(WindowFrameMargins(window)));
    frame.moveCenter(area.center());
    // A window taller or wider than the screen keeps its title bar in sight.
    window->move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}
