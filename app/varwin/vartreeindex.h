#pragma once

#include <QModelIndexList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QMimeData;
class QMouseEvent;
class QTreeView;
class QWidget;
struct VarItemInfo;

// What the variable trees do, on model indexes: the trees whose items are tree-widget items
// (VarTreeWidget) and the model-file tree, a view over the model-file variables (TreeVarMap),
// behave alike through these. A row shows its variable's last name part in column 0, which
// holds the full name as user-role data ("" for a path step), and the variable's texts in the
// other columns (VarTreeColumn). GUI thread only.

// The twelve header texts, translated.
QStringList VarTreeHeaderTexts();
// The style "windows" of the variable trees and the point chooser's tree, owned by the widget.
void ApplyWindowsStyle(QWidget *widget);
// The settings the variable trees share: focus on all columns, name
// column 150 pixels wide, the pointer-offset chain hidden, dragging and dropping with move as
// the default, the mouse tracked (for the tool tip), editors on the edit key only, extended
// selection, a custom context menu, alternating row colours. The view has its model already.
void SetUpVarTreeView(QTreeView *view);

// The full name of the index's row; "" for a path step.
QString VarNameOf(const QModelIndex &index);
// The column-0 index of each selected row that is shown, in selection order, once each.
QModelIndexList SelectedVarRows(const QTreeView *view);
// The VarDragText of those rows: the names of the rows none of whose ancestors is kept, fewest
// "." first (then the shallower row); rows without a name are left out.
QString VarDragTextOf(const QModelIndexList &rows);
// The row's column texts joined by ",    " in brackets.
QString VarTipTextOf(const QModelIndex &index);
// A new record of the row's name and the texts of columns 1 to 10; the caller owns it.
VarItemInfo *VarInfoOf(const QModelIndex &index);
// Appends the names of the leaves under the row (the row itself when it is a leaf), those a
// filter hides included.
void CollectVarLeafNames(const QModelIndex &index, QStringList &names);

// Reports an edit of the row to the engine: a name (column 0) changes the variable set
// (EVENT_VAR_SET_CHANGE), any other column posts EVENT_VAR_UPDATE with the row's texts as they
// are now. Nothing for an invalid row.
void PostVarEdit(const QModelIndex &row, int column);

// The context menu's actions on rows: "读值" posts EVENT_READ_NOW with their leaves' names,
// "添加到自定义" hands their texts to the custom variables (VarTransfer, EVENT_ADD_TO_CUSTOM),
// "复制变量名" puts their names joined by "," on the clipboard.
void ReadVarValues(const QModelIndexList &rows);
void AddVarsToCustom(const QModelIndexList &rows);
void CopyVarNames(const QModelIndexList &rows);

// The entries of a variable tree's context menu: with a selection "读值", "添加到自定义" and
// "复制变量名" (with separators), always "展开全部" and "折叠全部".
struct VarTreeMenuActions
{
    std::function<void()> read;
    std::function<void()> addToCustom;
    std::function<void()> copyNames;
    std::function<void()> expandAll;
    std::function<void()> collapseAll;
};
void FillVarTreeMenu(QMenu *menu, bool hasSelection, const VarTreeMenuActions &actions);

// Column widths as decimal numbers joined by ","; the setter applies the widths above 0.
QString VarTreeColumnWidths(const QTreeView *view);
void SetVarTreeColumnWidths(QTreeView *view, const QString &text);

// The drag of variable names a variable tree starts, on the tree's own press position and drag
// text. A left press (after the view's own press handling) keeps its position and the drag
// text of the selection.
void PressVarDrag(const QTreeView *view, const QMouseEvent *event, QPoint &pressPos,
                  QString &dragName);
// True for a move within the start-drag distance of the press, which the view ignores.
bool IsNearVarPress(const QMouseEvent *event, const QPoint &pressPos);
// After the view's own move handling: with the left button held and a drag text, runs a drag
// of that text through exec (which takes the data), forgets the press and the text and
// returns true with the drag's result.
bool RunVarDrag(const QMouseEvent *event, QPoint &pressPos, QString &dragName,
                const std::function<Qt::DropAction(QMimeData *)> &exec, Qt::DropAction &result);
