// Helpers of the form tests: one offscreen application, message boxes and shell opens
// answered and recorded, modal dialogs handled from a timer, clicks on real buttons, and
// a sample Palm Desktop environment with the wizard's data folder in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Apputil.h"
#include "ClassicStores.h"
#include "CxList.h"
#include "Ex2Databases.h"
#include "ExStores.h"
#include "DmMain.h"
#include "Main.h"
#include "PalmEnv.h"
#include "SampleEnv.h"
#include "Skin.h"
#include "SkinShots.h"
#include "TestUtil.h"
#include "Windows.h"
#include "WizardEngine.h"

namespace qvform {

// The one application of the test program, offscreen whatever the environment says; a
// child test may be given an offscreen screen of its own ("offscreen:configfile=...").
inline QApplication* App()
{
    static QApplication* app = [] {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform == nullptr || std::strncmp(platform, "offscreen:", 10) != 0)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_wizard";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        a->setStyleSheet(BlueGlassStyleSheet());
        // Windows come and go in every test; none of them ends the application.
        a->setQuitOnLastWindowClosed(false);
        return a;
    }();
    return app;
}

struct ShownMessage {
    std::string text;
    std::string caption;
    UINT type;
};

// Records every message box and shell open for the life of the object; boxes answer OK.
class Recorder {
public:
    Recorder()
    {
        SetMessageBoxHandler([this](const char* text, const char* caption, UINT type) {
            messages.push_back({text, caption, type});
            return IDOK;
        });
        SetShellExecuteHook([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
    }
    ~Recorder()
    {
        SetMessageBoxHandler(nullptr);
        SetShellExecuteHook(nullptr);
    }
    std::vector<ShownMessage> messages;
    std::vector<std::string> opened;
};

inline void Click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    button->click();
}

// Runs action on the next modal dialog of type T once it is shown; a dialog the action
// leaves open is cancelled. The test fails when no such dialog turns up.
template <class T>
void OnNextModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
            // An action that leaves the dialog open (a refused OK) ends it here.
            if (dialog->isVisible())
                dialog->reject();
        } else if (++*tries > 12000) {  // two minutes of waiting: only a fault gets here
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog of the expected type was shown";
            if (QWidget* other = QApplication::activeModalWidget())
                if (auto* d = qobject_cast<QDialog*>(other))
                    d->reject();
        }
    });
    timer->start();
}

// Processes events until the condition holds. The limit only keeps a fault from hanging
// the test; it is far above any wait of a loaded machine.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// The storage families and a Palm Desktop version that selects each for every kind.
enum class Family { Classic = 1, Ex = 2, Ex2 = 3 };

inline qvtools::SampleEnvOptions OptionsFor(Family family)
{
    qvtools::SampleEnvOptions options;
    const int versions[3][4] = {{4, 1, 1, 0}, {4, 1, 2, 0}, {6, 0, 0, 0}};
    for (int i = 0; i < 4; ++i)
        options.version[i] = versions[static_cast<int>(family) - 1][i];
    return options;
}

inline const char* FamilyName(Family family)
{
    return family == Family::Classic ? "Classic" : family == Family::Ex ? "Ex" : "Ex2";
}

// Where the wizard keeps its data (settings, log): a temporary common data folder.
class WizardEnv {
public:
    explicit WizardEnv(const qvtools::SampleEnvOptions& options = qvtools::SampleEnvOptions())
        : m_DataHome("XDG_DATA_HOME", (m_Dir.path() + "/data").c_str()),
          m_Registry("KORVANE_REGISTRY", (m_Dir.path() + "/sample/registry").c_str())
    {
        App();
        std::string error;
        created = qvtools::SampleEnv::Create(m_Dir.path() + "/sample", options, &sample, &error);
        EXPECT_TRUE(created) << error;
    }
    // The sample stores of every kind of the family for a user, the first by default.
    void WriteStores(Family family, size_t user = 0)
    {
        const std::string& folder = sample.userDataFolders.at(user);
        std::string error;
        bool ok = family == Family::Classic ? qvtools::WriteSampleClassicStores(folder, &error)
                  : family == Family::Ex    ? exfile::WriteSampleExStores(folder, &error)
                                            : qvtools::CreateEx2UserDatabases(folder, &error);
        ASSERT_TRUE(ok) << error;
    }
    // The wizard's data folder, ending with '/'.
    std::string DataFolder() const { return m_Dir.path() + "/data/korvane/PD-QV/"; }
    std::string SettingsFile() const { return DataFolder() + "korvane.ini"; }
    std::string Root() const { return m_Dir.path(); }

    bool created = false;
    qvtools::SampleEnv sample;

private:
    qvtest::TempDir m_Dir;
    qvtest::ScopedEnv m_DataHome;
    qvtest::ScopedEnv m_Registry;
};

// The wizard as the program starts it: the main window, then the data module.
class Wizard {
public:
    Wizard()
    {
        window = new TfmMain;
        dmMain = new TdmMain;
        window->show();
    }
    ~Wizard()
    {
        delete dmMain;
        dmMain = nullptr;
        delete window;
    }
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    void Next() { Click(window->btnNext); }
    // From step 0 to the field-change page for the kind's radio button and the first user.
    void ToFields(QRadioButton* kind)
    {
        kind->setChecked(true);
        Next();
        Next();
        ASSERT_EQ(window->CurrentStep(), 2);
    }
    // On to the kind's record list page, with one definition that sets the first text
    // field of the table.
    void ToRecords(QRadioButton* kind)
    {
        ToFields(kind);
        for (int i = 0; i < window->FieldCount(); ++i)
            if (window->FieldAt(i)->nType == QV_FIELD_TEXT) {
                auto* def = static_cast<FieldUpdateDef*>(std::calloc(1, sizeof(FieldUpdateDef)));
                def->nFieldID = window->FieldAt(i)->nID;
                def->nOperation = QV_OP_SET;
                std::strcpy(def->szValue, "Run");
                UpdateDefs->Add(def);
                break;
            }
        ASSERT_EQ(UpdateDefs->GetCount(), 1u);
        Next();
        ASSERT_EQ(window->CurrentStep(), 3);
    }
    void Prev() { Click(window->btnPrev); }
    TfmMain* window;
};

// Where the first line of a label's text stands: its baseline, in the window's coordinates,
// as the label lays the text out in its contents by its alignment.
// The result page's text as the run gave it: the page shows its hyphens as ones that do
// not break a line.
inline std::string ResultText(const QLabel* label)
{
    QString text = label->text();
    text.replace(QChar(0x2011), QLatin1Char('-'));
    return text.toStdString();
}

inline int FirstBaseline(const QLabel* label)
{
    const QFontMetrics metrics(label->font());
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect text = metrics.boundingRect(label->contentsRect(), flags, label->text());
    return label->mapTo(label->window(), QPoint(0, text.top() + metrics.ascent())).y();
}

// Saves what a widget shows into the build folder, for looking at the layout.
inline void Screenshot(QWidget* widget, const std::string& name)
{
    qvshot::Save(widget, name);
}

}  // namespace qvform
