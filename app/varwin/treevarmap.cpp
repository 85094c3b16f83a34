/*
 * Shows a shared path tree through a single model and turns the user's actions into edits, reads,
 * drags or a request to load another file. The tree is held by the model: the collecting methods
 * fetch it through PathTree() and return with nothing added when there is none. The menu commands
 * that need rows pass SelectedVarRows() to helpers. While a cell is edited, the text hooks set two
 * flags that decide, once the editor closes, whether an edit is still to be posted. A mouse press
 * stores a position and a name, from which later moves start the drag.
 */
#include "treevarmap.h"

#include "dropfilepath.h"
#include "modelvarmodel.h"
#include "modelfilevars.h"
#include "modelvarsource.h"
#include "prompter.h"
#include "varitem.h"
#include "varpathtree.h"
#include "vartreeindex.h"
#include "vartreewidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>

TreeVarMap::TreeVarMap(QWidget *parent) : MyPathTreeView(parent), m_model(new CModelVarModel(this))
{
    ApplyWindowsStyle(this);
    SetPathModel(m_model);
    m_model->SetHeaderTexts(VarTreeHeaderTexts());
    SetUpVarTreeView(this);

    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showContextMenu(pos); });
    connect(this, &QAbstractItemView::doubleClicked, this, &TreeVarMap::varDoubleClicked);
    connect(this, &QAbstractItemView::entered, this, &TreeVarMap::showTip);
}

void TreeVarMap::SetTree(const QSharedPointer<CVarPathTree> &tree)
{
    m_model->SetTree(tree);
}

QSharedPointer<CVarPathTree> TreeVarMap::PathTree() const
{
    return m_model->SharedTree();
}

void TreeVarMap::ClearTree()
{
    m_model->SetTree(nullptr);
}

void TreeVarMap::CollectVars(QList<VarDef *> &vars) const
{
    // This local pointer keeps the tree alive for the whole collection, even if the model is given
    // another one meanwhile.
    const QSharedPointer<CVarPathTree> tree = PathTree();
    if (!tree)
        return;
    CModelVarSource source(tree->SharedVars(), tree->Edits());
    QList<VarDef *> made;
    source.TakeAll(vars, made);
}

int TreeVarMap::GetVarItems(QList<VarItemInfo *> &items) const
{
    const QSharedPointer<CVarPathTree> tree = PathTree();
    if (!tree)
        return 0;
    int added = 0;
    // A stack walks the tree in display order, so siblings are pushed last to first. With A
    // (members x, y) and B on top, it starts as B, A; A is taken and pushes y, x; then x, y and B
    // come out.
    QVector<int> stack;
    for (int top = tree->TopCount() - 1; top >= 0; --top)
        stack.append(top);
    while (!stack.isEmpty()) {
        const int node = stack.takeLast();
        const int children = tree->ChildCount(node);
        if (children > 0) {
            for (int row = children - 1; row >= 0; --row)
                stack.append(tree->Child(node, row));
            continue;
        }
        QStringList texts{tree->Name(node)};
        for (int column = VAR_COL_DESC; column <= VAR_COL_BITOFFSET; ++column)
            texts << tree->Text(node, column);
        // The record is not kept here, so the caller has to delete it.
        items.append(new VarItemInfo(VarItemInfo::FromTexts(texts)));
        ++added;
    }
    return added;
}

QList<QPair<QString, QString>> TreeVarMap::EditedDescriptions() const
{
    QList<QPair<QString, QString>> descriptions;
    const QSharedPointer<CVarPathTree> tree = PathTree();
    if (!tree)
        return descriptions;
    // A node shows its name as description unless the load had a saved one for it or the user
    // edited it since.
    QStringList names = tree->Vars().Descs().keys();
    const QHash<int, QStringList> edits = tree->Edits();
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        // A null text marks a description that was not edited; one edited to an empty text is not
        // null and counts.
        if (it->size() > VAR_COL_DESC && !it->at(VAR_COL_DESC).isNull())
            names << tree->Vars().Vars().Name(it.key());
    }
    // A name can be both saved and edited, and hash order is arbitrary; this leaves each name once
    // and in a repeatable order.
    names.removeDuplicates();
    names.sort();
    for (const QString &name : qAsConst(names)) {
        // A saved description may name a variable this tree lacks, and nodes with members are
        // passed over.
        const int node = tree->Find(name);
        if (node < 0 || tree->ChildCount(node) > 0)
            continue;
        const QString desc = tree->Text(node, VAR_COL_DESC);
        // The text shown now decides, so a description edited back to the name drops out.
        if (desc != name)
            descriptions.append({name, desc});
    }
    return descriptions;
}

QString TreeVarMap::GetColumnWidths() const
{
    return VarTreeColumnWidths(this);
}

void TreeVarMap::SetColumnWidths(const QString &text)
{
    SetVarTreeColumnWidths(this, text);
}

void TreeVarMap::InstallVarDelegate()
{
    // setItemDelegate() does not delete the delegate it replaces, so an earlier VarDelegate is
    // disposed of here. Another kind, such as the view's built-in one, is left to its owner.
    QAbstractItemDelegate *old = itemDelegate();
    setItemDelegate(new VarDelegate(this, this, false));
    if (qobject_cast<VarDelegate *>(old))
        old->deleteLater();
}

void TreeVarMap::textEdited(int)
{
    m_textEdited = true;
}

void TreeVarMap::textReturnPressed(int column)
{
    // Return posts the edit at once; the flag lets the check in textEditFinished() tell this edit
    // from one not yet posted.
    m_returnPressed = true;
    NotifySetUpdate(column);
}

void TreeVarMap::textEditFinished(int column)
{
    if (EditFinishedReports(m_textEdited, m_returnPressed))
        NotifySetUpdate(column);
}

void TreeVarMap::NotifySetUpdate(int column)
{
    // The hooks pass only a column, so the row is whichever is current at the time of this call.
    PostVarEdit(currentIndex(), column);
}

void TreeVarMap::showContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    FillContextMenu(&menu);
    Prompter().ExecMenu(&menu, viewport()->mapToGlobal(pos));
}

void TreeVarMap::FillContextMenu(QMenu *menu)
{
    // The commands are matched by position alone: two of them swapped would still compile and run
    // the wrong action.
    FillVarTreeMenu(menu, !SelectedVarRows(this).isEmpty(),
                    {[this] { ReadSelectedValues(); }, [this] { AddSelectedToCustom(); },
                     [this] { CopySelectedNames(); }, [this] { ExpandAllItems(); },
                     [this] { CollapseAllItems(); }});
}

void TreeVarMap::ReadSelectedValues()
{
    ReadVarValues(SelectedVarRows(this));
}

void TreeVarMap::slotReadValue()
{
    ReadSelectedValues();
}

void TreeVarMap::AddSelectedToCustom()
{
    AddVarsToCustom(SelectedVarRows(this));
}

void TreeVarMap::CopySelectedNames()
{
    CopyVarNames(SelectedVarRows(this));
}

void TreeVarMap::varDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // In a tree model the children hang under column 0, hence the sibling. A row whose location is
    // "register" can be edited even with members below it.
    if (!model()->hasChildren(index.sibling(index.row(), 0))
        || index.sibling(index.row(), VAR_COL_LOCATION).data().toString() == QLatin1String("register"))
        edit(index);
}

void TreeVarMap::showTip(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // QToolTip::setFont() changes the font of the whole application's tooltips. The family name
    // goes through translate(), so a language can supply its own.
    QToolTip::setFont(QFont(QCoreApplication::translate("VarTreeWidget", "微软雅黑"), 9));
    QToolTip::showText(QCursor::pos(), VarTipTextOf(index));
}

void TreeVarMap::mousePressEvent(QMouseEvent *event)
{
    MyPathTreeView::mousePressEvent(event);
    PressVarDrag(this, event, m_pressPos, m_dragName);
}

void TreeVarMap::mouseMoveEvent(QMouseEvent *event)
{
    // A move still near the press reaches neither the base class nor the drag code.
    if (IsNearVarPress(event, m_pressPos))
        return;
    MyPathTreeView::mouseMoveEvent(event);
    Qt::DropAction result = Qt::IgnoreAction;
    if (RunVarDrag(event, m_pressPos, m_dragName, [this](QMimeData *data) { return ExecDrag(data); },
                   result))
        dragFinished(result);
}

Qt::DropAction TreeVarMap::ExecDrag(QMimeData *data)
{
    // Qt deletes the QDrag itself after the drag, and the drag owns the data, so neither may be
    // deleted here. exec() returns only when the drag has ended.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    return drag->exec(Qt::MoveAction);
}

void TreeVarMap::dragFinished(Qt::DropAction)
{
}

void TreeVarMap::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers a drop only where the drag was accepted, so text is accepted here and again on
    // each move.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        MyPathTreeView::dragEnterEvent(event);
}

void TreeVarMap::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        MyPathTreeView::dragMoveEvent(event);
}

void TreeVarMap::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasText()) {
        MyPathTreeView::dropEvent(event);
        return;
    }
    const QString path = DropFilePath(data->text());
    event->acceptProposedAction();
    if (!path.isEmpty())
        emit MapFileSelected(path, true, true);
}

void TreeVarMap::changeEvent(QEvent *event)
{
    MyPathTreeView::changeEvent(event);
    // The model holds copies of the translated titles, which would stay in the old language.
    if (event->type() == QEvent::LanguageChange)
        m_model->SetHeaderTexts(VarTreeHeaderTexts());
}
