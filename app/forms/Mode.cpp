/*
 * Builds the step-0 page, a group box with four radio buttons, one for each kind of Palm Desktop
 * record, and carries the choice between those buttons and AppOptions.AppFlag. The flag is read
 * when the page is entered and written when it is left.
 */
#include "Mode.h"

#include <QGroupBox>
#include <QRadioButton>

#include "Apputil.h"
#include "Skin.h"

TfmMode::TfmMode(QWidget* parent) : TWizardPage(parent)
{
    setObjectName(QStringLiteral("fmMode"));
    GroupBox1 = Named(new QGroupBox(QStringLiteral(" Select Application Records to Update "), this), "GroupBox1");
    GroupBox1->setGeometry(60, 30, 674, 200);
    rbtnAddr = Named(new QRadioButton(QStringLiteral("Palm Desktop Contacts"), GroupBox1), "rbtnAddr");
    rbtnDate = Named(new QRadioButton(QStringLiteral("Palm Desktop Calendar"), GroupBox1), "rbtnDate");
    rbtnTask = Named(new QRadioButton(QStringLiteral("Palm Desktop Tasks"), GroupBox1), "rbtnTask");
    rbtnNote = Named(new QRadioButton(QStringLiteral("Palm Desktop Memo"), GroupBox1), "rbtnNote");
    QRadioButton* buttons[] = {rbtnAddr, rbtnDate, rbtnTask, rbtnNote};
    for (int i = 0; i < 4; ++i)
        buttons[i]->setGeometry(60, 36 + i * 38, 400, 26);
}

// Entering checks the button that matches AppFlag, and any value other than calendar, tasks or
// memos checks Contacts. Leaving stores the checked button, with Contacts as the fallback. Neither
// direction ever refuses, so this page never blocks the step change.
bool TfmMode::UpdatePageData(bool bLeave)
{
    if (!bLeave) {
        switch (AppOptions.AppFlag) {
        case kAppCalendar:
            rbtnDate->setChecked(true);
            break;
        case kAppTasks:
            rbtnTask->setChecked(true);
            break;
        case kAppMemos:
            rbtnNote->setChecked(true);
            break;
        default:
            rbtnAddr->setChecked(true);
            break;
        }
        return true;
    }
    if (rbtnDate->isChecked())
        AppOptions.AppFlag = kAppCalendar;
    else if (rbtnTask->isChecked())
        AppOptions.AppFlag = kAppTasks;
    else if (rbtnNote->isChecked())
        AppOptions.AppFlag = kAppMemos;
    else
        AppOptions.AppFlag = kAppContacts;
    return true;
}
