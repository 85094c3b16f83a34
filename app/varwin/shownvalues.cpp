#include "shownvalues.h"

#include <QStandardItemModel>

CShownValues::CShownValues(QStandardItemModel *model, int nameColumn)
    : QObject(model), m_model(model), m_nameColumn(nameColumn)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::rowsMoved, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::columnsInserted, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::modelReset, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::dataChanged, this, &CShownValues::DropUnlessOwn);
}

void CShownValues::Drop()
{
    m_valid = false;
}

void CShownValues::DropUnlessOwn()
{
    if (m_ownChanges == 0)
        m_valid = false;
}

QVector<CShownValues::Row> &CShownValues::Rows()
{
    if (!m_valid)
        Rebuild();
    return m_rows;
}

void CShownValues::Rebuild()
{
    m_rows.clear();
    m_rows.reserve(m_model->rowCount());
    // Parents to walk, each with the entry its members close; the next one last.
    struct Pending
    {
        QStandardItem *parent;
        int row;
        int owner;
    };
    QVector<Pending> stack{{m_model->invisibleRootItem(), 0, -1}};
    while (!stack.isEmpty()) {
        Pending &top = stack.last();
        if (top.row >= top.parent->rowCount()) {
            if (top.owner >= 0)
                m_rows[top.owner].end = m_rows.size();
            stack.removeLast();
            continue;
        }
        QStandardItem *parent = top.parent;
        const int row = top.row++;
        Row entry;
        entry.item = parent->child(row, 0);
        const QStandardItem *cell = parent->child(row, m_nameColumn);
        entry.name = cell ? cell->text() : QString();
        for (int column = VIEW_COL_VALUE; column <= VIEW_COL_AVG; ++column)
            entry.samples[column - VIEW_COL_VALUE] = parent->child(row, column);
        entry.end = m_rows.size() + 1;
        m_rows.append(entry);
        if (entry.item && entry.item->hasChildren())
            stack.append({entry.item, 0, m_rows.size() - 1});
    }
    m_valid = true;
}
