// Step 3: the records of the chosen kind, one checked row each; the rows left checked
// are the records the run updates. One page per kind, alike but for data and wording.
#pragma once

#include "WizardPage.h"

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// One column: its caption, width and the catalogue id of the field it shows.
struct TRecordColumn {
    const char* caption;
    int width;
    int fieldID;
};

// The names and wording of one kind's page.
struct TRecordListSpec {
    const char* pageName;
    const char* listName;
    const char* detailButtonName;
    const char* menuName;
    const char* selAllItemName;
    const char* clearItemName;
    const char* detailItemName;
    bool firstColumnEditable;
    const TRecordColumn* columns;
    int columnCount;
    const char* noneChosenMessage;
};

class TRecordListPage : public TWizardPage {
public:
    TRecordListPage(QWidget* parent, const TRecordListSpec& spec);

    QTreeWidget* List() const { return m_pList; }
    QPushButton* btnSelAll;
    QPushButton* btnClear;

    bool UpdatePageData(bool bLeave) override;
    void FillRecordList();
    void btnSelAllClick();
    void btnClearClick();
    void btnDetailClick();

protected:
    // Adds one row per common record of the kind, with the record as the row's data.
    virtual void AddRows() = 0;
    // Opens the kind's viewer of the record, owned by the page.
    virtual void ShowDetail(void* record) = 0;
    void AddRow(void* record, const QStringList& texts);

    const TRecordListSpec& m_Spec;
    QTreeWidget* m_pList;
    QPushButton* m_pDetail;
    QMenu* m_pMenu;
    QAction* m_pSelAllItem;
    QAction* m_pClearItem;
    QAction* m_pSeparator;
    QAction* m_pDetailItem;
};

#define QV_RECORD_PAGE(Page, List, DetailButton, Menu, SelAll, Clear, Detail) \
    class Page : public TRecordListPage {                                      \
    public:                                                                    \
        explicit Page(QWidget* parent);                                        \
        QTreeWidget* List;                                                     \
        QPushButton* DetailButton;                                             \
        QMenu* Menu;                                                           \
        QAction* SelAll;                                                       \
        QAction* Clear;                                                        \
        QAction* N1;                                                           \
        QAction* Detail;                                                       \
    protected:                                                                 \
        void AddRows() override;                                               \
        void ShowDetail(void* record) override;                                \
    };

QV_RECORD_PAGE(TfmAddrData, lvAddrData, btnAddrDetail, pmAddrDetail, pmiAddrSelAll, pmiAddrClear, pmiAddrDetail)
QV_RECORD_PAGE(TfmDateData, lvDateData, btnDateDetail, pmDateData, pmiDateSelAll, pmiDateClear, pmiDateDetail)
QV_RECORD_PAGE(TfmTaskData, lvTaskData, btnTodoDetail, pmiTodoData, pmiTodoSelAll, pmiTodoClear, pmiTodoDetail)
QV_RECORD_PAGE(TfmNoteData, lvNoteData, btnMemoDetail, pmiMemoData, pmiMemoSelAll, pmiMemoClear, pmiMemoDetail)

#undef QV_RECORD_PAGE
