#pragma once

#include "varvalue.h"
#include "varviewcolumn.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

class QStandardItem;
class QStandardItemModel;
class VarDef;

// The rows of a watch view as a tick walks them: each row's name and items and what its address
// cell last showed (the sample cells keep their own numbers, CSampleItem). The rows are read
// again (their names, no address known as shown) after any change to the model that the view
// did not make while updating its values: rows added, removed or moved, a reset, or a cell
// changed by anyone else. The rows are those
// of the whole model in pre-order (a row before its member rows), so a table's entries are its
// rows in row order. GUI thread only.
class CShownValues : public QObject
{
    Q_OBJECT

public:
    struct Row
    {
        QString name;
        quint32 addr = 0;
        bool addrShown = false;
        // The row's column-0 item; its cells are the items beside it under the same parent.
        QStandardItem *item = nullptr;
        // Its sample cells, value to average (VarViewColumn order), null where missing.
        QStandardItem *samples[VIEW_COL_AVG - VIEW_COL_VALUE + 1] = {};
        // One past the last entry of the row's members (the next entry for a row without).
        int end = 0;
        // The engine's record of the name for the variable set of that generation (0: not
        // looked up). A view that keeps it looks it up again when the generation moved on.
        VarDef *var = nullptr;
        quint64 varGeneration = 0;
        // The record is the marker of a pointer expansion stopped (TreeVarView), found with it.
        bool marker = false;
        // The numbers the sample cells last took from the tree (a bit per cell in `numbered`),
        // with the display settings they were shown in, so that a tick passes by a cell whose
        // number did not change. `deferred`: the cells whose number is kept here until the
        // cell takes it (Defer). `stale`: a sample cell may be greyed.
        VarValue numbers[VIEW_COL_AVG - VIEW_COL_VALUE + 1] = {};
        quint8 numbered = 0;
        quint8 deferred = 0;
        quint8 sampleItems = 0;   // the cells that are CSampleItem
        bool stale = false;
        int numberShowType = -1;
        qint64 numberLength = -1;
        QString numberOriginType;

        // Keeps the number a sample cell took (numbers[slot]).
        void KeepNumber(int slot, const VarValue &value);
    };

    CShownValues(QStandardItemModel *model, int nameColumn);

    // One entry per model row, in pre-order.
    QVector<Row> &Rows();
    // The entry of the row whose column-0 item that is; -1 when none. Valid after Rows().
    int EntryOf(const QStandardItem *rowItem) const { return m_entryOf.value(rowItem, -1); }

    // Changes between these two calls are the view's own and keep the entries.
    void BeginOwnChange() { ++m_ownChanges; }
    void EndOwnChange() { --m_ownChanges; }

    // Keeps a number for a sample cell of a row off screen, in the row's display settings
    // (numberShowType, numberLength, numberOriginType): the cell takes it when it is read or
    // changed (CSampleItem), when the view flushes the row as it comes into view, and before the
    // model's rows change. A tick that moves a thousand rows of which thirty are on screen
    // touches thirty rows' cells.
    void Defer(int entry, int column, const VarValue &value);
    bool HasDeferred() const { return m_deferredRows > 0; }
    bool IsDeferred(int entry) const { return m_rows.at(entry).deferred != 0; }
    // The row's cells take their kept numbers.
    void Flush(int entry);
    void FlushAll();
    // Flush(entry) when the cell is one of that entry's sample cells.
    void TakeDeferred(int entry, const QStandardItem *cell);

private:
    void Drop();
    void DropUnlessOwn();
    void Rebuild();

    QStandardItemModel *m_model;
    int m_nameColumn;
    QVector<Row> m_rows;
    QHash<const QStandardItem *, int> m_entryOf;
    bool m_valid = false;
    int m_ownChanges = 0;
    int m_deferredRows = 0;
};
