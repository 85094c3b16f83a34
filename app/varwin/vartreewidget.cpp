/*
 * Puts the shared variable-tree behaviour on a tree whose rows are QTreeWidgetItems. Items are
 * converted to model indexes, and the functions on indexes do the work for the menu, tool tip,
 * drag and edit reports; VarDef records and leaf names are taken from the items directly. Edits
 * arrive through the textEdited, textReturnPressed and textEditFinished calls, which share two
 * flags and report through NotifySetUpdate. A press stores the position and drag text that the
 * following moves use.
 */
#include "vartreewidget.h"

#include "prompter.h"
#include "vardef.h"
#include "vardelegate.h"
#include "varitem.h"
#include "vartreefunc.h"
#include "vartreeindex.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <QTreeWidgetItemIterator>


namespace {

bool IsUnsignedNumber(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok, 10);
    return ok;
}

} // namespace

VarTreeWidget::VarTreeWidget(QWidget *parent) : PointTreeWidget(parent)
{
    // The columns have to exist first: SetUpVarTreeView sets the width of one and hides another,
    // which does nothing for a column the header does not have.
    SetHeaderTexts();
    SetUpVarTreeView(this);

    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showContextMenu(pos); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, &VarTreeWidget::varDoubleClicked);
    connect(this, &QAbstractItemView::entered, this, &VarTreeWidget::showTip);
}

void VarTreeWidget::SetHeaderTexts()
{
    setColumnCount(VAR_COL_COUNT);
    setHeaderLabels(VarTreeHeaderTexts());
}

void VarTreeWidget::setVarItemColumns(QTreeWidgetItem *item, const QStringList &fields)
{
    if (!item)
        return;
    // No drag flag is set: the tree starts its drags itself in mouseMoveEvent, from the text taken
    // at the press.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    QStringList texts = fields;
    // Lists without the pointer-offset chain get an empty text in its place, so that the later
    // texts reach their own columns. Ten texts end with the bit offset. With eleven, numbers at 8
    // and 9 followed by a text that is no number are taken as bit size, bit offset and function
    // description; other lists stay as they are.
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
    // The signal gives the position relative to the viewport, not to the whole tree with its
    // header, so the viewport maps it.
    Prompter().ExecMenu(&menu, viewport()->mapToGlobal(pos));
}

void VarTreeWidget::FillContextMenu(QMenu *menu)
{
    FillVarTreeMenu(menu, !selectedItems().isEmpty(),
                    {[this] { ReadSelectedValues(); }, [this] { AddSelectedToCustom(); },
                     [this] { CopySelectedNames(); }, [this] { ExpandAllItems(); },
                     [this] { CollapseAllItems(); }});
}

void VarTreeWidget::ReadSelectedValues()
{
    ReadVarValues(SelectedVarRows(this));
}

void VarTreeWidget::slotReadValue()
{
    ReadSelectedValues();
}

void VarTreeWidget::AddSelectedToCustom()
{
    AddVarsToCustom(SelectedVarRows(this));
}

void VarTreeWidget::CopySelectedNames()
{
    CopyVarNames(SelectedVarRows(this));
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
    // Column 0 shows only the last name part, so the full name comes from the item's data.
    QStringList texts{ItemVarName(item)};
    for (int column = VAR_COL_DESC; column < item->columnCount(); ++column)
        texts << item->text(column);
    return CreateVarFromTexts(texts);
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
        // An item that makes no record is left out with everything under it, as its children are
        // never pushed.
        if (!var)
            continue;
        vars.append(var);
        // A parent's children and vars hold the same pointers: an item s with members a and b
        // gives vars s, a, b and s->children a, b. Code that frees the records must free each one
        // once.
        if (pending.parent)
            pending.parent->children.append(var);
        for (int i = pending.item->childCount() - 1; i >= 0; --i)
            stack.append({pending.item->child(i), var});
    }
}

QModelIndex VarTreeWidget::IndexOfItem(const QTreeWidgetItem *item)
{
    // An item in no tree, or in a tree of another class, gives an invalid index, for which the
    // functions on indexes return an empty text or a default record.
    const auto *tree = item ? qobject_cast<const VarTreeWidget *>(item->treeWidget()) : nullptr;
    return tree ? tree->indexFromItem(item) : QModelIndex();
}

VarItemInfo *VarTreeWidget::ItemToVarInfo(const QTreeWidgetItem *item)
{
    return VarInfoOf(IndexOfItem(item));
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
    return VarTreeColumnWidths(this);
}

void VarTreeWidget::SetColumnWidths(const QString &text)
{
    SetVarTreeColumnWidths(this, text);
}

void VarTreeWidget::InstallVarDelegate()
{
    // setItemDelegate does not delete the delegate it replaces, so an earlier VarDelegate is
    // removed here, through the event loop and not at once. A delegate of another type, such as
    // the view's own first one, is left alone.
    QAbstractItemDelegate *old = itemDelegate();
    setItemDelegate(new VarDelegate(this, this, m_nameEditable != 0));
    if (qobject_cast<VarDelegate *>(old))
        old->deleteLater();
}

void VarTreeWidget::textEdited(int)
{
    m_textEdited = true;
}

void VarTreeWidget::textReturnPressed(int column)
{
    // Return reports at once; the flag stays set for textEditFinished, whose decision to report
    // takes it together with m_textEdited.
    m_returnPressed = true;
    NotifySetUpdate(column);
}

void VarTreeWidget::textEditFinished(int column)
{
    if (EditFinishedReports(m_textEdited, m_returnPressed))
        NotifySetUpdate(column);
}

void VarTreeWidget::NotifySetUpdate(int column)
{
    if (QTreeWidgetItem *item = currentItem())
        PostVarEdit(indexFromItem(item), column);
}

QString VarTreeWidget::DragTextOf(const QList<QTreeWidgetItem *> &items)
{
    QModelIndexList rows;
    for (const QTreeWidgetItem *item : items)
        rows << IndexOfItem(item);
    return VarDragTextOf(rows);
}

QString VarTreeWidget::TipTextOf(const QTreeWidgetItem *item)
{
    return VarTipTextOf(IndexOfItem(item));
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
    // The edit triggers leave out the double click, so the editor is opened here: for leaves, and
    // for items at location "register" even when they have children.
    if (item->childCount() == 0 || item->text(VAR_COL_LOCATION) == QLatin1String("register"))
        editItem(item, column);
}

void VarTreeWidget::mousePressEvent(QMouseEvent *event)
{
    // The base class updates the selection first, as the drag text is made from the selection the
    // press leaves behind.
    PointTreeWidget::mousePressEvent(event);
    PressVarDrag(this, event, m_pressPos, m_dragName);
}

void VarTreeWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (IsNearVarPress(event, m_pressPos))
        return;
    PointTreeWidget::mouseMoveEvent(event);
    Qt::DropAction result = Qt::IgnoreAction;
    if (RunVarDrag(event, m_pressPos, m_dragName, [this](QMimeData *data) { return ExecDrag(data); },
                   result))
        dragFinished(result);
}

Qt::DropAction VarTreeWidget::ExecDrag(QMimeData *data)
{
    auto *drag = new QDrag(this);
    // The drag takes over the data, so it is not deleted here. A move is the only drop action
    // offered.
    drag->setMimeData(data);
    return drag->exec(Qt::MoveAction);
}

void VarTreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that carries text is accepted here and in dragMoveEvent wherever it is over the tree;
    // the base class decides on the others.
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
    // The column count stays the same on this second call, so the items keep their texts while the
    // headers change language.
    if (event->type() == QEvent::LanguageChange)
        SetHeaderTexts();
}
