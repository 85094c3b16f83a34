#pragma once

#include "pointtreewidget.h"
#include "vardelegate.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QMenu;
class QMimeData;
class VarDef;
struct VarItemInfo;

// The columns of the variable trees; the texts of columns 1 to 10 are the VarItemInfo fields
// after the name.
enum VarTreeColumn {
    VAR_COL_NAME = 0,     // last name component; the full name is the user-role data
    VAR_COL_DESC = 1,
    VAR_COL_ADDR = 2,     // hexadecimal, "0x" accepted
    VAR_COL_SIZE = 3,     // bytes, decimal
    VAR_COL_TYPE = 4,     // C type text
    VAR_COL_LOCATION = 5, // "periph" and "register" mark register entries
    VAR_COL_ISPTR = 6,    // "true" or "false"
    VAR_COL_PTROFFSET = 7,
    VAR_COL_PTROFFSETS = 8, // decimal offsets joined by ","; hidden
    VAR_COL_BITSIZE = 9,
    VAR_COL_BITOFFSET = 10,
    VAR_COL_FUNCDESC = 11,
    VAR_COL_COUNT = 12
};

// The 12-column tree of the variable sources (custom, code and register variables): fills
// items from texts, turns items into VarDef records and VarItemInfo texts, drags the names
// of the selected variables as a VarDragText, offers the context menu "读值", "添加到自定义",
// "复制变量名", "展开全部", "折叠全部", and reports edits to the engine (EVENT_VAR_SET_CHANGE for
// a name, EVENT_VAR_UPDATE for any other column). Everything that leaves the tree towards the
// engine or the main window is a posted event. GUI thread only.
class VarTreeWidget : public PointTreeWidget, public IVarEditHooks
{
    Q_OBJECT

public:
    explicit VarTreeWidget(QWidget *parent = nullptr);

    // Flags selectable, editable, enabled; column i gets text i. Older layouts without the
    // pointer-offset chain are widened first: 10 texts get an empty chain at index 8, and so
    // do 11 texts whose texts 8 and 9 are unsigned numbers and whose text 10 is not.
    void setVarItemColumns(QTreeWidgetItem *item, const QStringList &fields) override;
    // The result of every drag the tree started; empty here.
    virtual void dragFinished(Qt::DropAction result);
    // The context menu at pos (viewport coordinates), run through the prompter.
    virtual void showContextMenu(const QPoint &pos);

    void ClearTree();
    // Appends a new record for every valid item, parents before members; each record's
    // children also get the records of its valid child items. An invalid item (a path step,
    // an address or length that does not parse) is skipped with all its descendants. The
    // caller owns the records.
    void CollectVars(QList<VarDef *> &vars) const;
    // A new record of the item, null when its definition is invalid.
    VarDef *CreateVarFromItem(const QTreeWidgetItem *item) const;
    // A new record of the item's texts; the caller owns it.
    static VarItemInfo *ItemToVarInfo(const QTreeWidgetItem *item);
    // Appends ItemToVarInfo of every leaf, in pre-order; returns how many.
    int GetVarItems(QList<VarItemInfo *> &items) const;
    // Appends the names of the leaves under the item (the item itself when it is a leaf).
    static void CollectLeafNames(const QTreeWidgetItem *item, QStringList &names);
    bool HasTopLevelText(const QString &text) const;
    // Column widths as decimal numbers joined by ","; the setter applies the widths above 0.
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);
    // Edits go through a VarDelegate that opens the name column only when m_nameEditable.
    void InstallVarDelegate();
    bool NameEditable() const { return m_nameEditable != 0; }

    // Editor hooks of VarDelegate, with the edited column.
    void textEdited(int column) override;
    void textReturnPressed(int column) override;
    void textEditFinished(int column) override;
    // Reports an edit of the current item: column 0 (a name) changes the variable set, any
    // other column updates that field of the engine's record.
    void NotifySetUpdate(int column) override;

    // The VarDragText of a selection: the names of the items none of whose ancestors is
    // kept, fewest "." first; items without a name are left out.
    static QString DragTextOf(const QList<QTreeWidgetItem *> &items);
    // The tool tip of an item: its column texts joined by ",    " in brackets.
    static QString TipTextOf(const QTreeWidgetItem *item);
    // The entries of the context menu for the current selection.
    void FillContextMenu(QMenu *menu);

    // The context menu's actions on the current selection.
    void ReadSelectedValues();
    void AddSelectedToCustom();
    void CopySelectedNames();
    void ExpandAllItems();
    void CollapseAllItems();

    // Drag state: the text and position of the last left press.
    QString DragName() const { return m_dragName; }
    QPoint PressPos() const { return m_pressPos; }

public slots:
    void varDoubleClicked(QTreeWidgetItem *item, int column);
    void showTip(const QModelIndex &index);
    void slotReadValue();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Runs the drag of the data (taking it) with move as the only action.
    virtual Qt::DropAction ExecDrag(QMimeData *data);

    int m_nameEditable = 0;
    QString m_dragName;
    QPoint m_pressPos;
    bool m_textEdited = false;
    bool m_returnPressed = false;

private:
    void SetHeaderTexts();
    // The index of an item of a variable tree; invalid for an item of no such tree.
    static QModelIndex IndexOfItem(const QTreeWidgetItem *item);
};
