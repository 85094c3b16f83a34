#pragma once

#include <QColor>
#include <QString>
#include <QTableWidget>
#include <QVector>

// The data table beside a plot: one row per curve, in plot order, with its display name in
// its colour (grey while hidden), its newest value and, while measuring, its values at the
// cursors A and B and B - A. The plot fills it (CPlotKit::UpdateTableData rebuilds the rows,
// the plot's frames refresh the values while the table is shown); the user only reads it.
class DynTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    enum Column { ColName, ColLast, ColA, ColB, ColDelta, ColCount };

    struct Row
    {
        QString name;
        QString display;
        QColor color;
        bool visible = true;
        bool operator==(const Row &other) const;
    };

    explicit DynTableWidget(QWidget *parent = nullptr);

    // Rebuilds the rows when they differ from the ones shown; a table out of view makes its
    // cells when it is next shown (until then its values are not kept).
    void SetRows(const QVector<Row> &rows);
    const QVector<Row> &GetRows() const { return m_rows; }
    void SetMeasuring(bool measuring);
    // NaN leaves a cell empty.
    void SetValues(int row, double last, double atA, double atB);
    QString CellText(int row, int column) const;

    static QString FormatValue(double value);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void SetHeaderTexts();
    void MakeCells();
    static QString NameText(const Row &row);
    void SetCell(int row, int column, const QString &text);

    QVector<Row> m_rows;
    // m_rows have no cells yet.
    bool m_cellsDue = false;
};
