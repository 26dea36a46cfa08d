/*
 * Lets the user build the list of field update definitions held in UpdateDefs, and shows each
 * definition as a row of lvFields. The definition's pointer is kept in the row's data. Entering
 * the page rebuilds the rows from the list, and leaving it is refused while the list is empty.
 * Add, Properties and a double-click open TfmOneField on a definition; Add works on a fresh zeroed
 * one that joins the list only when the dialog is accepted. Delete removes the first selected
 * row's definition from the list and then the row, and Delete and Properties stay enabled only
 * while a row is selected.
 */
#include "UpdateField.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>

#include "AnsiText.h"
#include "CxList.h"
#include "Main.h"
#include "OneField.h"
#include "Skin.h"
#include "Windows.h"
#include "WizardEngine.h"

namespace {

// Reads back the pointer that ShowDefinition stored. A null row gives null, and so does a row that
// never got a pointer, because its empty variant reads as 0.
FieldUpdateDef* DefOf(QTreeWidgetItem* row)
{
    return row ? reinterpret_cast<FieldUpdateDef*>(row->data(0, Qt::UserRole).value<quintptr>())
               : nullptr;
}

}  // namespace

TfmUpdateField::TfmUpdateField(QWidget* parent) : TWizardPage(parent)
{
    setObjectName(QStringLiteral("fmUpdateField"));
    Label1 = Named(new QLabel(QStringLiteral("Profiles:"), this), "Label1");
    Label1->hide();
    lvFields = Named(new QTreeWidget(this), "lvFields");
    lvFields->setRootIsDecorated(false);
    lvFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFields->setColumnCount(2);
    lvFields->setHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Update Details")});
    lvFields->header()->setStretchLastSection(false);
    lvFields->setColumnWidth(0, 200);
    lvFields->setColumnWidth(1, 480);
    lvFields->setGeometry(8, 10, 686, 334);
    btnAdd = Named(new QPushButton(QStringLiteral("&Add"), this), "btnAdd");
    btnDel = Named(new QPushButton(QStringLiteral("&Delete"), this), "btnDel");
    btnProp = Named(new QPushButton(QStringLiteral("P&roperties"), this), "btnProp");
    btnLoad = Named(new QPushButton(QStringLiteral("&Load"), this), "btnLoad");
    btnSave = Named(new QPushButton(QStringLiteral("&Save"), this), "btnSave");
    btnAdd->setGeometry(700, 10, 86, 28);
    btnDel->setGeometry(700, 46, 86, 28);
    btnProp->setGeometry(700, 82, 86, 28);
    btnLoad->setGeometry(700, 280, 86, 28);
    btnSave->setGeometry(700, 316, 86, 28);
    btnLoad->hide();
    btnSave->hide();
    connect(btnAdd, &QPushButton::clicked, this, &TfmUpdateField::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfmUpdateField::btnDelClick);
    connect(btnProp, &QPushButton::clicked, this, &TfmUpdateField::btnPropClick);
    // A double-click acts as Properties, on the first selected row.
    connect(lvFields, &QTreeWidget::itemDoubleClicked, this, [this] { btnPropClick(); });
    connect(lvFields, &QTreeWidget::itemSelectionChanged, this, &TfmUpdateField::lvFieldsChange);
    // The list is still empty here, so this call starts Delete and Properties disabled.
    lvFieldsChange();
}

bool TfmUpdateField::UpdatePageData(bool bLeave)
{
    if (!bLeave)
        return FillDefinitionList();
    return CheckDefinitions();
}

bool TfmUpdateField::FillDefinitionList()
{
    // Repainting is held off while every row is rebuilt, then allowed again.
    lvFields->setUpdatesEnabled(false);
    lvFields->clear();
    if (UpdateDefs != nullptr) {
        for (void* p = UpdateDefs->GetFirst(); p != nullptr; p = UpdateDefs->GetNext())
            ShowDefinition(new QTreeWidgetItem(lvFields), static_cast<FieldUpdateDef*>(p));
    }
    lvFields->setUpdatesEnabled(true);
    lvFields->clearSelection();
    // The first row, if there is one, becomes current and selected, so Delete and Properties are
    // ready at once. An empty list leaves both buttons disabled through the call below.
    if (lvFields->topLevelItemCount() > 0)
        lvFields->setCurrentItem(lvFields->topLevelItem(0));
    lvFieldsChange();
    return true;
}

bool TfmUpdateField::CheckDefinitions()
{
    // Leaving needs at least one definition, and a null list counts as empty.
    if (UpdateDefs != nullptr && UpdateDefs->GetCount() > 0)
        return true;
    MessageBoxA(nullptr, "Please add some field updating information.", "Error", MB_OK | MB_ICONERROR);
    return false;
}

void TfmUpdateField::ShowDefinition(QTreeWidgetItem* row, FieldUpdateDef* def)
{
    if (row == nullptr || def == nullptr)
        return;
    const FieldDesc* field = fmMain->FindFieldDesc(def->nFieldID);
    // A definition whose field is not found gets no text and no stored pointer, so DefOf later
    // yields null for that row.
    if (field == nullptr)
        return;
    char summary[1024] = "";
    FormatDefinitionSummary(def, field, summary, sizeof summary);
    row->setText(0, AnsiToQString(field->szName));
    row->setText(1, AnsiToQString(summary));
    // The raw pointer is kept as an integer in column 0. The row only refers to the definition and
    // never frees it.
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(def)));
}

QTreeWidgetItem* TfmUpdateField::SelectedRow() const
{
    // This scans in list order rather than taking the current item, so with several rows selected
    // Delete and Properties act on the first of them.
    for (int i = 0; i < lvFields->topLevelItemCount(); ++i)
        if (lvFields->topLevelItem(i)->isSelected())
            return lvFields->topLevelItem(i);
    return nullptr;
}

void TfmUpdateField::btnAddClick()
{
    // The memory comes zeroed from calloc and is matched by the free at the end. It goes through
    // ResetFieldUpdateDef before the dialog sees it.
    auto* def = static_cast<FieldUpdateDef*>(std::calloc(1, sizeof(FieldUpdateDef)));
    if (def == nullptr)
        return;
    fmMain->ResetFieldUpdateDef(def);
    TfmOneField dialog(this);
    dialog.SetDefinition(def);
    dialog.UpdateDialogData(false);
    dialog.SetTitle("Add field updating definitions:");
    // The definition is kept only when the dialog is accepted, a list exists and Add takes it. The
    // new row then becomes the only selection.
    if (dialog.exec() == QDialog::Accepted && UpdateDefs != nullptr && UpdateDefs->Add(def)) {
        auto* row = new QTreeWidgetItem(lvFields);
        ShowDefinition(row, def);
        lvFields->clearSelection();
        lvFields->setCurrentItem(row);
        return;
    }
    // A cancelled dialog, a null list or a refused Add all end here, which frees the definition
    // that never joined the list.
    std::free(def);
}

void TfmUpdateField::btnDelClick()
{
    QTreeWidgetItem* row = SelectedRow();
    FieldUpdateDef* def = DefOf(row);
    if (def == nullptr)
        return;
    // The row is deleted even when there is no list. The buttons are then updated, since the
    // deletion may leave nothing selected.
    if (UpdateDefs != nullptr)
        UpdateDefs->Remove(def, true);
    delete row;
    lvFieldsChange();
}

void TfmUpdateField::btnPropClick()
{
    QTreeWidgetItem* row = SelectedRow();
    FieldUpdateDef* def = DefOf(row);
    if (def == nullptr)
        return;
    TfmOneField dialog(this);
    dialog.SetDefinition(def);
    dialog.UpdateDialogData(false);
    dialog.SetTitle("View field updating definitions:");
    // The dialog works on the stored definition itself, so an accepted edit needs only the row's
    // texts redrawn. A cancelled dialog leaves the row untouched.
    if (dialog.exec() == QDialog::Accepted)
        ShowDefinition(row, def);
}

void TfmUpdateField::lvFieldsChange()
{
    bool selected = SelectedRow() != nullptr;
    btnDel->setEnabled(selected);
    btnProp->setEnabled(selected);
}
