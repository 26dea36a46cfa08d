#include "Finish.h"

#include <QLabel>
#include <QPushButton>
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

// The result's label, and the buttons below it.
constexpr int kResultTop = 156;
constexpr int kResultHeight = 60;
constexpr int kResultBottom = kResultTop + kResultHeight;
constexpr int kButtonsTop = 250;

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
    lblResult->setGeometry(280, kResultTop, 440, kResultHeight);
    btnPD = Named(new QPushButton(QStringLiteral("Open Palm &Desktop"), this), "btnPD");
    btnAnother = Named(new QPushButton(QStringLiteral("Update &More"), this), "btnAnother");
    btnPD->setGeometry(120, kButtonsTop, 160, 30);
    btnAnother->setGeometry(300, kButtonsTop, 160, 30);
    connect(btnPD, &QPushButton::clicked, this, &TfmFinish::btnPDClick);
    connect(btnAnother, &QPushButton::clicked, this, &TfmFinish::btnAnotherClick);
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
    lblResult->setText(QString::fromStdString(text));
    SetLabelColour(lblResult, ok ? QColor(0, 0, 0) : kSkinRed);
    // A result that names files beside the store takes the lines it needs, and the buttons
    // move down below it.
    lblResult->resize(lblResult->width(), std::max(kResultHeight, lblResult->heightForWidth(lblResult->width())));
    const int buttonsTop = std::max(kButtonsTop, lblResult->y() + lblResult->height() + kButtonsTop - kResultBottom);
    btnPD->move(btnPD->x(), buttonsTop);
    btnAnother->move(btnAnother->x(), buttonsTop);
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
