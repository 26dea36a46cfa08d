/*
 * Supplies the program's look: one style sheet for the whole application, two product pictures
 * painted in code, a label that reports left clicks, and the skin frame. Many of the sheet's rules
 * pick out controls by object name, so they depend on the names set through Named and on the name
 * TsuiForm gives its caption strip. TsuiForm covers its window, shows the caption in a strip at
 * the top, and leaves the rest as the body that holds the window's controls.
 */
#include "Skin.h"

#include <QFont>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The colours the pages apply in code, for example through SetLabelColour.
const QColor kSkinBlue(0, 0, 255);
const QColor kSkinRed(255, 0, 0);
const QColor kSkinGrey(128, 128, 128);

const QString& BlueGlassStyleSheet()
{
    // Built on the first call and returned by reference after that. A #name selector matches only
    // a widget with exactly that object name, so renaming a control's object drops its rule. The
    // suiTitle rule applies to the caption strip only while it is a direct child of the skin
    // frame.
    static const QString sheet = QStringLiteral(R"(
TsuiForm {
    border: 1px solid #2b5d9b;
    border-radius: 11px;
    background: #dbe8f7;
}
TsuiForm > QLabel#suiTitle {
    color: white;
    font-weight: bold;
    padding-left: 10px;
    border-top-left-radius: 11px;
    border-top-right-radius: 11px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 #7fb2ec, stop:0.5 #3f7fcf, stop:0.51 #2c6bbd, stop:1 #4b8ad6);
}
QWidget { font-size: 9pt; }
QPushButton {
    color: #0b2a52;
    border: 1px solid #3f74b5;
    border-radius: 5px;
    padding: 3px 12px;
    min-height: 18px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 #ffffff, stop:0.45 #d6e6fa, stop:0.5 #b9d3f3, stop:1 #dbe9fb);
}
QPushButton:hover { border-color: #1f5fae; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 #ffffff, stop:0.45 #e3effd, stop:0.5 #c8def8, stop:1 #e8f2fd); }
QPushButton:pressed { background: #a9c7ee; }
QPushButton:disabled { color: #8a9bb0; border-color: #a7b8cc; background: #e6edf5; }
/* The contact viewer's narrow ">>" button: the usual padding leaves no room for its caption. */
QPushButton#btnGo { padding: 3px 2px; }
QGroupBox {
    border: 1px solid #6e96c6;
    border-radius: 6px;
    margin-top: 10px;
    padding-top: 6px;
}
QGroupBox::title { subcontrol-origin: margin; left: 10px; color: #0b3d7a; }
QFrame#pTop, QFrame#suiPanel1, QFrame#Panel1 { background: white; border: none; }
QFrame#pBottom { background: transparent; border-top: 1px solid #9bb8dc; }
QTreeWidget, QListWidget {
    background: white;
    border: 1px solid #6e96c6;
    selection-background-color: #3f7fcf;
}
QHeaderView::section {
    color: #0b2a52;
    padding: 3px;
    border: none;
    border-right: 1px solid #9bb8dc;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c9dcf4);
}
QLineEdit, QSpinBox, QDateEdit, QTimeEdit, QComboBox {
    border: 1px solid #6e96c6;
    border-radius: 3px;
    padding: 1px 3px;
    background: white;
}
/* The open list of a drop-down: the white of the box must not hide its current item. */
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView {
    background: white;
    color: black;
    selection-background-color: #3f7fcf;
    selection-color: white;
}
QComboBox QAbstractItemView::item { min-height: 20px; padding-left: 3px; }
/* A bordered spin box draws no buttons of its own: up and down are the skin's. */
QSpinBox::up-button, QTimeEdit::up-button, QSpinBox::down-button, QTimeEdit::down-button {
    subcontrol-origin: border;
    margin: 1px 1px 1px 0px;
    width: 16px;
    border-left: 1px solid #6e96c6;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c9dcf4);
}
QSpinBox::up-button, QTimeEdit::up-button {
    subcontrol-position: top right;
    border-top-right-radius: 2px;
}
QSpinBox::down-button, QTimeEdit::down-button {
    subcontrol-position: bottom right;
    border-bottom-right-radius: 2px;
}
QSpinBox::up-button:pressed, QTimeEdit::up-button:pressed,
QSpinBox::down-button:pressed, QTimeEdit::down-button:pressed { background: #a9c7ee; }
QSpinBox::up-arrow, QTimeEdit::up-arrow { image: url(:/skin/arrow-up.xpm); }
QSpinBox::down-arrow, QTimeEdit::down-arrow { image: url(:/skin/arrow-down.xpm); }
QSpinBox::up-arrow:disabled, QTimeEdit::up-arrow:disabled,
QSpinBox::up-arrow:off, QTimeEdit::up-arrow:off { image: url(:/skin/arrow-up-off.xpm); }
QSpinBox::down-arrow:disabled, QTimeEdit::down-arrow:disabled,
QSpinBox::down-arrow:off, QTimeEdit::down-arrow:off { image: url(:/skin/arrow-down-off.xpm); }
QLineEdit:read-only { background: #eef3fa; }
/* The result page's text: no box of its own, a dotted frame while it has the focus. */
QScrollArea#sbResult { background: transparent; border: 1px solid transparent; }
QScrollArea#sbResult:focus { border: 1px dotted #3f7fcf; }
QScrollArea#sbResult > QWidget > QLabel { background: transparent; }
/* The pages' own scroll area, seen only on a screen smaller than the window. */
QScrollArea#sbClient { background: transparent; border: none; }
QProgressBar {
    border: 1px solid #3f74b5;
    border-radius: 7px;
    text-align: center;
    background: white;
}
QProgressBar::chunk {
    border-radius: 6px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 #bfe0ff, stop:0.5 #5aa0ec, stop:0.51 #3a86dd, stop:1 #8cc3f5);
}
QTabWidget::pane { border: 1px solid #6e96c6; border-radius: 4px; background: #eef4fb; }
QTabBar::tab {
    padding: 4px 12px;
    border: 1px solid #6e96c6;
    border-bottom: none;
    border-top-left-radius: 5px;
    border-top-right-radius: 5px;
    background: #eef4fb;
}
)");
    return sheet;
}

// Paints onto a white 420×70 pixmap, the size TQvDialog gives the name label. The name fills the
// band from y 0 to 44, and the smaller line fills the band from y 44 to 68.
QPixmap ProductTextPixmap()
{
    QPixmap pm(420, 70);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont big(QStringLiteral("Sans"), 26, QFont::Bold);
    p.setFont(big);
    p.setPen(QColor(0x1f, 0x5f, 0xae));
    p.drawText(QRect(0, 0, 420, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Qvantor"));
    QFont small(QStringLiteral("Sans"), 12);
    p.setFont(small);
    p.setPen(QColor(0x45, 0x6a, 0x94));
    p.drawText(QRect(2, 44, 420, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("for Palm Desktop"));
    return pm;
}

// Paints a 72×72 picture on white, the icon label's size in TQvDialog: a rounded body with a
// top-to-bottom gradient, a pale screen crossed by three lines of shrinking length, and a white
// dot below it.
QPixmap ProductIconPixmap()
{
    QPixmap pm(72, 72);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 72);
    g.setColorAt(0, QColor(0x9c, 0xc8, 0xf5));
    g.setColorAt(0.5, QColor(0x3f, 0x7f, 0xcf));
    g.setColorAt(1, QColor(0x1f, 0x4f, 0x96));
    QPainterPath body;
    body.addRoundedRect(QRectF(14, 4, 44, 64), 9, 9);
    p.fillPath(body, g);
    p.fillRect(QRectF(20, 12, 32, 30), QColor(0xe8, 0xf2, 0xd8));
    p.setPen(QPen(QColor(0x1f, 0x4f, 0x96), 2));
    p.drawLine(24, 20, 48, 20);
    p.drawLine(24, 27, 44, 27);
    p.drawLine(24, 34, 40, 34);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(36, 55), 6, 6);
    return pm;
}

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    // Only the left button emits clicked, but every press still reaches QLabel so its own handling
    // is kept.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

// The skin sets the window's title to the caption and sizes itself and its parts from the window
// at construction. The window must therefore already have its size, as TQvDialog ensures by
// calling setFixedSize before making its skin.
TsuiForm::TsuiForm(QWidget* window, const QString& caption) : QFrame(window)
{
    setObjectName(QStringLiteral("suiForm1"));
    window->setWindowTitle(caption);
    setGeometry(0, 0, window->width(), window->height());
    m_pTitle = new QLabel(caption, this);
    m_pTitle->setObjectName(QStringLiteral("suiTitle"));
    m_pTitle->setGeometry(0, 0, window->width(), kTitleHeight);
    m_pBody = new QWidget(this);
    m_pBody->setObjectName(QStringLiteral("suiBody"));
    // The body takes the height below the strip: in a 500-high window it starts at y 26 and is 474
    // pixels high.
    m_pBody->setGeometry(0, kTitleHeight, window->width(), window->height() - kTitleHeight);
}

// Repeats the constructor's layout at the skin's new size.
void TsuiForm::resizeEvent(QResizeEvent* event)
{
    m_pTitle->setGeometry(0, 0, width(), kTitleHeight);
    m_pBody->setGeometry(0, kTitleHeight, width(), height() - kTitleHeight);
    QFrame::resizeEvent(event);
}
