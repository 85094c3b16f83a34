/*
 * Edits pages of variables to stream, one table per tab, together with a sample divisor and a
 * check mode. Names arrive by typing (onCellChanged), from the point chooser (SelectForRow) or
 * from SetPages, and these paths meet in ValidateDynRttRow, which rewrites the row from what
 * ResolveDynRttItem finds. They share m_loading: while it is set, onCellChanged returns at once,
 * so the dialog's own cell writes do not start another validation. GetPages reads back every page,
 * whereas OK checks only the current one.
 */
#include "dynrttdlg.h"

#include "dynrttblock.h"
#include "dynrttnamedelegate.h"
#include "dynrtttypedelegate.h"
#include "imainwindowhost.h"
#include "prompter.h"
#include "selectpoint.h"
#include "vardef.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// These words are deliberately not passed through tr: RowType compares the cell with the same
// spellings to get the number back, so the two must change together. Any other type gives an empty
// text, which SetPages takes as no type to restore.
QString SlotTypeText(int type)
{
    switch (type) {
    case DynRttPage::TYPE_UNSIGNED:
        return QStringLiteral("Unsigned");
    case DynRttPage::TYPE_SIGNED:
        return QStringLiteral("Signed");
    case DynRttPage::TYPE_REAL:
        return QStringLiteral("Real");
    default:
        return QString();
    }
}

// A decimal number in the cell; -1 when it holds none.
int CellNumber(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    bool ok = false;
    // A missing item leaves ok false and so ends as -1, just like text that is not a number.
    const int value = item ? item->text().trimmed().toInt(&ok, 10) : 0;
    return ok ? value : -1;
}

// Sets the cell's text, making the item when missing.
void SetCellText(QTableWidget *table, int row, int column, const QString &text)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    item->setText(text);
}

// Sets the flag for the length of a scope, restoring what it was.
class LoadingScope
{
public:
    // Because the old value is kept, scopes can nest: when an inner one ends, the flag stays set
    // for the outer one. The flag is held by reference and must outlive the scope.
    explicit LoadingScope(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~LoadingScope() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

} // namespace

// Builds the widgets first, then the delegates, the texts and the first page. That order matters:
// RetranslateUi writes to widgets that must already exist, and AddPage installs the delegates in
// the new table.
DynRttDlg::DynRttDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DynRttDlg"));
    resize(1051, 599);
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    tabRtt = new QTabWidget(this);
    tabRtt->setObjectName(QStringLiteral("tabRtt"));
    tabRtt->setTabsClosable(true);
    gridLayout->addWidget(tabRtt, 0, 0, 1, 5);

    auto *left = new QHBoxLayout;
    left->setObjectName(QStringLiteral("horizontalLayout"));
    left->setSpacing(1);
    btnSelect = new QPushButton(this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setIcon(QIcon(QStringLiteral(":/images/filebag1.png")));
    btnClear = new QPushButton(this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setIcon(QIcon(QStringLiteral(":/images/remove1.png")));
    left->addWidget(btnSelect);
    left->addWidget(btnClear);
    gridLayout->addLayout(left, 1, 0);
    gridLayout->addItem(new QSpacerItem(280, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);

    auto *middle = new QHBoxLayout;
    middle->setObjectName(QStringLiteral("horizontalLayout_3"));
    middle->setSpacing(1);
    labelSampleDiv = new QLabel(this);
    labelSampleDiv->setObjectName(QStringLiteral("labelSampleDiv"));
    spinSampleDiv = new QSpinBox(this);
    spinSampleDiv->setObjectName(QStringLiteral("spinSampleDiv"));
    spinSampleDiv->setRange(1, MAX_SAMPLE_DIV);
    spinSampleDiv->setValue(1);
    labelCrcMode = new QLabel(this);
    labelCrcMode->setObjectName(QStringLiteral("labelCrcMode"));
    comboCrcMode = new QComboBox(this);
    comboCrcMode->setObjectName(QStringLiteral("comboCrcMode"));
    // The two items are made empty because RetranslateUi fills them by index, and setItemText does
    // nothing for an index that does not exist. The index itself is the check mode: 0 for none, 1
    // for checked.
    comboCrcMode->addItem(QString());
    comboCrcMode->addItem(QString());
    middle->addWidget(labelSampleDiv);
    middle->addWidget(spinSampleDiv);
    middle->addWidget(labelCrcMode);
    middle->addWidget(comboCrcMode);
    gridLayout->addLayout(middle, 1, 2);
    gridLayout->addItem(new QSpacerItem(268, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);

    auto *right = new QHBoxLayout;
    right->setObjectName(QStringLiteral("horizontalLayout_2"));
    right->setSpacing(1);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setIcon(QIcon(QStringLiteral(":/images/yes.png")));
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setIcon(QIcon(QStringLiteral(":/images/save.png")));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setIcon(QIcon(QStringLiteral(":/images/no.png")));
    right->addWidget(btnOK);
    right->addWidget(btnSave);
    right->addWidget(btnCancel);
    gridLayout->addLayout(right, 1, 4);

    connect(btnSelect, &QPushButton::clicked, this, &DynRttDlg::on_btnSelect_clicked);
    connect(btnClear, &QPushButton::clicked, this, &DynRttDlg::on_btnClear_clicked);
    connect(btnOK, &QPushButton::clicked, this, &DynRttDlg::on_btnOK_clicked);
    connect(btnSave, &QPushButton::clicked, this, &DynRttDlg::on_btnSave_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &DynRttDlg::on_btnCancel_clicked);

    btnAddTab = new QToolButton(tabRtt);
    btnAddTab->setText(QStringLiteral("+"));
    btnAddTab->setAutoRaise(true);
    tabRtt->setCornerWidget(btnAddTab, Qt::TopRightCorner);
    connect(btnAddTab, &QToolButton::clicked, this, &DynRttDlg::onBtnAddTabClicked);
    connect(tabRtt, &QTabWidget::tabCloseRequested, this, &DynRttDlg::onTabCloseRequested);
    connect(tabRtt, &QTabWidget::tabBarDoubleClicked, this, &DynRttDlg::onTabBarDoubleClicked);
    QTabBar *bar = tabRtt->tabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    // tabAt gives -1 where there is no tab, and ShowTabMenu then offers only the adding of a page.
    connect(bar, &QWidget::customContextMenuRequested, this,
            [this, bar](const QPoint &pos) { ShowTabMenu(bar->tabAt(pos), bar->mapToGlobal(pos)); });
    tabRtt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabRtt, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint &pos) {
        // This handles requests that reach the tab widget itself, such as those from the strip
        // beside the tab bar. The height test leaves out the page area below, and the position is
        // mapped into the bar's coordinates before the tab is looked up.
        if (pos.y() < bar->height())
            ShowTabMenu(bar->tabAt(bar->mapFrom(tabRtt, pos)), tabRtt->mapToGlobal(pos));
    });

    // One pair of delegates serves the tables of all pages. The dialog owns them, so closing a
    // page does not delete them.
    m_nameDelegate = new DynRttNameDelegate(this);
    m_typeDelegate = new DynRttTypeDelegate(this);
    RetranslateUi();
    AddPage(NextPageName());
}

DynRttDlg::~DynRttDlg() = default;

void DynRttDlg::RetranslateUi()
{
    setWindowTitle(tr("动态RTT变量配置"));
    btnSelect->setText(tr("选择变量"));
    btnClear->setText(tr("清空变量"));
    labelSampleDiv->setText(tr("分频系数"));
    spinSampleDiv->setToolTip(tr("下位机每N次调用接口上送一帧数据，值越大上送频率越低，可有效缓解JLink带宽不足导致的卡顿和丢帧问题。"));
    labelCrcMode->setText(tr("通信校验"));
    comboCrcMode->setItemText(0, tr("无校验"));
    comboCrcMode->setItemText(1, tr("有校验"));
    comboCrcMode->setToolTip(tr("无校验：节省带宽，与旧固件兼容；有校验：帧格式为帧头+序号+数据+校验和，可检测传输错误和丢帧。"));
    btnOK->setText(tr("确定"));
    btnSave->setText(tr("保存"));
    btnCancel->setText(tr("取消"));
    btnAddTab->setToolTip(tr("添加标签页"));
    // The order must match the column numbers, as the texts are taken by column index.
    // InitPageTable holds the same list for new tables, so a column added to one has to be added
    // to the other.
    const QStringList headers = {tr("变量名称"), tr("地址"), tr("类型"), tr("字节数"), tr("启用")};
    for (int i = 0; i < tabRtt->count(); ++i) {
        auto *table = qobject_cast<QTableWidget *>(tabRtt->widget(i));
        if (!table)
            continue;
        for (int column = 0; column < COL_COUNT; ++column) {
            if (QTableWidgetItem *header = table->horizontalHeaderItem(column))
                header->setText(headers.at(column));
        }
    }
}

void DynRttDlg::changeEvent(QEvent *event)
{
    // Texts set from code do not follow a language switch by themselves, so they are set again
    // here.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// --- Pages ---------------------------------------------------------------------------------

QTableWidget *DynRttDlg::NewPageTable()
{
    auto *table = new QTableWidget(tabRtt);
    InitPageTable(table);
    return table;
}

void DynRttDlg::InitPageTable(QTableWidget *table)
{
    table->setColumnCount(COL_COUNT);
    table->setRowCount(ROWS);
    const QStringList headers = {tr("变量名称"), tr("地址"), tr("类型"), tr("字节数"), tr("启用")};
    for (int column = 0; column < COL_COUNT; ++column)
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(headers.at(column)));
    table->horizontalHeaderItem(COL_NAME)->setIcon(QIcon(QStringLiteral(":/images/editable2.png")));
    QHeaderView *header = table->horizontalHeader();
    // The call without a column sets the mode of all sections, so it has to come before the two
    // exceptions.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(COL_SIZE, QHeaderView::Stretch);
    header->setSectionResizeMode(COL_ENABLED, QHeaderView::ResizeToContents);
    table->setColumnWidth(COL_NAME, 350);
    table->setColumnWidth(COL_ADDR, 120);
    table->setColumnWidth(COL_TYPE, 120);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setItemDelegateForColumn(COL_NAME, m_nameDelegate);
    table->setItemDelegateForColumn(COL_TYPE, m_typeDelegate);
    {
        LoadingScope loading(m_loading);
        for (int row = 0; row < ROWS; ++row) {
            for (int column = 0; column < COL_COUNT; ++column) {
                // Every cell gets an item. ValidateDynRttRow, ClearRow and SetPages use the type
                // and check items without a null test and depend on this.
                auto *item = new QTableWidgetItem;
                if (column == COL_ENABLED) {
                    // Leaving out the editable flag makes this cell a plain check box with no text
                    // editor.
                    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                    item->setCheckState(Qt::Unchecked);
                } else if (column == COL_ADDR || column == COL_SIZE) {
                    // Address and size are derived from the name, so they cannot be typed. The
                    // type cell stays editable for its delegate.
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                }
                table->setItem(row, column, item);
            }
        }
    }
    // Connected only after the cells are filled, so that making the items does not reach the slot.
    connect(table, &QTableWidget::cellChanged, this, &DynRttDlg::onCellChanged);
}

QString DynRttDlg::NextPageName() const
{
    // Counting starts one above the number of tabs and goes on past names in use. With the tabs
    // rttPage1 and rttPage3 it tries 3, finds it taken and returns rttPage4. The search ends
    // because the number of tabs is finite.
    for (int n = tabRtt->count() + 1;; ++n) {
        const QString name = QStringLiteral("rttPage%1").arg(n);
        bool used = false;
        for (int i = 0; i < tabRtt->count() && !used; ++i)
            used = tabRtt->tabText(i) == name;
        if (!used)
            return name;
    }
}

void DynRttDlg::AddPage(const QString &title)
{
    QTableWidget *table = NewPageTable();
    const int index = tabRtt->addTab(table, title.isEmpty() ? NextPageName() : title);
    tabRtt->setCurrentIndex(index);
}

int DynRttDlg::PageCount() const
{
    return tabRtt->count();
}

QTableWidget *DynRttDlg::CurrentTable() const
{
    return qobject_cast<QTableWidget *>(tabRtt->currentWidget());
}

// Replaces all pages. Each stored name is resolved afresh, so addresses and sizes come from the
// present symbols and not from the stored page.
void DynRttDlg::SetPages(const DynRttPages &pages, int activeIndex)
{
    while (tabRtt->count() > 0) {
        QWidget *page = tabRtt->widget(0);
        if (auto *table = qobject_cast<QTableWidget *>(page))
            disconnect(table, &QTableWidget::cellChanged, this, &DynRttDlg::onCellChanged);
        // removeTab only detaches the page and does not delete it, hence the explicit delete.
        tabRtt->removeTab(0);
        delete page;
    }
    for (const DynRttPage &page : pages) {
        QTableWidget *table = NewPageTable();
        {
            LoadingScope loading(m_loading);
            // Names beyond the fixed number of rows are dropped.
            for (int r = 0; r < page.names.size() && r < ROWS; ++r) {
                if (page.names.at(r).trimmed().isEmpty())
                    continue;
                // This must come before the tick and the type are restored, because it clears the
                // row and ticks it again if the name resolves. A name that does not resolve stays
                // in its row, and its stored tick and type are still applied.
                ValidateDynRttRow(table, r, page.names.at(r), false);
                // The enabled list may be shorter than the names; a missing entry counts as
                // enabled.
                const bool enabled = r < page.enabled.size() ? page.enabled.at(r) : true;
                table->item(r, COL_ENABLED)->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
                const int type = r < page.types.size() ? page.types.at(r) : DynRttPage::TYPE_NONE;
                const QString typeText = SlotTypeText(type);
                if (!typeText.isEmpty()) {
                    SetCellText(table, r, COL_TYPE, typeText);
                    // The mark under UserRole tells a type set explicitly from one that was merely
                    // derived from the variable. RowType reports only marked types, so without it
                    // the stored type would be lost at the next GetPages.
                    table->item(r, COL_TYPE)->setData(Qt::UserRole, true);
                }
            }
        }
        tabRtt->addTab(table, page.title.isEmpty() ? NextPageName() : page.title);
    }
    // The dialog keeps at least one page, even when given an empty list.
    if (tabRtt->count() == 0)
        AddPage(NextPageName());
    // An index outside the pages, such as -1 or one from a longer list, falls back to the first
    // page.
    tabRtt->setCurrentIndex(activeIndex >= 0 && activeIndex < tabRtt->count() ? activeIndex : 0);
}

DynRttPages DynRttDlg::GetPages() const
{
    DynRttPages pages;
    for (int i = 0; i < tabRtt->count(); ++i) {
        const auto *table = qobject_cast<const QTableWidget *>(tabRtt->widget(i));
        if (!table)
            continue;
        DynRttPage page;
        page.title = tabRtt->tabText(i);
        // Empty rows are included, so the three lists stay parallel and each name returns to the
        // same row when the pages go through SetPages again.
        for (int row = 0; row < table->rowCount(); ++row) {
            page.names << RowName(table, row);
            const QTableWidgetItem *check = table->item(row, COL_ENABLED);
            page.enabled << (!check || check->checkState() == Qt::Checked);
            page.types << RowType(table, row);
        }
        pages << page;
    }
    return pages;
}

int DynRttDlg::CurrentPageIndex() const
{
    return tabRtt->currentIndex();
}

void DynRttDlg::SetSampleDiv(int div)
{
    // The spin box clamps to its range, so 0 or a negative divisor becomes 1.
    spinSampleDiv->setValue(div);
}

void DynRttDlg::SetCheckMode(int mode)
{
    // Any mode other than 1 selects no check.
    comboCrcMode->setCurrentIndex(mode == 1 ? 1 : 0);
}

int DynRttDlg::SampleDiv() const
{
    return spinSampleDiv->value();
}

int DynRttDlg::CheckMode() const
{
    return comboCrcMode->currentIndex();
}

void DynRttDlg::onBtnAddTabClicked()
{
    AddPage(NextPageName());
}

void DynRttDlg::onTabCloseRequested(int index)
{
    // The last page cannot be closed, which leaves CurrentTable a table to work on.
    if (tabRtt->count() <= 1 || index < 0 || index >= tabRtt->count())
        return;
    QWidget *page = tabRtt->widget(index);
    tabRtt->removeTab(index);
    delete page;
}

void DynRttDlg::onTabBarDoubleClicked(int index)
{
    RenameTab(index);
}

void DynRttDlg::RenameTab(int index)
{
    if (index < 0 || index >= tabRtt->count())
        return;
    QString title = tabRtt->tabText(index);
    if (!Prompter().GetText(this, tr("重命名标签页"), tr("标签页名称:"), title))
        return;
    title = title.trimmed();
    // A title of blanks only is ignored and the old one stays.
    if (!title.isEmpty())
        tabRtt->setTabText(index, title);
}

void DynRttDlg::ShowTabMenu(int tabIndex, const QPoint &globalPos)
{
    QMenu menu(this);
    QAction *rename = tabIndex >= 0 ? menu.addAction(tr("修改标题")) : nullptr;
    QAction *add = menu.addAction(tr("添加标签页"));
    QAction *chosen = Prompter().ExecMenu(&menu, globalPos);
    // Both pointers can be null: rename when no tab was hit, chosen when the menu was dismissed.
    // Without the test of chosen, dismissing the menu beside the tabs would count as a rename.
    if (chosen && chosen == rename)
        RenameTab(tabIndex);
    else if (chosen && chosen == add)
        AddPage(NextPageName());
}

// --- Rows ----------------------------------------------------------------------------------

QString DynRttDlg::RowName(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table ? table->item(row, COL_NAME) : nullptr;
    return item ? item->text().trimmed() : QString();
}

int DynRttDlg::RowType(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table ? table->item(row, COL_TYPE) : nullptr;
    // A type without the mark is only the one derived from the variable and is reported as
    // TYPE_NONE, so it is not stored as a choice.
    if (!item || !item->data(Qt::UserRole).toBool())
        return DynRttPage::TYPE_NONE;
    const QString text = item->text();
    if (text == QLatin1String("Unsigned"))
        return DynRttPage::TYPE_UNSIGNED;
    if (text == QLatin1String("Signed"))
        return DynRttPage::TYPE_SIGNED;
    if (text == QLatin1String("Real"))
        return DynRttPage::TYPE_REAL;
    return DynRttPage::TYPE_NONE;
}

// Empties the texts, the tick and the type mark of a row but keeps its items. The writes emit
// cellChanged, so callers hold a LoadingScope.
void DynRttDlg::ClearRow(QTableWidget *table, int row)
{
    if (!table || row < 0 || row >= table->rowCount())
        return;
    for (int column = 0; column < COL_COUNT; ++column) {
        if (column == COL_ENABLED) {
            if (QTableWidgetItem *check = table->item(row, column))
                check->setCheckState(Qt::Unchecked);
            continue;
        }
        SetCellText(table, row, column, QString());
    }
    table->item(row, COL_TYPE)->setData(Qt::UserRole, false);
}

// Rebuilds a row from a name. An empty name clears the row and counts as success; a name that does
// not resolve remains visible with the other cells blank and unticked, and gives false. Callers
// set m_loading first, since writing the name cell would otherwise call onCellChanged again.
bool DynRttDlg::ValidateDynRttRow(QTableWidget *table, int row, const QString &name, bool showMessage)
{
    if (!table || row < 0 || row >= table->rowCount())
        return false;
    const QString trimmed = name.trimmed();
    // Clearing first ensures that no address, type or size of the previous variable is left beside
    // a new name that fails to resolve.
    ClearRow(table, row);
    SetCellText(table, row, COL_NAME, trimmed);
    if (trimmed.isEmpty())
        return true;
    DynRttItem item;
    VarDef *var = nullptr;
    if (!ResolveDynRttItem(trimmed, &item, &var)) {
        if (showMessage)
            Prompter().Warning(this, tr("提示"), tr("变量无效或不是动态RTT支持的基础类型：%1").arg(trimmed));
        return false;
    }
    // With no connection, a pointer-based entry that is not yet resolved has no address to show,
    // so its cell stays blank. Other addresses are padded to eight digits: 0x2ab becomes
    // "0x000002AB".
    const bool addrUnknown = var && var->IsPtr() && !var->resolved && !IsMainWindowConnected();
    SetCellText(table, row, COL_ADDR,
                addrUnknown ? QString()
                            : QStringLiteral("0x") + QString::number(item.addr, 16).toUpper().rightJustified(8, QLatin1Char('0')));
    SetCellText(table, row, COL_TYPE, item.showType);
    // The type text now comes from the variable, so an earlier explicit choice no longer applies.
    table->item(row, COL_TYPE)->setData(Qt::UserRole, false);
    SetCellText(table, row, COL_SIZE, QString::number(item.size));
    table->item(row, COL_ENABLED)->setCheckState(Qt::Checked);
    return true;
}

void DynRttDlg::onCellChanged(int row, int column)
{
    // Changes of the type or the tick do not rebuild the row; doing so would undo them.
    if (m_loading || column != COL_NAME)
        return;
    // All pages share this slot, and the sender tells which table was edited.
    auto *table = qobject_cast<QTableWidget *>(sender());
    if (!table)
        return;
    LoadingScope loading(m_loading);
    // A bad name brings up no message while typing; the blank cells beside it show that it did not
    // resolve.
    ValidateDynRttRow(table, row, RowName(table, row), false);
}

QString DynRttDlg::ChooseName(const QString &current)
{
    const QString name = SelectPointName(this, current.trimmed(), POINT_LEAVES_ONLY);
    // The text "null" from the chooser is treated like an empty one, as no choice.
    return name == QLatin1String("null") ? QString() : name;
}

// Lets the user choose a variable for a row of the current page. An empty result means that the
// row was not touched; a name is returned even if it did not resolve, in which case the user has
// seen the warning.
QString DynRttDlg::SelectForRow(int row, const QString &current)
{
    QTableWidget *table = CurrentTable();
    if (!table || row < 0 || row >= table->rowCount())
        return QString();
    const QString name = ChooseName(current);
    if (name.isEmpty())
        return QString();
    LoadingScope loading(m_loading);
    ValidateDynRttRow(table, row, name, true);
    return name;
}

void DynRttDlg::EditNextRow()
{
    QTableWidget *table = CurrentTable();
    if (!table)
        return;
    const int next = table->currentRow() + 1;
    // With no current row, currentRow is -1 and next becomes 0, so nothing is edited; the same
    // holds after the last row.
    if (next <= 0 || next >= table->rowCount())
        return;
    table->setCurrentCell(next, COL_NAME);
    table->editItem(table->item(next, COL_NAME));
}

// --- Buttons -------------------------------------------------------------------------------

void DynRttDlg::on_btnSelect_clicked()
{
    QTableWidget *table = CurrentTable();
    if (!table)
        return;
    // Without a current row, the choice goes into the first one.
    const int row = table->currentRow() < 0 ? 0 : table->currentRow();
    SelectForRow(row, RowName(table, row));
}

void DynRttDlg::on_btnClear_clicked()
{
    QTableWidget *table = CurrentTable();
    if (!table || table->currentRow() < 0)
        return;
    LoadingScope loading(m_loading);
    ClearRow(table, table->currentRow());
}

void DynRttDlg::on_btnSave_clicked()
{
    // Only announces the wish to save; the dialog stays open.
    emit saveRequested();
}

void DynRttDlg::on_btnCancel_clicked()
{
    reject();
}

// Accepts only if the ticked names of the current page resolve and fit into one frame. Each failed
// check shows its reason and returns, leaving the dialog open for correction.
void DynRttDlg::on_btnOK_clicked()
{
    const QTableWidget *table = CurrentTable();
    QStringList names;
    if (table) {
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString name = RowName(table, row);
            const QTableWidgetItem *check = table->item(row, COL_ENABLED);
            const bool enabled = !check || check->checkState() == Qt::Checked;
            // A name listed twice is taken once, so its bytes are not counted twice: two rows with
            // the same 4-byte variable add 4, not 8.
            if (!name.isEmpty() && enabled && !names.contains(name))
                names << name;
        }
    }
    // Accepting an empty list clears the configuration, so it needs a Yes, and No is the default.
    // A missing table also ends here, which is why the code below can use table without a test.
    if (names.isEmpty()) {
        if (Prompter().Question(this, tr("确认"), tr("动态RTT变量列表为空，是否确认清空？"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes)
            accept();
        return;
    }
    int total = 0;
    for (const QString &name : qAsConst(names)) {
        DynRttItem item;
        // The names are resolved again because a row that failed to resolve can still be ticked by
        // hand.
        if (!ResolveDynRttItem(name, &item, nullptr)) {
            Prompter().Warning(this, tr("提示"), tr("变量未找到或不是动态RTT支持的基础类型：%1").arg(name));
            return;
        }
        total += item.size;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        if (RowType(table, row) != DynRttPage::TYPE_REAL)
            continue;
        const int size = CellNumber(table, row, COL_SIZE);
        // A blank size reads as -1 and is skipped. A 2-byte variable marked Real, for example, is
        // refused.
        if (size >= 0 && size != 4 && size != 8) {
            Prompter().Warning(this, tr("提示"),
                               tr("变量 \"%1\" 的字节数为 %2，Real 类型只支持 4 或 8 字节变量。")
                                   .arg(RowName(table, row))
                                   .arg(size));
            return;
        }
    }
    // A total exactly equal to the limit is accepted.
    if (total > MAX_PAYLOAD) {
        Prompter().Warning(this, tr("提示"),
                           tr("动态RTT变量总字节数(%1)超过下位机一帧最大值(%2字节)，请减少变量数量或使用更小的数据类型。")
                               .arg(total)
                               .arg(MAX_PAYLOAD));
        return;
    }
    accept();
}

void DynRttDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The zero timer puts this off until the event loop runs again, after the show event has been
    // handled, so that the editor opens in a visible table. Passing this as context drops the call
    // if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        QTableWidget *table = CurrentTable();
        if (!table)
            return;
        // The first empty row is opened for typing; if the page is full, row 0 is used.
        int row = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (RowName(table, r).isEmpty()) {
                row = r;
                break;
            }
        }
        table->setCurrentCell(row, COL_NAME);
        table->setFocus();
        table->editItem(table->item(row, COL_NAME));
    });
}
