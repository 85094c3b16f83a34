/*
 * Fills a read-only table of curves and builds its cells late. SetRows stores the rows and marks
 * the cells as due; MakeCells then builds them at once if the widget is visible, or from the next
 * show event. Until that happens SetValues drops what it gets, and CellText can answer names from
 * the stored rows.
 */
#include "dyntablewidget.h"

#include <QEvent>
#include <QHeaderView>
#include <QShowEvent>

#include <cmath>

bool DynTableWidget::Row::operator==(const Row &other) const
{
    return name == other.name && display == other.display && color == other.color
           && visible == other.visible;
}

DynTableWidget::DynTableWidget(QWidget *parent)
    : QTableWidget(parent)
{
    setColumnCount(ColCount);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Interactive);
    setColumnWidth(ColName, 160);
    SetHeaderTexts();
    SetMeasuring(false);
}

void DynTableWidget::SetHeaderTexts()
{
    setHorizontalHeaderLabels({tr("曲线"), tr("最新值"), tr("光标A"), tr("光标B"), tr("B-A")});
}

void DynTableWidget::changeEvent(QEvent *event)
{
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        SetHeaderTexts();
}

void DynTableWidget::showEvent(QShowEvent *event)
{
    QTableWidget::showEvent(event);
    MakeCells();
}

QString DynTableWidget::NameText(const Row &row)
{
    return row.display.isEmpty() ? row.name : row.display;
}

void DynTableWidget::SetRows(const QVector<Row> &rows)
{
    // A rebuild empties the value cells, so passing the same rows again must leave the table as it
    // is.
    if (rows == m_rows)
        return;
    m_rows = rows;
    m_cellsDue = true;
    if (isVisible())
        MakeCells();
}

void DynTableWidget::MakeCells()
{
    if (!m_cellsDue)
        return;
    m_cellsDue = false;
    clearContents();
    setRowCount(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r) {
        const Row &row = m_rows.at(r);
        auto *item = new QTableWidgetItem(NameText(row));
        item->setToolTip(row.name);
        item->setForeground(row.visible ? QBrush(row.color) : QBrush(Qt::gray));
        setItem(r, ColName, item);
        // SetCell writes only into items that exist, so the value columns get empty ones here. The
        // table owns the items and deletes them in clearContents.
        for (int c = ColLast; c < ColCount; ++c)
            setItem(r, c, new QTableWidgetItem);
    }
}

void DynTableWidget::SetMeasuring(bool measuring)
{
    // The columns from ColA on are the cursor columns; the name and the newest value stay in view.
    for (int c = ColA; c < ColCount; ++c)
        setColumnHidden(c, !measuring);
}

void DynTableWidget::SetCell(int row, int column, const QString &text)
{
    QTableWidgetItem *cell = item(row, column);
    // Writing the same text again would still signal a change and repaint the cell, which adds up
    // when values refresh often.
    if (cell && cell->text() != text)
        cell->setText(text);
}

void DynTableWidget::SetValues(int row, double last, double atA, double atB)
{
    if (m_cellsDue || row < 0 || row >= rowCount())
        return;
    SetCell(row, ColLast, FormatValue(last));
    SetCell(row, ColA, FormatValue(atA));
    SetCell(row, ColB, FormatValue(atB));
    // A NaN at either cursor makes the difference NaN, so this cell goes empty too.
    SetCell(row, ColDelta, FormatValue(atB - atA));
}

QString DynTableWidget::CellText(int row, int column) const
{
    if (m_cellsDue)
        return column == ColName && row >= 0 && row < m_rows.size() ? NameText(m_rows.at(row)) : QString();
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

QString DynTableWidget::FormatValue(double value)
{
    // Seven significant digits: 1234567.8 shows as 1234568, and 12345678 as 1.234568e+07.
    return std::isnan(value) ? QString() : QString::number(value, 'g', 7);
}
