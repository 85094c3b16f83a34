#pragma once

#include "varviewcolumn.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeView>

class MyWidget;
class QMimeData;
class QStandardItem;
class QStandardItemModel;
struct RttVarRow;

// The level of a tree row (0 for a top-level row): item data of the row's column-0 item
// under this role, stored by the watch tree.
constexpr int ROW_LEVEL_ROLE = Qt::UserRole + 1;

// Orders two indexes by the level stored under ROW_LEVEL_ROLE.
bool RowLevelLess(const QModelIndex &a, const QModelIndex &b);
bool RowLevelGreater(const QModelIndex &a, const QModelIndex &b);

// The base of the watch tree: rows of the watch layout (VarViewColumn) with member rows under
// the column-0 item of their parent row. The subclass creates the QStandardItemModel with the
// view as its parent and installs it. A cell (i, c) is the item in column c of the row of i
// under the same parent. A drag carries the variable names (column 7) of the selected rows,
// a member leaving out when its parent row goes along. GUI thread only.
class MyTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit MyTreeView(QWidget *parent = nullptr);
    ~MyTreeView() override;

    // Called after a drag that this view started has ended, with the action of the drop.
    virtual void OnDragFinished(Qt::DropAction result);
    // The context menu at pos (viewport coordinates).
    virtual void OnContextMenu(const QPoint &pos);

    QStandardItemModel *Model() const { return m_model; }
    void SetOwnerForm(MyWidget *form) { m_ownerForm = form; }
    MyWidget *OwnerForm() const { return m_ownerForm; }

    // All top-level rows (and with them their members) with one removeRows call.
    void ClearRows();
    // Every row of that name (column 7) at any level.
    void RemoveRowsByName(const QString &name);
    // The selected rows, deepest first.
    void RemoveSelectedRows();
    // A top-level row holds that name in column 7 (member rows are not searched).
    bool ContainsName(const QString &name) const;
    // Hides the top-level rows whose name has no case-insensitive match of the pattern (a
    // regular expression); an empty pattern shows every row. Members follow their row.
    void ApplyFilter(const QString &pattern);

    // The selected indexes of that column, in selection order.
    QList<QModelIndex> SelectedIndexes(int column) const;
    // Cell (i, column); null when missing.
    QStandardItem *CellItem(const QModelIndex &index, int column) const;
    QString GetCellText(const QModelIndex &index, int column) const;
    QString GetCellText(const QStandardItem *item, int column) const;
    void SetCellText(const QModelIndex &index, int column, const QString &text);
    void SetRowColor(const QModelIndex &index, const QColor &color);
    // The number of ancestors (0 for a top-level row).
    static int ItemDepth(const QStandardItem *item);

    QStringList GetHeaderLabels() const;
    QString GetHiddenColumns() const;
    void SetHiddenColumns(const QString &text);
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);

    // One new record per row of the whole tree, depth first, parents before their members;
    // subvar 1 for a member row. The caller owns the records.
    void GetRowRecords(QList<RttVarRow *> &out) const;

    // The VarDragText of the selection: names of the selected rows lowest level first, a row
    // whose ancestor row is selected left out.
    QString SelectedDragText() const;
    QString DragText() const { return m_dragText; }
    QPoint PressPos() const { return m_pressPos; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    // As MyTableView::ExecDrag.
    virtual Qt::DropAction ExecDrag(QMimeData *data);

    // The item of the row's column (under the row's parent); null when missing.
    QStandardItem *RowCell(const QStandardItem *rowItem, int column) const;

    QStandardItemModel *m_model = nullptr;
    QString m_dragText;
    MyWidget *m_ownerForm = nullptr;
    QPoint m_pressPos;

private:
    // The top-level names ContainsName looks up: kept while rows are appended, read again
    // after any other change of the top-level rows or their names.
    void WatchTopNames();
    QPointer<QStandardItemModel> m_namesModel;
    QSet<QString> m_topNames;
    bool m_topNamesValid = false;
};
