#include "Source.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <cstdio>
#include <string>

#include "AnsiText.h"
#include "Apputil.h"
#include "Main.h"
#include "PalmEnv.h"
#include "Proc.h"
#include "Skin.h"
#include "WaitCursor.h"
#include "WinUtil.h"
#include "Windows.h"

void SetLabelColour(QLabel* label, const QColor& colour)
{
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

TfmSource::TfmSource(QWidget* parent) : TWizardPage(parent)
{
    setObjectName(QStringLiteral("fmSource"));
    GroupBox1 = Named(new QGroupBox(QStringLiteral(" Choose Palm Desktop Data Source "), this), "GroupBox1");
    GroupBox1->setGeometry(60, 30, 674, 150);
    Label1 = Named(new QLabel(QStringLiteral("Palm Desktop Version:"), GroupBox1), "Label1");
    lblPDVer = Named(new QLabel(GroupBox1), "lblPDVer");
    Label2 = Named(new QLabel(QStringLiteral("Palm Desktop User:"), GroupBox1), "Label2");
    cbUser = Named(new QComboBox(GroupBox1), "cbUser");
    cbUser->setEditable(false);
    Label1->setGeometry(40, 40, 160, 22);
    lblPDVer->setGeometry(210, 40, 300, 22);
    Label2->setGeometry(40, 88, 160, 22);
    cbUser->setGeometry(210, 84, 320, 28);
}

bool TfmSource::UpdatePageData(bool bLeave)
{
    if (!bLeave) {
        FillUserList();
        ShowVersion();
        return true;
    }
    int index = cbUser->currentIndex();
    auto* user = index < 0 ? nullptr
                           : reinterpret_cast<PalmUserInfo*>(cbUser->itemData(index).value<quintptr>());
    if (user == nullptr) {
        // Without a user there are no records to load; say so and stay.
        MessageBoxA(nullptr, "No Palm Desktop user is selected. Please choose the user whose records you want to update.",
                    "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    AppOptions.UserID = user->nUserID;
    try {
        // Loading a large store takes seconds; the cursor is back before any message.
        TWaitCursor busy;
        if (!fmMain->BuildWorkingData())
            return false;
    } catch (...) {
        LogCurrentException("Building the working data");
        fmMain->ShowErrorDialog(fmMain);
        return false;
    }
    if (!fmMain->KindStoreLoaded()) {
        // An empty record list would hide the failure: say which records could not be read
        // and where the log that tells why is, and stay, keeping nothing of the failed load.
        // A cause the user can mend is shown as the store logged it.
        const std::string refusal = fmMain->KindStoreRefusal();
        fmMain->FreeWorkingData();
        const std::string text = std::string("The ") + KindName(AppOptions.AppFlag) + " records of the chosen user " +
                                 (refusal.empty() ? "could not be read. " : "were not loaded. " + refusal + " ") +
                                 SeeTheDebugLog();
        MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // Files beside the store are told at the load, before any change is made, not only on
    // the result page.
    const std::string leftovers = LeftoverFilesText(fmMain->KindStoreLeftovers());
    if (!leftovers.empty()) {
        const std::string text = "The " + std::string(KindName(AppOptions.AppFlag)) + " records were loaded." +
                                 leftovers;
        MessageBoxA(nullptr, text.c_str(), "Qvantor for Palm Desktop", MB_OK | MB_ICONWARNING);
    }
    return true;
}

void TfmSource::FillUserList()
{
    cbUser->clear();
    if (PalmUserList == nullptr)
        return;
    int match = -1;
    for (void* p = PalmUserList->GetFirst(); p != nullptr; p = PalmUserList->GetNext()) {
        auto* user = static_cast<PalmUserInfo*>(p);
        char name[sizeof user->szName + 1];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof user->szName), user->szName);
        cbUser->addItem(AnsiToQString(name), QVariant::fromValue(reinterpret_cast<quintptr>(user)));
        if (match < 0 && user->nUserID == AppOptions.UserID)
            match = cbUser->count() - 1;
    }
    if (match < 0 && cbUser->count() > 0)
        match = 0;
    cbUser->setCurrentIndex(match);
}

void TfmSource::ShowVersion()
{
    char folder[MAX_PATH] = "";
    int major = 0, minor = 0, build = 0, revision = 0;
    if (GetPalmDesktopFolder(folder, sizeof folder) == 0) {
        char path[MAX_PATH + 16];
        std::snprintf(path, sizeof path, "%s/palm.exe", folder);
        if (GetFileVersion(path, &major, &minor, &build, &revision)) {
            lblPDVer->setText(QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(build).arg(revision));
            SetLabelColour(lblPDVer, kSkinBlue);
            return;
        }
    }
    lblPDVer->setText(QStringLiteral("Not Found."));
    SetLabelColour(lblPDVer, kSkinRed);
}
