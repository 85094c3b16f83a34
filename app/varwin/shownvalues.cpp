#include "shownvalues.h"

#include <QStandardItemModel>

#include <limits>

CShownValues::Row::Row()
{
    Forget();
}

void CShownValues::Row::Forget()
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    value = avg = min = max = none;
    addrShown = false;
    showType = -1;
}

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
    const int count = m_model->rowCount();
    if (!m_valid || m_rows.size() != count) {
        m_rows = QVector<Row>(count);
        for (int row = 0; row < count; ++row) {
            const QStandardItem *cell = m_model->item(row, m_nameColumn);
            m_rows[row].name = cell ? cell->text() : QString();
        }
        m_valid = true;
    }
    return m_rows;
}
