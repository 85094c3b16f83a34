#pragma once

#include "mytableview.h"
#include "varsamples.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class CShownValues;
class QMenu;
class VarDef;

// The table form of the watch views: one row per watched variable in the twelve watch
// columns (VarViewColumn), keyed by the variable name in column 7. Rows come from drops of
// variable names, the point chooser and the program. The user edits a row's display settings
// in its cells (TableViewDelegate) or through the context menu, writes values to the target,
// deletes rows, hides columns and clears the statistics. When its owner collects what the
// engine is to read, the table pushes each row's settings into the variable's record.
//
// A value cell shows a written value only after the engine wrote it; a failed or refused
// write is logged and, from the write dialog, also shown as a message. GUI thread only.
class TableVarView : public MyTableView
{
    Q_OBJECT

public:
    explicit TableVarView(QWidget *parent = nullptr);

    // The twelve header texts in the current language.
    static QStringList HeaderTexts();

    // Appends one row; false, adding nothing, for an empty name or one already shown.
    bool AddVar(const QString &name, const QString &desc, uint address, const QString &showType,
                const QString &interval, const QString &unit, const QString &formula,
                const QString &color);
    // Adds the variables of those names that the engine knows, with their own display
    // settings, and reports in a message the known ones that could not be added. Returns the
    // number of rows added.
    int AddVars(const QStringList &names);
    // Pushes every row's settings into its variable (picked from all by name) and appends the
    // variable to out once.
    void CollectReadVars(const QList<VarDef *> &all, QList<VarDef *> &out);
    // Shows the newest samples of the batch in the rows of its variables: current value,
    // average, minimum and maximum and the effective address. The sample cells take numbers
    // (CSampleItem) and format them when read, so rows off screen format nothing; the viewport
    // repaints the cells on screen whose text changed. The row whose value editor is open is
    // left alone. The records are looked up by name in the engine, never taken from the batch.
    void UpdateValues(const SampleBatch &batch);

    void NotifyViewChange();
    void NotifyShowTypeChange();
    // Lets the user choose the hidden columns (by their header texts).
    void ChooseHiddenColumns();

    // What a drop of that text does, with the drag's source and the row under the drop (-1
    // below the last row): names from this table move their rows before that row (copy, so
    // the source keeps them); names from elsewhere are added, and the drop is taken as the
    // proposed action only when at least one row was added (else it is ignored, so the
    // source keeps its rows).
    Qt::DropAction DropText(const QString &text, const QObject *source, int targetRow,
                            Qt::DropAction proposed) override;

    void OnDragFinished(Qt::DropAction result) override;
    void OnContextMenu(const QPoint &pos) override;
    // The entries of the context menu for a cell (when onCell) or the empty area.
    void FillContextMenu(QMenu *menu, bool onCell, const QModelIndex &cell);
    // The context menu's "清空统计": the engine's statistics and the minimum, maximum and
    // average cells.
    void ClearStatistics();

    int EditingRow() const { return m_editingRow; }
    void SetEditingRow(int row) { m_editingRow = row; }
    // A text the enumeration list of the value cell at index committed: written when it is
    // an entry of the variable's enumeration or a whole number and differs from the cell (as
    // comboValueChanged does for the current row); the row's editing mark ends.
    void CommitEnumValue(const QModelIndex &index, const QString &text);
    bool ShowRecordChecked() const { return m_showRecord; }
    void SetShowRecordChecked(bool on) { m_showRecord = on; }
    bool ShowFilterChecked() const { return m_showFilter; }
    void SetShowFilterChecked(bool on) { m_showFilter = on; }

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
    void changeEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // Writes the value text of an editor into the row's variable when connected; the cell
    // shows it only when the write succeeded. logPrefix starts the log line of a write.
    void WriteFromEditor(int row, const QString &text, const char *logPrefix);
    void SetColorOfRow(int row, const QColor &color);
    // The variable of the current row when the sending editor finished (null while it still
    // has the focus, or without a current row or variable), and the editor's text (the cell's
    // when no editor sent).
    VarDef *FinishedEditVar(int column, QString &text);

    CShownValues *m_shown = nullptr;
    int m_editingRow = -1;
    bool m_showRecord = false;
    bool m_showFilter = false;
};

// The value of an editor text: an enumeration entry "3:RUN" stands for 3.
QString EditorValueText(const QString &text);
