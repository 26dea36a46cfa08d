// Step 2: the list of field changes; each is added, edited or deleted through the
// "Field Property" dialog.
#pragma once

#include "WizardPage.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct FieldUpdateDef;

class TfmUpdateField : public TWizardPage {
public:
    explicit TfmUpdateField(QWidget* parent);

    QLabel* Label1;
    QTreeWidget* lvFields;
    QPushButton* btnAdd;
    QPushButton* btnDel;
    QPushButton* btnProp;
    QPushButton* btnLoad;
    QPushButton* btnSave;

    bool UpdatePageData(bool bLeave) override;
    bool FillDefinitionList();
    bool CheckDefinitions();
    void ShowDefinition(QTreeWidgetItem* row, FieldUpdateDef* def);
    void btnAddClick();
    void btnDelClick();
    void btnPropClick();
    void lvFieldsChange();

private:
    // The first selected row in list order, or null.
    QTreeWidgetItem* SelectedRow() const;
};
