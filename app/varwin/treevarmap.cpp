#include "treevarmap.h"

#include "dropfilepath.h"

#include <QDropEvent>
#include <QMimeData>

TreeVarMap::TreeVarMap(QWidget *parent) : VarTreeWidget(parent)
{
    m_nameEditable = 0;
}

void TreeVarMap::showContextMenu(const QPoint &pos)
{
    QList<QTreeWidgetItem *> tops;
    for (QTreeWidgetItem *item : selectedItems()) {
        QTreeWidgetItem *top = item;
        while (top->parent())
            top = top->parent();
        if (!tops.contains(top))
            tops.append(top);
    }
    if (!tops.isEmpty())
        emit MembersNeeded(tops);
    VarTreeWidget::showContextMenu(pos);
}

void TreeVarMap::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasText()) {
        VarTreeWidget::dropEvent(event);
        return;
    }
    const QString path = DropFilePath(data->text());
    event->acceptProposedAction();
    if (!path.isEmpty())
        emit MapFileSelected(path, true, true);
}
