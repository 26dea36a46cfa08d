// What the program's dialogs share: a fixed-size window centred on the desktop, the skin
// that repeats the caption, and the white header with the product pictures that open the
// home page.
#pragma once

#include <QDialog>

#include "Skin.h"

class QFrame;

class TQvDialog : public QDialog {
    Q_OBJECT
public:
    // width and height are the client area, the skin's caption strip included.
    TQvDialog(QWidget* owner, const QString& caption, int width, int height, int headerHeight);

    TsuiForm* suiForm1;
    QFrame* pTop;
    TClickLabel* imgText;
    TClickLabel* imgIcon;

protected:
    // Where the controls go: the skin's body, below the caption strip.
    QWidget* Body() const { return suiForm1->body(); }
    void imgIconClick();
    void showEvent(QShowEvent* event) override;
};

// The frame the window system puts around a top-level window; before the window manager
// has framed it, room for a title bar of kAssumedTitleBarHeight.
constexpr int kAssumedTitleBarHeight = 32;
QMargins WindowFrameMargins(const QWidget* window);

// Centres a top-level window with its frame on the screen it will show on, its top left
// corner on the screen.
void CentreOnDesktop(QWidget* window);
