// Form tests of the record viewers: one application for the whole program, records built
// the way each storage family's conversion fills them, and small readers of the controls.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "RecordDetail.h"
#include "Skin.h"
#include "SkinShots.h"
#include "TestUtil.h"

namespace viewertest {

// The forms run without a display; the one application lives as long as the test program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_viewers";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // The program's one style sheet, so that the screenshots show the viewers as it does.
        m_app->setStyleSheet(BlueGlassStyleSheet());
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

// A zeroed record on the heap, as the front classes hand a zeroed one to the conversion.
template <class Record>
std::unique_ptr<Record> Zeroed()
{
    auto record = std::make_unique<Record>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(Record));
    return record;
}

template <size_t N>
void Put(char (&field)[N], const char* text)
{
    CommCopyText(field, text);
}

// The control of that object name, which must exist.
template <class W>
W* Control(QWidget* form, const char* name)
{
    W* w = form->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline QString EditText(QWidget* form, const char* name)
{
    auto* edit = Control<QLineEdit>(form, name);
    return edit ? edit->text() : QStringLiteral("<missing>");
}

inline QString MemoText(QWidget* form, const char* name)
{
    auto* memo = Control<QPlainTextEdit>(form, name);
    return memo ? memo->toPlainText() : QStringLiteral("<missing>");
}

inline bool Checked(QWidget* form, const char* name)
{
    auto* box = Control<QAbstractButton>(form, name);
    return box != nullptr && box->isChecked();
}

// Captions of a tab control's tabs that are shown, in order, joined by '|'.
inline QString VisibleTabs(QTabWidget* tabs)
{
    QStringList shown;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            shown << tabs->tabText(i);
    return shown.join(QLatin1Char('|'));
}

inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Saves a picture of the form into the build folder for a look at its layout.
inline void SaveScreenshot(QWidget* form, const char* file)
{
    form->show();
    QApplication::processEvents();
    std::string name = file;
    qvshot::Save(form, name.substr(0, name.rfind(".png")));
    form->hide();
}

}  // namespace viewertest
