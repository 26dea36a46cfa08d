// What the four record viewers share: a fixed-size modal dialog centred on the desktop,
// the skin frame that repeats the caption, the Close button, and the small builders that
// place labelled controls the way the viewers lay them out.
#pragma once

#include <QDialog>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <cstring>

#include "CodePage.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TsuiForm;

// A record text (Windows-1252) as shown in a control. The text ends at its terminator or
// at the end of its field, whichever comes first.
inline QString AnsiFieldText(const char* field, size_t size)
{
    return QString::fromStdU16String(AnsiToUtf16(field, strnlen(field, size)));
}

template <size_t N>
QString AnsiFieldText(const char (&field)[N])
{
    return AnsiFieldText(field, N);
}

class TfmRecordDetail : public QDialog {
    Q_OBJECT
public:
    TsuiForm* suiForm1;
    QPushButton* btnClose;

    // Height of the skin's caption strip; the controls lie below it.
    static constexpr int kTitleHeight = 26;

protected:
    // width and height are the client area, the caption strip included.
    TfmRecordDetail(QWidget* owner, const char* formName, const QString& caption, int width,
                    int height);

    // Where the controls go: the skin's body, below the caption strip.
    QWidget* Body() const;

    // Builders. Every control gets its component name as object name; x and y are the
    // label's position, the control sits at controlX on the same row.
    static QLabel* AddLabel(QWidget* parent, const QString& caption, int x, int y, int width = 0);
    static QLineEdit* AddEdit(QWidget* parent, const char* name, const QString& caption, int x,
                              int y, int controlX, int width);
    static QPlainTextEdit* AddMemo(QWidget* parent, const char* name, const QString& caption,
                                   int x, int y, int controlX, int width, int height,
                                   bool scrollBar);
    static QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& caption, int x,
                               int y, int width = 110);
    static QRadioButton* AddRadio(QWidget* parent, const char* name, const QString& caption,
                                  int x, int y, int width = 110);
    static QGroupBox* AddGroup(QWidget* parent, const QString& caption, int x, int y, int width,
                               int height);
    static QWidget* AddTab(QTabWidget* tabs, const char* name, const QString& caption);

    // A tab other than "General": it shows its controls' values but takes no input. Texts
    // stay selectable and scrollable; boxes and buttons cannot be changed. The widgets in
    // keepActive stay usable.
    static void ShowOnly(QWidget* page, std::initializer_list<QWidget*> keepActive = {});

    // A value into an edit box, shown from its first character.
    static void ShowText(QLineEdit* edit, const QString& text);
    // Memo text as the record holds it, with its CR LF line ends shown as plain line ends.
    static QString MemoText(const QString& text);

    void showEvent(QShowEvent* event) override;
};
