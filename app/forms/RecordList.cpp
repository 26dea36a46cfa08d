/*
 * Builds the wizard's record pages, one per kind, from a shared base and a per-kind spec. The spec
 * names the page's controls and lists its columns, and the base constructor builds the list,
 * buttons and context menu from it. UpdatePageData(false) refills the list through the kind's
 * AddRows, which walks the kind's manager and adds one checked row per record, with the record's
 * pointer stored in the row. UpdatePageData(true) copies the checked rows' pointers into
 * ChosenRecords and returns false when none are checked. The macros give each kind a constructor,
 * plus its AddRows and ShowDetail.
 */
#include "RecordList.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>

#include "AnsiText.h"
#include "Apputil.h"
#include "CxList.h"
#include "Main.h"
#include "RecordDetail.h"
#include "Skin.h"
#include "WaitCursor.h"
#include "Windows.h"
#include "WizardEngine.h"

namespace {

// Each entry is a caption, a width in pixels and a field id that is looked up through the kind's
// own manager type, so an id only has meaning within its own table's kind.
const TRecordColumn kAddrColumns[] = {
    {"First Name", 80, 1},    {"Last Name", 80, 3},     {"Email", 120, 37},
    {"Business Phone", 100, 25}, {"Home Phone", 100, 24}, {"Mobile Phone", 100, 26},
    {"Company", 100, 53},     {"Title", 80, 55},
};
const TRecordColumn kDateColumns[] = {
    {"Description", 360, 1}, {"Date", 100, 6}, {"Start Time", 100, 2}, {"End Time", 100, 3},
};
const TRecordColumn kTaskColumns[] = {
    {"Description", 360, 0}, {"Due Date", 100, 4}, {"Priority", 80, 2}, {"Completed", 80, 3},
};
const TRecordColumn kNoteColumns[] = {
    {"Description", 660, 3},
};

// The count after the column table must equal the table's length, because the constructor and
// AddManagerRows index columns from 0 up to columnCount.
const TRecordListSpec kAddrSpec = {
    "fmAddrData", "lvAddrData", "btnAddrDetail", "pmAddrDetail", "pmiAddrSelAll",
    "pmiAddrClear", "pmiAddrDetail", false, kAddrColumns, 8,
    "No contact record is selected. Please select the records you want to update."};
const TRecordListSpec kDateSpec = {
    "fmDateData", "lvDateData", "btnDateDetail", "pmDateData", "pmiDateSelAll",
    "pmiDateClear", "pmiDateDetail", false, kDateColumns, 4,
    "No calendar record is selected. Please select the records you want to update."};
// Only the task page sets firstColumnEditable. This gives its rows the editable flag, so the first
// column can be edited with the edit key or by clicking a selected row; the other kinds are
// read-only.
const TRecordListSpec kTaskSpec = {
    "fmTaskData", "lvTaskData", "btnTodoDetail", "pmiTodoData", "pmiTodoSelAll",
    "pmiTodoClear", "pmiTodoDetail", true, kTaskColumns, 4,
    "No task record is selected. Please select the records you want to update."};
const TRecordListSpec kNoteSpec = {
    "fmNoteData", "lvNoteData", "btnMemoDetail", "pmiMemoData", "pmiMemoSelAll",
    "pmiMemoClear", "pmiMemoDetail", false, kNoteColumns, 1,
    "No note record is selected. Please select the records you want to update."};

// One row per record of the manager, each column's text from the kind's catalogue.
template <class Mgr>
void AddManagerRows(Mgr* mgr, const TRecordListSpec& spec,
                    const std::function<void(void*, const QStringList&)>& add)
{
    // A null manager leaves the list empty. GetNext takes no argument, so the manager itself holds
    // the walk's position.
    if (mgr == nullptr)
        return;
    for (auto* record = mgr->GetFirst(); record != nullptr; record = mgr->GetNext()) {
        QStringList texts;
        for (int c = 0; c < spec.columnCount; ++c) {
            CommFieldInfo info{};
            char text[1024] = "";
            if (Mgr::GetFieldInfo(spec.columns[c].fieldID, &info))
                Mgr::GetFieldText(record, &info, text, sizeof text);
            // The last byte is forced to a terminator whatever GetFieldText wrote, so
            // AnsiToQString reads at most 1023 characters even when the text fills the buffer.
            text[sizeof text - 1] = '\0';
            texts << AnsiToQString(text);
        }
        // The row gets the record's own pointer rather than a copy, so the manager's records must
        // stay alive while the list shows them and ShowDetail may use them.
        add(record, texts);
    }
}

// Shows each row on one line: a text's line breaks (a memo keeps its own) show as blanks,
// so no row grows taller than the others. The row keeps the record's text as it is.
class TOneLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only string values are rewritten; all others go to the base unchanged. Each run of CR, LF or
    // Unicode line and paragraph separators becomes one blank, so "Call\r\nBob" shows as "Call
    // Bob". The pattern is compiled once.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.typeId() != QMetaType::QString)
            return QStyledItemDelegate::displayText(value, locale);
        static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
        return QStyledItemDelegate::displayText(value.toString().replace(lineBreaks, QStringLiteral(" ")), locale);
    }
};

}  // namespace

// m_Spec keeps a reference, so the spec passed in must outlive the page; the four specs here are
// namespace-scope constants.
TRecordListPage::TRecordListPage(QWidget* parent, const TRecordListSpec& spec)
    : TWizardPage(parent), m_Spec(spec)
{
    setObjectName(QString::fromLatin1(spec.pageName));
    m_pList = Named(new QTreeWidget(this), spec.listName);
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setItemDelegate(new TOneLineDelegate(m_pList));
    m_pList->setUniformRowHeights(true);
    m_pList->setColumnCount(spec.columnCount);
    QStringList headers;
    for (int c = 0; c < spec.columnCount; ++c)
        headers << QString::fromLatin1(spec.columns[c].caption);
    m_pList->setHeaderLabels(headers);
    // With the last section not stretched, each column keeps the width from its spec: the contact
    // columns add up to 760 of the list's 770 pixels, and the calendar columns to 660.
    m_pList->header()->setStretchLastSection(false);
    for (int c = 0; c < spec.columnCount; ++c)
        m_pList->setColumnWidth(c, spec.columns[c].width);
    m_pList->setEditTriggers(spec.firstColumnEditable ? QAbstractItemView::EditKeyPressed |
                                                             QAbstractItemView::SelectedClicked
                                                       : QAbstractItemView::NoEditTriggers);
    m_pList->setGeometry(12, 10, 770, 300);

    btnSelAll = Named(new QPushButton(QStringLiteral("&Select All"), this), "btnSelAll");
    btnClear = Named(new QPushButton(QStringLiteral("Clea&r"), this), "btnClear");
    m_pDetail = Named(new QPushButton(QStringLiteral("&Details"), this), spec.detailButtonName);
    btnSelAll->setGeometry(12, 318, 100, 28);
    btnClear->setGeometry(120, 318, 100, 28);
    m_pDetail->setGeometry(228, 318, 100, 28);

    m_pMenu = Named(new QMenu(this), spec.menuName);
    m_pSelAllItem = Named(m_pMenu->addAction(QStringLiteral("&Select All")), spec.selAllItemName);
    m_pClearItem = Named(m_pMenu->addAction(QStringLiteral("&Clear All")), spec.clearItemName);
    m_pSeparator = Named(m_pMenu->addSeparator(), "N1");
    m_pDetailItem = Named(m_pMenu->addAction(QStringLiteral("&Detail Information")), spec.detailItemName);
    // The request's point is in viewport coordinates, so it is mapped from the viewport to the
    // screen before the menu pops up.
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_pMenu->popup(m_pList->viewport()->mapToGlobal(at)); });

    connect(btnSelAll, &QPushButton::clicked, this, &TRecordListPage::btnSelAllClick);
    connect(btnClear, &QPushButton::clicked, this, &TRecordListPage::btnClearClick);
    connect(m_pDetail, &QPushButton::clicked, this, &TRecordListPage::btnDetailClick);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { btnDetailClick(); });
    connect(m_pSelAllItem, &QAction::triggered, this, &TRecordListPage::btnSelAllClick);
    connect(m_pClearItem, &QAction::triggered, this, &TRecordListPage::btnClearClick);
    connect(m_pDetailItem, &QAction::triggered, this, &TRecordListPage::btnDetailClick);
}

// Entering the page (bLeave false) always succeeds. On leaving, a false return is the page's
// refusal to let the wizard go on.
bool TRecordListPage::UpdatePageData(bool bLeave)
{
    // Listing a large store's rows takes seconds, and reading the choice back from them a
    // while too: the wait cursor says so, and is back before any message.
    if (!bLeave) {
        TWaitCursor busy;
        FillRecordList();
        return true;
    }
    // The choice is taken afresh on every leave, so no record is listed twice.
    if (ChosenRecords != nullptr) {
        TWaitCursor busy;
        ChosenRecords->RemoveAll(false);
        for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_pList->topLevelItem(i);
            // Column 0's user-role data holds the pointer that AddRow stored as a quintptr; a row
            // with no pointer is skipped even when it is checked.
            void* record = reinterpret_cast<void*>(row->data(0, Qt::UserRole).value<quintptr>());
            if (row->checkState(0) == Qt::Checked && record != nullptr)
                ChosenRecords->Add(record);
        }
    }
    if (ChosenRecords == nullptr || ChosenRecords->GetCount() == 0) {
        MessageBoxA(nullptr, m_Spec.noneChosenMessage, "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Every new row is appended checked, so by default the run takes every listed record. The check
// flag lets the user untick rows, and on the task page the row can also be edited.
void TRecordListPage::AddRow(void* record, const QStringList& texts)
{
    auto* row = new QTreeWidgetItem(m_pList, texts);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (m_Spec.firstColumnEditable)
        flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    row->setCheckState(0, Qt::Checked);
}

// Painting is off while the list is cleared and refilled, so a long list is not redrawn row by
// row. The first row, if there is one, becomes current so that Details has a row to act on.
void TRecordListPage::FillRecordList()
{
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    AddRows();
    m_pList->setUpdatesEnabled(true);
    if (m_pList->topLevelItemCount() > 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
}

void TRecordListPage::btnSelAllClick()
{
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        m_pList->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TRecordListPage::btnClearClick()
{
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        m_pList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

// Acts on the first selected row only. With no selection, or a row without a record, it does
// nothing; otherwise it hands the stored pointer to the kind's ShowDetail.
void TRecordListPage::btnDetailClick()
{
    QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty())
        return;
    void* record = reinterpret_cast<void*>(selected.first()->data(0, Qt::UserRole).value<quintptr>());
    if (record == nullptr)
        return;
    ShowDetail(record);
}

// The base builds every control, then the kind's constructor copies the base's pointers into its
// own named members, so both names reach the same objects.
#define QV_RECORD_PAGE_IMPL(Page, Spec, List, DetailButton, Menu, SelAll, Clear, Detail) \
    Page::Page(QWidget* parent) : TRecordListPage(parent, Spec)                          \
    {                                                                                     \
        List = m_pList;                                                                   \
        DetailButton = m_pDetail;                                                         \
        Menu = m_pMenu;                                                                   \
        SelAll = m_pSelAllItem;                                                           \
        Clear = m_pClearItem;                                                             \
        N1 = m_pSeparator;                                                                \
        Detail = m_pDetailItem;                                                           \
    }

// The second macro below gives each kind an AddRows, which does nothing while the kind's info
// object is null and otherwise walks its manager, and a ShowDetail, which casts the row's pointer
// back to the kind's record type. The spec, info object and record type on each line must belong
// to the same kind.
QV_RECORD_PAGE_IMPL(TfmAddrData, kAddrSpec, lvAddrData, btnAddrDetail, pmAddrDetail, pmiAddrSelAll, pmiAddrClear, pmiAddrDetail)
QV_RECORD_PAGE_IMPL(TfmDateData, kDateSpec, lvDateData, btnDateDetail, pmDateData, pmiDateSelAll, pmiDateClear, pmiDateDetail)
QV_RECORD_PAGE_IMPL(TfmTaskData, kTaskSpec, lvTaskData, btnTodoDetail, pmiTodoData, pmiTodoSelAll, pmiTodoClear, pmiTodoDetail)
QV_RECORD_PAGE_IMPL(TfmNoteData, kNoteSpec, lvNoteData, btnMemoDetail, pmiMemoData, pmiMemoSelAll, pmiMemoClear, pmiMemoDetail)

#undef QV_RECORD_PAGE_IMPL

#define QV_RECORD_PAGE_ROWS(Page, Info, Spec, Comm)                                        \
    void Page::AddRows()                                                                  \
    {                                                                                     \
        if (Info != nullptr)                                                              \
            AddManagerRows(Info->GetCommMgr(), Spec,                                      \
                           [this](void* record, const QStringList& texts) { AddRow(record, texts); }); \
    }                                                                                     \
    void Page::ShowDetail(void* record)                                                   \
    {                                                                                     \
        ShowRecordDetail(this, static_cast<const Comm*>(record));                         \
    }

QV_RECORD_PAGE_ROWS(TfmAddrData, AddrInfo, kAddrSpec, CommAddrRecord)
QV_RECORD_PAGE_ROWS(TfmDateData, DateInfo, kDateSpec, CommDateRecord)
QV_RECORD_PAGE_ROWS(TfmTaskData, TodoInfo, kTaskSpec, CommTaskRecord)
QV_RECORD_PAGE_ROWS(TfmNoteData, MemoInfo, kNoteSpec, CommNoteRecord)

#undef QV_RECORD_PAGE_ROWS
