/*
 * Lets a cell hold a number and turn it into text only when it is read. SetNumber stores the
 * number with its display settings, data formats it once and keeps the text, and setData with a
 * text puts the cell back to plain text. Reads and changes first call TakeDeferred, which fetches
 * a number that CShownValues may still hold for the cell. ShowSampleNumber is the entry for
 * callers that do not know which kind of cell they have.
 */
#include "sampleitem.h"

#include "shownvalues.h"
#include "vardef.h"

#include <QBrush>

CSampleItem::CSampleItem(const QString &text) : QStandardItem(text)
{
}

bool CSampleItem::SetNumber(const VarValue &value, const VarDef &var, bool compareText)
{
    return SetNumber(value, var.showTypeIndex, var.length, var.originType, compareText);
}

bool CSampleItem::SetNumber(const VarValue &value, int showType, qint64 length, const QString &originType,
                            bool compareText)
{
    // An older kept number must arrive before the new one, or a later read would put it on top.
    // The nested call ends at once, because Flush clears the row's bits before it calls SetNumber.
    TakeDeferred();
    // A new sample is fresh, also when it repeats the number shown.
    const bool wasStale = m_stale;
    m_stale = false;
    // With the same number and settings, only a cleared grey mark counts as a change.
    if (m_hasNumber && m_number == value && m_showType == showType && m_length == length
        && m_originType == originType)
        return wasStale;
    const bool hadText = m_hasNumber && m_formatted;
    m_number = value;
    m_showType = showType;
    m_length = length;
    m_originType = originType;
    m_hasNumber = true;
    m_formatted = false;
    // Without an earlier formatted text there is nothing to compare, so the cell counts as
    // changed.
    if (!compareText || !hadText)
        return true;
    const QString before = m_text;
    // Called for its side effect: m_formatted is false here, so it writes the new text to m_text.
    data(Qt::DisplayRole);
    return m_text != before || wasStale;
}

void CSampleItem::SetShownRows(CShownValues *rows, int entry)
{
    m_rows = rows;
    m_entry = entry;
}

void CSampleItem::TakeDeferred() const
{
    if (m_rows && m_rows->HasDeferred())
        m_rows->TakeDeferred(m_entry, this);
}

bool CSampleItem::SetStale(bool stale)
{
    // A number left for this cell came before the grey (the number would clear it).
    if (stale)
        TakeDeferred();
    if (m_stale == stale)
        return false;
    m_stale = stale;
    return true;
}

QVariant CSampleItem::data(int role) const
{
    TakeDeferred();
    // Tested before the number, so cells holding plain text turn grey too; the colour stored in
    // the item is left alone.
    if (m_stale && role == Qt::ForegroundRole)
        return QBrush(StaleColor());
    if (!m_hasNumber || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QStandardItem::data(role);
    if (!m_formatted) {
        m_text = VarDef::FormatNumber(m_number, m_showType, m_length, m_originType);
        m_formatted = true;
    }
    return m_text;
}

void CSampleItem::setData(const QVariant &value, int role)
{
    TakeDeferred();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        m_stale = false;
    // For example, the item's own text is "0" and the number 7 is shown: setting "0" would look
    // like no change to QStandardItem, which would then send no signal.
    if (m_hasNumber && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        m_hasNumber = false;
        m_text.clear();
        // The text kept beneath the number may already be this one: the view still has to
        // learn that the cell changed.
        if (QStandardItem::data(role) == value) {
            emitDataChanged();
            return;
        }
    }
    QStandardItem::setData(value, role);
}

QStandardItem *CSampleItem::clone() const
{
    return new CSampleItem(*this);
}

CSampleItem *AsSampleItem(QStandardItem *item)
{
    // The type check is what makes the cast valid.
    return item && item->type() == CSampleItem::Type ? static_cast<CSampleItem *>(item) : nullptr;
}

bool ShowSampleNumber(QStandardItem *cell, const VarValue &value, const VarDef &var, bool onScreen)
{
    if (CSampleItem *sample = AsSampleItem(cell))
        return sample->SetNumber(value, var, onScreen);
    if (!cell)
        return false;
    const QString text = var.FormatValue(value);
    // Setting the text signals the model, so an equal text is not set again.
    if (cell->text() == text)
        return false;
    cell->setText(text);
    return true;
}
