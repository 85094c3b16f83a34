#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QHeaderView;

// The column state of a variable view as the project file keeps it, shared by the table and
// the tree bases: header texts, hidden columns named by their header texts, and widths.

// The horizontal header texts of the model's columns, in order.
QStringList HeaderTexts(const QAbstractItemModel *model);
// The header texts of the hidden columns joined by ",".
QString HiddenColumnsText(const QHeaderView *header, const QAbstractItemModel *model);
// Hides exactly the columns whose header text is one of the ","-separated texts
// (case-sensitive); every other column is shown.
void SetHiddenColumnsText(QHeaderView *header, const QAbstractItemModel *model,
                          const QString &text);
// Every column's width as a decimal number, joined by ",".
QString ColumnWidthsText(const QHeaderView *header, const QAbstractItemModel *model);
// Sets each column whose entry is a number above 0 to that width; others keep theirs.
void SetColumnWidthsText(QHeaderView *header, const QAbstractItemModel *model,
                         const QString &text);
// The same for widths kept as texts, one per column, as ColumnWidthsText gives them.
void OverlayColumnWidths(QStringList &widths, const QString &text);

// Every column's width in a view of that kind just made, as its GetColumnWidths gives them;
// one view is made for it, the first time it is asked for.
template <class View>
QStringList FreshColumnWidths()
{
    static const QStringList widths = View().GetColumnWidths().split(QLatin1Char(','));
    return widths;
}
