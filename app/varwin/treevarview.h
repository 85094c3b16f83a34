#pragma once

#include "mytreeview.h"
#include "varsamples.h"
#include "watchrowplan.h"

#include <QColor>
#include <QRegion>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class CShownValues;
class QMenu;
class VarDef;
struct RttVarRow;

// The tree form of the watch views and the working area of every value window: the twelve
// watch columns (VarViewColumn), one top-level row per watched variable, and under a variable
// with child variables (structure members, peripheral registers, pointer targets) a member
// row per child, recursively. Rows are keyed by the full variable name in column 7; a member
// row shows its name without the parent's prefix in column 0. The tree shows the newest
// samples with minimum, maximum and average, pushes each row's display settings into the
// variable's record when its owner collects what the engine reads, and offers the context
// menu, cell editors (TreeViewDelegate) and dialogs of the watch table.
//
// Records are never kept across a reload of the engine's variable set: rows hold names, a
// batch from before the last reload is dropped whole, and a record is looked up by name (and
// kept only for the generation of the variable set it was found in). A value cell shows a
// written value only after the engine wrote it. GUI thread only.
class TreeVarView : public MyTreeView
{
    Q_OBJECT

public:
    explicit TreeVarView(QWidget *parent = nullptr);

    // The marker record that a variable source puts where a pointer leads back into a type
    // being expanded; false for null.
    static bool IsRecursionMarker(const VarDef *var);
    // The value text of a marker row.
    static QString RecursionText();

    // One row under parent (null: top level), its column-0 item returned. Refuses (null) an
    // empty name, and a top-level name already shown.
    QStandardItem *AddRow(QStandardItem *parent, const QString &parentName, const QString &name,
                          const QString &desc, quint32 address, const QString &showType,
                          const QString &interval, const QString &unit, const QString &formula,
                          const QString &color, const QString &tooltip);
    // The row of the variable and the rows of its child variables, recursively (a record met
    // twice on the way is not shown again). False when the row itself is refused.
    bool AddVarTree(QStandardItem *parent, const QString &parentName, VarDef *var);
    // The row of a saved top-level variable, or a placeholder row from the saved name and
    // description when the engine does not know it; then the saved settings.
    void AddVar(const RttVarRow &row);
    // Adds the named variables as top-level rows; returns how many. With report, posts the
    // view change when some were added and names the ones that were not (unknown or already
    // shown) in a message.
    int AddVars(const QStringList &names, bool report);
    // The saved settings of a row for the rows of that name: top-level rows for a saved
    // top-level row, member rows for a saved member row.
    void ApplySavedRow(const RttVarRow &row);
    // The same for many saved rows in one pass over the rows.
    void ApplySavedRows(const QList<RttVarRow> &rows);
    // The rows a project's saved rows make in an empty tree (AddVar for each top-level row in
    // turn, then ApplySavedRows for the member rows), as texts, from the engine's records now.
    static WatchRowPlans PlanSavedRows(const QList<RttVarRow> &rows);
    // Makes the planned rows after the tree's rows (the first of them a top-level row), as
    // AddVar and ApplySavedRows would have made them when the plan was made.
    void AddPlannedRows(const WatchRowPlans &rows);
    // Empties the value cell of every top-level row.
    void ClearValues();
    // Pushes every row's display type, interval, unit and formula into its record.
    void SyncVarSettings();
    // As SyncVarSettings for the records picked from all by name, and appends to out, once
    // each, the records the engine must read: the top-level variables (a peripheral's
    // registers in its place) and the members reached through a pointer.
    void CollectReadVars(const QList<VarDef *> &all, QList<VarDef *> &out);
    // Shows the newest samples. The sample cells take numbers (CSampleItem) without a signal
    // each and format them when read, so rows off screen or folded format nothing; the viewport
    // repaints the cells on screen whose text changed. The variable whose value editor is open
    // is left alone with its members. A batch from before the last reload of the variable set
    // is ignored.
    void UpdateValues(const SampleBatch &batch);
    // Greys the sample cells of every row whose variable was not read within its interval and
    // the link's failure budget, and of every row when the link is down; a fresh sample
    // (UpdateValues) clears the mark. A peripheral's registers are judged one by one, members
    // by the variable read for them. From firstRow on: the top-level rows from that one on and
    // their members only.
    void ShowStale(bool linkUp, int firstRow = 0);
    // The address cell of every row from the engine's record, empty when there is none.
    void RefreshAddresses();
    // The formula, display type or unit cell of every row of the variable's name.
    void UpdateFormula(VarDef *var);
    void UpdateShowType(VarDef *var);
    void UpdateUnit(VarDef *var);
    // Empties the minimum, maximum and average cells of every row.
    void ClearStats();

    void SetEditingName(const QString &name) { m_editingName = name; }
    QString EditingName() const { return m_editingName; }
    bool ShowRecordChecked() const { return m_showRecord; }
    void SetShowRecordChecked(bool on) { m_showRecord = on; }
    bool ShowFilterChecked() const { return m_showFilter; }
    void SetShowFilterChecked(bool on) { m_showFilter = on; }
    int TopLevelCount() const;

    // The column-0 item of the first row of that name, parents before members; null when
    // none.
    QStandardItem *FindRowItem(const QString &name) const;

    void NotifyViewChange();
    void NotifyShowTypeChange();
    // Lets the user choose the hidden columns (by their header texts).
    void ChooseHiddenColumns();

    // What a drop of that text does, with the drag's source and the top-level row under the
    // drop (-1 below the last): names from this tree move their top-level rows before that
    // row (copy, so the source keeps them); names from elsewhere are added, and the drop is
    // taken as the proposed action only when some were added.
    Qt::DropAction DropText(const QString &text, const QObject *source, int targetRow,
                            Qt::DropAction proposed);
    // Moves the top-level rows of those names, in that order, before targetRow (-1: to the
    // end); each keeps its expanded state.
    void MoveRows(const QStringList &names, int targetRow);

    void OnDragFinished(Qt::DropAction result) override;
    void OnContextMenu(const QPoint &pos) override;
    // The entries of the context menu for a cell (a valid index) or the empty area.
    void FillContextMenu(QMenu *menu, const QModelIndex &cell);
    // The context menu's "清空统计": the engine's statistics and the minimum, maximum and
    // average cells.
    void ClearStatistics();

    // A text the enumeration list of the value cell at index committed: written when it is
    // an entry of the variable's enumeration or a whole number and differs from the cell (as
    // comboValueChanged does for the current row); the editing mark ends.
    void CommitEnumValue(const QModelIndex &index, const QString &text);

public slots:
    void slotAdd();
    void slotDel();
    void slotDelAll();
    void slotModiShowType();
    void slotModiInterval();
    void slotModiColor();
    void slotModiValue();
    void showTypeChanged(const QString &text);
    void intervalReturnPressed();
    void unitEditFinished();
    void formulaEditFinished();
    void valueEditFinished();
    void valueReturnPressed();
    void comboValueChanged(const QString &text);
    void slotColorSelected(const QColor &color);

protected:
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The display type a row of the variable starts with.
    static QString DefaultShowType(const VarDef *var);
    void ApplySavedRowTo(QStandardItem *item, const RttVarRow &row);
    // The row's cells from their texts under parent (null: top level); its column-0 item.
    QStandardItem *AppendRowCells(QStandardItem *parent, const QString (&texts)[VIEW_COL_COUNT],
                                  const QString &tooltip);
    // Every row's name and settings, parents before their members.
    WatchRowPlans RowSettings() const;
    void SetHeaders();
    void MarkRecursionRow(QStandardItem *row);
    // Every row's column-0 item, parents before their members.
    QList<QStandardItem *> AllRows() const;
    // The record of an entry of the shown rows for the current variable set.
    VarDef *RowVar(int entry);
    void UpdateLevel(const SampleBatch &batch, int first, int end);
    void UpdateRow(int entry);
    void ShowStaleLevel(int first, int end, bool linkUp);
    void ShowRowValue(int entry, VarDef *var);
    void ShowAddress(int entry, VarDef *var);
    void SetShownCell(int entry, int column, const QString &text);
    // The column-0 items of the rows the viewport shows now.
    QSet<const QStandardItem *> VisibleRows() const;
    void SetColorOfRow(const QModelIndex &index, const QColor &color);
    // Writes an editor's value text into the current row's variable when connected; the cell
    // shows it only when the write succeeded.
    void WriteFromEditor(const QModelIndex &index, const QString &text, const char *logPrefix);
    // The variable of the current row when the sending editor finished (null while it still
    // has the focus, or without a current row or variable), and the editor's text.
    VarDef *FinishedEditVar(int column, QString &text);

    CShownValues *m_shown = nullptr;
    QString m_editingName;
    bool m_showRecord = false;
    bool m_showFilter = false;
    // During one UpdateValues or ShowStale: the rows on screen, and their changed cells.
    QSet<const QStandardItem *> m_visible;
    QRegion m_dirty;
};
