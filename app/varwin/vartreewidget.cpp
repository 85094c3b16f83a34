#include "vartreewidget.h"

#include "imainwindowhost.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "vardelegate.h"
#include "varhandle.h"
#include "varitem.h"
#include "vartransfer.h"
#include "vartreefunc.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <QVector>

#include <algorithm>
#include <memory>

namespace {

constexpr int kNameColumnWidth = 150;

bool IsUnsignedNumber(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok, 10);
    return ok;
}

int Depth(const QTreeWidgetItem *item)
{
    int depth = 0;
    for (const QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        ++depth;
    return depth;
}

} // namespace

VarTreeWidget::VarTreeWidget(QWidget *parent) : PointTreeWidget(parent)
{
    SetHeaderTexts();
    setColumnWidth(VAR_COL_NAME, kNameColumnWidth);
    setColumnHidden(VAR_COL_PTROFFSETS, true);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);

    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showContextMenu(pos); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, &VarTreeWidget::varDoubleClicked);
    connect(this, &QAbstractItemView::entered, this, &VarTreeWidget::showTip);
}

void VarTreeWidget::SetHeaderTexts()
{
    setColumnCount(VAR_COL_COUNT);
    setHeaderLabels({tr("变量名称"), tr("变量描述"), tr("地址(0x)"), tr("数据长度"), tr("类型"),
                     tr("代码位置"), tr("是否指针"), tr("指针偏移"), tr("指针偏移链"),
                     tr("bitSize"), tr("bitOffset"), tr("功能描述")});
}

void VarTreeWidget::setVarItemColumns(QTreeWidgetItem *item, const QStringList &fields)
{
    if (!item)
        return;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    QStringList texts = fields;
    if (texts.size() == 10
        || (texts.size() == 11 && IsUnsignedNumber(texts.at(8)) && IsUnsignedNumber(texts.at(9))
            && !IsUnsignedNumber(texts.at(10))))
        texts.insert(VAR_COL_PTROFFSETS, QString());
    const int count = qMin(texts.size(), int(VAR_COL_COUNT));
    for (int i = 0; i < count; ++i)
        item->setText(i, texts.at(i));
}

void VarTreeWidget::dragFinished(Qt::DropAction)
{
}

void VarTreeWidget::showContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    FillContextMenu(&menu);
    Prompter().ExecMenu(&menu, viewport()->mapToGlobal(pos));
}

void VarTreeWidget::FillContextMenu(QMenu *menu)
{
    if (!selectedItems().isEmpty()) {
        menu->addAction(tr("读值"), this, &VarTreeWidget::ReadSelectedValues);
        menu->addSeparator();
        menu->addAction(tr("添加到自定义"), this, &VarTreeWidget::AddSelectedToCustom);
        menu->addAction(tr("复制变量名"), this, &VarTreeWidget::CopySelectedNames);
        menu->addSeparator();
    }
    menu->addAction(tr("展开全部"), this, &VarTreeWidget::ExpandAllItems);
    menu->addAction(tr("折叠全部"), this, &VarTreeWidget::CollapseAllItems);
}

void VarTreeWidget::ReadSelectedValues()
{
    QStringList names;
    for (const QTreeWidgetItem *item : selectedItems())
        CollectLeafNames(item, names);
    // A member selected with its parent is read once.
    names.removeDuplicates();
    if (!names.isEmpty())
        PostToMainWindow(QCustomEvent::WithOwned(EVENT_READ_NOW, new QStringList(names)));
}

void VarTreeWidget::slotReadValue()
{
    ReadSelectedValues();
}

void VarTreeWidget::AddSelectedToCustom()
{
    VarTransfer::Clear();
    VarTransfer::SetSource(QStringLiteral("VarTreeWidget"));
    for (const QTreeWidgetItem *item : selectedItems())
        VarTransfer::Append(ItemToVarInfo(item));
    if (VarTransfer::IsFromVarTree())
        PostToMainWindow(new QCustomEvent(EVENT_ADD_TO_CUSTOM));
}

void VarTreeWidget::CopySelectedNames()
{
    QStringList names;
    for (const QTreeWidgetItem *item : selectedItems()) {
        const QString name = ItemVarName(item);
        if (!name.isEmpty())
            names << name;
    }
    if (!names.isEmpty())
        QApplication::clipboard()->setText(names.join(QLatin1Char(',')));
}

void VarTreeWidget::ExpandAllItems()
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        ExpandItemTree(topLevelItem(i));
}

void VarTreeWidget::CollapseAllItems()
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        CollapseItemTree(topLevelItem(i));
}

void VarTreeWidget::ClearTree()
{
    clear();
}

VarDef *VarTreeWidget::CreateVarFromItem(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    auto var = std::make_unique<VarDef>();
    if (!var->Init(ItemVarName(item), item->text(VAR_COL_ADDR), item->text(VAR_COL_SIZE),
                   item->text(VAR_COL_DESC)))
        return nullptr;
    var->SetOriginType(item->text(VAR_COL_TYPE));
    const int columns = item->columnCount();
    if (columns > VAR_COL_LOCATION) {
        const QString location = item->text(VAR_COL_LOCATION);
        var->isPeriph = location == QLatin1String("periph");
        var->isRegister = location == QLatin1String("register");
    }
    if (columns > VAR_COL_ISPTR)
        var->SetIsPtr(item->text(VAR_COL_ISPTR) == QLatin1String("true"));
    if (columns > VAR_COL_PTROFFSET)
        var->SetPtrOffset(item->text(VAR_COL_PTROFFSET).toUInt());
    if (columns > VAR_COL_PTROFFSETS)
        var->SetPtrOffsetsText(item->text(VAR_COL_PTROFFSETS));
    if (columns > VAR_COL_BITSIZE)
        var->bitSize = item->text(VAR_COL_BITSIZE).toUInt();
    if (columns > VAR_COL_BITOFFSET)
        var->bitOffset = item->text(VAR_COL_BITOFFSET).toUInt();
    if (columns > VAR_COL_FUNCDESC)
        var->funcDesc = item->text(VAR_COL_FUNCDESC);
    return var.release();
}

void VarTreeWidget::CollectVars(QList<VarDef *> &vars) const
{
    struct Pending
    {
        QTreeWidgetItem *item;
        VarDef *parent;
    };
    QList<Pending> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append({topLevelItem(i), nullptr});
    while (!stack.isEmpty()) {
        const Pending pending = stack.takeLast();
        VarDef *var = CreateVarFromItem(pending.item);
        if (!var)
            continue;
        vars.append(var);
        if (pending.parent)
            pending.parent->children.append(var);
        for (int i = pending.item->childCount() - 1; i >= 0; --i)
            stack.append({pending.item->child(i), var});
    }
}

VarItemInfo *VarTreeWidget::ItemToVarInfo(const QTreeWidgetItem *item)
{
    auto *info = new VarItemInfo;
    if (!item)
        return info;
    QStringList texts{ItemVarName(item)};
    for (int column = VAR_COL_DESC; column <= VAR_COL_BITOFFSET; ++column)
        texts << item->text(column);
    *info = VarItemInfo::FromTexts(texts);
    return info;
}

int VarTreeWidget::GetVarItems(QList<VarItemInfo *> &items) const
{
    int added = 0;
    for (QTreeWidgetItemIterator it(const_cast<VarTreeWidget *>(this)); *it; ++it) {
        if ((*it)->childCount() == 0) {
            items.append(ItemToVarInfo(*it));
            ++added;
        }
    }
    return added;
}

void VarTreeWidget::CollectLeafNames(const QTreeWidgetItem *item, QStringList &names)
{
    if (!item)
        return;
    QList<const QTreeWidgetItem *> stack{item};
    while (!stack.isEmpty()) {
        const QTreeWidgetItem *current = stack.takeLast();
        if (current->childCount() == 0) {
            const QString name = ItemVarName(current);
            if (!name.isEmpty())
                names << name;
            continue;
        }
        for (int i = current->childCount() - 1; i >= 0; --i)
            stack.append(current->child(i));
    }
}

bool VarTreeWidget::HasTopLevelText(const QString &text) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(VAR_COL_NAME) == text)
            return true;
    }
    return false;
}

QString VarTreeWidget::GetColumnWidths() const
{
    QStringList widths;
    for (int i = 0; i < columnCount(); ++i)
        widths << QString::number(columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void VarTreeWidget::SetColumnWidths(const QString &text)
{
    const QStringList widths = text.split(QLatin1Char(','));
    for (int i = 0; i < widths.size() && i < columnCount(); ++i) {
        const int width = widths.at(i).trimmed().toInt();
        if (width > 0)
            setColumnWidth(i, width);
    }
}

void VarTreeWidget::InstallVarDelegate()
{
    QAbstractItemDelegate *old = itemDelegate();
    setItemDelegate(new VarDelegate(this, m_nameEditable != 0));
    if (qobject_cast<VarDelegate *>(old))
        old->deleteLater();
}

void VarTreeWidget::textEdited(int)
{
    m_textEdited = true;
}

void VarTreeWidget::textReturnPressed(int column)
{
    m_returnPressed = true;
    NotifySetUpdate(column);
}

void VarTreeWidget::textEditFinished(int column)
{
    if (m_returnPressed) {
        m_returnPressed = false;
        return;
    }
    if (m_textEdited)
        NotifySetUpdate(column);
    m_textEdited = false;
}

void VarTreeWidget::NotifySetUpdate(int column)
{
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    if (column == VAR_COL_NAME) {
        NotifySetChange();
        return;
    }
    auto *update = new VarItemUpdate;
    std::unique_ptr<VarItemInfo> info(ItemToVarInfo(item));
    update->info = *info;
    update->column = column;
    PostCustomEvent(VarHandle::instance(), QCustomEvent::WithOwned(EVENT_VAR_UPDATE, update));
}

QString VarTreeWidget::DragTextOf(const QList<QTreeWidgetItem *> &items)
{
    struct Entry
    {
        int dots;
        int depth;
        QTreeWidgetItem *item;
        QString name;
    };
    QVector<Entry> ordered;
    ordered.reserve(items.size());
    for (QTreeWidgetItem *item : items) {
        const QString name = ItemVarName(item);
        if (!name.isEmpty())
            ordered.append({int(name.count(QLatin1Char('.'))), Depth(item), item, name});
    }
    // Parents before their members; the tree depth decides between equal names.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry &a, const Entry &b) {
        return a.dots != b.dots ? a.dots < b.dots : a.depth < b.depth;
    });
    QSet<const QTreeWidgetItem *> kept;
    QStringList names;
    for (const Entry &entry : qAsConst(ordered)) {
        bool covered = false;
        for (const QTreeWidgetItem *up = entry.item; up && !covered; up = up->parent())
            covered = kept.contains(up);
        if (covered)
            continue;
        kept.insert(entry.item);
        names << entry.name;
    }
    return MakeVarDragText(names);
}

QString VarTreeWidget::TipTextOf(const QTreeWidgetItem *item)
{
    if (!item)
        return QString();
    const int columns = item->treeWidget() ? item->treeWidget()->columnCount() : item->columnCount();
    QStringList texts;
    for (int i = 0; i < columns; ++i)
        texts << item->text(i);
    return QLatin1Char('[') + texts.join(QLatin1String(",    ")) + QLatin1Char(']');
}

void VarTreeWidget::showTip(const QModelIndex &index)
{
    const QTreeWidgetItem *item = itemFromIndex(index);
    if (!item)
        return;
    QToolTip::setFont(QFont(tr("微软雅黑"), 9));
    QToolTip::showText(QCursor::pos(), TipTextOf(item));
}

void VarTreeWidget::varDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    if (item->childCount() == 0 || item->text(VAR_COL_LOCATION) == QLatin1String("register"))
        editItem(item, column);
}

void VarTreeWidget::mousePressEvent(QMouseEvent *event)
{
    PointTreeWidget::mousePressEvent(event);
    if (event->buttons() != Qt::LeftButton)
        return;
    m_pressPos = event->pos();
    m_dragName = DragTextOf(selectedItems());
}

void VarTreeWidget::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    PointTreeWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || m_dragName.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setText(m_dragName);
    const Qt::DropAction result = ExecDrag(data);
    dragFinished(result);
    m_pressPos = QPoint();
    m_dragName.clear();
}

Qt::DropAction VarTreeWidget::ExecDrag(QMimeData *data)
{
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    return drag->exec(Qt::MoveAction);
}

void VarTreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        PointTreeWidget::dragEnterEvent(event);
}

void VarTreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        PointTreeWidget::dragMoveEvent(event);
}

void VarTreeWidget::changeEvent(QEvent *event)
{
    PointTreeWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        SetHeaderTexts();
}
