#pragma once

#include "vartreewidget.h"

// The variable tree of the model-file form: names cannot be edited, and a file dropped on it
// is loaded as the new model file.
class TreeVarMap : public VarTreeWidget
{
    Q_OBJECT

public:
    explicit TreeVarMap(QWidget *parent = nullptr);

    // The base menu, after the members of the selected items were asked for (MembersNeeded).
    void showContextMenu(const QPoint &pos) override;

signals:
    void MapFileSelected(const QString &path, bool askNewProject, bool reloadEngine);
    // The items whose members must exist as items now; the form builds the ones it holds
    // back. Emitted before the context menu acts on the selection.
    void MembersNeeded(const QList<QTreeWidgetItem *> &items);

protected:
    // Text naming a local file ("file:///...") is emitted as MapFileSelected(path, true, true);
    // every drop with text is accepted, other data goes to the base class.
    void dropEvent(QDropEvent *event) override;
};
