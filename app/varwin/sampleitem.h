#pragma once

#include "varvalue.h"
#include "varviewcolumn.h"

#include <QColor>
#include <QPointer>
#include <QStandardItem>
#include <QString>

class CShownValues;
class VarDef;

// A sample cell of a watch view (current value, minimum, maximum, average). It keeps the
// number it shows with the display settings of the variable it was shown for, and formats it
// only when someone reads the cell (the view painting it, the write dialog, copying), once per
// number: a tick that moves a thousand rows of which thirty are on screen formats thirty.
// Setting a number does not signal the model; the view repaints the cells on screen itself. A
// text set on the cell (a text variable's value, an emptied statistic, a written value)
// replaces the number and signals as usual. GUI thread only.
class CSampleItem : public QStandardItem
{
public:
    enum { Type = QStandardItem::UserType + 1 };

    explicit CSampleItem(const QString &text = QString());

    // Shows value as var's FormatValue would; false when the cell shows that number under the
    // same settings already. With compareText, formats at once and tells whether the text
    // changed (a cell on screen that would repaint the same digits).
    bool SetNumber(const VarValue &value, const VarDef &var, bool compareText = false);
    // The same with the display settings given: display type index, length in bytes and C
    // type text.
    bool SetNumber(const VarValue &value, int showType, qint64 length, const QString &originType,
                   bool compareText = false);
    // The view's rows (entry `entry` holds this cell), which may keep a number for this cell
    // that a tick left while the row was off screen: the cell takes it before it is read or
    // changed (CShownValues::Defer).
    void SetShownRows(CShownValues *rows, int entry);
    bool HasNumber() const
    {
        TakeDeferred();
        return m_hasNumber;
    }
    // A stale cell (its variable was not read within its interval and the link's failure
    // budget, or the link is down) is painted in StaleColor over the row's own colour; the
    // next number or text set on it clears the mark. True when the mark changed.
    bool SetStale(bool stale);
    bool IsStale() const
    {
        TakeDeferred();
        return m_stale;
    }
    static QColor StaleColor() { return QColor(Qt::gray); }

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant &value, int role = Qt::UserRole + 1) override;
    QStandardItem *clone() const override;
    int type() const override { return Type; }

private:
    // Takes a number the view's rows keep for this cell.
    void TakeDeferred() const;

    QPointer<CShownValues> m_rows;
    int m_entry = -1;
    VarValue m_number;
    qint64 m_length = 0;
    QString m_originType;
    int m_showType = -1;
    bool m_hasNumber = false;
    bool m_stale = false;
    mutable bool m_formatted = false;
    mutable QString m_text;
};

// The cell as a sample cell, null when it is none (or null).
CSampleItem *AsSampleItem(QStandardItem *item);

// Whether a watch column holds samples (value, minimum, maximum, average).
inline bool IsSampleColumn(int column)
{
    return column >= VIEW_COL_VALUE && column <= VIEW_COL_AVG;
}

// Shows the number in a watch view's sample cell (a plain cell gets the formatted text); true
// when the cell changed, for a cell on screen only when its text changed.
bool ShowSampleNumber(QStandardItem *cell, const VarValue &value, const VarDef &var, bool onScreen);
