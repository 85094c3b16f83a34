/*
 * Converts between a header view's column state and the comma-joined texts that store it. Column
 * count and header texts come from the model, visibility and sizes from the header view, so both
 * must describe the same columns. Widths are matched by position but hidden columns by header
 * text, so a hidden list only fits headers that still read as they did when it was written.
 */
#include "viewcolumnstate.h"

#include <QAbstractItemModel>
#include <QHeaderView>

namespace {

// A null model counts as no columns, so the loops bounded by this count do nothing.
int ColumnCount(const QAbstractItemModel *model)
{
    return model ? model->columnCount() : 0;
}

// The column's entry of a widths text as a width; -1 when it is not a number above 0.
int GivenWidth(const QStringList &widths, int column)
{
    // " 80 " gives 80, while "", "abc", "0" and "-5" all give -1.
    bool ok = false;
    const int width = widths.at(column).trimmed().toInt(&ok);
    return ok && width > 0 ? width : -1;
}

} // namespace

QStringList HeaderTexts(const QAbstractItemModel *model)
{
    QStringList texts;
    for (int column = 0; column < ColumnCount(model); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
    return texts;
}

QString HiddenColumnsText(const QHeaderView *header, const QAbstractItemModel *model)
{
    const QStringList texts = HeaderTexts(model);
    QStringList hidden;
    for (int column = 0; column < texts.size(); ++column) {
        if (header->isSectionHidden(column))
            hidden << texts.at(column);
    }
    return hidden.join(QLatin1Char(','));
}

void SetHiddenColumnsText(QHeaderView *header, const QAbstractItemModel *model,
                          const QString &text)
{
    // An empty text splits into one empty entry, so every column with a non-empty header is shown.
    const QStringList hidden = text.split(QLatin1Char(','));
    const QStringList texts = HeaderTexts(model);
    for (int column = 0; column < texts.size(); ++column)
        header->setSectionHidden(column, hidden.contains(texts.at(column)));
}

QString ColumnWidthsText(const QHeaderView *header, const QAbstractItemModel *model)
{
    QStringList widths;
    // A hidden section reports size 0, which the reading functions pass over.
    for (int column = 0; column < ColumnCount(model); ++column)
        widths << QString::number(header->sectionSize(column));
    return widths.join(QLatin1Char(','));
}

void SetColumnWidthsText(QHeaderView *header, const QAbstractItemModel *model,
                         const QString &text)
{
    const QStringList widths = text.split(QLatin1Char(','));
    for (int column = 0; column < ColumnCount(model) && column < widths.size(); ++column) {
        const int width = GivenWidth(widths, column);
        if (width > 0)
            header->resizeSection(column, width);
    }
}

void OverlayColumnWidths(QStringList &widths, const QString &text)
{
    const QStringList given = text.split(QLatin1Char(','));
    // Overlaying "50,x,70,90" on 100, 100, 100 gives 50, 100, 70: the list never grows.
    for (int column = 0; column < widths.size() && column < given.size(); ++column) {
        const int width = GivenWidth(given, column);
        if (width > 0)
            widths[column] = QString::number(width);
    }
}
