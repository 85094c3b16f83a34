/*
 * Maintains the user's own variables as rows that can be moved, added, deleted, and written to or
 * read from a text file. GetAllVarItems() turns the rows into records: export writes them as
 * lines, while import uses them to count the names already held and to restore the tree if the
 * result cannot be saved. New rows go in through addVarPathItem(). Adding, deleting and a
 * successful import with at least one variable end in NotifySetChange(). ExportVars() and
 * ImportVars() open no dialog themselves; their slots ask for the path and show the outcome.
 */
#include "treevarset.h"

#include "boundedfilereader.h"
#include "customvarline.h"
#include "imainwindowhost.h"
#include "projectbounds.h"
#include "prompter.h"
#include "safefilewriter.h"
#include "varitem.h"
#include "vartreefunc.h"

#include <QDebug>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include <climits>
#include <memory>

TreeVarSet::TreeVarSet(QWidget *parent) : VarTreeWidget(parent)
{
    m_nameEditable = 1;
}

void TreeVarSet::showContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    FillSetMenu(&menu, itemAt(pos) != nullptr);
    Prompter().ExecMenu(&menu, viewport()->mapToGlobal(pos));
}

void TreeVarSet::FillSetMenu(QMenu *menu, bool onItem)
{
    // Moving and deleting act on the selection, yet they are offered only when the click was on a
    // row.
    if (onItem) {
        menu->addAction(tr("上移一行"), this, &TreeVarSet::slotMoveUp);
        menu->addAction(tr("下移一行"), this, &TreeVarSet::slotMoveDown);
        menu->addSeparator();
    }
    menu->addAction(tr("增加变量"), this, &TreeVarSet::slotAdd);
    if (onItem)
        menu->addAction(tr("删除变量"), this, &TreeVarSet::slotDel);
    menu->addSeparator();
    menu->addAction(tr("导出变量"), this, &TreeVarSet::slotExport);
    menu->addAction(tr("导入变量"), this, &TreeVarSet::slotImport);
}

void TreeVarSet::slotMoveUp()
{
    MoveSelected(true);
}

void TreeVarSet::slotMoveDown()
{
    MoveSelected(false);
}

void TreeVarSet::MoveSelected(bool up)
{
    QList<QTreeWidgetItem *> moving;
    // These starting values lose against any real index, so the first top-level row found sets
    // both ends.
    int first = INT_MAX;
    int last = -1;
    for (QTreeWidgetItem *item : selectedItems()) {
        // Members are not moved on their own; they travel with their top-level item.
        if (item->parent())
            continue;
        const int index = indexOfTopLevelItem(item);
        moving << item;
        first = qMin(first, index);
        last = qMax(last, index);
    }
    if (moving.isEmpty())
        return;

    // The anchor is the nearest visible row beyond the selection. Hidden rows are jumped over, as
    // a step past one of them would show no movement.
    QTreeWidgetItem *anchor = nullptr;
    if (up) {
        for (int i = first - 1; i >= 0 && !anchor; --i) {
            if (!topLevelItem(i)->isHidden())
                anchor = topLevelItem(i);
        }
    } else {
        for (int i = last + 1; i < topLevelItemCount() && !anchor; ++i) {
            if (!topLevelItem(i)->isHidden() && !moving.contains(topLevelItem(i)))
                anchor = topLevelItem(i);
        }
    }
    // Without a visible row on that side the selection is already at the edge, and nothing has
    // been touched yet.
    if (!anchor)
        return;

    // Taking rows out can move the current item elsewhere, so it is remembered first.
    QTreeWidgetItem *current = currentItem();
    for (QTreeWidgetItem *item : qAsConst(moving))
        takeTopLevelItem(indexOfTopLevelItem(item));
    // The anchor's index is read after the removal, which may have shifted it. With rows A B C D
    // and B, C moving down, the anchor is D; A D remain, D is at 1, insertion starts at 2 and
    // gives A D B C. Moving up, the anchor A gives 0 and B C A D.
    const int at = indexOfTopLevelItem(anchor) + (up ? 0 : 1);
    for (int i = 0; i < moving.size(); ++i)
        insertTopLevelItem(at + i, moving.at(i));
    // NoUpdate leaves the selection alone; the loop below selects the moved rows again, so a
    // repeated move acts on the same ones.
    if (current && moving.contains(current))
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *item : qAsConst(moving))
        item->setSelected(true);
}

void TreeVarSet::slotAdd()
{
    // The number is the current row count, so the name is only a suggestion; the check below
    // refuses one already in use.
    QString name = QStringLiteral("newVar%1").arg(topLevelItemCount());
    if (!Prompter().GetText(this, tr("增加变量"), tr("请输入变量名称，不可重复，且输入后不可修改"),
                            name, QLineEdit::Normal))
        return;
    // Outer blanks go and inner runs shrink to one space before the comparison: "  a   b " is
    // checked and added as "a b".
    name = name.simplified();
    if (name.isEmpty())
        return;
    if (HasTopLevelText(name)) {
        Prompter().Information(this, tr("错误"), tr("新增变量名重复:") + name);
        return;
    }
    // The fields have the order that ImportVars() passes from a split line; the new name fills the
    // first two.
    addVarPathItem(this, {name, name, QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("Signed"),
                          QString()});
    NotifySetChange();
}

void TreeVarSet::slotDel()
{
    // The top-level items are taken first: deleting one deletes its members, and a selected
    // member later in the selection would then be gone.
    QList<QTreeWidgetItem *> doomed;
    for (QTreeWidgetItem *item : selectedItems()) {
        if (!item->parent())
            doomed << item;
    }
    // takeTopLevelItem() hands over ownership, so the delete frees the item with its members. The
    // index is looked up each time because every removal shifts the rows below.
    for (QTreeWidgetItem *item : qAsConst(doomed))
        delete takeTopLevelItem(indexOfTopLevelItem(item));
    NotifySetChange();
}

int TreeVarSet::GetAllVarItems(QList<VarItemInfo *> &items) const
{
    // Leaves alone would lose a parent's record and leave its members under an empty item
    // that no collection reaches.
    int added = 0;
    // The iterator accepts only a non-const tree; the loop just reads from it.
    for (QTreeWidgetItemIterator it(const_cast<TreeVarSet *>(this)); *it; ++it) {
        // An unnamed item gives no record, but the iterator still visits its members.
        if (ItemVarName(*it).isEmpty())
            continue;
        items.append(ItemToVarInfo(*it));
        ++added;
    }
    return added;
}

bool TreeVarSet::ExportVars(const QString &path, QString *error) const
{
    QList<VarItemInfo *> items;
    GetAllVarItems(items);
    QByteArray text;
    for (VarItemInfo *info : items) {
        text += CustomVarLine(*info).toUtf8();
        text += '\n';
    }
    qDeleteAll(items);

    // The user chose the path.
    return CSafeFileWriter::WriteFile(path, text, CSafeFileWriter::FollowLinks, error);
}

bool TreeVarSet::ImportVars(const QString &path, int *count, QString *error)
{
    if (count)
        *count = 0;
    // The reason is built locally so that it can be logged even when the caller passes no error
    // pointer.
    QString refusal;
    // A project holds no more text than this: a larger file could not be saved with it.
    QByteArray bytes;
    if (!CBoundedFileReader::ReadFile(path, ProjectBounds::MAX_TEXT_TOTAL, bytes, &refusal)) {
        qWarning().noquote() << refusal;
        if (error)
            *error = refusal;
        return false;
    }
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in place would become part of the first variable's name, as trimmed()
    // does not remove it.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> lines;
    QSet<QString> names;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of a Windows line end.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        QStringList fields = SplitCustomVarLine(line);
        // A line without a name would only make an empty item.
        if (fields.first().isEmpty())
            continue;
        names.insert(fields.first());
        lines.append(std::move(fields));
    }
    // A variable already in the tree is filled again; every other one is one more to save.
    QList<VarItemInfo *> held;
    GetAllVarItems(held);
    // Frees the records on every return path below. The deleter leaves the list itself alone,
    // since that lives on the stack.
    const std::unique_ptr<QList<VarItemInfo *>, void (*)(QList<VarItemInfo *> *)> owner(
        &held, [](QList<VarItemInfo *> *items) { qDeleteAll(*items); });
    // The set counts a name once however often it occurs: with a, b, c in the tree and b, d in the
    // file, the limit is checked against 4.
    for (const VarItemInfo *item : qAsConst(held))
        names.insert(item->name);
    if (names.size() > ProjectBounds::MAX_CUSTOM_VARS) {
        refusal = tr("导入后将有 %1 个自定义变量, 超过工程可保存的 %2 个, 未导入: %3")
                      .arg(names.size())
                      .arg(ProjectBounds::MAX_CUSTOM_VARS)
                      .arg(path);
        qWarning().noquote() << refusal;
        if (error)
            *error = refusal;
        return false;
    }
    // The tree is changed only from here on, so the refusals above have nothing to undo.
    for (const QStringList &fields : qAsConst(lines))
        addVarPathItem(this, fields);
    // What the variables cost in the project file (their texts written out, escapes and all)
    // is known once they are in place: a project that could not be saved gets its variables
    // back as they were.
    QString unsaveable;
    if (!lines.isEmpty() && g_mainWindow && !g_mainWindow->CanSaveProject(&unsaveable)) {
        // The import may have refilled existing rows, so removing only the new ones would not do.
        // The tree is rebuilt from the records taken before, which list parents ahead of their
        // members.
        ClearTree();
        for (const VarItemInfo *item : qAsConst(held))
            addVarPathItem(this, item->Texts());
        refusal = tr("导入后工程将无法保存(%1), 未导入: %2").arg(unsaveable, path);
        qWarning().noquote() << refusal;
        if (error)
            *error = refusal;
        return false;
    }
    // Lines are counted, not distinct names, so a variable listed twice counts as two.
    if (count)
        *count = lines.size();
    // A file without a single named line still succeeds, but changes nothing and so reports
    // nothing.
    if (!lines.isEmpty())
        NotifySetChange();
    return true;
}

void TreeVarSet::slotExport()
{
    const QString path = Prompter().GetSaveFileName(this, tr("选择导出变量的位置"), QString(),
                                                    tr("txt (*.txt)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QWidget *parent = g_mainWindow ? g_mainWindow->Widget() : this;
    QString error;
    if (!ExportVars(path, &error)) {
        Prompter().Warning(parent, tr("提示"), tr("导出自定义变量失败: %1").arg(error));
        return;
    }
    Prompter().Information(parent, tr("提示"), tr("导出自定义变量成功: ") + path);
}

void TreeVarSet::slotImport()
{
    const QString path = Prompter().GetOpenFileName(this, tr("选择要导入的文件"), QString(),
                                                    tr("txt (*.txt *.&)"));
    QString error;
    // A cancelled dialog and a successful import both end without a message.
    if (!path.isEmpty() && !ImportVars(path, nullptr, &error)) {
        QWidget *parent = g_mainWindow ? g_mainWindow->Widget() : this;
        Prompter().Warning(parent, tr("提示"), tr("导入自定义变量失败: ") + error);
    }
}

void TreeVarSet::dropEvent(QDropEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasText()) {
        event->acceptProposedAction();
        return;
    }
    VarTreeWidget::dropEvent(event);
}
