/*
 * Builds the shared base of the record viewers: the constructor makes a fixed-size modal dialog
 * with the skin frame and a Close button that rejects it. The static builders place labels and
 * controls on fixed-height rows inside the skin's body. Viewers call the builders from their
 * constructors, fill controls through ShowText and MemoText, and lock a page with ShowOnly. Before
 * each show, showEvent centres the window on its screen.
 */
#include "DetailForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include "Skin.h"

namespace {

// Height of every label, edit, check box and radio button row; memos and group boxes take their
// own heights.
constexpr int kRowHeight = 22;

}  // namespace

TfmRecordDetail::TfmRecordDetail(QWidget* owner, const char* formName, const QString& caption,
                                 int width, int height)
    : QDialog(owner)
{
    setObjectName(QString::fromLatin1(formName));
    setWindowTitle(caption);
    setModal(true);
    setFixedSize(width, height);

    // The wizard's skin covers the whole client area and repeats the caption in its top strip.
    suiForm1 = new TsuiForm(this, caption);
    // The Close button's position below subtracts kTitleHeight, so it must match the strip the
    // skin draws.
    static_assert(kTitleHeight == TsuiForm::kTitleHeight);

    btnClose = Named(new QPushButton(QStringLiteral("&Close"), Body()), "btnClose");
    // Body is height - kTitleHeight tall, so the 88 x 28 button sits 10 px from the right and 8 px
    // from the bottom; for 587 x 430 it lands at 489, 368.
    btnClose->setGeometry(width - 98, height - kTitleHeight - 36, 88, 28);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* TfmRecordDetail::Body() const
{
    return suiForm1->body();
}

QLabel* TfmRecordDetail::AddLabel(QWidget* parent, const QString& caption, int x, int y,
                                  int width)
{
    auto* label = new QLabel(caption, parent);
    // A width of zero or less falls back to the label's size hint.
    label->setGeometry(x, y, width > 0 ? width : label->sizeHint().width(), kRowHeight);
    return label;
}

QLineEdit* TfmRecordDetail::AddEdit(QWidget* parent, const char* name, const QString& caption,
                                    int x, int y, int controlX, int width)
{
    // An empty caption makes no label; otherwise the label fills the gap up to the control less 4
    // px, e.g. x 16 and controlX 104 give 84 px.
    if (!caption.isEmpty())
        AddLabel(parent, caption, x, y, controlX - x - 4);
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setGeometry(controlX, y, width, kRowHeight);
    return edit;
}

QPlainTextEdit* TfmRecordDetail::AddMemo(QWidget* parent, const char* name,
                                         const QString& caption, int x, int y, int controlX,
                                         int width, int height, bool scrollBar)
{
    if (!caption.isEmpty())
        AddLabel(parent, caption, x, y, controlX - x - 4);
    auto* memo = Named(new QPlainTextEdit(parent), name);
    memo->setGeometry(controlX, y, width, height);
    memo->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    return memo;
}

QCheckBox* TfmRecordDetail::AddCheck(QWidget* parent, const char* name, const QString& caption,
                                     int x, int y, int width)
{
    auto* box = Named(new QCheckBox(caption, parent), name);
    box->setGeometry(x, y, width, kRowHeight);
    return box;
}

QRadioButton* TfmRecordDetail::AddRadio(QWidget* parent, const char* name,
                                        const QString& caption, int x, int y, int width)
{
    auto* button = Named(new QRadioButton(caption, parent), name);
    button->setGeometry(x, y, width, kRowHeight);
    return button;
}

QGroupBox* TfmRecordDetail::AddGroup(QWidget* parent, const QString& caption, int x, int y,
                                     int width, int height)
{
    auto* group = new QGroupBox(caption, parent);
    group->setGeometry(x, y, width, height);
    return group;
}

QWidget* TfmRecordDetail::AddTab(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* page = Named(new QWidget(tabs), name);
    tabs->addTab(page, caption);
    return page;
}

void TfmRecordDetail::ShowOnly(QWidget* page, std::initializer_list<QWidget*> keepActive)
{
    auto kept = [&](QWidget* w) {
        for (QWidget* k : keepActive)
            if (k == w)
                return true;
        return false;
    };
    // findChildren searches recursively, so controls inside group boxes and inner tab pages are
    // locked too.
    for (auto* edit : page->findChildren<QLineEdit*>())
        if (!kept(edit))
            edit->setReadOnly(true);
    for (auto* memo : page->findChildren<QPlainTextEdit*>())
        if (!kept(memo))
            memo->setReadOnly(true);
    // Inner tabs stay selectable, so that every address block can be seen.
    for (auto* button : page->findChildren<QAbstractButton*>())
        if (!kept(button) && qobject_cast<QTabBar*>(button->parentWidget()) == nullptr)
            button->setEnabled(false);
}

void TfmRecordDetail::ShowText(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    // setText leaves the cursor at the end, which scrolls a long value to its tail.
    edit->setCursorPosition(0);
}

QString TfmRecordDetail::MemoText(const QString& text)
{
    QString shown = text;
    // Only CR LF pairs change; a lone CR stays, so "a\r\nb" becomes "a\nb".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

void TfmRecordDetail::showEvent(QShowEvent* event)
{
    // screen() may be null before the window has one; with no primary screen either, the dialog
    // keeps its position.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // The frame geometry includes the window decoration, so the whole window is centred before
        // the base class shows it.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
