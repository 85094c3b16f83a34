#pragma once

#include "mypathtreeview.h"
#include "vardelegate.h"

#include <QList>
#include <QPoint>
#include <QSharedPointer>
#include <QString>

class CModelVarModel;
class CVarPathTree;
class QMenu;
class QMimeData;
class VarDef;
struct VarItemInfo;

// The variable tree of the model-file form: a view over the load's tree (CModelVarModel) that
// shows, edits, drags and offers the menu of the other variable trees (VarTreeWidget) with
// the same twelve columns; its rows come into being as they are shown or expanded. Names
// cannot be edited, and a file dropped on it is loaded as the new model file. GUI thread only.
class TreeVarMap : public MyPathTreeView, public IVarEditHooks
{
    Q_OBJECT

public:
    explicit TreeVarMap(QWidget *parent = nullptr);

    CModelVarModel *Model() const { return m_model; }
    // The tree shown (null: none).
    void SetTree(const QSharedPointer<CVarPathTree> &tree);
    QSharedPointer<CVarPathTree> PathTree() const;
    void ClearTree();

    // Appends a new record for every valid node, parents before members, each with the
    // records of its valid members; a node that makes no valid record is skipped with all its
    // members. The caller owns the records.
    void CollectVars(QList<VarDef *> &vars) const;
    // Appends the item record of every leaf, in tree order; returns how many.
    int GetVarItems(QList<VarItemInfo *> &items) const;
    // The name and edited description of every node whose description is not its name.
    QList<QPair<QString, QString>> EditedDescriptions() const;
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);
    // Edits go through a VarDelegate without a name editor.
    void InstallVarDelegate();

    void textEdited(int column) override;
    void textReturnPressed(int column) override;
    void textEditFinished(int column) override;
    // Reports an edit of the current row to the engine as EVENT_VAR_UPDATE.
    void NotifySetUpdate(int column) override;

    // The context menu at pos (viewport coordinates), run through the prompter.
    virtual void showContextMenu(const QPoint &pos);
    void FillContextMenu(QMenu *menu);
    void ReadSelectedValues();
    void AddSelectedToCustom();
    void CopySelectedNames();

    QString DragName() const { return m_dragName; }
    QPoint PressPos() const { return m_pressPos; }

signals:
    void MapFileSelected(const QString &path, bool askNewProject, bool reloadEngine);

public slots:
    // Opens the editor on a leaf's cell.
    void varDoubleClicked(const QModelIndex &index);
    void showTip(const QModelIndex &index);
    void slotReadValue();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    // Text naming a local file ("file:///...") is emitted as MapFileSelected(path, true, true);
    // every drop with text is accepted, other data goes to the base class.
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Runs the drag of the data (taking it) with move as the only action.
    virtual Qt::DropAction ExecDrag(QMimeData *data);
    // The result of every drag the tree started; empty here.
    virtual void dragFinished(Qt::DropAction result);

private:
    CModelVarModel *m_model;
    QString m_dragName;
    QPoint m_pressPos;
    bool m_textEdited = false;
    bool m_returnPressed = false;
};
