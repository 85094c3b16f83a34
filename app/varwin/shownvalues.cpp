/*
 * Flattens the model's row tree into an array that is rebuilt only when needed, and holds back
 * numbers for cells nobody is looking at. Model signals work in pairs: before a structural change
 * FlushAll delivers the held numbers, and after it Drop marks the array invalid. The next Rows
 * call then rebuilds it. Defer stores a number and sets its bit; Flush, called directly or by a
 * cell through TakeDeferred, passes the numbers on.
 */
#include "shownvalues.h"

#include "sampleitem.h"

#include <QStandardItemModel>

CShownValues::CShownValues(QStandardItemModel *model, int nameColumn)
    : QObject(model), m_model(model), m_nameColumn(nameColumn)
{
    // Drop only clears a flag, so a burst of changes costs a single rebuild at the next Rows call.
    connect(model, &QAbstractItemModel::rowsInserted, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::rowsMoved, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::columnsInserted, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::modelReset, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CShownValues::Drop);
    connect(model, &QAbstractItemModel::dataChanged, this, &CShownValues::DropUnlessOwn);
    // The kept numbers go to their cells while the cells are all still there.
    for (const auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved,
                              &QAbstractItemModel::columnsAboutToBeInserted,
                              &QAbstractItemModel::columnsAboutToBeRemoved})
        connect(model, signal, this, &CShownValues::FlushAll);
    // These signals have other parameter lists than the four above and so cannot share their loop.
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &CShownValues::FlushAll);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &CShownValues::FlushAll);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &CShownValues::FlushAll);
}

void CShownValues::Row::KeepNumber(int slot, const VarValue &value)
{
    // Stores the number alone; the numbered and deferred bits stay as they were.
    numbers[slot] = value;
}

void CShownValues::Defer(int entry, int column, const VarValue &value)
{
    Row &row = m_rows[entry];
    // m_deferredRows counts rows, not cells: a second column deferred in the same row must not
    // raise it, as Flush lowers it once per row.
    if (row.deferred == 0)
        ++m_deferredRows;
    // VIEW_COL_VALUE gives slot 0 and bit 1, the column after it slot 1 and bit 2. A newer number
    // for the same cell replaces the kept one.
    const int slot = column - VIEW_COL_VALUE;
    row.deferred |= quint8(1u << slot);
    row.numbers[slot] = value;
}

void CShownValues::Flush(int entry)
{
    Row &row = m_rows[entry];
    const quint8 deferred = row.deferred;
    if (deferred == 0)
        return;
    // Cleared first: the cells ask again as they take their numbers.
    row.deferred = 0;
    --m_deferredRows;
    for (int slot = 0; slot <= VIEW_COL_AVG - VIEW_COL_VALUE; ++slot) {
        if (deferred & (1u << slot)) {
            // The cast below holds only for cells that Rebuild found to be sample items.
            if (row.sampleItems & (1u << slot))
                static_cast<CSampleItem *>(row.samples[slot])
                    ->SetNumber(row.numbers[slot], row.numberShowType, row.numberLength, row.numberOriginType);
        }
    }
}

void CShownValues::FlushAll()
{
    // Stops once no row is waiting: if only entry 3 has numbers, entries 0 to 3 are visited and
    // the rest skipped.
    for (int entry = 0; m_deferredRows > 0 && entry < m_rows.size(); ++entry)
        Flush(entry);
}

void CShownValues::TakeDeferred(int entry, const QStandardItem *cell)
{
    // A cell may still carry an entry number from an earlier build, so the range is checked here
    // and the cell's identity below.
    if (entry < 0 || entry >= m_rows.size() || m_rows.at(entry).deferred == 0)
        return;
    for (const QStandardItem *sample : m_rows.at(entry).samples) {
        if (sample == cell) {
            // Delivers the whole row's numbers, not just this cell's.
            Flush(entry);
            return;
        }
    }
}

void CShownValues::Drop()
{
    m_valid = false;
}

void CShownValues::DropUnlessOwn()
{
    // A counter rather than a flag, so that own changes may nest.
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
    // Only cells of rows that are still there keep numbers here (FlushAll runs before rows go).
    FlushAll();
    m_rows.clear();
    m_rows.reserve(m_model->rowCount());
    m_entryOf.clear();
    // Parents to walk, each with the entry its members close; the next one last.
    struct Pending
    {
        QStandardItem *parent;
        int row;
        int owner;
    };
    // Walks without recursion. For a row A with members B and C, followed by D, the entries are A
    // 0, B 1, C 2, D 3; A's end becomes 3 when its members run out, while B's stays 2. The
    // invisible root has owner -1, as it has no entry.
    QVector<Pending> stack{{m_model->invisibleRootItem(), 0, -1}};
    while (!stack.isEmpty()) {
        Pending &top = stack.last();
        if (top.row >= top.parent->rowCount()) {
            if (top.owner >= 0)
                m_rows[top.owner].end = m_rows.size();
            stack.removeLast();
            continue;
        }
        // Copied, and the position advanced, before the append below, which may move the stack's
        // memory and leave top dangling.
        QStandardItem *parent = top.parent;
        const int row = top.row++;
        Row entry;
        entry.item = parent->child(row, 0);
        const QStandardItem *cell = parent->child(row, m_nameColumn);
        entry.name = cell ? cell->text() : QString();
        for (int column = VIEW_COL_VALUE; column <= VIEW_COL_AVG; ++column) {
            QStandardItem *sample = parent->child(row, column);
            entry.samples[column - VIEW_COL_VALUE] = sample;
            if (CSampleItem *cell = AsSampleItem(sample)) {
                // The current size is the index this entry gets when it is appended further down.
                cell->SetShownRows(this, m_rows.size());
                entry.sampleItems |= quint8(1u << (column - VIEW_COL_VALUE));
            }
        }
        // Right for a row without members; for others it is overwritten when their members have
        // been walked.
        entry.end = m_rows.size() + 1;
        if (entry.item)
            m_entryOf.insert(entry.item, m_rows.size());
        m_rows.append(entry);
        if (entry.item && entry.item->hasChildren())
            stack.append({entry.item, 0, m_rows.size() - 1});
    }
    m_valid = true;
}
