#pragma once

#include "vartreewidget.h"

class QMenu;

// The variable tree of the user-defined form: a flat list of variables whose names may be
// edited, with its own context menu to move, add, delete, export and import them. GUI thread
// only.
class TreeVarSet : public VarTreeWidget
{
    Q_OBJECT

public:
    explicit TreeVarSet(QWidget *parent = nullptr);

    // The menu of this tree in place of the base one: "上移一行", "下移一行" (on an item),
    // "增加变量", "删除变量" (on an item), "导出变量", "导入变量".
    void showContextMenu(const QPoint &pos) override;
    void FillSetMenu(QMenu *menu, bool onItem);

    // Every named variable of the tree in tree order, a structure before its members: what
    // the export and the project keep. The caller owns the records.
    int GetAllVarItems(QList<VarItemInfo *> &items) const;
    // Writes one line per variable, parents before members (UTF-8, fields escaped); false
    // with the reason on failure, the file as it was.
    bool ExportVars(const QString &path, QString *error = nullptr) const;
    // Adds the variables of every line of the file and reports the change of the variable
    // set; false, with the reason and nothing added, when the file cannot be read or holds
    // more than a project can keep (ProjectBounds). Returns through count how many lines were
    // added.
    bool ImportVars(const QString &path, int *count = nullptr, QString *error = nullptr);

public slots:
    void slotMoveUp();
    void slotMoveDown();
    void slotAdd();
    void slotDel();
    void slotExport();
    void slotImport();

protected:
    // A drop with text is accepted and does nothing else; other data goes to the base class.
    void dropEvent(QDropEvent *event) override;

private:
    void MoveSelected(bool up);
};
