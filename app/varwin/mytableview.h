#pragma once

#include "varviewcolumn.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTableView>

class MyWidget;
class QMimeData;
class QStandardItemModel;
struct RttVarRow;

// The base of the program's variable tables (watch table, writer, motor parameters, RTT
// variables). The subclass creates the QStandardItemModel with the view as its parent and
// installs it with setModel. Rows are identified by the text of the key column, the variable
// name (column 7 of the watch layout; a table of another layout sets its own): a drag carries
// the names of the selected rows as a VarDragText, and the row helpers look rows up by it.
// Rows are selected whole, and the selection is read as rows (selectedRows), so a hidden
// column never hides a selected row. GUI thread only.
class MyTableView : public QTableView
{
    Q_OBJECT

public:
    explicit MyTableView(QWidget *parent = nullptr);
    ~MyTableView() override;

    // Called after a drag that this view started has ended, with the action of the drop.
    virtual void OnDragFinished(Qt::DropAction result);
    // The context menu at pos (viewport coordinates).
    virtual void OnContextMenu(const QPoint &pos);
    // What a drop of that text does, with the drag's source and the row under the drop (-1
    // below the last row); the drop takes the action returned, or is ignored for
    // Qt::IgnoreAction. The base takes no text.
    virtual Qt::DropAction DropText(const QString &text, const QObject *source, int targetRow,
                                    Qt::DropAction proposed);

    QStandardItemModel *Model() const { return m_model; }
    int KeyColumn() const { return m_keyColumn; }
    void SetKeyColumn(int column) { m_keyColumn = column; }

    // All rows with one removeRows call.
    void ClearRows();
    // Row 0 again and again until none is left.
    void RemoveAllRows();
    // Every row whose key cell reads exactly text.
    void RemoveRowsByKey(const QString &text);
    void RemoveSelectedRows();
    bool ContainsItem(const QString &text) const;
    // The first row whose key cell reads exactly text; -1 when none.
    int FindRowByKey(const QString &text) const;
    // The selected rows in ascending order.
    QList<int> SelectedRows() const;
    // Takes every row of each key text out, in the order of the texts, and inserts them again
    // before targetRow (-1 or beyond the last row: at the end). Index widgets of the moved rows
    // are lost with them.
    void MoveRowsByKey(const QStringList &keys, int targetRow);

    // "" for a column at or beyond the column count.
    QString GetHeaderText(int column) const;
    QStringList GetHeaderLabels() const;
    void SetHeaderLabels(const QStringList &labels);
    // Hidden columns as their header texts joined by ","; the setter hides exactly the
    // columns whose header text is in the list.
    QString GetHiddenColumns() const;
    void SetHiddenColumns(const QString &text);
    // Column widths as decimal numbers joined by ","; the setter applies the numbers above 0.
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);

    // "" when the cell does not exist.
    QString GetItemText(int row, int column) const;
    // The texts of the column, row by row.
    QStringList ColumnTexts(int column) const;
    // Nothing when the cell does not exist; the text is set only when it differs, so an
    // unchanged cell is not repainted.
    void SetItemText(int row, int column, const QString &text);
    // The variable name of the row (column 7).
    QString GetRowName(int row) const;
    // The text colour of every cell of the row.
    void SetRowColor(int row, const QColor &color);

    void SetOwnerForm(MyWidget *form) { m_ownerForm = form; }
    MyWidget *OwnerForm() const { return m_ownerForm; }

    // One new record per row, in row order, from the watch layout's cells; the address is the
    // engine variable's when the engine knows the name. The caller owns the records.
    void GetRowRecords(QList<RttVarRow *> &out) const;

    // The VarDragText of the selected rows: their key texts in row order.
    QString SelectedDragText() const;
    // The drag state of the last press.
    QString DragText() const { return m_dragText; }
    QPoint PressPos() const { return m_pressPos; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    // Dropped text goes to DropText; other data to Qt's handling.
    void dropEvent(QDropEvent *event) override;
    // Runs the drag of the data (taking it) with move as the only action; the result of the
    // drop. Tests replace it, as offscreen has no drag and drop.
    virtual Qt::DropAction ExecDrag(QMimeData *data);

    QStandardItemModel *m_model = nullptr;
    QString m_dragText;
    MyWidget *m_ownerForm = nullptr;
    QPoint m_pressPos;

private:
    int m_keyColumn = VIEW_COL_NAME;
};
