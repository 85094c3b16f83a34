#include "dyntablewidget.h"

#include <QEvent>
#include <QHeaderView>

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

void DynTableWidget::SetRows(const QVector<Row> &rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    clearContents();
    setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const Row &row = rows.at(r);
        auto *item = new QTableWidgetItem(row.display.isEmpty() ? row.name : row.display);
        item->setToolTip(row.name);
        item->setForeground(row.visible ? QBrush(row.color) : QBrush(Qt::gray));
        setItem(r, ColName, item);
        for (int c = ColLast; c < ColCount; ++c)
            setItem(r, c, new QTableWidgetItem);
    }
}

void DynTableWidget::SetMeasuring(bool measuring)
{
    for (int c = ColA; c < ColCount; ++c)
        setColumnHidden(c, !measuring);
}

void DynTableWidget::SetCell(int row, int column, const QString &text)
{
    QTableWidgetItem *cell = item(row, column);
    if (cell && cell->text() != text)
        cell->setText(text);
}

void DynTableWidget::SetValues(int row, double last, double atA, double atB)
{
    if (row < 0 || row >= rowCount())
        return;
    SetCell(row, ColLast, FormatValue(last));
    SetCell(row, ColA, FormatValue(atA));
    SetCell(row, ColB, FormatValue(atB));
    SetCell(row, ColDelta, FormatValue(atB - atA));
}

QString DynTableWidget::CellText(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

QString DynTableWidget::FormatValue(double value)
{
    return std::isnan(value) ? QString() : QString::number(value, 'g', 7);
}
