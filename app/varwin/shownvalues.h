#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class QStandardItemModel;

// What a watch table last showed in each row's sample cells, so that a tick formats and sets
// only the cells whose number changed. The rows are read again (their names, nothing known as
// shown) after any change to the model that the table did not make while updating its values:
// rows added, removed or moved, a reset, or a cell changed by anyone else. GUI thread only.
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

        Row();
        void Forget();
    };

    CShownValues(QStandardItemModel *model, int nameColumn);

    // One entry per model row, in row order.
    QVector<Row> &Rows();

    // Changes between these two calls are the table's own and keep the entries.
    void BeginOwnChange() { ++m_ownChanges; }
    void EndOwnChange() { --m_ownChanges; }

    // True when the number was already shown (a NaN never counts as shown).
    static bool Same(double shown, double value) { return shown == value; }

private:
    void Drop();
    void DropUnlessOwn();

    QStandardItemModel *m_model;
    int m_nameColumn;
    QVector<Row> m_rows;
    bool m_valid = false;
    int m_ownChanges = 0;
};
