#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class QStandardItem;
class QStandardItemModel;
class VarDef;

// What a watch view last showed in each row's sample cells, so that a tick formats and sets
// only the cells whose number changed. The rows are read again (their names, nothing known as
// shown) after any change to the model that the view did not make while updating its values:
// rows added, removed or moved, a reset, or a cell changed by anyone else. The rows are those
// of the whole model in pre-order (a row before its member rows), so a table's entries are its
// rows in row order. GUI thread only.
class CShownValues : public QObject
{
    Q_OBJECT

public:
    struct Row
    {
        QString name;
        // NaN: nothing shown from a number yet.
        double value;
        double avg;
        double min;
        double max;
        quint32 addr = 0;
        bool addrShown = false;
        int showType = -1;
        // The row's column-0 item; its cells are the items beside it under the same parent.
        QStandardItem *item = nullptr;
        // One past the last entry of the row's members (the next entry for a row without).
        int end = 0;
        // The engine's record of the name for the variable set of that generation (0: not
        // looked up). A view that keeps it looks it up again when the generation moved on.
        VarDef *var = nullptr;
        quint64 varGeneration = 0;

        Row();
        void Forget();
    };

    CShownValues(QStandardItemModel *model, int nameColumn);

    // One entry per model row, in pre-order.
    QVector<Row> &Rows();

    // Changes between these two calls are the view's own and keep the entries.
    void BeginOwnChange() { ++m_ownChanges; }
    void EndOwnChange() { --m_ownChanges; }

    // True when the number was already shown (a NaN never counts as shown).
    static bool Same(double shown, double value) { return shown == value; }

private:
    void Drop();
    void DropUnlessOwn();
    void Rebuild();

    QStandardItemModel *m_model;
    int m_nameColumn;
    QVector<Row> m_rows;
    bool m_valid = false;
    int m_ownChanges = 0;
};
