#include "Finish.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "Apputil.h"
#include "CxList.h"
#include "Main.h"
#include "PalmEnv.h"
#include "Proc.h"
#include "Skin.h"
#include "Source.h"
#include "WinUtil.h"
#include "Windows.h"

namespace {

// The result's room: at most as wide as the page lets it be, at least as tall as a short
// result wants, and taller as far as the buttons below it stay on the page.
constexpr int kResultLeft = 280;
constexpr int kResultTop = 156;
constexpr int kResultWidth = 480;
constexpr int kResultHeight = 60;
constexpr int kSmallestResultWidth = 200;
constexpr int kSmallestResultLines = 2;
// Around the result, the frame that shows its focus; it keeps the text where the label
// would stand without it.
constexpr int kResultBorder = 1;
// From the result's bottom to the buttons, and what the page keeps clear below and
// right of them.
constexpr int kButtonsGap = 34;
constexpr int kButtonHeight = 30;
constexpr int kMargin = 12;

// The result as the label shows it: a line that holds a file's path breaks at a slash
// rather than inside a name at its hyphen, whose hyphens are shown as ones that do not
// break a line.
QString ShownResult(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('-'), QChar(0x2011));
    return shown;
}

}  // namespace

TfmFinish::TfmFinish(QWidget* parent) : TWizardPage(parent)
{
    setObjectName(QStringLiteral("fmFinish"));
    Label1 = Named(new QLabel(QStringLiteral("Application Type:"), this), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Fields to Update:"), this), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("Records Updated:"), this), "Label3");
    Label4 = Named(new QLabel(QStringLiteral("Result:"), this), "Label4");
    lblApp = Named(new QLabel(this), "lblApp");
    lblFields = Named(new QLabel(this), "lblFields");
    lblRec = Named(new QLabel(this), "lblRec");
    lblResult = Named(new QLabel(this), "lblResult");
    lblResult->setWordWrap(true);
    QLabel* names[] = {Label1, Label2, Label3, Label4};
    QLabel* values[] = {lblApp, lblFields, lblRec, lblResult};
    // Each name starts at its value's top and both are drawn from the top, so that they
    // share a baseline also beside the result's taller, wrapping label.
    for (int i = 0; i < 4; ++i) {
        names[i]->setGeometry(120, 36 + i * 40, 150, 22);
        values[i]->setGeometry(280, 36 + i * 40, 440, 22);
        names[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        values[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    sbResult = Named(new QScrollArea(this), "sbResult");
    // The text is as wide as the room, and wider only where a name is longer than a line:
    // that name is read by scrolling across.
    sbResult->setWidgetResizable(true);
    sbResult->setWidget(lblResult);
    btnPD = Named(new QPushButton(QStringLiteral("Open Palm &Desktop"), this), "btnPD");
    btnAnother = Named(new QPushButton(QStringLiteral("Update &More"), this), "btnAnother");
    connect(btnPD, &QPushButton::clicked, this, &TfmFinish::btnPDClick);
    connect(btnAnother, &QPushButton::clicked, this, &TfmFinish::btnAnotherClick);
    // On a small screen the page makes do with a few lines of the result, which scroll.
    lblResult->ensurePolished();
    setMinimumSize(kResultLeft + kSmallestResultWidth + kMargin,
                   kResultTop + kSmallestResultLines * lblResult->fontMetrics().lineSpacing() + 2 * kResultBorder +
                       kButtonsGap + kButtonHeight + kMargin);
    LayOutResult();
}

void TfmFinish::LayOutResult()
{
    // Measured in the font the skin gives it.
    lblResult->ensurePolished();
    const int width = std::clamp(this->width() - kResultLeft - kMargin, kSmallestResultWidth, kResultWidth);
    const int textWidth = width - 2 * kResultBorder;
    const int room = height() - kMargin - kButtonHeight - kButtonsGap - kResultTop - 2 * kResultBorder;
    const int smallest = kSmallestResultLines * lblResult->fontMetrics().lineSpacing();
    const int wanted = std::max(kResultHeight, lblResult->heightForWidth(textWidth));
    const int textHeight = std::max(smallest, std::min(wanted, room));
    sbResult->setGeometry(kResultLeft - kResultBorder, kResultTop - kResultBorder, width,
                          textHeight + 2 * kResultBorder);
    const int buttonsTop = kResultTop + textHeight + kResultBorder + kButtonsGap;
    btnPD->setGeometry(120, buttonsTop, 160, kButtonHeight);
    btnAnother->setGeometry(300, buttonsTop, 160, kButtonHeight);
}

void TfmFinish::resizeEvent(QResizeEvent* event)
{
    LayOutResult();
    TWizardPage::resizeEvent(event);
}

bool TfmFinish::UpdatePageData(bool bLeave)
{
    if (bLeave)
        return true;
    lblApp->setText(QString::fromLatin1(KindName(AppOptions.AppFlag)));
    unsigned defs = UpdateDefs != nullptr ? UpdateDefs->GetCount() : 0;
    unsigned chosen = ChosenRecords != nullptr ? ChosenRecords->GetCount() : 0;
    lblFields->setText(defs == 1 ? QStringLiteral("1 field in total")
                                 : QStringLiteral("%1 fields in total").arg(defs));
    // Success is claimed only for a run that updated and saved every chosen record, and
    // the count says no more than the result does.
    const TRunOutcome& outcome = fmMain->fmProc->Outcome();
    lblRec->setText(QString::fromStdString(RunRecordsText(outcome, chosen)));
    bool ok = false;
    std::string text = RunResultText(outcome, &ok);
    lblResult->setText(ShownResult(text));
    SetLabelColour(lblResult, ok ? QColor(0, 0, 0) : kSkinRed);
    LayOutResult();
    sbResult->verticalScrollBar()->setValue(0);
    return true;
}

void TfmFinish::btnPDClick()
{
    char folder[MAX_PATH] = "";
    GetPalmDesktopFolder(folder, sizeof folder);
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%s/palm.exe", folder);
    ShellOpen(path);
}

void TfmFinish::btnAnotherClick()
{
    fmMain->GoToStep(0);
}
