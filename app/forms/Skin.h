// The windows' look: the "BlueGlass" skin as one style sheet, the product pictures of the
// headers, the skin frame that repeats a window's caption, and a picture that reacts to
// a click.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPixmap>

class QVBoxLayout;

// The style sheet of every window of the program; applied once to the application.
const QString& BlueGlassStyleSheet();

// Colours the pages set in code.
extern const QColor kSkinBlue;  // RGB 0, 0, 255
extern const QColor kSkinRed;   // RGB 255, 0, 0
extern const QColor kSkinGrey;  // RGB 128, 128, 128

// The product's name and its icon, drawn once.
QPixmap ProductTextPixmap();
QPixmap ProductIconPixmap();

// A label that shows a hand cursor and reports a left click.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickLabel(QWidget* parent = nullptr);
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The skin of a window: a frame with rounded corners over the whole client area whose
// top strip repeats the window's caption; the window's controls go into body().
class TsuiForm : public QFrame {
    Q_OBJECT
public:
    TsuiForm(QWidget* window, const QString& caption);
    QWidget* body() const { return m_pBody; }
    QLabel* titleLabel() const { return m_pTitle; }
    static constexpr int kTitleHeight = 26;
protected:
    // The strip and the body follow the skin's size, for a window made smaller than its
    // design to fit its screen.
    void resizeEvent(QResizeEvent* event) override;
private:
    QLabel* m_pTitle;
    QWidget* m_pBody;
};

// Names a child control as the system does: the member and the object share the name.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
